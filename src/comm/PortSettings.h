#pragma once

#include "comm/ModbusFraming.h"
#include "platform/LineSpeed.h"
#include "platform/TcpLine.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The port settings every part of the tool offers and accepts: the worker, the headless bus, the
// Modbus component and its setup dialog, the command-line tool and the simulated device. Their
// lists and ranges live here only, so the window and the command line cannot drift apart.
namespace portsettings {

// Line speeds in bit/s, by the speed index the settings file, the dialog and the device use. The
// serial port layer checks settings strings against the same list.
inline constexpr const auto& Speeds = platform::ListedSpeeds;

// Indexes of the line settings, as the bus interface takes them; each value is what the settings
// file and the device store.
using SpeedIndex = BusInterface::SpeedIndex;
using enum BusInterface::SpeedIndex;
using DataBitsIndex = BusInterface::DataBitsIndex;
using enum BusInterface::DataBitsIndex;
using ParityIndex = BusInterface::ParityIndex;
using enum BusInterface::ParityIndex;
using StopBitsIndex = BusInterface::StopBitsIndex;
using enum BusInterface::StopBitsIndex;

inline constexpr int SpeedCount = static_cast<int>(Speeds.size());
inline constexpr int DataBitsCount = DataBits7 + 1;
inline constexpr int ParityCount = ParityOdd + 1;
inline constexpr int StopBitsCount = StopBits2 + 1;
static_assert(Speeds[Speed9600] == 9600 && Speeds[Speed14400] == 14400 && SpeedCount == Speed115200 + 1);
inline constexpr char ParityLetters[ParityCount] = {'N', 'E', 'O'};
inline constexpr int DataBitsValues[DataBitsCount] = {8, 7};
inline constexpr int StopBitsValues[StopBitsCount] = {1, 2};

// What the worker and the port setup start with.
inline constexpr int DefaultSpeedIndex = Speed9600;
inline constexpr int DefaultTries = 3;
inline constexpr int DefaultResponseTimeout = 500; // ms
inline constexpr int DefaultRtuTimeout = 0;        // ms
// ms, how long a network port may take to connect
inline constexpr int DefaultConnectTimeout = platform::TcpLine::DefaultConnectTimeoutMs;

// Ranges of the settings a user may give, both ends included.
struct Range {
    int low;
    int high;
    constexpr bool contains(int value) const { return value >= low && value <= high; }
};
inline constexpr Range TriesRange{1, 10};
inline constexpr Range ResponseTimeoutRange{1, 9999}; // ms
inline constexpr Range RtuTimeoutRange{0, 9999};      // ms, 0 = from the line settings
inline constexpr Range ConnectTimeoutRange{1, 60000}; // ms
inline constexpr Range AddressRange{BusInterface::FirstAddress, BusInterface::LastAddress};
inline constexpr Range PortNumberRange{0, 255}; // COMn, 0 = no port
inline constexpr Range SpeedIndexRange{0, SpeedCount - 1};
inline constexpr Range DataBitsIndexRange{0, DataBitsCount - 1};
inline constexpr Range ParityIndexRange{0, ParityCount - 1};
inline constexpr Range StopBitsIndexRange{0, StopBitsCount - 1};
inline constexpr Range ProtocolRange{modbus::Ascii, modbus::Rtu};
inline constexpr Range CommModeRange{modbus::Standard, modbus::Kx300};

// The rule of every port-setting setter: a locked setting, a value equal to the current one and a
// value out of range change nothing.
constexpr bool Changes(bool locked, int current, int value, Range range) {
    return !locked && value != current && range.contains(value);
}

// The speed index of a rate in bit/s, when the tool lists that rate.
constexpr std::optional<int> SpeedIndexOf(int baud) {
    for (int i = 0; i < SpeedCount; ++i)
        if (Speeds[i] == baud)
            return i;
    return std::nullopt;
}

// The index of the fastest listed speed not above baud; 0 below the slowest. A port may run at a rate
// the tool does not list; its timing is that of the listed speed beneath it.
constexpr int SpeedIndexAtMost(int baud) {
    int index = 0;
    for (int i = 1; i < SpeedCount; ++i)
        if (baud >= Speeds[i])
            index = i;
    return index;
}

// The speed of an index as the dialog and the command line show it ("9600"); index in range.
std::string SpeedText(int index);
// Every speed's text, by index.
std::vector<std::string> SpeedTexts();

// The settings string the serial port is told, for example "9600,N,8,1"; indexes in range.
std::string SettingsString(int speedIndex, int dataBitsIndex, int parityIndex, int stopBitsIndex);

} // namespace portsettings
