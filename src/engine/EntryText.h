#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Parameter;

// Conversions between the texts a user enters or is shown and parameter values. A conversion that fails gives
// no value and leaves the error text the user is shown; the parameter then keeps its last value.
class EntryText {
public:
    // At most this many characters of a float edit count; the edit accepts no more, so no digit typed
    // is ever dropped by the conversion.
    static constexpr int FloatEditLength = 8;
    // How many characters the edit of an integer or text parameter takes: the definition's maximum
    // length, 7 where it gives none.
    static int32_t EditLength(const Parameter& parameter);

    // A 32-bit signed decimal integer with an optional sign, nothing else: "12" but not "1.5", "-" or
    // "99999999999". The error reads "'abc' is not a valid integer value.".
    static std::optional<int32_t> ReadInteger(const std::string& text, std::string& error);

    // An edit's text as a float: the first "." (else ",") is taken out and the rest read as an integer
    // a, giving a / 10^d with d the digits that followed the separator. "12.5" gives 12.5, "-0,25" gives
    // -0.25. A text longer than FloatEditLength is refused rather than cut. The error reads
    // "'1.2.3' is not a valid floating point value.".
    static std::optional<float> TextToFloat(const std::string& text, std::string& error);

    // A device text as its edit shows (and then keeps) it: the factory's "VORNIQUEL" centred as the
    // ticket prints it, the definitions' placeholder "blank" as nothing.
    static std::string TextAsShown(const std::string& deviceText);

    // The text of an integer edit of ANALOGRATEMIN or ANALOGRATEMAX without its sign: the device keeps
    // the magnitude and the sign in a parameter of its own. An empty rest stands for 0.
    static std::string WithoutSign(const std::string& text);

    // Clock values are integers whose decimal digits spell the time or date: 92305 is "09:23:05", a
    // daily log time 730 is "07:30", a date 240301 is "2024-03-01".
    static std::string TimeText(int64_t value);
    static std::string DailyTimeText(int64_t value);
    static std::string DateText(int64_t value);
    // The text of a clock parameter as its page's picker shows it (the log clock and the device clock,
    // the daily log times); none for any other parameter.
    static std::optional<std::string> ClockText(const std::string& id, int64_t value);
    // hhmmss, hhmm and yyMMdd back to integers.
    static int32_t TimeValue(int hour, int minute, int second);
    static int32_t DailyTimeValue(int hour, int minute);
    static int32_t DateValue(int year, int month, int day);
};
