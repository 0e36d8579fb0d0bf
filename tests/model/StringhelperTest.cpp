/*
 * Tests StringHelper's parsing and formatting: lenient integer reading with clamping, comma-field
 * splitting, VERSION line parsing, six-digit and colon version texts, seven-digit serials,
 * fixed-point and float text with decimal limits, and config floats that ignore the locale.
 */
#include "model/Stringhelperclass.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using Fields = std::vector<std::string>;

TEST(StringHelper, ReadsIntegersLeniently) {
    // Leading whitespace and one sign are accepted, then digits up to the first other character; a
    // space after the sign yields 0, and results beyond int32 clamp to its limits.
    const std::pair<std::string, int32_t> cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"+8", 8},
        {"12.5", 12},
        {"007", 7},
        {"3abc", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" - 5", 0},
        {"\t9", 9},
        {"99999999999", 2147483647},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
        {"2147483647", 2147483647},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringHelper::ReadInt(text), expected) << "'" << text << "'";
}

TEST(StringHelper, SplitsFieldsAtCommaRunsWithoutTrimming) {
    // Runs of commas act as one separator, empty fields at either end vanish, and spaces around
    // fields are kept.
    const std::pair<std::string, Fields> cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "b"}},
        {"a,b,", {"a", "b"}},
        {",,,", {}},
        {"", {}},
        {",a", {"a"}},
        {" a , b", {" a ", " b"}},
        {"single", {"single"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringHelper::SplitFields(text), expected) << "'" << text << "'";
}

TEST(StringHelper, VersionLineListsVersionsUpToSemicolon) {
    EXPECT_TRUE(StringHelper::IsVersionLine("VERSION=030700;"));
    EXPECT_TRUE(StringHelper::IsVersionLine("VERSIONS=1"));
    EXPECT_FALSE(StringHelper::IsVersionLine("version=030700"));
    // Only text between '=' and the first ';' is split, so 030800 is dropped; without '=' the list
    // is empty. IsVersionLine needs the upper-case prefix.
    EXPECT_EQ(StringHelper::VersionList("VERSION=030600,030700,,030701;030800"),
              (Fields{"030600", "030700", "030701"}));
    EXPECT_EQ(StringHelper::VersionList("VERSION=030700"), Fields{"030700"});
    EXPECT_EQ(StringHelper::VersionList("VERSION 030700"), Fields{});
}

TEST(StringHelper, VersionAndSerialTexts) {
    EXPECT_EQ(StringHelper::SixDigitVersionText(30700), "030700");
    EXPECT_EQ(StringHelper::SixDigitVersionText(0), "000000");
    EXPECT_EQ(StringHelper::FirmwareVersionText(30700), "03:07:00");
    EXPECT_EQ(StringHelper::FirmwareVersionText(0), "00:00:00");
    EXPECT_EQ(StringHelper::FirmwareVersionText(120304), "12:03:04");
    // A device may report more digits; the text keeps its eight characters.
    EXPECT_EQ(StringHelper::FirmwareVersionText(12345678), "33:45:67");
    const std::pair<int32_t, std::string> serials[] = {
        {1234, "0001234"}, {12345678, "2345678"}, {0, "0000000"}, {-1, "0000000"}, {7, "0000007"}};
    for (const auto& [serial, expected] : serials)
        EXPECT_EQ(StringHelper::SerialNumberText(serial), expected) << serial;
}

TEST(StringHelper, FixedPointText) {
    struct Case {
        int64_t value;
        int decimals;
        bool asUnsigned;
        std::string expected;
    };
    // The point goes that many digits from the right, padded with zeros; as unsigned, -1 reads as
    // 18446744073709551615. Negative counts mean no decimals, and counts above 20 act as 20.
    const Case cases[] = {
        {5, 2, false, "0.05"},
        {12345, 3, false, "12.345"},
        {-5, 2, false, "-0.05"},
        {-1, 2, false, "-0.01"},
        {-1, 0, false, "-1"},
        {7, -3, false, "7"},
        {0, 1, false, "0.0"},
        {-1, 0, true, "18446744073709551615"},
        {-1, 2, true, "184467440737095516.15"},
        {std::numeric_limits<int64_t>::min(), 0, false, "-9223372036854775808"},
        // Counts from files and devices may be anything; more than 20 only add leading zeros.
        {5, 25, false, "0.00000000000000000005"},
        {-1, 2000000000, true, "0.18446744073709551615"},
        {-5, std::numeric_limits<int>::max(), false, "-0.00000000000000000005"},
        {5, std::numeric_limits<int>::min(), false, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::FixedPointText(c.value, c.decimals, c.asUnsigned), c.expected)
            << c.value << " " << c.decimals;
}

TEST(StringHelper, FloatTextCutsAndRoundsHalfUp) {
    const std::tuple<float, int, std::string> cases[] = {
        {1.195f, 2, "1.20"},     {2.7f, 0, "2"},         {12.0f, 2, "12"},     {-1.0f, 2, "-1"},
        {9.996f, 2, "10.00"},    {-9.996f, 2, "-10.00"}, {12.5f, 3, "12.5"},   {0.1f, -1, "0.1"},
        {3.14159f, -1, "3.142"}, {2.5f, -1, "2.5"},      {1234.5f, 0, "1234"}, {0.25f, 1, "0.3"},
        {99.5f, 0, "99"},
    };
    for (const auto& [value, decimals, expected] : cases)
        EXPECT_EQ(StringHelper::FloatText(value, decimals), expected) << value << " " << decimals;
}

TEST(StringHelper, FloatTextKeepsExponentOfExtremeValues) {
    // Values too large for fixed notation keep their exponent, trimmed to at most the given
    // decimals; 1000000 still prints plainly.
    EXPECT_EQ(StringHelper::FloatText(3.0e38f, 2), "3e+38");
    EXPECT_EQ(StringHelper::FloatText(1.2345e20f, 1), "1.2e+20");
    EXPECT_EQ(StringHelper::FloatText(1000000.0f, 2), "1000000");
}

TEST(StringHelper, CutDecimalsTakesCommaAsSeparatorToo) {
    // The cut starts at the first '.' or ',', so "1.5,5" with 0 decimals becomes "1".
    EXPECT_EQ(StringHelper::CutDecimals("1,195", 2), "1,20");
    EXPECT_EQ(StringHelper::CutDecimals("1.5,5", 0), "1");
}

TEST(StringHelper, ConfigFloatTextHasSixSignificantDigits) {
    const std::pair<float, std::string> cases[] = {
        {0.5f, "0.5"}, {1234.5f, "1234.5"}, {1234567.0f, "1.23457e+06"}, {-3.0f, "-3"}, {0.0f, "0"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(StringHelper::ConfigFloatText(value), expected);
}

// A GUI toolkit applies the user's locale to the whole process; files must not follow it.
TEST(StringHelper, ConfigFloatTextIgnoresACommaLocale) {
    // The previous locale is saved and restored before the assertions, so a failing check cannot
    // leave the process in de_DE.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    const std::string zeroPointOne = StringHelper::ConfigFloatText(0.1f);
    const std::string large = StringHelper::ConfigFloatText(1.5e6f);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(zeroPointOne, "0.1");
    EXPECT_EQ(large, "1.5e+06");
}
