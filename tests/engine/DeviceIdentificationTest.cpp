/*
 * Tests that identification over a recording bus follows a device into the one mode it answers in
 * and reads its serial number, firmware, model code, internal id and options into a Device. It
 * also tests that the serial number check compares the Device's number with the one the device
 * reports. A device that answers in no mode Identify tries, or no bus at all, leaves the Device
 * untouched and yields fixed error texts.
 */
#include "engine/DeviceIdentification.h"
#include "engine/RecordingBus.h"

#include <gtest/gtest.h>

namespace {

// Builds a 32-byte zero-filled register image with the text written backwards into its last bytes:
// "F115" puts '5', '1', '1', 'F' into bytes 28 to 31.
std::vector<uint8_t> textImage(const std::string& text) {
    std::vector<uint8_t> image(32, 0);
    std::copy(text.rbegin(), text.rend(), image.end() - static_cast<long>(text.size()));
    return image;
}

// A device of firmware 3.7.0, serial number 1234567, answering only in the given mode.
void fill(RecordingBus& bus, int mode) {
    // The bus answers only requests made in this mode, so identification has to find it.
    bus.answeringMode = mode;
    bus.registers[165] = {0x87, 0xD6, 0x12, 0x00};
    bus.registers[173] = {1};
    bus.registers[160] = {0x62, 0x04};
    bus.registers[162] = {0xEC, 0x77, 0, 0};
    bus.registers[4608] = {'F'};
    bus.registers[4615] = textImage("F115");
    bus.registers[4616] = textImage("K115FC");
    bus.registers[4617] = textImage("-EG-ZL");
}

} // namespace

// The bus answers only in the alternative mode, so Identify must end with the bus switched to that
// mode before reading the values checked below.
TEST(DeviceIdentificationTest, FollowsADeviceThatAnswersOnlyInTheAlternativeMode) {
    RecordingBus bus;
    fill(bus, BusInterface::Alternative);
    Device device;
    std::string error;
    ASSERT_TRUE(DeviceIdentification(RegisterBus(&bus)).Identify(device, error)) << error;
    EXPECT_EQ(bus.commMode, BusInterface::Alternative);
    EXPECT_EQ(device.serialNumber(), 1234567);
    EXPECT_EQ(device.firmwareVersion(), 30700);
    EXPECT_EQ(device.modelCode(), "K115FC");
    EXPECT_EQ(device.internalId(), "F115");
    // The option text "-EG-ZL" of register 4617 must turn on both options.
    EXPECT_TRUE(device.optionEG() && device.optionZL());

    EXPECT_TRUE(DeviceIdentification(RegisterBus(&bus)).CheckSerialNumber(device, error));
    device.setSerialNumber(42);
    // With the stored number changed to 42, the check fails and the message shows the expected
    // number padded to seven digits beside the one found.
    EXPECT_FALSE(DeviceIdentification(RegisterBus(&bus)).CheckSerialNumber(device, error));
    EXPECT_NE(error.find("Expected: 0000042 Found: 1234567"), std::string::npos) << error;
}

TEST(DeviceIdentificationTest, SilentDeviceLeavesTheDeviceAlone) {
    RecordingBus bus;
    // Answering mode 5 is a mode the test expects Identify never tries, so the device stays
    // silent.
    fill(bus, 5);
    Device device;
    // A preset model code shows that a failed identification writes nothing into the Device.
    device.setModelCode("KEPT");
    std::string error;
    EXPECT_FALSE(DeviceIdentification(RegisterBus(&bus)).Identify(device, error));
    EXPECT_EQ(error, "No device found.");
    EXPECT_EQ(device.modelCode(), "KEPT");
    // The serial check on a silent device fails with its own message, not Identify's.
    EXPECT_FALSE(DeviceIdentification(RegisterBus(&bus)).CheckSerialNumber(device, error));
    EXPECT_EQ(error, "Unable to communicate with device.");
    EXPECT_FALSE(DeviceIdentification(RegisterBus(nullptr)).Identify(device, error));
    EXPECT_EQ(error, "No device found.");
}
