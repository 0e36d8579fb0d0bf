#include "SlaveSession.h"

#include <algorithm>

namespace sim {

SlaveSession::SlaveSession(SimulatedDevice& device, const Faults& faults)
    : device_(device), faults_(faults), faultsLeft_(faults.limit), assembler_(device.link().framing) {}

std::vector<Reply> SlaveSession::receive(const uint8_t* data, size_t size) {
    return answer(assembler_.push(data, size));
}

std::vector<Reply> SlaveSession::lineSilent() {
    return answer(assembler_.lineSilent());
}

int SlaveSession::silenceMs() const {
    if (assembler_.framing() == Framing::Ascii)
        return kAsciiGapMs;
    int baud = std::max(device_.link().baud, 1);
    return std::max(kMinRtuGapMs, (35 * 1000 + baud - 1) / baud);
}

// A fault hits a request the device would answer; the exception fault only those touching its register.
bool SlaveSession::faultApplies(const Bytes& request) const {
    bool hits = faults_.silent || faults_.badChecksum || faults_.wrongAddress || faults_.delayMs > 0 ||
                faults_.doubled || touchesFaultRegister(request);
    bool inScope = faults_.faultRegister < 0 || touches(request, faults_.faultRegister);
    return hits && inScope && !device_.shelved() && request[0] == device_.link().address &&
           (faults_.limit == 0 || faultsLeft_ > 0);
}

bool SlaveSession::touchesFaultRegister(const Bytes& request) const {
    return touches(request, faults_.exceptionRegister);
}

bool SlaveSession::touches(const Bytes& request, int reg) {
    if (reg < 0 || request.size() < 6)
        return false;
    int start = request[2] << 8 | request[3];
    int count = request[4] << 8 | request[5];
    return reg >= start && reg < start + count;
}

namespace {

bool isLogRead(const Bytes& request, int reg) {
    return request.size() >= 6 &&
           (request[1] == SimulatedDevice::kRead || request[1] == SimulatedDevice::kReadAlternative) &&
           (request[2] << 8 | request[3]) == reg;
}

} // namespace

bool SlaveSession::losesUpAnswer(const Bytes& request) {
    if (faults_.lostUpRead <= 0 || !device_.hasLogs() || !isLogRead(request, LogBook::kUp))
        return false;
    return ++upReads_ == faults_.lostUpRead;
}

bool SlaveSession::readsDeadList(const Bytes& request) const {
    if (faults_.deadLogList < 0 || device_.selectedLogList() != faults_.deadLogList)
        return false;
    for (int reg : {LogBook::kCurrent, LogBook::kFirst, LogBook::kUp, LogBook::kDown, LogBook::kLast})
        if (isLogRead(request, reg))
            return true;
    return false;
}

std::vector<Reply> SlaveSession::answer(const std::vector<Bytes>& requests) {
    std::vector<Reply> replies;
    for (const Bytes& request : requests) {
        ++requestsSeen_;
        // The answer leaves in the framing the request came in, even when the request changes it.
        Framing framing = device_.link().framing;
        bool faulty = faultApplies(request);
        if (faulty && faults_.limit > 0)
            --faultsLeft_;
        const bool lost = losesUpAnswer(request);
        std::optional<Bytes> frame;
        if (request[0] == device_.link().address && readsDeadList(request))
            frame = Bytes{request[0], static_cast<uint8_t>(request[1] | 0x80), kSlaveDeviceFailure};
        else if (faulty && faults_.silent)
            frame = std::nullopt;
        else if (faulty && touchesFaultRegister(request))
            frame = Bytes{request[0], static_cast<uint8_t>(request[1] | 0x80), faults_.exceptionCode};
        else
            frame = device_.handle(request);
        if (!frame)
            continue;
        if (faulty && faults_.wrongAddress)
            (*frame)[0] = static_cast<uint8_t>(request[0] % 255 + 1);
        replies.push_back(
            Reply{FrameAssembler::encode(framing, *frame, (faulty && faults_.badChecksum) || lost),
                  faulty ? faults_.delayMs : 0});
        if (faulty && faults_.doubled)
            replies.push_back(Reply{replies.back().wire, 0});
    }
    if (device_.link().framing != assembler_.framing())
        assembler_ = FrameAssembler(device_.link().framing);
    return replies;
}

} // namespace sim
