#include "comm/ModbusFraming.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ModbusFraming, Crc16OfReadRequestGoesLowByteFirst) {
    // Read one register at 0 of slave 1: 01 03 00 00 00 01 84 0A on the wire.
    const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(modbus::crc16(request.data(), request.size()), 0x0A84);
    std::vector<uint8_t> frame = request;
    frame.push_back(0x84);
    frame.push_back(0x0A);
    EXPECT_EQ(modbus::crc16(frame.data(), frame.size()), 0);
}

TEST(ModbusFraming, LrcMakesTheByteSumZero) {
    const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(modbus::lrc(request.data(), request.size()), 0xFB);
    EXPECT_EQ(modbus::lrc(nullptr, 0), 0);
}
