#pragma once

#include <string>

namespace platform {

// Line settings of a serial port, as the settings string "9600,N,8,1" gives them.
struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // 'N', 'E' or 'O'
    int dataBits = 8;  // 7 or 8
    int stopBits = 1;  // 1 or 2
};

// Reads a settings string "speed,parity,databits,stopbits" ("9600,N,8,1", parity letter in either
// case). Every speed the tool lists is accepted, 14400 included. False for anything else.
bool parseSettingsString(const std::string& text, LineSettings& settings);
// The bits one character takes on the line: start, data, parity and stop bits.
int bitsPerCharacter(const LineSettings& settings);
// The time one character takes on the line, in microseconds.
int characterMicros(const LineSettings& settings);
// The settings string of line settings, for example "9600,N,8,1".
std::string formatSettingsString(const LineSettings& settings);

} // namespace platform
