/*
 * Pins down the Modbus framing helpers: CRC-16 and LRC checksums, request building, write-data
 * padding per device mode, RTU and ASCII wrapping and checking, and reply completeness. It also
 * covers reply validation in a fixed order of checks, read-value delivery, and the texts for
 * results, exceptions and hex dumps. Most frames are built with encodeFrame and then fed to the
 * checking side, so each test exercises both directions. Protocol value 2 is rejected by each
 * function it is passed to here.
 */
#include "comm/ModbusFraming.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using modbus::Bytes;

namespace {

// Encoding must succeed here, so a case that needs a failed encoding calls encodeFrame directly,
// as RequestsInBothFramings does.
Bytes encoded(const Bytes& frame, int protocol) {
    Bytes out;
    EXPECT_TRUE(modbus::encodeFrame(frame, protocol, out));
    return out;
}

// Byte-for-byte conversion, so ASCII frames can be compared and built as strings.
std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes fromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(ModbusFraming, Crc16OfReadRequestGoesLowByteFirst) {
    // Read one register at 0 of slave 1: 01 03 00 00 00 01 84 0A on the wire.
    const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // The CRC is 0x0A84 and goes on the wire low byte first, as 84 0A.
    EXPECT_EQ(modbus::crc16(request.data(), request.size()), 0x0A84);
    std::vector<uint8_t> frame = request;
    frame.push_back(0x84);
    frame.push_back(0x0A);
    // The CRC over a frame with its own CRC appended is 0, the test a receiver can apply.
    EXPECT_EQ(modbus::crc16(frame.data(), frame.size()), 0);
}

TEST(ModbusFraming, LrcMakesTheByteSumZero) {
    const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // The LRC is the two's complement of the byte sum: 01 + 03 + 01 = 5, and 0x100 - 5 = 0xFB. An
    // empty buffer sums to 0, so its LRC is 0.
    EXPECT_EQ(modbus::lrc(request.data(), request.size()), 0xFB);
    EXPECT_EQ(modbus::lrc(nullptr, 0), 0);
}

TEST(ModbusFraming, RequestsInBothFramings) {
    const Bytes read = modbus::readRequest(1, modbus::readFunction(modbus::Standard), 0, 1);
    EXPECT_EQ(encoded(read, modbus::Rtu), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    // ASCII is ':' then each byte as two upper-case hex digits, then the LRC and CR LF.
    EXPECT_EQ(asText(encoded(read, modbus::Ascii)), ":010300000001FB\r\n");

    // Two registers at 0x1234 of slave 0x11 in the alternative mode, a 3-byte value 0xABCDEF.
    const uint8_t value[] = {0xEF, 0xCD, 0xAB};
    // The value sits low byte first in memory. writeData turns it high byte first and pads it to
    // whole registers, giving 00 AB CD EF.
    const Bytes data = modbus::writeData(value, 3, modbus::Alternative);
    const Bytes write = modbus::writeRequest(0x11, modbus::writeFunction(modbus::Alternative), 0x1234, data);
    // Function 0x6B, register 0x1234, quantity 2 registers, byte count 4, then the padded data.
    EXPECT_EQ(write, (Bytes{0x11, 0x6B, 0x12, 0x34, 0x00, 0x02, 0x04, 0x00, 0xAB, 0xCD, 0xEF}));
    const Bytes rtu = encoded(write, modbus::Rtu);
    // 11 binary bytes plus 2 CRC bytes.
    EXPECT_EQ(rtu.size(), 4u + 9u);
    EXPECT_EQ(modbus::crc16(rtu.data(), rtu.size()), 0);
    const std::string ascii = asText(encoded(write, modbus::Ascii));
    // A colon, 22 hex digits for the 11 bytes, 2 for the LRC, and CR LF make 27 characters.
    EXPECT_EQ(ascii.size(), 2u * 4u + 19u);
    EXPECT_EQ(ascii, ":116B123400020400ABCDEFD1\r\n");

    Bytes unused;
    // encodeFrame reports failure for protocol 2 and leaves the decision to the caller.
    EXPECT_FALSE(modbus::encodeFrame(read, 2, unused));
    EXPECT_EQ(modbus::readFunction(modbus::Kx300), 0x03);
    EXPECT_EQ(modbus::writeFunction(modbus::Standard), 0x10);
    EXPECT_EQ(modbus::readFunction(modbus::Alternative), 0x6A);
}

TEST(ModbusFraming, OddWriteSizesArePaddedByMode) {
    struct Case {
        std::vector<uint8_t> value;
        int mode;
        Bytes data;
    };
    // Standard and Alternative put the high byte first and pad with a leading zero. Kx300 also
    // puts the high byte first but pads with a trailing zero. Two-byte values need no pad.
    const std::vector<Case> cases = {
        {{0x5A}, modbus::Standard, {0x00, 0x5A}},
        {{0x5A}, modbus::Alternative, {0x00, 0x5A}},
        {{0x5A}, modbus::Kx300, {0x5A, 0x00}},
        {{0x34, 0x12}, modbus::Kx300, {0x12, 0x34}},
        {{0x56, 0x34, 0x12}, modbus::Standard, {0x00, 0x12, 0x34, 0x56}},
        {{0x56, 0x34, 0x12}, modbus::Kx300, {0x12, 0x34, 0x56, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modbus::writeData(c.value.data(), static_cast<int>(c.value.size()), c.mode), c.data)
            << "mode " << c.mode << " size " << c.value.size();
    const uint8_t byte = 0x5A;
    // Zero or negative sizes give no data, whatever the pointer holds.
    for (int size : {0, -1})
        EXPECT_TRUE(modbus::writeData(&byte, size, modbus::Kx300).empty()) << "size " << size;
}

TEST(ModbusFraming, FrameCheck) {
    struct Case {
        const char* name;
        int protocol;
        Bytes received;
        bool ok;
    };
    const Bytes goodRtu = {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};
    Bytes badCrc = goodRtu;
    // A single flipped payload bit is enough to break the CRC.
    badCrc[3] ^= 0x01;
    // "rtu four bytes" holds only address, function and a valid CRC, and is still too short. ASCII
    // needs a leading colon, CR then LF, an odd total length, at least 11 characters, hex digits
    // of either case and a matching LRC. Both good ASCII frames end in B4 because 01+03+02+12+34
    // and 01+03+02+1A+2C both sum to 0x4C.
    const std::vector<Case> cases = {
        {"rtu good", modbus::Rtu, goodRtu, true},
        {"rtu bad crc", modbus::Rtu, badCrc, false},
        // Four bytes can carry a valid CRC and still be too short.
        {"rtu four bytes", modbus::Rtu, encoded({0x01, 0x03}, modbus::Rtu), false},
        {"rtu empty", modbus::Rtu, {}, false},
        {"ascii good", modbus::Ascii, fromText(":0103021234B4\r\n"), true},
        {"ascii lower case", modbus::Ascii, fromText(":0103021a2cb4\r\n"), true},
        {"ascii no colon", modbus::Ascii, fromText(";0103021234B4\r\n"), false},
        {"ascii no cr lf", modbus::Ascii, fromText(":0103021234B4\n\r"), false},
        {"ascii even length", modbus::Ascii, fromText(":0103021234B44\r\n"), false},
        {"ascii nine characters", modbus::Ascii, fromText(":0103FC\r\n"), false},
        {"ascii eleven characters", modbus::Ascii, fromText(":010300FC\r\n"), true},
        {"ascii not hex", modbus::Ascii, fromText(":0103021G34B4\r\n"), false},
        {"ascii bad lrc", modbus::Ascii, fromText(":0103021234B5\r\n"), false},
        {"unknown protocol", 2, goodRtu, false},
    };
    for (const Case& c : cases) {
        Bytes decoded;
        EXPECT_EQ(modbus::checkFrame(c.received.data(), c.received.size(), c.protocol, decoded), c.ok)
            << c.name;
    }
    Bytes decoded;
    const Bytes lower = fromText(":0103021a2cb4\r\n");
    ASSERT_TRUE(modbus::checkFrame(lower.data(), lower.size(), modbus::Ascii, decoded));
    // The decoded bytes keep the LRC byte B4 after the payload, and lower-case digits decode like
    // upper-case ones.
    EXPECT_EQ(decoded, (Bytes{0x01, 0x03, 0x02, 0x1A, 0x2C, 0xB4}));
}

// A response is whole only when its bytes are exactly one frame with a good checksum; every prefix of
// it is not, nor is it with a byte more, so short, long and damaged replies still wait for silence.
TEST(ModbusFraming, ResponseCompleteness) {
    using modbus::Ascii;
    using modbus::Rtu;
    struct Case {
        const char* name;
        Bytes wire;
        int protocol;
        bool whole;
    };
    // Corrupts the last CRC byte only.
    Bytes badCrc = encoded({1, 3, 2, 0x12, 0x34}, Rtu);
    badCrc.back() ^= 0x01;
    Bytes badLrc = encoded({1, 3, 2, 0x12, 0x34}, Ascii);
    // The third character from the end is the LRC's second digit; here the LRC is B4, so '0' makes
    // it wrong.
    badLrc[badLrc.size() - 3] = '0';
    const Bytes ascii = encoded({1, 3, 2, 0, 0}, Ascii);
    // Dropping only the leading colon leaves the rest of the frame well formed.
    const Bytes withoutColon(ascii.begin() + 1, ascii.end());
    Bytes lowerCase = encoded({1, 3, 2, 0xAB, 0xCD}, Ascii);
    // Lower-cases every character, the hex digits included.
    for (uint8_t& c : lowerCase)
        c = static_cast<uint8_t>(std::tolower(c));
    // RTU completeness depends on the function. Reads (03, 6A) use their byte count, writes (10,
    // 6B) have a fixed length, and an exception has three bytes before the CRC. Function 04 is
    // never recognised. ASCII ends at CR LF, so any function completes there.
    const std::vector<Case> cases = {
        {"rtu read", encoded({1, 3, 2, 0x12, 0x34}, Rtu), Rtu, true},
        {"rtu read of no bytes", encoded({1, 3, 0}, Rtu), Rtu, true},
        {"rtu alternative read", encoded({1, 0x6A, 4, 1, 2, 3, 4}, Rtu), Rtu, true},
        {"rtu write", encoded({1, 0x10, 0, 0x10, 0, 1}, Rtu), Rtu, true},
        {"rtu alternative write", encoded({1, 0x6B, 0, 0x10, 0, 1}, Rtu), Rtu, true},
        {"rtu exception", encoded({1, 0x83, 2}, Rtu), Rtu, true},
        {"rtu bad crc", badCrc, Rtu, false},
        {"rtu shorter than its count", encoded({1, 3, 2, 0x12}, Rtu), Rtu, false},
        {"rtu longer than its count", encoded({1, 3, 2, 0x12, 0x34, 0x56}, Rtu), Rtu, false},
        {"rtu unknown function", encoded({1, 4, 2, 0, 0}, Rtu), Rtu, false},
        {"ascii read", encoded({1, 3, 2, 0x12, 0x34}, Ascii), Ascii, true},
        {"ascii lower case", lowerCase, Ascii, true},
        {"ascii any function", encoded({1, 4, 2, 0, 0}, Ascii), Ascii, true},
        {"ascii bad lrc", badLrc, Ascii, false},
        {"ascii without its colon", withoutColon, Ascii, false},
        {"unknown protocol", encoded({1, 3, 2, 0x12, 0x34}, Rtu), 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modbus::responseComplete(c.wire.data(), c.wire.size(), c.protocol), c.whole) << c.name;
        // Every proper prefix, down to zero bytes, must be incomplete.
        for (size_t size = 0; size < c.wire.size(); ++size)
            EXPECT_FALSE(modbus::responseComplete(c.wire.data(), size, c.protocol)) << c.name << " " << size;
        Bytes longer = c.wire;
        // One byte more is also incomplete; for ASCII the extra '\n' follows the CR LF.
        longer.push_back(c.protocol == Ascii ? '\n' : 0x55);
        EXPECT_FALSE(modbus::responseComplete(longer.data(), longer.size(), c.protocol)) << c.name << " +1";
    }
}

TEST(ModbusFraming, ResponseValidationInOrder) {
    struct Case {
        const char* name;
        modbus::Expectation expected;
        Bytes frame; // binary, checksum added per framing
        int result;
        int exception;
    };
    const modbus::Expectation read2{modbus::Rtu, modbus::Standard, 1, 0x03, 10, 2, false};
    const modbus::Expectation read3Kx{modbus::Rtu, modbus::Kx300, 1, 0x03, 10, 2, false};
    const modbus::Expectation write2{modbus::Rtu, modbus::Standard, 7, 0x10, 0x0102, 2, true};
    const modbus::Expectation writeAlt{modbus::Rtu, modbus::Alternative, 7, 0x6B, 0x0102, 2, true};
    // Results follow the order of checks. Slave (6) comes first, then an exception reply (8 for a
    // read, 7 for a write, with its code returned separately), then function (9). Reads then check
    // byte count (11) and length (12); writes check register (10), quantity (11) and length (12).
    // For q registers a read accepts a count of 2q or 2q - 1, so 3 or 4 pass for two registers but
    // 5 does not. Kx300 skips the count checks but not the function check.
    const std::vector<Case> cases = {
        {"read ok", read2, {0x01, 0x03, 0x04, 1, 2, 3, 4}, 0, 0},
        {"read count 2q-1", read2, {0x01, 0x03, 0x03, 1, 2, 3}, 0, 0},
        {"read wrong slave", read2, {0x02, 0x03, 0x04, 1, 2, 3, 4}, 6, 0},
        {"read exception", read2, {0x01, 0x83, 0x02}, 8, 2},
        {"read exception before count", read2, {0x01, 0x83, 0x0B, 0, 0, 0, 0, 0}, 8, 11},
        {"write exception to read", read2, {0x01, 0x90, 0x02}, 9, 0},
        {"read wrong function", read2, {0x01, 0x04, 0x04, 1, 2, 3, 4}, 9, 0},
        {"read wrong count", read2, {0x01, 0x03, 0x02, 1, 2}, 11, 0},
        {"read count 2q+1", read2, {0x01, 0x03, 0x05, 1, 2, 3, 4, 5}, 11, 0},
        {"read short", read2, {0x01, 0x03, 0x04, 1, 2, 3}, 12, 0},
        {"read long", read2, {0x01, 0x03, 0x04, 1, 2, 3, 4, 5}, 12, 0},
        {"kx300 any count", read3Kx, {0x01, 0x03, 0x03, 1, 2, 3}, 0, 0},
        {"kx300 count beyond frame", read3Kx, {0x01, 0x03, 0x09, 1, 2}, 0, 0},
        {"kx300 still checks function", read3Kx, {0x01, 0x04, 0x03, 1, 2, 3}, 9, 0},
        {"write ok", write2, {0x07, 0x10, 0x01, 0x02, 0x00, 0x02}, 0, 0},
        {"write exception", write2, {0x07, 0x90, 0x03}, 7, 3},
        {"write wrong slave", write2, {0x08, 0x90, 0x03}, 6, 0},
        {"write wrong function", write2, {0x07, 0x03, 0x01, 0x02, 0x00, 0x02}, 9, 0},
        {"write wrong register", write2, {0x07, 0x10, 0x01, 0x03, 0x00, 0x02}, 10, 0},
        {"write short frame", write2, {0x07, 0x10, 0x01}, 10, 0},
        {"write wrong quantity", write2, {0x07, 0x10, 0x01, 0x02, 0x00, 0x01}, 11, 0},
        {"write quantity high byte", write2, {0x07, 0x10, 0x01, 0x02, 0x01, 0x02}, 11, 0},
        {"write long", write2, {0x07, 0x10, 0x01, 0x02, 0x00, 0x02, 0x00}, 12, 0},
        {"alternative write exception", writeAlt, {0x07, 0xEB, 0x04}, 7, 4},
        {"alternative write ok", writeAlt, {0x07, 0x6B, 0x01, 0x02, 0x00, 0x02}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case runs in both framings, with the checksum added by encodeFrame.
        for (int protocol : {modbus::Rtu, modbus::Ascii}) {
            modbus::Expectation expected = c.expected;
            expected.protocol = protocol;
            const Bytes received = encoded(c.frame, protocol);
            Bytes decoded;
            uint8_t exception = 0;
            EXPECT_EQ(
                modbus::validateResponse(expected, received.data(), received.size(), decoded, exception),
                c.result)
                << c.name << " protocol " << protocol;
            EXPECT_EQ(exception, c.exception) << c.name << " protocol " << protocol;
        }
    }
    Bytes decoded;
    uint8_t exception = 0;
    Bytes corrupt = encoded({0x01, 0x03, 0x02, 0, 1}, modbus::Rtu);
    corrupt.back() ^= 0xFF;
    // A checksum failure gives 5 before any field is compared.
    EXPECT_EQ(modbus::validateResponse(read2, corrupt.data(), corrupt.size(), decoded, exception), 5);
}

TEST(ModbusFraming, ReadValueDelivery) {
    struct Case {
        const char* name;
        int mode;
        int size;
        Bytes frame;
        std::vector<uint8_t> value;
    };
    // Values are delivered low byte first. One byte from a register is its low byte, and surplus
    // reply bytes are dropped from the high end. Kx300 takes as many bytes as the frame holds and
    // zero-fills the rest, even when the count claims more.
    const std::vector<Case> cases = {
        {"one byte is the register's low byte", modbus::Standard, 1, {1, 3, 2, 0x12, 0x34}, {0x34}},
        {"three bytes of a 32-bit value",
         modbus::Standard,
         3,
         {1, 3, 4, 0x12, 0x34, 0x56, 0x78},
         {0x78, 0x56, 0x34}},
        {"two registers",
         modbus::Alternative,
         4,
         {1, 0x6A, 4, 0x12, 0x34, 0x56, 0x78},
         {0x78, 0x56, 0x34, 0x12}},
        {"kx300 exactly its bytes", modbus::Kx300, 3, {1, 3, 3, 0x12, 0x34, 0x56}, {0x56, 0x34, 0x12}},
        {"kx300 fewer bytes", modbus::Kx300, 4, {1, 3, 2, 0x12, 0x34}, {0x34, 0x12, 0, 0}},
        {"kx300 surplus keeps the lowest", modbus::Kx300, 2, {1, 3, 4, 0x12, 0x34, 0x56, 0x78}, {0x78, 0x56}},
        {"kx300 count beyond the frame", modbus::Kx300, 4, {1, 3, 9, 0x12, 0x34}, {0x34, 0x12, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int protocol : {modbus::Rtu, modbus::Ascii}) {
            const Bytes received = encoded(c.frame, protocol);
            Bytes decoded;
            ASSERT_TRUE(modbus::checkFrame(received.data(), received.size(), protocol, decoded)) << c.name;
            // One extra byte preset to 0xEE catches a write past the requested size.
            std::vector<uint8_t> value(c.value.size() + 1, 0xEE);
            modbus::deliverReadValue(decoded, protocol, c.mode, c.size, value.data());
            EXPECT_EQ(value.back(), 0xEE) << c.name << ": wrote past the value";
            value.pop_back();
            EXPECT_EQ(value, c.value) << c.name << " protocol " << protocol;
        }
    }
}

TEST(ModbusFraming, OddCountTakesTheFirstChecksumByte) {
    // A count of 2q - 1 leaves the last register half-filled by the CRC's low byte.
    const Bytes received = encoded({1, 3, 3, 0x12, 0x34, 0x56}, modbus::Rtu);
    Bytes decoded;
    ASSERT_TRUE(modbus::checkFrame(received.data(), received.size(), modbus::Rtu, decoded));
    // The frame is 01 03 03 12 34 56 followed by the CRC. The value's lowest byte comes from
    // received[6], the CRC's low byte, and the higher bytes come from 56, 34 and 12.
    uint8_t value[4] = {};
    modbus::deliverReadValue(decoded, modbus::Rtu, modbus::Standard, 4, value);
    EXPECT_EQ(value[0], received[6]);
    EXPECT_EQ(value[1], 0x56);
    EXPECT_EQ(value[3], 0x12);
}

TEST(ModbusFraming, FrameTexts) {
    const Bytes rtu = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    // Each byte is printed as two hex digits followed by a space.
    EXPECT_EQ(modbus::frameText(rtu.data(), rtu.size(), modbus::Rtu), "01 03 00 00 00 01 84 0A ");
    const Bytes ascii = fromText(":010300000001FB\r\n");
    // ASCII text is grouped into digit pairs, the colon stands apart, and CR and LF are shown as
    // \r and \n.
    EXPECT_EQ(modbus::frameText(ascii.data(), ascii.size(), modbus::Ascii),
              ": 01 03 00 00 00 01 FB  \\r \\n");
    // Counting restarts after ':' and line ends; odd leftovers stay unpaired.
    const Bytes odd = fromText("0:123\rAB\n7");
    EXPECT_EQ(modbus::frameText(odd.data(), odd.size(), modbus::Ascii), "0: 12 3 \\rAB  \\n7");
    // Wall-clock hours, minutes and seconds with milliseconds.
    EXPECT_TRUE(std::regex_match(modbus::timeStamp(), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
}

TEST(ModbusFraming, ResultAndExceptionTexts) {
    // -1 reads "None". Codes with no text of their own, such as 15 or -2, fall back to "Unknown
    // bus error".
    const std::vector<std::pair<int, std::string>> results = {
        {-1, "None"},
        {0, "Success"},
        {1, "Unknown protocol"},
        {2, "Sending error"},
        {3, "Response timeout"},
        {4, "Aborted"},
        {5, "Structure corrupt"},
        {6, "Wrong slave address response"},
        {9, "Wrong function code response"},
        {10, "Wrong register address response"},
        {11, "Wrong number of bytes response"},
        {12, "Wrong response length"},
        {13, "Modbus busy"},
        {14, "Invalid request"},
        {15, "Unknown bus error"},
        {-2, "Unknown bus error"},
    };
    for (const auto& [code, text] : results)
        EXPECT_EQ(modbus::resultText(code), text) << code;
    // Codes 1 to 11 are named except 9; 0, 9 and anything above 11 give "Unknown exception code".
    const std::vector<std::pair<int, std::string>> exceptions = {
        {1, "Illegal function"},
        {2, "Illegal data address"},
        {3, "Illegal data value"},
        {4, "Slave device failure"},
        {5, "Acknowledge"},
        {6, "Slave device busy"},
        {7, "Negative acknowledge"},
        {8, "Memory parity error"},
        {9, "Unknown exception code"},
        {10, "Gateway path unavailable"},
        {11, "Gateway target device failed to respond"},
        {0, "Unknown exception code"},
        {12, "Unknown exception code"},
        {255, "Unknown exception code"},
    };
    for (const auto& [code, text] : exceptions)
        EXPECT_EQ(modbus::exceptionText(code), text) << code;
    // Given an exception code, results 7 and 8 give that exception's text instead of their own.
    EXPECT_EQ(modbus::resultText(7, 2), "Illegal data address");
    EXPECT_EQ(modbus::resultText(8, 9), "Unknown exception code");
}

// Only an exception response names its code; the status line and the command-line tool both show it.
TEST(ModbusFraming, ResultTextWithTheExceptionCode) {
    // Only exception results append "(error code N)"; other results ignore the code and give their
    // plain text.
    EXPECT_EQ(modbus::resultTextWithCode(modbus::ResultReadException, 2),
              "Illegal data address (error code 2)");
    EXPECT_EQ(modbus::resultTextWithCode(modbus::ResultWriteException, 12),
              "Unknown exception code (error code 12)");
    EXPECT_EQ(modbus::resultTextWithCode(modbus::ResultResponseTimeout, 2),
              modbus::resultText(modbus::ResultResponseTimeout));
    EXPECT_EQ(modbus::resultTextWithCode(modbus::ResultSuccess, 0),
              modbus::resultText(modbus::ResultSuccess));
}

TEST(ModbusFraming, HexDigitsBothWays) {
    for (int byte = 0; byte < 256; ++byte) {
        std::string text = "<";
        // appendHex adds two upper-case digits after existing text, hence the "<" marker. hexDigit
        // turns each digit back, so digit1 * 16 + digit2 rebuilds the byte.
        modbus::appendHex(text, static_cast<uint8_t>(byte));
        char expected[4];
        std::snprintf(expected, sizeof expected, "<%02X", byte);
        ASSERT_EQ(text, expected);
        EXPECT_EQ(modbus::hexDigit(text[1]) * 16 + modbus::hexDigit(text[2]), byte) << text;
    }
    // Lower-case digits are accepted; any other character gives -1.
    EXPECT_EQ(modbus::hexDigit('f'), 15);
    EXPECT_EQ(modbus::hexDigit('G'), -1);
}
