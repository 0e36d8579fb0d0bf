#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Number and text helpers shared by the definition reader, the session and the pages. All texts are
// byte strings; "." is the decimal separator everywhere.
class StringHelper {
public:
    // Lenient integer reading of the definition files: leading blanks skipped, an optional sign, then
    // decimal digits up to the first other character. A text without digits gives 0; a number beyond the
    // 32-bit range is clamped to it.
    static int32_t ReadInt(const std::string& text);

    // Field splitting of every definition file: split at ",", runs of commas count as one separator,
    // empty fields are dropped, fields are not trimmed.
    static std::vector<std::string> SplitFields(const std::string& text);

    // The text before the first "=" (the whole text when there is none) and the text after it (empty
    // when there is none).
    static std::string KeyOf(const std::string& line);
    static std::string ValueOf(const std::string& line);

    static bool BeginsWith(const std::string& text, const std::string& prefix);
    static bool EqualsIgnoringCase(const std::string& a, const std::string& b);
    static bool BeginsWithIgnoringCase(const std::string& text, const std::string& prefix);
    // The text with its ASCII letters in upper case; other bytes stay as they are.
    static std::string UpperCase(std::string text);
    // Whether two floats hold the same value: the same bits, or both not a number (a read-back of a
    // NaN must match the NaN that was written).
    static bool SameFloat(float a, float b);

    // The versions a VERSION line lists: the text between the first "=" and the first ";" after it (or
    // the end of the line), split into fields. Empty for a line without "=".
    static std::vector<std::string> VersionList(const std::string& line);
    // A line whose key is "VERSION" (blanks before the "=" allowed).
    static bool IsVersionLine(const std::string& line);

    // Six-digit firmware version text: 30700 gives "030700".
    static std::string SixDigitVersionText(int32_t version);
    // Firmware version as three two-digit groups: 30700 gives "03:07:00". The groups are the six digits
    // after the first of version + 1000000, also for a longer number (12345678 gives "33:45:67").
    static std::string FirmwareVersionText(int32_t version);
    // Serial number as seven digits; 0 and -1 (offline, no device) give "0000000".
    static std::string SerialNumberText(int32_t serialNumber);

    // The most decimals a number text gets. The widest 64-bit value has 20 digits: with 20 decimals all
    // of them stand behind the point, and a larger count would only add leading zeros (a count read from
    // a label record or a device value may be anything up to 2^31 - 1).
    static constexpr int MaxDecimals = 20;
    static int CappedDecimals(int64_t decimals);

    // A whole number with a decimal point placed before its last `decimals` digits: 5 with 2 gives "0.05".
    static std::string FixedPointText(int64_t value, int decimals, bool asUnsigned);
    // A float cut (and rounded half up) to `decimals` decimals; a negative count keeps up to three.
    static std::string FloatText(float value, int decimals);
    // The cutting and rounding of FloatText on a plain decimal text ("." or "," as separator).
    static std::string CutDecimals(std::string text, int decimals);
    // A float as the configuration files write it: six significant digits, general notation.
    static std::string ConfigFloatText(float value);

    // Device texts, definition and configuration files are Latin-1 bytes; files for other programs
    // (spreadsheets, browsers) get them in UTF-8.
    static std::string Utf8FromLatin1(const std::string& text);

    // The local clock as the device keeps its log clock: the time as the number hhmmss, the date as
    // yyMMdd.
    static int32_t ClockTimeNumber();
    static int32_t ClockDateNumber();

    // Local date and time, "yyyy-MM-dd HH:nn:ss" and "yyyyMMdd-HHnnss".
    static std::string DateTimeText();
    static std::string FileStampText();
};
