// Conversions of entered texts and clock values, and the pulse width table.

#include "engine/EntryText.h"
#include "engine/PulseTable.h"

#include <gtest/gtest.h>

// Either '.' or ',' serves as the decimal point, and a trailing point or a leading minus is
// accepted. A second point, letters, a lone sign or a ninth digit is refused with a quoted
// message.
TEST(EntryTextTest, TextToFloat) {
    struct Case {
        std::string text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"12.5", 12.5f},
        {"-0,25", -0.25f},
        {"42", 42.0f},
        {"7.", 7.0f},
        {"12345678", 12345678.0f},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        // The ninth digit of 123456789 would fall off the conversion: refused, not dropped.
        {"123456789", std::nullopt},
    };
    // Each case also checks the error text: empty on success, the quoted message on refusal.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(EntryText::TextToFloat(c.text, error), c.value) << c.text;
        EXPECT_EQ(error, c.value ? "" : "'" + c.text + "' is not a valid floating point value.") << c.text;
    }
}

// The whole int32 range is accepted, down to INT32_MIN; 2147483648, one past INT32_MAX, is
// refused, as are fractions, a lone sign and an empty text.
TEST(EntryTextTest, ReadInteger) {
    struct Case {
        std::string text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"300", 300},
        {"-20", -20},
        {"+5", 5},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"1.5", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(EntryText::ReadInteger(c.text, error), c.value) << c.text;
        EXPECT_EQ(error, c.value ? "" : "'" + c.text + "' is not a valid integer value.") << c.text;
    }
}

TEST(EntryTextTest, WithoutSign) {
    EXPECT_EQ(EntryText::WithoutSign("-20"), "20");
    EXPECT_EQ(EntryText::WithoutSign("20"), "20");
    // A lone minus sign becomes "0", not an empty text.
    EXPECT_EQ(EntryText::WithoutSign("-"), "0");
}

// Clock values are packed in decimal: hhmmss, hhmm and yymmdd with the year counted from 2000. So
// 92305 becomes "09:23:05", and 0 gives the date "2000-00-00", which is formatted without any
// check.
TEST(EntryTextTest, ClockTexts) {
    EXPECT_EQ(EntryText::TimeText(92305), "09:23:05");
    EXPECT_EQ(EntryText::TimeText(0), "00:00:00");
    EXPECT_EQ(EntryText::DailyTimeText(730), "07:30");
    EXPECT_EQ(EntryText::DailyTimeText(0), "00:00");
    EXPECT_EQ(EntryText::DateText(240301), "2024-03-01");
    EXPECT_EQ(EntryText::DateText(0), "2000-00-00");
    EXPECT_EQ(EntryText::TimeValue(14, 23, 5), 142305);
    EXPECT_EQ(EntryText::DailyTimeValue(7, 30), 730);
    EXPECT_EQ(EntryText::DateValue(2024, 3, 1), 240301);

    // As the pages' pickers show them.
    EXPECT_EQ(EntryText::ClockText("LOGTIME", 180341), "18:03:41");
    EXPECT_EQ(EntryText::ClockText("NZLDATE", 261213), "2026-12-13");
    EXPECT_EQ(EntryText::ClockText("LOGDAILY2", 1800), "18:00");
    // An id that is no clock parameter gets no text at all.
    EXPECT_EQ(EntryText::ClockText("LOGINTERVAL", 6), std::nullopt);
}

TEST(PulseTableTest, WidthsAndChoicesBothWays) {
    const int32_t widths[] = {0, 1, 2, 3, 4, 5, 8, 10, 50, 500, 1000, 5000};
    // Each of the 12 indexes maps to its width, and each width maps back to its index.
    for (int32_t index = 0; index < 12; ++index) {
        EXPECT_EQ(PulseTable::WidthOf(index), widths[index]);
        EXPECT_EQ(PulseTable::FrequencyOf(widths[index]), index);
    }
    EXPECT_EQ(PulseTable::WidthOf(PulseTable::FreeWidth), -1);
    EXPECT_EQ(PulseTable::WidthOf(-1), -1);
    // A width that is not in the table, such as 7, maps to the free-width choice; that choice and
    // -1 both give width -1.
    EXPECT_EQ(PulseTable::FrequencyOf(7), PulseTable::FreeWidth);
    EXPECT_EQ(PulseTable::MaximumFrequency(4), 125.0f);
    EXPECT_EQ(PulseTable::MaximumFrequency(0), 0.0f);
}
