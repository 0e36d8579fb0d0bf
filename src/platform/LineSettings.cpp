/*
 * Reads and writes "speed,parity,databits,stopbits" strings and works out how long a character
 * takes on the wire. The text is split at commas into trimmed fields. Each field is checked in
 * turn into a local copy, which reaches the caller only once all four pass, so a refused string
 * leaves the caller's settings untouched.
 */
#include "platform/LineSettings.h"

#include "platform/LineSpeed.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace platform {
namespace {

// Only spaces and tabs are dropped; an all-blank field becomes empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, ','))
        parts.push_back(trimmed(part));
    // getline gives nothing after a trailing comma, so "9600,N,8," would yield three fields; the
    // empty fourth is added so that fieldNumber refuses it.
    if (!text.empty() && text.back() == ',')
        parts.emplace_back();
    return parts;
}

// A whole decimal field, or -1.
int fieldNumber(const std::string& field) {
    // At most six digits keeps stoi within int range; a sign or an inner blank gives -1.
    if (field.empty() || field.size() > 6 || !std::all_of(field.begin(), field.end(), ::isdigit))
        return -1;
    return std::stoi(field);
}

} // namespace

bool parseSettingsString(const std::string& text, LineSettings& settings) {
    const auto parts = fields(text);
    if (parts.size() != 4)
        return false;
    LineSettings parsed;
    parsed.baud = fieldNumber(parts[0]);
    // A -1 from a malformed speed field is never listed, so it is refused here too.
    if (std::find(ListedSpeeds.begin(), ListedSpeeds.end(), parsed.baud) == ListedSpeeds.end())
        return false;
    if (parts[1].size() != 1)
        return false;
    parsed.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    if (parsed.parity != 'N' && parsed.parity != 'E' && parsed.parity != 'O')
        return false;
    parsed.dataBits = fieldNumber(parts[2]);
    parsed.stopBits = fieldNumber(parts[3]);
    if ((parsed.dataBits != 7 && parsed.dataBits != 8) || (parsed.stopBits != 1 && parsed.stopBits != 2))
        return false;
    settings = parsed;
    return true;
}

int bitsPerCharacter(const LineSettings& settings) {
    // For "9600,E,8,1": 1 start + 8 data + 1 parity + 1 stop = 11 bits.
    return 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
}

int characterMicros(const LineSettings& settings) {
    const int baud = std::max(settings.baud, 1);
    // Rounds up, and the max keeps a zero or negative baud from dividing by zero: 11 bits at 9600
    // gives (11000000 + 9599) / 9600 = 1146 µs.
    return (bitsPerCharacter(settings) * 1000000 + baud - 1) / baud;
}

std::string formatSettingsString(const LineSettings& settings) {
    return std::to_string(settings.baud) + "," + settings.parity + "," + std::to_string(settings.dataBits) +
           "," + std::to_string(settings.stopBits);
}

} // namespace platform
