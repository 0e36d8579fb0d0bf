/*
 * Checks BusTraffic, which decodes captured Modbus frames into address, function, register, count,
 * values, check result and exception text. It also keeps a bounded history of sent requests and
 * received replies, with the gap before each, and renders a kept frame as a semicolon-separated
 * CSV row. Frames are built with the same modbus encoders the master uses, so decoding is tested
 * against wire bytes for RTU, ASCII and Modbus TCP.
 */
#include "comm/BusTraffic.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using modbus::Bytes;

// Modbus TCP frames come from encodeTcpFrame; RTU and ASCII frames get their CRC or LRC appended
// by encodeFrame.
Bytes encoded(const Bytes& binary, int framing) {
    if (framing == modbus::ModbusTcp)
        return modbus::encodeTcpFrame(binary, 7);
    Bytes frame;
    modbus::encodeFrame(binary, framing, frame);
    return frame;
}

} // namespace

TEST(BusTraffic, DecodesTheFramesOfTheMastersTransactions) {
    struct Case {
        const char* what;
        Bytes binary;
        int framing;
        bool request;
        int address, function, reg, count;
        std::vector<uint16_t> values;
        std::string check, exception;
    };
    // Requests carry a register, so the write's bytes 4, 157 give 4 * 256 + 157 = 1181. Read
    // replies do not, so reg is -1 there and count is the byte count. The reply data 00 00 10 E1
    // reads as the values 0 and 4321. An exception reply has neither register nor count, and its
    // code 2 is named.
    const Case cases[] = {
        {"read request", {1, 3, 0, 165, 0, 2}, modbus::Rtu, true, 1, 3, 165, 2, {}, "CRC ok", ""},
        {"read reply", {1, 3, 4, 0, 0, 0x10, 0xE1}, modbus::Rtu, false, 1, 3, -1, 4, {0, 4321}, "CRC ok", ""},
        {"write request",
         {9, 16, 4, 157, 0, 1, 2, 0, 7},
         modbus::Ascii,
         true,
         9,
         16,
         1181,
         1,
         {7},
         "LRC ok",
         ""},
        {"write reply", {9, 16, 4, 157, 0, 1}, modbus::Ascii, false, 9, 16, 1181, 1, {}, "LRC ok", ""},
        {"alternative read",
         {2, 106, 0, 160, 0, 1},
         modbus::ModbusTcp,
         true,
         2,
         106,
         160,
         1,
         {},
         "MBAP ok",
         ""},
        {"exception",
         {1, 0x83, 2},
         modbus::Rtu,
         false,
         1,
         0x83,
         -1,
         -1,
         {},
         "CRC ok",
         "Illegal data address"},
    };
    for (const Case& c : cases) {
        const Bytes frame = encoded(c.binary, c.framing);
        const MonitorFrame decoded = BusTraffic::decode(frame.data(), frame.size(), c.framing, c.request);
        EXPECT_EQ(decoded.address, c.address) << c.what;
        EXPECT_EQ(decoded.function, c.function) << c.what;
        EXPECT_EQ(decoded.reg, c.reg) << c.what;
        EXPECT_EQ(decoded.count, c.count) << c.what;
        EXPECT_EQ(decoded.values, c.values) << c.what;
        EXPECT_EQ(decoded.check, c.check) << c.what;
        EXPECT_EQ(decoded.exception, c.exception) << c.what;
    }
}

// What came is shown as far as it goes, with the check that failed.
TEST(BusTraffic, AFrameThatFailsItsCheckIsStillRead) {
    Bytes frame = encoded({1, 3, 2, 0, 42}, modbus::Rtu);
    // Flipping the last CRC byte spoils only the check, so the header fields are still reported.
    frame.back() ^= 0xFF;
    MonitorFrame decoded = BusTraffic::decode(frame.data(), frame.size(), modbus::Rtu, false);
    EXPECT_EQ(decoded.check, "CRC bad");
    EXPECT_EQ(decoded.address, 1);
    EXPECT_EQ(decoded.count, 2);

    // The bytes 01 03 02 00 00 sum to 6, so the matching LRC is FA and the FF given here fails.
    const std::string ascii = ":0103020000FF\r\n";
    decoded = BusTraffic::decode(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size(), modbus::Ascii,
                                 false);
    EXPECT_EQ(decoded.check, "LRC bad");
    EXPECT_EQ(decoded.function, 3);

    // From a single byte only the address is known; the missing function reads -1.
    decoded = BusTraffic::decode(frame.data(), 1, modbus::Rtu, false);
    EXPECT_EQ(decoded.address, 1);
    EXPECT_EQ(decoded.function, -1);
}

TEST(BusTraffic, KeepsTheLastFramesAndTheGapsBetweenThem) {
    BusTraffic traffic;
    const Bytes request = encoded({1, 3, 0, 165, 0, 2}, modbus::Rtu);
    const Bytes reply = encoded({1, 3, 4, 0, 0, 0x10, 0xE1}, modbus::Rtu);
    // Frames alternate, starting with a request. Capacity + 4 frames overflow the history by four,
    // so the oldest kept frame has an even index and is a request, while recorded() still counts
    // all of them.
    for (size_t i = 0; i < BusTraffic::Capacity + 4; ++i) {
        if (i % 2 == 0)
            traffic.requestSent(request, modbus::Rtu);
        else
            traffic.replyReceived(reply.data(), reply.size(), modbus::Rtu, 1500);
    }
    EXPECT_EQ(traffic.frames().size(), BusTraffic::Capacity);
    EXPECT_EQ(traffic.recorded(), BusTraffic::Capacity + 4);
    EXPECT_TRUE(traffic.frames().front().request) << "the four oldest went";
    EXPECT_GE(traffic.frames().back().gapMicros, 0);

    const std::string row = BusTraffic::csvRow(traffic.frames().back());
    // Fields are: time, direction, address, function, an empty register for a reply, byte count,
    // values, check, an empty exception, the gap with one decimal, and the 1500 passed to
    // replyReceived shown as 1.5.
    EXPECT_TRUE(std::regex_match(
        row, std::regex(R"(\d\d:\d\d:\d\d\.\d{3};reply;1;3;;4;0 4321;CRC ok;;\d+\.\d;1\.5)")))
        << row;
}
