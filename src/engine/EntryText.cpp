/*
 * Converts between the text a user types or sees and the integer a parameter stores. It parses
 * integers strictly and reads decimal text as a scaled integer. It also lays out stored clock
 * values as time, daily time and date texts and packs hour, minute, second or year, month, day
 * fields back into that form. Each function works only on its arguments.
 */
#include "engine/EntryText.h"

#include "model/Parameterclass.h"

#include <charconv>
#include <cmath>

namespace {

// 7 with width 6 gives "000007"; a number already as wide or wider is left as it is.
std::string leftPadded(int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

// The whole text as a signed decimal integer of at most 32 bits.
std::optional<int32_t> strictInteger(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading '-' but not '+', so one plus is skipped here. An empty text, or
    // a lone "+", fails on first == last, and a value outside 32 bits fails on the error code.
    if (first != last && *first == '+')
        ++first;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int32_t> EntryText::ReadInteger(const std::string& text, std::string& error) {
    std::optional<int32_t> value = strictInteger(text);
    if (!value)
        error = "'" + text + "' is not a valid integer value.";
    return value;
}

std::optional<float> EntryText::TextToFloat(const std::string& text, std::string& error) {
    // Only FloatEditLength characters count; a longer text would lose its last digits unseen.
    if (text.size() > static_cast<size_t>(FloatEditLength)) {
        error = "'" + text + "' is not a valid floating point value.";
        return std::nullopt;
    }
    std::string counted = text;
    // A point is looked for first, then a comma, and only one separator is removed, so "1.2.3"
    // fails because the second point stays.
    size_t separator = counted.find('.');
    if (separator == std::string::npos)
        separator = counted.find(',');
    size_t decimals = 0;
    if (separator != std::string::npos) {
        decimals = counted.size() - separator - 1;
        counted.erase(separator, 1);
    }
    std::optional<int32_t> whole = strictInteger(counted);
    if (!whole) {
        error = "'" + text + "' is not a valid floating point value.";
        return std::nullopt;
    }
    // The digits are parsed as one integer and scaled by the number of digits after the separator:
    // "12,50" becomes 1250 divided by 10 squared, giving 12.5. The digits without the separator
    // must fit in 32 bits.
    return static_cast<float>(*whole / std::pow(10.0, static_cast<double>(decimals)));
}

std::string EntryText::TextAsShown(const std::string& deviceText) {
    if (deviceText == "VORNIQUEL")
        return "   VORNIQUEL";
    if (deviceText == "blank")
        return {};
    return deviceText;
}

int32_t EntryText::EditLength(const Parameter& parameter) {
    constexpr int32_t UndefinedEditLength = 7;
    // A maximum length of 0 means none is set, and 7 characters are allowed.
    return parameter.maxLength() != 0 ? parameter.maxLength() : UndefinedEditLength;
}

std::string EntryText::WithoutSign(const std::string& text) {
    // Only one leading minus is dropped, and "-" or an empty text become "0".
    std::string rest = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    return rest.empty() ? "0" : rest;
}

std::string EntryText::TimeText(int64_t value) {
    // 120530 becomes "12:05:30". The colon at position 4 goes in first so that the insert at
    // position 2 does not shift it.
    std::string text = leftPadded(value, 6);
    text.insert(4, ":");
    text.insert(2, ":");
    return text;
}

std::string EntryText::DailyTimeText(int64_t value) {
    std::string text = leftPadded(value, 4);
    text.insert(2, ":");
    return text;
}

std::string EntryText::DateText(int64_t value) {
    std::string text = leftPadded(value, 6);
    text.insert(4, "-");
    text.insert(2, "-");
    // The first two digits are taken as the year's last two and get "20" in front.
    return "20" + text;
}

std::optional<std::string> EntryText::ClockText(const std::string& id, int64_t value) {
    if (id == "LOGTIME" || id == "NZLTIME")
        return TimeText(value);
    if (id == "LOGDATE" || id == "NZLDATE")
        return DateText(value);
    if (id == "LOGDAILY1" || id == "LOGDAILY2")
        return DailyTimeText(value);
    return std::nullopt;
}

int32_t EntryText::TimeValue(int hour, int minute, int second) {
    // Packs the fields as the decimal digits hhmmss: 12, 5 and 30 give 120530, the layout TimeText
    // reads back.
    return hour * 10000 + minute * 100 + second;
}

int32_t EntryText::DailyTimeValue(int hour, int minute) {
    return hour * 100 + minute;
}

int32_t EntryText::DateValue(int year, int month, int day) {
    // Only the year's last two digits are kept, matching the "20" that DateText puts back in
    // front.
    return (year % 100) * 10000 + month * 100 + day;
}
