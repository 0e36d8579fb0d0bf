/*
 * Implements the text and number helpers with no mutable shared state: lenient parsing of
 * definition-file integers and comma fields, key/value and version-line splitting, fixed-width
 * version and serial texts, and number texts. A float text is made by generalFloatText, cut to the
 * wanted decimals by CutDecimals, and carried upward by roundedUp when the first dropped digit is
 * 5 or more. The clock functions each read platform::localNow once per call. Letters are compared
 * and cased by ASCII rules only, never by the process locale.
 */
#include "model/Stringhelperclass.h"

#include "platform/LocalClock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Only A to Z are lowered, whatever the locale; Latin-1 letters from 0x80 up compare as they are,
// so case-insensitive matching covers ASCII only.
char lowered(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Shortest round-trip digits of the float; plain decimal form for everyday magnitudes so that cutting
// to a number of decimals works, exponent form only for very large and very small values.
std::string generalFloatText(float value) {
    char buffer[64];
    // NaN and the infinities have no exponent to read, so they go out in the plain to_chars form;
    // CutDecimals finds no separator in them and leaves them whole.
    if (!std::isfinite(value)) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        return std::string(buffer, end);
    }
    auto scientificEnd =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string scientific(buffer, scientificEnd);
    // The exponent is read from the scientific form: 1234.5 gives "1.2345e+03", and atoi on "+03"
    // yields 3, which selects fixed notation.
    int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    // Exponents from -5 to 14 give fixed notation, so 0.00001 stays "0.00001"; outside that range
    // general notation picks the shorter form, so 1e20 becomes "1e+20".
    auto format = (exponent >= -5 && exponent < 15) ? std::chars_format::fixed : std::chars_format::general;
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
    return std::string(buffer, end);
}

// Adds one to the last digit of a number text, carrying over the separator into the higher digits.
std::string roundedUp(std::string text) {
    // Walks from the last character back, skipping the separator and any sign, and turns 9s into
    // 0s until a digit can grow: "0.9" becomes "1.0".
    int i = static_cast<int>(text.size()) - 1;
    for (; i >= 0; --i) {
        if (!isDigit(text[i]))
            continue;
        if (text[i] != '9') {
            ++text[i];
            return text;
        }
        text[i] = '0';
    }
    // Every digit was 9: a 1 goes in front of the first digit, behind any sign, so "-9.9" becomes
    // "-10.0".
    size_t firstDigit = text.find_first_of("0123456789");
    text.insert(firstDigit == std::string::npos ? text.size() : firstDigit, 1, '1');
    return text;
}

std::string twoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

} // namespace

// "  -12abc" gives -12, "+7" gives 7, and a lone sign gives 0.
int32_t StringHelper::ReadInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    // The magnitude is capped at 2^31, so the running product never overflows and -2147483648
    // stays reachable; "99999999999" caps at 2^31 and is then clamped to 2147483647.
    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && isDigit(text[i]); ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::vector<std::string> StringHelper::SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    // Starting at the first non-comma skips leading commas: ",a,,b," gives {"a", "b"}, "a, b"
    // gives {"a", " b"}, and an empty or all-comma text gives no fields.
    size_t start = text.find_first_not_of(',');
    while (start != std::string::npos) {
        size_t end = text.find(',', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // The next field starts after the whole run of commas; trailing commas make
        // find_first_not_of return npos, which ends the loop.
        start = end == std::string::npos ? end : text.find_first_not_of(',', end);
    }
    return fields;
}

std::string StringHelper::KeyOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

std::string StringHelper::ValueOf(const std::string& line) {
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

bool StringHelper::BeginsWith(const std::string& text, const std::string& prefix) {
    // compare stops at the text's end, so a text shorter than the prefix never matches, and an
    // empty prefix always does.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string StringHelper::UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool StringHelper::SameFloat(float a, float b) {
    // The comparison is bitwise, so 0.0 and -0.0 count as different, while any two NaNs count as
    // the same whatever their bits.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool StringHelper::EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // With equal lengths, the case-insensitive prefix test covers the whole text.
    return a.size() == b.size() && BeginsWithIgnoringCase(a, b);
}

bool StringHelper::BeginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowered(text[i]) != lowered(prefix[i]))
            return false;
    return true;
}

// The key must be VERSION itself: a line of another key that merely begins so (VERSIONX=...) would
// make the file claim versions it was never written for.
bool StringHelper::IsVersionLine(const std::string& line) {
    static const std::string key = "VERSION";
    if (!BeginsWith(line, key))
        return false;
    const size_t equals = line.find('=', key.size());
    // The first non-blank after "VERSION" must be the "=": "VERSION = 1" passes, while
    // "VERSIONX=1" and a bare "VERSION" fail.
    return equals != std::string::npos && line.find_first_not_of(" \t", key.size()) == equals;
}

std::vector<std::string> StringHelper::VersionList(const std::string& line) {
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return {};
    // Anything after the first ";" is ignored: "VERSION=1,2;x" gives {"1", "2"}; fields keep their
    // blanks, so "VERSION= 1" gives {" 1"}.
    size_t end = line.find(';', equals + 1);
    return SplitFields(
        line.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1));
}

std::string StringHelper::SixDigitVersionText(int32_t version) {
    // The added million supplies the leading zeros, and substr(1) drops the leading 1: 512 becomes
    // "1000512" and then "000512".
    return std::to_string(int64_t{version} + 1000000).substr(1);
}

std::string StringHelper::FirmwareVersionText(int32_t version) {
    std::string digits = std::to_string(int64_t{version} + 1000000);
    // Only a negative version gives a sum shorter than seven characters; padding it keeps all
    // three substrings in range.
    if (digits.size() < 7)
        digits.insert(0, 7 - digits.size(), '0');
    return digits.substr(1, 2) + ":" + digits.substr(3, 2) + ":" + digits.substr(5, 2);
}

std::string StringHelper::SerialNumberText(int32_t serialNumber) {
    if (serialNumber == 0 || serialNumber == -1)
        return "0000000";
    // Adding ten million pads to eight digits, and the seven after the first are kept: 1234 gives
    // "10001234" and then "0001234".
    return std::to_string(int64_t{serialNumber} + 10000000).substr(1, 7);
}

int StringHelper::CappedDecimals(int64_t decimals) {
    // Counts above MaxDecimals are capped; zero and negative counts pass through, and
    // FixedPointText then places no point.
    return static_cast<int>(std::min<int64_t>(decimals, MaxDecimals));
}

std::string StringHelper::FixedPointText(int64_t value, int decimals, bool asUnsigned) {
    decimals = CappedDecimals(decimals);
    bool negative = !asUnsigned && value < 0;
    // asUnsigned reads the bits as unsigned, so -1 gives "18446744073709551615". A signed negative
    // loses its "-" here and gets it back at the end: -5 with 2 decimals gives "005", then "0.05",
    // then "-0.05".
    std::string digits = asUnsigned ? std::to_string(static_cast<uint64_t>(value)) : std::to_string(value);
    if (negative)
        digits.erase(0, 1);
    if (decimals > 0) {
        // Pads with zeros until one digit stays before the point.
        if (digits.size() < static_cast<size_t>(decimals) + 1)
            digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string StringHelper::FloatText(float value, int decimals) {
    std::string text = generalFloatText(value);
    // The exponent of a very large or very small value stays whole; only the digits before it are cut.
    size_t exponent = text.find_first_of("eE");
    std::string exponentPart = exponent == std::string::npos ? std::string() : text.substr(exponent);
    // min turns npos into the full length, so a text without an exponent stays whole; for
    // "1.5e+20" only "1.5" is cut.
    text.resize(std::min(exponent, text.size()));
    return CutDecimals(text, decimals) + exponentPart;
}

std::string StringHelper::CutDecimals(std::string text, int decimals) {
    // A "." is looked for first, and "," only when there is no ".".
    size_t separator = text.find('.');
    if (separator == std::string::npos)
        separator = text.find(',');
    size_t keep = text.size();
    // A positive count keeps that many decimals, zero drops the separator and all decimals, and a
    // negative count keeps three: "3.14159" with -1 keeps "3.141", and the dropped 5 rounds it to
    // "3.142".
    if (separator != std::string::npos) {
        if (decimals > 0)
            keep = separator + 1 + static_cast<size_t>(decimals);
        else if (decimals == 0)
            keep = separator;
        else if (text.size() >= 4)
            keep = separator + 4;
    }
    // A text with no separator, or with no more decimals than asked, comes back as it is, without
    // padding: "2.5" with 3 decimals stays "2.5".
    if (keep >= text.size())
        return text;
    // Only the first dropped character decides, half up on the magnitude: "-2.45" with 1 decimal
    // becomes "-2.5".
    bool roundUp = isDigit(text[keep]) && text[keep] >= '5';
    text.resize(keep);
    return roundUp ? roundedUp(text) : text;
}

// Not printf: the process locale (which a GUI toolkit sets from the environment) would put a "," into
// the files.
std::string StringHelper::ConfigFloatText(float value) {
    char buffer[64];
    // to_chars ignores the locale; general notation with precision 6 acts like %g, so 0.1f gives
    // "0.1" and 1234567.0f gives "1.23457e+06".
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                             std::chars_format::general, 6)
                   .ptr;
    return std::string(buffer, end);
}

int32_t StringHelper::ClockTimeNumber() {
    // Each call reads the clock on its own, so a time and a date taken by two calls may fall on
    // either side of midnight.
    const auto now = platform::localNow();
    // 14:05:09 gives 140509.
    return now.hour * 10000 + now.minute * 100 + now.second;
}

int32_t StringHelper::ClockDateNumber() {
    const auto now = platform::localNow();
    // The year keeps only its last two digits, so the number never exceeds six digits.
    return now.year % 100 * 10000 + now.month * 100 + now.day;
}

std::string StringHelper::DateTimeText() {
    auto now = platform::localNow();
    return std::to_string(now.year) + "-" + twoDigits(now.month) + "-" + twoDigits(now.day) + " " +
           twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second);
}

std::string StringHelper::FileStampText() {
    auto now = platform::localNow();
    return std::to_string(now.year) + twoDigits(now.month) + twoDigits(now.day) + "-" + twoDigits(now.hour) +
           twoDigits(now.minute) + twoDigits(now.second);
}

std::string StringHelper::Utf8FromLatin1(const std::string& text) {
    std::string utf8;
    // The result is at least as long as the input, and one byte longer for each byte from 0x80 up.
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Latin-1 bytes equal their code points, so a high byte becomes two UTF-8 bytes: 0xE9
            // gives 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}
