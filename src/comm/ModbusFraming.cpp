/*
 * Builds Modbus requests and checks their responses in RTU, ASCII and Modbus TCP framing.
 * readRequest or writeRequest makes a binary frame, with writeData turning a little-endian value
 * into registers. encodeFrame wraps that frame for a serial line, and encodeTcpFrame puts it
 * behind an MBAP header. On the way back, responseComplete tells when a reply has ended, and
 * validateResponse unwraps it through checkFrame before checking transaction, slave, function and
 * body in that order. deliverReadValue turns a read's registers back into a value; the rest turns
 * results, frames and times into trace text.
 */
#include "comm/ModbusFraming.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>

namespace modbus {

namespace {

// The length a response announces by its function code, exception bit and byte count, CRC
// included; 0 while that cannot be told yet, or ever.
size_t rtuResponseLength(const uint8_t* received, size_t size) {
    // Address and function are needed first, and for a read the byte count too. An exception frame
    // is address, function, code and two CRC bytes (5). A read is address, function, count, data
    // and CRC, so a count of 4 gives 9. A write echo is address, function, register, quantity and
    // CRC (8).
    if (size < 3)
        return 0;
    const uint8_t function = received[1];
    if (function & ExceptionBit)
        return 5;
    if (function == readFunction(Standard) || function == readFunction(Alternative))
        return 5u + received[2];
    if (function == writeFunction(Standard) || function == writeFunction(Alternative))
        return 8;
    return 0;
}

bool checkAsciiFrame(const uint8_t* received, size_t size, Bytes& decoded) {
    if (size < 3 || received[0] != ':' || received[size - 2] != '\r' || received[size - 1] != '\n')
        return false;
    // ':' plus an even number of hex digits plus CR LF is always odd. The 11-byte minimum is four
    // decoded bytes: address, function, exception code and LRC.
    if (size % 2 == 0 || size < 11)
        return false;
    decoded.clear();
    // Stops before CR: the pairs run from index 1 to size-3.
    for (size_t i = 1; i + 2 < size; i += 2) {
        int high = hexDigit(received[i]);
        int low = hexDigit(received[i + 1]);
        if (high < 0 || low < 0)
            return false;
        decoded.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    uint8_t sum = 0;
    // The LRC is decoded with the rest, so a good frame sums to 0; for 01 03 the LRC is FC, and
    // 01+03+FC wraps to 0.
    for (uint8_t byte : decoded)
        sum = static_cast<uint8_t>(sum + byte);
    return sum == 0;
}

bool checkRtuFrame(const uint8_t* received, size_t size, Bytes& decoded) {
    // Five bytes is the shortest reply, an exception. The CRC taken over a frame with its own CRC
    // bytes is 0.
    if (size < 5 || crc16(received, size) != 0)
        return false;
    decoded.assign(received, received + size);
    return true;
}

// The frame behind the MBAP header, which must count exactly the bytes received.
bool checkTcpFrame(const uint8_t* received, size_t size, Bytes& decoded) {
    // Eight bytes is the header, unit identifier and function code; the length must account for
    // every byte, no more and no less.
    if (size < MbapPrefixSize + 2 || tcpFrameLength(received, size) != size)
        return false;
    decoded.assign(received + MbapPrefixSize, received + size);
    return true;
}

// Byte i of a frame, or -1 past its end, so a short frame fails every comparison.
int byteAt(const Bytes& frame, size_t i) {
    return i < frame.size() ? frame[i] : -1;
}

// RTU keeps two CRC bytes in decoded, ASCII one LRC byte, TCP none.
size_t checksumLength(int protocol) {
    if (protocol == ModbusTcp)
        return 0;
    return protocol == Ascii ? 1 : 2;
}

int validateReadBody(const Expectation& expected, const Bytes& decoded) {
    // A KX300 read body is not checked here; deliverReadValue bounds its copy by the frame
    // instead.
    if (expected.commMode == Kx300)
        return ResultSuccess;
    int count = byteAt(decoded, 2);
    // An odd value size may be answered with the odd byte count: size 3 asks for 2 registers, so a
    // count of 4 or 3 passes.
    if (count != 2 * expected.quantity && count != 2 * expected.quantity - 1)
        return ResultWrongByteCount;
    // Address, function and count before the data, the checksum after it.
    if (decoded.size() != static_cast<size_t>(count) + 3 + checksumLength(expected.protocol))
        return ResultWrongLength;
    return ResultSuccess;
}

int validateWriteBody(const Expectation& expected, const Bytes& decoded) {
    // A write reply echoes the register and the quantity. The quantity's high byte is always 0, as
    // at most 128 registers are ever written.
    if (byteAt(decoded, 2) != expected.reg >> 8 || byteAt(decoded, 3) != (expected.reg & 0xFF))
        return ResultWrongRegister;
    if (byteAt(decoded, 4) != 0 || byteAt(decoded, 5) != expected.quantity)
        return ResultWrongByteCount;
    if (decoded.size() != 6 + checksumLength(expected.protocol))
        return ResultWrongLength;
    return ResultSuccess;
}

} // namespace

int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Masked, so any int gives one of the sixteen digits.
char hexDigitChar(int value) {
    static const char digits[] = "0123456789ABCDEF";
    return digits[value & 0x0F];
}

void appendHex(std::string& text, uint8_t byte) {
    text += hexDigitChar(byte >> 4);
    text += hexDigitChar(byte);
}

uint16_t crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint8_t lrc(const uint8_t* data, size_t size) {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    // Two's complement in 8 bits: a sum of 0x04 gives 0xFC.
    return static_cast<uint8_t>(-sum);
}

uint8_t readFunction(int commMode) {
    return commMode == Alternative ? 0x6A : 0x03;
}

uint8_t writeFunction(int commMode) {
    return commMode == Alternative ? 0x6B : 0x10;
}

Bytes readRequest(uint8_t slave, uint8_t function, uint16_t reg, int quantity) {
    // Register and quantity go big-endian, high byte first.
    return {slave,
            function,
            static_cast<uint8_t>(reg >> 8),
            static_cast<uint8_t>(reg & 0xFF),
            static_cast<uint8_t>(quantity >> 8),
            static_cast<uint8_t>(quantity & 0xFF)};
}

Bytes writeRequest(uint8_t slave, uint8_t function, uint16_t reg, const Bytes& data) {
    // writeData always returns an even size, so this counts whole registers: a 3-byte value gives
    // 4 data bytes, quantity 2 and a count byte of 4.
    const int quantity = static_cast<int>(data.size() / 2);
    Bytes frame = readRequest(slave, function, reg, quantity);
    // A one-byte count: 256 data bytes (a 255-byte value) wrap to 0, as the field allows no more.
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Bytes writeData(const uint8_t* value, int size, int commMode) {
    // A size below 1 is treated as 0 bytes.
    const size_t count = size > 0 ? static_cast<size_t>(size) : 0;
    const bool padded = count % 2 != 0;
    // Sized once and filled in place: growing a vector and inserting behind its first byte makes
    // GCC's optimiser believe the reallocation reads past that byte.
    Bytes data(count + (padded ? 1 : 0), 0);
    // reverse_copy makes the little-endian value big-endian. With an odd size, Standard and
    // Alternative start the copy one byte in, leaving the zero pad in front; KX300 leaves it at
    // the end. For 11 22 33, Standard gives 00 33 22 11 and KX300 gives 33 22 11 00.
    const size_t top = padded && commMode != Kx300 ? 1 : 0;
    std::reverse_copy(value, value + count, data.begin() + static_cast<std::ptrdiff_t>(top));
    return data;
}

bool encodeFrame(const Bytes& frame, int protocol, Bytes& encoded) {
    encoded.clear();
    if (protocol == Rtu) {
        const uint16_t crc = crc16(frame.data(), frame.size());
        encoded = frame;
        encoded.push_back(static_cast<uint8_t>(crc & 0xFF));
        encoded.push_back(static_cast<uint8_t>(crc >> 8));
        return true;
    }
    if (protocol != Ascii)
        return false;
    // For the frame 01 03 this gives the text ":0103FC" followed by CR LF.
    std::string text = ":";
    for (uint8_t byte : frame)
        appendHex(text, byte);
    appendHex(text, lrc(frame.data(), frame.size()));
    text += "\r\n";
    encoded.assign(text.begin(), text.end());
    return true;
}

Bytes encodeTcpFrame(const Bytes& frame, uint16_t transaction) {
    const size_t length = frame.size();
    // Sized once and filled: GCC 12 at -O3 takes an insert behind the header for a copy out of bounds.
    Bytes encoded(MbapPrefixSize + length);
    // Bytes 2 and 3, the protocol identifier, stay 0 from the sized construction. The length
    // counts the frame from its slave address, which serves as the unit identifier.
    encoded[0] = static_cast<uint8_t>(transaction >> 8);
    encoded[1] = static_cast<uint8_t>(transaction & 0xFF);
    encoded[4] = static_cast<uint8_t>(length >> 8);
    encoded[5] = static_cast<uint8_t>(length & 0xFF);
    std::copy(frame.begin(), frame.end(), encoded.begin() + MbapPrefixSize);
    return encoded;
}

size_t tcpFrameLength(const uint8_t* received, size_t size) {
    // A protocol identifier other than 0 is not a Modbus TCP frame. A length below 2 cannot hold
    // the unit identifier and function code.
    if (size < MbapPrefixSize || received[2] != 0 || received[3] != 0)
        return 0;
    const size_t length = static_cast<size_t>(received[4]) << 8 | received[5];
    // A length field of 6 gives a 12-byte frame.
    return length < 2 ? 0 : MbapPrefixSize + length;
}

uint16_t tcpTransaction(const uint8_t* received) {
    return static_cast<uint16_t>(received[0] << 8 | received[1]);
}

bool checkFrame(const uint8_t* received, size_t size, int protocol, Bytes& decoded) {
    // Cleared first, so nothing from an earlier call remains, though a failed ASCII check may
    // leave some decoded bytes behind.
    decoded.clear();
    if (protocol == ModbusTcp)
        return checkTcpFrame(received, size, decoded);
    if (protocol == Ascii)
        return checkAsciiFrame(received, size, decoded);
    if (protocol == Rtu)
        return checkRtuFrame(received, size, decoded);
    return false;
}

int shortReadWaitMs(const platform::LineSettings& line, int protocol, int replyDelayMs, bool network) {
    // A gateway's serial side carries RTU.
    const int framing = protocol == ModbusTcp ? Rtu : protocol;
    Bytes reply;
    // The model reply is a one-register read: address, function, count 2 and two data bytes, which
    // is 7 bytes in RTU and 15 characters in ASCII.
    encodeFrame(Bytes{1, 3, 2, 0, 0}, framing, reply);
    const int64_t wireMicros = static_cast<int64_t>(reply.size()) * platform::characterMicros(line);
    // Rounded up to whole ms: 7 characters of 1000 µs give 7 ms, plus the reply delay and, over a
    // network, 50 ms more; the result is never below 1.
    const int64_t waitMs = (wireMicros + 999) / 1000 + replyDelayMs + (network ? NetworkReplyAllowanceMs : 0);
    return static_cast<int>(std::max<int64_t>(waitMs, 1));
}

bool responseComplete(const uint8_t* received, size_t size, int protocol) {
    // Exactly the header's length: bytes beyond it, or a second frame, leave it incomplete.
    if (protocol == ModbusTcp)
        return size > 0 && size == tcpFrameLength(received, size);
    if (protocol == Ascii) {
        Bytes decoded;
        return size > 0 && received[size - 1] == '\n' && checkAsciiFrame(received, size, decoded);
    }
    // Any other protocol is never complete.
    return protocol == Rtu && size > 0 && size == rtuResponseLength(received, size) &&
           crc16(received, size) == 0;
}

int validateResponse(const Expectation& expected, const uint8_t* received, size_t size, Bytes& decoded,
                     uint8_t& exceptionCode) {
    // The first check that fails gives the result, so a corrupt frame is never reported as a wrong
    // slave.
    if (!checkFrame(received, size, expected.protocol, decoded))
        return ResultStructureCorrupt;
    // A reply to another request; the worker drops those to earlier ones before they get here.
    if (expected.protocol == ModbusTcp && tcpTransaction(received) != expected.transaction)
        return ResultStructureCorrupt;
    if (byteAt(decoded, 0) != expected.slave)
        return ResultWrongSlave;
    if (byteAt(decoded, 1) == (expected.function | ExceptionBit)) {
        // The code is taken as 0 when the frame ends before it, rather than from byteAt's -1.
        exceptionCode = static_cast<uint8_t>(std::max(byteAt(decoded, 2), 0));
        return expected.write ? ResultWriteException : ResultReadException;
    }
    if (byteAt(decoded, 1) != expected.function)
        return ResultWrongFunction;
    return expected.write ? validateWriteBody(expected, decoded) : validateReadBody(expected, decoded);
}

void deliverReadValue(const Bytes& decoded, int protocol, int commMode, int size, uint8_t* destination) {
    const size_t dataStart = 3;
    // Reads past the frame give 0 instead of going out of bounds.
    auto byte = [&](size_t i) -> uint8_t { return i < decoded.size() ? decoded[i] : 0; };
    if (commMode != Kx300) {
        // The registers form one big-endian number; the destination gets its lowest bytes.
        const size_t length = 2 * static_cast<size_t>(registerCount(size));
        for (int i = 0; i < size; ++i)
            destination[i] = byte(dataStart + length - 1 - static_cast<size_t>(i));
        return;
    }
    std::fill(destination, destination + size, 0);
    // The device sends exactly its own bytes; a count beyond the frame's data is not trusted.
    const size_t framed = decoded.size() > dataStart + checksumLength(protocol)
                              ? decoded.size() - dataStart - checksumLength(protocol)
                              : 0;
    const size_t count = std::min<size_t>(byte(2), framed);
    // The last data byte goes to destination[0], so the big-endian bytes become little-endian; at
    // most size bytes are written.
    for (size_t i = 0; i < count && i < static_cast<size_t>(size); ++i)
        destination[i] = decoded[dataStart + count - 1 - i];
}

std::string resultText(int result, int exceptionCode) {
    // Exception results take the text of their exception code, and unknown results fall to the
    // last text.
    switch (result) {
    case ResultWriteException:
    case ResultReadException:
        return exceptionText(exceptionCode);
    case ResultNone:
        return "None";
    case ResultSuccess:
        return "Success";
    case ResultUnknownProtocol:
        return "Unknown protocol";
    case ResultSendingError:
        return "Sending error";
    case ResultResponseTimeout:
        return "Response timeout";
    case ResultAborted:
        return "Aborted";
    case ResultStructureCorrupt:
        return "Structure corrupt";
    case ResultWrongSlave:
        return "Wrong slave address response";
    case ResultWrongFunction:
        return "Wrong function code response";
    case ResultWrongRegister:
        return "Wrong register address response";
    case ResultWrongByteCount:
        return "Wrong number of bytes response";
    case ResultWrongLength:
        return "Wrong response length";
    case ResultBusy:
        return "Modbus busy";
    case ResultInvalidRequest:
        return "Invalid request";
    default:
        return "Unknown bus error";
    }
}

bool isExceptionResult(int result) {
    return result == ResultWriteException || result == ResultReadException;
}

std::string resultTextWithCode(int result, int exceptionCode) {
    std::string text = resultText(result, exceptionCode);
    if (isExceptionResult(result))
        text += " (error code " + std::to_string(exceptionCode) + ")";
    return text;
}

std::string exceptionText(int code) {
    // Codes 9 and above 11 have no text of their own.
    switch (code) {
    case 1:
        return "Illegal function";
    case 2:
        return "Illegal data address";
    case 3:
        return "Illegal data value";
    case 4:
        return "Slave device failure";
    case 5:
        return "Acknowledge";
    case 6:
        return "Slave device busy";
    case 7:
        return "Negative acknowledge";
    case 8:
        return "Memory parity error";
    case 10:
        return "Gateway path unavailable";
    case 11:
        return "Gateway target device failed to respond";
    default:
        return "Unknown exception code";
    }
}

std::string frameText(const uint8_t* data, size_t size, int protocol) {
    std::string text;
    if (protocol == Rtu || protocol == ModbusTcp) {
        for (size_t i = 0; i < size; ++i) {
            appendHex(text, data[i]);
            text += ' ';
        }
        return text;
    }
    // The count restarts at ':', CR and LF, so the spaces fall between hex pairs: ":0103FC" CR LF
    // shows as ": 01 03 FC  \r \n".
    int inPair = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            text += c == '\r' ? " \\r" : " \\n";
            inPair = 0;
        } else if (c == ':') {
            text += ": ";
            inPair = 0;
        } else {
            text += c;
            if (++inPair == 2) {
                text += ' ';
                inPair = 0;
            }
        }
    }
    return text;
}

std::string timeStamp() {
    return timeStamp(std::chrono::system_clock::now());
}

std::string timeStamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(at);
    // The milliseconds left over after whole seconds; to_time_t gives the seconds that localtime_r
    // turns into local time.
    const auto millis = duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // "HH:MM:SS.mmm" is 12 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

} // namespace modbus
