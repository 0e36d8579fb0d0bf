/*
 * Drives DeviceCommands against a RecordingBus, whose writes, pauses and port settings the tests
 * read back, and against a Check that counts device checks. The port and bus are tested before the
 * device check runs, and a refused device gets no write or pause. The factory reset test expects
 * the port settings to change only when the reset write succeeds.
 */
#include "engine/DeviceCommands.h"
#include "engine/RecordingBus.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Counts the checks of the session's device and answers as told.
struct Check {
    bool answer = true;
    int calls = 0;
    // The returned lambda captures this, so the Check must outlive every DeviceCommands that uses
    // it.
    DeviceCommands::DeviceCheck function() {
        return [this] {
            ++calls;
            return answer ? DeviceResult() : DeviceResult(DeviceResult::WrongDevice, "other device");
        };
    }
};

} // namespace

TEST(DeviceCommandsUnit, TheDeviceIsCheckedOnlyOnASelectedPortAndARefusalSendsNothing) {
    RecordingBus bus;
    Check check;

    // Port 0 counts as no port, so the command fails before the device check runs.
    bus.port = 0;
    const DeviceResult noPort = DeviceCommands(&bus, check.function()).Restart();
    EXPECT_EQ(noPort.kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(noPort.message(), "No com port. Check if device is connected.");
    EXPECT_EQ(check.calls, 0);

    bus.port = 2;
    check.answer = false;
    const DeviceResult refused = DeviceCommands(&bus, check.function()).ClearTotal("ALLTOTALS");
    EXPECT_EQ(refused.kind(), DeviceResult::WrongDevice);
    EXPECT_EQ(refused.message(), "other device");
    EXPECT_EQ(check.calls, 1);
    EXPECT_TRUE(bus.writes.empty());
    EXPECT_TRUE(bus.pauses.empty());

    // A null bus fails the same way, again without a device check.
    EXPECT_EQ(DeviceCommands(nullptr, check.function()).EnterShelfMode().kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(check.calls, 1);
}

TEST(DeviceCommandsUnit, FactoryResetMovesThePortOnlyWhenTheDeviceTookIt) {
    RecordingBus bus;
    Check check;
    // A nonzero write result makes the reset fail, so the bus speed and address stay at -1 and 7
    // and no pause is made.
    bus.writeResult = 2;
    const DeviceResult failed = DeviceCommands(&bus, check.function()).FactoryReset();
    EXPECT_EQ(failed.kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(failed.message(), "Unable to send reset command to device. Check if device is connected.");
    EXPECT_EQ(bus.speedIndex, -1);
    EXPECT_EQ(bus.address, 7);
    EXPECT_TRUE(bus.pauses.empty());

    bus.writeResult = 0;
    ASSERT_TRUE(DeviceCommands(&bus, check.function()).FactoryReset().succeeded());
    ASSERT_EQ(bus.writes.size(), 2u);
    // The second write carries the reset to command register 25. After one 4000 pause, the bus
    // settings become speed 3, protocol 1 and address 1.
    EXPECT_EQ(bus.writes[1].reg, 25);
    EXPECT_EQ(bus.writes[1].data, (std::vector<uint8_t>{0xB6, 0x7F}));
    EXPECT_EQ(bus.pauses, std::vector<int>{4000});
    EXPECT_EQ(
        (std::array{bus.speedIndex, bus.dataBitsIndex, bus.parityIndex, bus.stopBitsIndex, bus.protocol}),
        (std::array{3, 0, 0, 0, 1}));
    EXPECT_EQ(bus.address, 1);
}
