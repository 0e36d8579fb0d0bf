/*
 * Parametrized tests run each single-shot command of DataController against a simulated device set
 * up by DeviceSessionFixture. Each CommandCase pairs a call on the session with the register and
 * bytes it must write, plus the messages it reports when there is no port and when the device
 * refuses. The parametrized fixture connects first and then forgets that traffic, so every test
 * sees only what the command sends: a serial-number check, the write, then one pause. A second
 * fixture skips the traffic and checks what the simulated device does afterwards, such as
 * restarting, clearing totals, shelving and resetting its port settings.
 */
#include "engine/DeviceSessionFixture.h"

#include <functional>

namespace {

using Command = std::function<DeviceResult(DataController&)>;

// One row of the command table; its name also becomes the test name, through PrintTo and the name
// generator of the instantiation.
struct CommandCase {
    const char* name;
    Command run;
    uint16_t reg;
    std::vector<uint8_t> data; // as sent, first register first
    const char* noPortText;
    const char* failedText;
};

// Lets gtest print a case by its name in failure output instead of dumping the bytes of the
// struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

// The lambda captures the pointer only, which stays valid because every caller passes a string
// literal.
Command clearTotal(const char* id) {
    return [id](DataController& s) { return s.ClearTotal(id); };
}

// The four known total ids each expect 0x01 followed by a byte of their own. TOTALDAY is not one
// of them, yet the command still succeeds and writes two zero bytes to the same register.
const CommandCase Commands[] = {
    {"FactoryReset",
     [](DataController& s) { return s.FactoryReset(); },
     25,
     {0x7F, 0xB6},
     "No com port.",
     "Unable to send reset command to device. Check if device is connected."},
    {"Restart",
     [](DataController& s) { return s.RestartDevice(); },
     25,
     {0x60, 0xE1},
     "No com port. Check if device is connected.",
     "Unable to send restart command to device. Check if device is connected."},
    {"ShelfMode",
     [](DataController& s) { return s.EnterShelfMode(); },
     81,
     {0, 1},
     "No com port. Check if device is connected.",
     "Unable to enter Shelf Mode. Check if device is connected."},
    {"ClearGrandTotal",
     clearTotal("GRANDTOTAL"),
     4640,
     {0x01, 0x01},
     "No com port. Check if device is connected.",
     "Unable to send clear total command to device. Check if device is connected."},
    {"ClearTotalComp",
     clearTotal("TOTALCOMP"),
     4640,
     {0x01, 0x02},
     "No com port. Check if device is connected.",
     "Unable to send clear total command to device. Check if device is connected."},
    {"ClearTotalBComp",
     clearTotal("TOTALBCOMP"),
     4640,
     {0x01, 0x04},
     "No com port. Check if device is connected.",
     "Unable to send clear total command to device. Check if device is connected."},
    {"ClearAllTotals",
     clearTotal("ALLTOTALS"),
     4640,
     {0x01, 0xFF},
     "No com port. Check if device is connected.",
     "Unable to send clear total command to device. Check if device is connected."},
    {"ClearOtherTotal",
     clearTotal("TOTALDAY"),
     4640,
     {0, 0},
     "No com port. Check if device is connected.",
     "Unable to send clear total command to device. Check if device is connected."},
};

class CommandTest : public DeviceSessionFixture, public ::testing::TestWithParam<CommandCase> {
protected:
    // The requests are cleared after connecting, so index 0 of the recorded traffic is the
    // command's own serial-number check and not identification traffic.
    void SetUp() override {
        startDevice(K115FC);
        connect();
        bus->requests.clear();
    }
};

TEST_P(CommandTest, WritesTheCommandAndPauses) {
    const CommandCase& c = GetParam();
    const DeviceResult result = c.run(session);
    ASSERT_EQ(result.kind(), DeviceResult::Success) << result.message();
    EXPECT_EQ(result.message(), "");
    ASSERT_EQ(bus->requests.size(), 2u); // the serial-number check, then the command
    EXPECT_EQ(bus->requests[1].reg, c.reg);
    EXPECT_EQ(bus->requests[1].data, c.data);
    // A successful command pauses exactly once, with 4000.
    EXPECT_EQ(bus->pauses, std::vector<int>{4000});
}

TEST_P(CommandTest, NeedsAPort) {
    const CommandCase& c = GetParam();
    // Port number 0 counts as no port: the command fails before the bus is used, so nothing is
    // requested and there is no pause.
    bus->SetPortNumber(0);
    const DeviceResult result = c.run(session);
    EXPECT_EQ(result.kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(result.message(), c.noPortText);
    EXPECT_TRUE(bus->requests.empty());
    EXPECT_TRUE(bus->pauses.empty());
}

TEST_P(CommandTest, RefusesAnotherDevice) {
    const CommandCase& c = GetParam();
    // The serial number no longer matches, so only the check request goes out. The message is
    // tested as a prefix (rfind at 0), because the rest of it names the serial number that was
    // found.
    session.device.setSerialNumber(1234);
    const DeviceResult result = c.run(session);
    EXPECT_EQ(result.kind(), DeviceResult::WrongDevice);
    EXPECT_EQ(result.message().rfind("Found a device with a different serialnumber!\r\nExpected: 0001234", 0),
              0u);
    EXPECT_EQ(bus->requests.size(), 1u);
    EXPECT_TRUE(bus->pauses.empty());
}

TEST_P(CommandTest, ReportsARefusedCommand) {
    const CommandCase& c = GetParam();
    // exceptionAt makes the simulated bus answer the command's register with exception code 3, so
    // the check passes and the write is refused. A refused write is followed by no pause.
    bus->exceptionAt[c.reg] = 3;
    const DeviceResult result = c.run(session);
    EXPECT_EQ(result.kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(result.message(), c.failedText);
    EXPECT_TRUE(bus->pauses.empty());
}

// Test names come out as, for example, Commands/CommandTest.NeedsAPort/FactoryReset.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::ValuesIn(Commands),
                         [](const auto& info) { return std::string(info.param.name); });

// No requests are cleared here, because these tests look at the device's state and not at the
// traffic.
class CommandEffectTest : public DeviceSessionFixture, public ::testing::Test {
protected:
    void SetUp() override {
        startDevice(K115FC);
        connect();
    }
};

TEST_F(CommandEffectTest, DeviceCarriesTheCommandsOut) {
    ASSERT_TRUE(session.RestartDevice().succeeded());
    EXPECT_EQ(device->restartCount(), 1);
    ASSERT_TRUE(session.ClearTotal("GRANDTOTAL").succeeded());
    EXPECT_EQ(device->registers().numberOf("GRANDTOTAL"), 0u);
    // A nonzero TOTALCOMP shows that clearing GRANDTOTAL left the other totals alone.
    EXPECT_NE(device->registers().numberOf("TOTALCOMP"), 0u);
    ASSERT_TRUE(session.EnterShelfMode().succeeded());
    EXPECT_TRUE(device->shelved());
}

// The address, speed and parity are written to the device, and the stop bits and protocol are
// changed on the bus directly. This way every port field differs from what the reset must restore:
// address 1, speed index 3, data bits, parity and stop bits 0, protocol 1.
TEST_F(CommandEffectTest, FactoryResetReturnsThePortToTheFactorySettings) {
    parameter("COMADDRESS").setIntValue(9);
    parameter("COMSPEED").setIntValue(6);
    parameter("COMPARITY").setIntValue(1);
    ASSERT_TRUE(session.WriteAllValues(19).succeeded());
    bus->SetStopBitsIndex(1);
    bus->SetProtocol(0);
    ASSERT_EQ(bus->BusAddress(), 9);
    ASSERT_EQ(bus->speedIndex, 6);

    const DeviceResult reset = session.FactoryReset();
    ASSERT_TRUE(reset.succeeded()) << reset.message();
    EXPECT_EQ(bus->BusAddress(), 1);
    EXPECT_EQ(bus->speedIndex, 3);
    EXPECT_EQ(bus->dataBitsIndex, 0);
    EXPECT_EQ(bus->parityIndex, 0);
    EXPECT_EQ(bus->stopBitsIndex, 0);
    EXPECT_EQ(bus->protocol, 1);
    // The device went back to address 1 as well: the tool still reaches it.
    EXPECT_TRUE(session.CheckDevice().succeeded());
}

// With the bus locked, a reset moves only the address, from 5 to 1. The speed, parity and protocol
// set beforehand stay as they were.
TEST_F(CommandEffectTest, FactoryResetWithLockedSettingsMovesOnlyTheAddress) {
    sim::LinkSettings link;
    link.address = 5;
    startDevice(K115FC, 4711, link);
    connect();
    ASSERT_EQ(bus->BusAddress(), 5);
    bus->speedIndex = 6;
    bus->parityIndex = 2;
    bus->protocol = 0;
    bus->locked = true;
    const DeviceResult reset = session.FactoryReset();
    ASSERT_TRUE(reset.succeeded()) << reset.message();
    EXPECT_EQ(bus->BusAddress(), 1);
    EXPECT_EQ(bus->speedIndex, 6);
    EXPECT_EQ(bus->parityIndex, 2);
    EXPECT_EQ(bus->protocol, 0);
}

// Register 25 is where the reset is written. Refusing it with exception 4 makes the reset fail,
// and the port keeps speed index 6.
TEST_F(CommandEffectTest, FailedFactoryResetKeepsThePortSettings) {
    bus->speedIndex = 6;
    bus->exceptionAt[25] = 4;
    EXPECT_EQ(session.FactoryReset().kind(), DeviceResult::CommandFailed);
    EXPECT_EQ(bus->speedIndex, 6);
}

} // namespace
