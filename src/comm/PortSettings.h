#pragma once

#include <array>
#include <optional>
#include <string_view>

// The port settings every part of the tool offers and accepts: the worker, the headless bus, the
// Modbus component and its setup dialog, the command-line tool and the simulated device. Their
// lists and ranges live here only, so the window and the command line cannot drift apart.
namespace portsettings {

// Line speeds in bit/s, by the speed index the settings file, the dialog and the device use.
inline constexpr std::array<int, 9> Speeds = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
inline constexpr std::array<std::string_view, 9> SpeedTexts = {"1200",  "2400",  "4800",  "9600",  "14400",
                                                               "19200", "38400", "57600", "115200"};
static_assert(Speeds.size() == SpeedTexts.size());

// Indexes of the line settings; each value is what the settings file and the device store.
enum SpeedIndex : int { Speed1200 = 0, Speed9600 = 3, Speed115200 = 8 };
enum DataBitsIndex : int { DataBits8 = 0, DataBits7 = 1 };
enum ParityIndex : int { ParityNone = 0, ParityEven = 1, ParityOdd = 2 };
enum StopBitsIndex : int { StopBits1 = 0, StopBits2 = 1 };

inline constexpr int SpeedCount = static_cast<int>(Speeds.size());
inline constexpr int DataBitsCount = 2;
inline constexpr int ParityCount = 3;
inline constexpr int StopBitsCount = 2;
inline constexpr char ParityLetters[ParityCount] = {'N', 'E', 'O'};

// Ranges of the settings a user may give, both ends included.
struct Range {
    int low;
    int high;
    constexpr bool contains(int value) const { return value >= low && value <= high; }
};
inline constexpr Range TriesRange{1, 10};
inline constexpr Range ResponseTimeoutRange{1, 9999}; // ms
inline constexpr Range RtuTimeoutRange{0, 9999};      // ms, 0 = from the line settings
inline constexpr Range AddressRange{1, 255};
inline constexpr Range SpeedIndexRange{0, SpeedCount - 1};
inline constexpr Range DataBitsIndexRange{0, DataBitsCount - 1};
inline constexpr Range ParityIndexRange{0, ParityCount - 1};
inline constexpr Range StopBitsIndexRange{0, StopBitsCount - 1};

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

} // namespace portsettings
