/*
 * Checks RegisterBus against a RecordingBus: sizes and registers outside the bus's range are
 * refused before any call, only the result code zero counts as success, and with no bus every call
 * fails without error.
 */
#include "engine/RegisterBus.h"
#include "engine/RecordingBus.h"

#include <gtest/gtest.h>

TEST(RegisterBusTest, ValuesOutOfTheBusRangeNeverReachIt) {
    RecordingBus bus;
    bus.registers[0] = {1};
    // Values at the first and last registers let the edge calls succeed.
    bus.registers[0xFFFF] = {1};
    const RegisterBus registers(&bus);
    // 256 bytes, so the largest allowed read of 255 fits.
    uint8_t buffer[256] = {};
    // Sizes 0, -1 and 256, and registers -1 and 0x10000, each just outside the range.
    const std::pair<int, int32_t> refused[] = {{0, 10}, {-1, 10}, {256, 10}, {1, -1}, {1, 0x10000}};
    for (const auto& [size, reg] : refused) {
        EXPECT_FALSE(registers.Read(buffer, size, reg)) << size << " at " << reg;
        EXPECT_FALSE(registers.Write(buffer, size, reg)) << size << " at " << reg;
    }
    // None of the refused calls was passed to the bus.
    EXPECT_EQ(bus.calls, 0);

    EXPECT_TRUE(registers.Read(buffer, 255, 0));
    EXPECT_TRUE(registers.Write(buffer, 1, 0xFFFF));
    // Both edge calls reach the bus, sent to the bus's own address.
    EXPECT_EQ(bus.slaves, (std::vector<uint8_t>{7, 7}));
}

TEST(RegisterBusTest, OnlyTheSuccessCodeIsSuccess) {
    RecordingBus bus;
    const RegisterBus registers(&bus);
    uint8_t value[2] = {};
    // Positive and negative codes alike are failures.
    for (const int code : {1, 2, 3, -1}) {
        bus.failure = code;
        bus.writeResult = code;
        EXPECT_FALSE(registers.Read(value, 2, 100)) << code;
        EXPECT_FALSE(registers.Write(value, 2, 100)) << code;
    }
}

TEST(RegisterBusTest, WithoutABusEverythingFailsQuietly) {
    const RegisterBus registers(nullptr);
    uint8_t value[2] = {};
    EXPECT_FALSE(registers.HasBus());
    EXPECT_FALSE(registers.Read(value, 2, 100));
    EXPECT_FALSE(registers.Write(value, 2, 100));
    // There is no assertion: the test passes when the call returns with no bus.
    registers.SetCommMode(BusInterface::Alternative);
}
