/*
 * Checks the port-settings tables in three ways. First, how a baud rate maps to a speed index.
 * Second, that every combination of indexes builds a settings string that
 * platform::parseSettingsString accepts and formatSettingsString reproduces. Third, when Changes
 * lets a new value replace the current one.
 */
#include "comm/PortSettings.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

namespace {

using namespace portsettings;

// The worker times a port by the listed speed at or below its rate, so a rate between two listed
// speeds (or beyond either end) must land on the slower one.
TEST(PortSettings, ARateTakesTheListedSpeedAtOrBelowIt) {
    const struct {
        int baud;
        int index;
    } cases[] = {
        {0, Speed1200},        {300, Speed1200},    {1200, Speed1200},    {2399, Speed1200},
        {2400, Speed2400},     {9600, Speed9600},   {14399, Speed9600},   {14400, Speed14400},
        {19199, Speed14400},   {57600, Speed57600}, {115199, Speed57600}, {115200, Speed115200},
        {230400, Speed115200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedIndexAtMost(c.baud), c.index) << c.baud;
    // SpeedIndexOf, unlike SpeedIndexAtMost, only matches a listed speed exactly, so 14399 gives
    // no index.
    EXPECT_EQ(SpeedIndexOf(14400), Speed14400);
    EXPECT_EQ(SpeedIndexOf(14399), std::nullopt);
}

// Every combination of indexes gives a settings string the serial port accepts, with the values the
// indexes stand for.
TEST(PortSettings, EverySettingsStringIsOneThePortAccepts) {
    for (int speed = 0; speed < SpeedCount; ++speed)
        for (int dataBits = 0; dataBits < DataBitsCount; ++dataBits)
            for (int parity = 0; parity < ParityCount; ++parity)
                for (int stopBits = 0; stopBits < StopBitsCount; ++stopBits) {
                    const std::string text = SettingsString(speed, dataBits, parity, stopBits);
                    platform::LineSettings line;
                    ASSERT_TRUE(platform::parseSettingsString(text, line)) << text;
                    EXPECT_EQ(line.baud, Speeds[speed]) << text;
                    EXPECT_EQ(line.dataBits, dataBits == DataBits8 ? 8 : 7) << text;
                    // Parity indexes 0, 1 and 2 give N, E and O in that order.
                    EXPECT_EQ(line.parity, "NEO"[parity]) << text;
                    EXPECT_EQ(line.stopBits, stopBits == StopBits1 ? 1 : 2) << text;
                    // Formatting the parsed settings gives back the same text.
                    EXPECT_EQ(platform::formatSettingsString(line), text);
                }
    // The string reads speed, parity, data bits, stop bits.
    EXPECT_EQ(SettingsString(Speed14400, DataBits7, ParityEven, StopBits2), "14400,E,7,2");
}

// Changes is false when locked, when the value equals the current one, or when it lies outside the
// range; TriesRange takes 10 but not 0 or 11, and RtuTimeoutRange takes 0 while
// ResponseTimeoutRange does not.
TEST(PortSettings, ALockedEqualOrOutOfRangeValueChangesNothing) {
    const struct {
        bool locked;
        int current, value;
        Range range;
        bool changes;
    } cases[] = {
        {false, 3, 5, TriesRange, true},
        {true, 3, 5, TriesRange, false},
        {false, 3, 3, TriesRange, false},
        {false, 3, 0, TriesRange, false},
        {false, 3, 10, TriesRange, true},
        {false, 3, 11, TriesRange, false},
        {false, 5, 0, RtuTimeoutRange, true},
        {false, 5, 0, ResponseTimeoutRange, false},
        {false, 0, 255, PortNumberRange, true},
        {false, 1, 256, AddressRange, false},
        {false, Speed9600, Speed115200, SpeedIndexRange, true},
        {false, Speed9600, SpeedCount, SpeedIndexRange, false},
        {false, modbus::Rtu, modbus::Ascii, ProtocolRange, true},
        {false, modbus::Standard, modbus::Kx300 + 1, CommModeRange, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Changes(c.locked, c.current, c.value, c.range), c.changes)
            << c.current << " -> " << c.value << (c.locked ? " locked" : "");
}

} // namespace
