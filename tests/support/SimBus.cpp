/*
 * Stands in for the engine's Modbus bus in tests. ReadValue and WriteValue build request frames as
 * bytes. transact logs each frame, applies the test's injected faults, passes the rest to the
 * simulated device and turns the answer into a result code. lastResult_ and exceptionCode_ keep
 * the latest call's outcome for LastResult and ExceptionCode.
 */
#include "support/SimBus.h"

#include <algorithm>

namespace {

constexpr int NoResponse = 3;
constexpr int CorruptAnswer = 5;
constexpr int WriteException = 7;
constexpr int ReadException = 8;
constexpr int WrongFunction = 9;
constexpr int WrongByteCount = 11;

void putWord(sim::Bytes& frame, int value) {
    frame.push_back(static_cast<uint8_t>(value >> 8));
    frame.push_back(static_cast<uint8_t>(value));
}

} // namespace

int SimBus::transact(const sim::Bytes& request, bool isWrite, sim::Bytes& answer) {
    // The register is the big-endian word after slave and function: bytes 0x00 0x2A give 42.
    const int reg = request[2] << 8 | request[3];
    Request sent{request[0], request[1], static_cast<uint16_t>(reg), {}};
    if (isWrite)
        sent.data.assign(request.begin() + 7, request.end());
    requests.push_back(sent);

    // Reset first, so an exception code never outlives the call that set it.
    exceptionCode_ = 0;
    // Injected exceptions are checked before silence, and both before the device, which then never
    // sees the request.
    auto fault = exceptionAt.find(reg);
    if (fault != exceptionAt.end()) {
        exceptionCode_ = fault->second;
        return isWrite ? WriteException : ReadException;
    }
    if (silentAt.count(reg))
        return NoResponse;
    auto reply = device_.handle(request);
    if (!reply || reply->size() < 3)
        return NoResponse;
    // loseAnswer runs only after the device handled the request, so a lost write still changes the
    // device's registers.
    if (loseAnswer && loseAnswer(sent))
        return CorruptAnswer;
    answer = *reply;
    // An exception answer echoes the function code with 0x80 set, for example 0x83 for function 3.
    if (answer[1] == (request[1] | 0x80)) {
        exceptionCode_ = answer[2];
        return isWrite ? WriteException : ReadException;
    }
    return answer[1] == request[1] ? 0 : WrongFunction;
}

int SimBus::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    // Registers hold two bytes, so the size rounds up: 3 bytes ask for 2 registers.
    const int count = (size + 1) / 2;
    sim::Bytes request = {slave, static_cast<uint8_t>(commMode_ == 1 ? 106 : 3)};
    putWord(request, reg);
    putWord(request, count);
    sim::Bytes answer;
    lastResult_ = transact(request, false, answer);
    // The byte count must be 2 * count or one less, and the frame must carry that many data bytes;
    // for count 2, the counts 3 and 4 pass.
    if (lastResult_ == 0 &&
        (answer[2] > 2 * count || answer[2] + 1 < 2 * count || answer.size() < 3u + answer[2]))
        lastResult_ = WrongByteCount;
    if (lastResult_ != 0)
        return 2;
    // The register data as one big-endian number: its n lowest bytes, lowest first.
    sim::Bytes data(answer.begin() + 3, answer.begin() + 3 + answer[2]);
    data.resize(2 * static_cast<size_t>(count), 0);
    // Pads to whole registers and reverses: answer bytes 0x12 0x34 for size 2 reach destination as
    // 0x34 0x12, low byte first.
    std::reverse(data.begin(), data.end());
    std::copy_n(data.begin(), size, destination);
    return 0;
}

int SimBus::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    const int count = (size + 1) / 2;
    sim::Bytes data(source, source + size);
    // An odd size gets a zero byte. In mode 2 it goes before the source bytes and so ends up last
    // on the wire; otherwise it goes after them and is sent first. For source 01 02 03 the default
    // sends 00 03 02 01.
    if (size % 2 == 1) {
        if (commMode_ == 2)
            data.insert(data.begin(), 0);
        else
            data.push_back(0);
    }
    std::reverse(data.begin(), data.end());
    sim::Bytes request = {slave, static_cast<uint8_t>(commMode_ == 1 ? 107 : 16)};
    putWord(request, reg);
    putWord(request, count);
    request.push_back(static_cast<uint8_t>(data.size()));
    request.insert(request.end(), data.begin(), data.end());
    sim::Bytes answer;
    lastResult_ = transact(request, true, answer);
    // Every failure returns 2, and the detail stays in lastResult_.
    return lastResult_ == 0 ? 0 : 2;
}
