// The master's checks of a response and the delivery of a read value, in both framings and every
// mode. The first five bytes choose the request (framing, mode, read or write, slave, register, size);
// the rest is the response as received.
#include "FuzzCheck.h"

#include "comm/ModbusFraming.h"

#include <memory>

namespace {

using modbus::Bytes;

modbus::Expectation expectationOf(const uint8_t* head, int& size) {
    modbus::Expectation expected;
    expected.protocol = (head[0] & 1) ? modbus::Rtu : modbus::Ascii;
    expected.commMode = (head[0] >> 1) % 3;
    expected.write = (head[0] & 0x08) != 0;
    expected.slave = head[1];
    expected.reg = static_cast<uint16_t>(head[2] << 8 | head[3]);
    size = head[4] == 0 ? 1 : head[4];
    expected.quantity = modbus::registerCount(size);
    expected.function =
        expected.write ? modbus::writeFunction(expected.commMode) : modbus::readFunction(expected.commMode);
    return expected;
}

// What a frame that passes the check carries is exactly what was received: encoding its bytes again
// gives the received text (the hex digits of ASCII in either case).
void checkFrameCarriesTheReceivedBytes(const modbus::Expectation& expected, const uint8_t* received,
                                       size_t size, const Bytes& decoded) {
    const size_t checksum = expected.protocol == modbus::Ascii ? 1 : 2;
    FUZZ_CHECK(decoded.size() > checksum);
    Bytes again;
    FUZZ_CHECK(modbus::encodeFrame(Bytes(decoded.begin(), decoded.end() - static_cast<long>(checksum)),
                                   expected.protocol, again));
    FUZZ_CHECK(again.size() == size);
    for (size_t i = 0; i < size; ++i) {
        const bool sameDigit =
            modbus::hexDigit(again[i]) >= 0 && modbus::hexDigit(again[i]) == modbus::hexDigit(received[i]);
        FUZZ_CHECK(again[i] == received[i] || (expected.protocol == modbus::Ascii && sameDigit));
    }
}

void checkAccepted(const modbus::Expectation& expected, const Bytes& decoded) {
    const size_t checksum = expected.protocol == modbus::Ascii ? 1 : 2;
    FUZZ_CHECK(decoded[0] == expected.slave);
    FUZZ_CHECK(decoded[1] == expected.function);
    if (expected.write) {
        FUZZ_CHECK(decoded.size() == 6 + checksum);
        FUZZ_CHECK((decoded[2] << 8 | decoded[3]) == expected.reg);
        FUZZ_CHECK((decoded[4] << 8 | decoded[5]) == expected.quantity);
    } else if (expected.commMode != modbus::Kx300) {
        const int count = decoded[2];
        FUZZ_CHECK(count == 2 * expected.quantity || count == 2 * expected.quantity - 1);
        FUZZ_CHECK(decoded.size() == static_cast<size_t>(count) + 3 + checksum);
    }
}

// The value delivered is the response's data as one big-endian number (Standard, Alternative: the 2q
// bytes after the count; Kx300: the bytes its count names, as far as the frame holds them), and
// nothing is written beyond the value's size bytes.
void checkDelivery(const modbus::Expectation& expected, const Bytes& decoded, int size) {
    const size_t checksum = expected.protocol == modbus::Ascii ? 1 : 2;
    auto destination = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    std::fill_n(destination.get(), size, 0xA5);
    modbus::deliverReadValue(decoded, expected.protocol, expected.commMode, size, destination.get());
    if (expected.commMode != modbus::Kx300) {
        const size_t last = 3 + 2 * static_cast<size_t>(expected.quantity) - 1;
        FUZZ_CHECK(last < decoded.size());
        for (int i = 0; i < size; ++i)
            FUZZ_CHECK(destination[i] == decoded[last - static_cast<size_t>(i)]);
        return;
    }
    const size_t data = decoded.size() >= 3 + checksum ? decoded.size() - 3 - checksum : 0;
    const size_t count = std::min<size_t>(decoded.size() > 2 ? decoded[2] : 0, data);
    for (size_t i = 0; i < static_cast<size_t>(size); ++i)
        FUZZ_CHECK(destination[i] == (i < count ? decoded[3 + count - 1 - i] : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    int valueSize = 0;
    const modbus::Expectation expected = expectationOf(data, valueSize);
    const uint8_t* received = data + 5;
    const size_t length = size - 5;
    Bytes decoded;
    uint8_t exception = 0xEE;
    const int result = modbus::validateResponse(expected, received, length, decoded, exception);
    FUZZ_CHECK(result == modbus::ResultSuccess ||
               (result >= modbus::ResultStructureCorrupt && result <= modbus::ResultWrongLength));
    FUZZ_CHECK(!modbus::resultText(result, exception).empty());
    if (result == modbus::ResultStructureCorrupt)
        return 0;
    checkFrameCarriesTheReceivedBytes(expected, received, length, decoded);
    if (modbus::isExceptionResult(result)) {
        FUZZ_CHECK(result == (expected.write ? modbus::ResultWriteException : modbus::ResultReadException));
        FUZZ_CHECK(decoded[1] == (expected.function | 0x80));
        FUZZ_CHECK(exception == (decoded.size() > 2 ? decoded[2] : 0));
        return 0;
    }
    if (result != modbus::ResultSuccess)
        return 0;
    checkAccepted(expected, decoded);
    if (!expected.write)
        checkDelivery(expected, decoded, valueSize);
    return 0;
}
