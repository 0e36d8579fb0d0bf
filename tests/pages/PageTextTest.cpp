// Conversions of edit texts and clock values, and the pulse width table.

#include "pages/PageText.h"
#include "pages/PageRules.h"

#include <QTest>

// Each slot ending in _data fills the table that the slot of the same name reads row by row
// through QFETCH.
class PageTextTest : public QObject {
    Q_OBJECT
private slots:
    void textToFloat_data();
    void textToFloat();
    void readInteger_data();
    void readInteger();
    void clockTexts();
    void pulseTable();
};

void PageTextTest::textToFloat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<float>("value");
    QTest::newRow("point") << "12.5" << true << 12.5f;
    QTest::newRow("comma and sign") << "-0,25" << true << -0.25f;
    QTest::newRow("whole") << "42" << true << 42.0f;
    QTest::newRow("trailing point") << "7." << true << 7.0f;
    // Eight digits is the longest whole number accepted; the row after it shows that nine are
    // refused.
    QTest::newRow("eight characters") << "12345678" << true << 12345678.0f;
    QTest::newRow("two points") << "1.2.3" << false << 0.0f;
    QTest::newRow("letters") << "abc" << false << 0.0f;
    QTest::newRow("lone sign") << "-" << false << 0.0f;
    // The ninth digit of 123456789 would fall off the conversion: refused, not dropped.
    QTest::newRow("nine digits") << "123456789" << false << 0.0f;
}

void PageTextTest::textToFloat() {
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(float, value);
    std::string error;
    std::optional<float> result = PageText::TextToFloat(text.toStdString(), error);
    QCOMPARE(result.has_value(), converts);
    // The error text is checked only for refused texts, and it quotes the input as typed, comma or
    // not.
    if (converts)
        QCOMPARE(*result, value);
    else
        QCOMPARE(QString::fromStdString(error), "'" + text + "' is not a valid floating point value.");
}

void PageTextTest::readInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "300" << true << 300;
    QTest::newRow("negative") << "-20" << true << -20;
    QTest::newRow("plus") << "+5" << true << 5;
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int before negation.
    QTest::newRow("lowest") << "-2147483648" << true << int(-2147483647 - 1);
    // One past the 32-bit maximum must be refused rather than wrap around.
    QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    QTest::newRow("lone sign") << "-" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void PageTextTest::readInteger() {
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(int, value);
    std::string error;
    std::optional<int32_t> result = PageText::ReadInteger(text.toStdString(), error);
    QCOMPARE(result.has_value(), converts);
    if (converts)
        QCOMPARE(*result, value);
    else
        QCOMPARE(QString::fromStdString(error), "'" + text + "' is not a valid integer value.");
}

void PageTextTest::clockTexts() {
    // Clock values pack their fields as decimal digits: 92305 reads as hour 9, minute 23, second
    // 5. Dates pack a two-digit year, month and day, so 240301 is 2024-03-01 and 0 becomes year
    // 2000 with month and day 00.
    QCOMPARE(PageText::TimeText(92305), "09:23:05");
    QCOMPARE(PageText::TimeText(0), "00:00:00");
    QCOMPARE(PageText::DailyTimeText(730), "07:30");
    QCOMPARE(PageText::DailyTimeText(0), "00:00");
    QCOMPARE(PageText::DateText(240301), "2024-03-01");
    QCOMPARE(PageText::DateText(0), "2000-00-00");
    QCOMPARE(PageText::TimeValue(14, 23, 5), 142305);
    QCOMPARE(PageText::DailyTimeValue(7, 30), 730);
    QCOMPARE(PageText::DateValue(2024, 3, 1), 240301);
}

void PageTextTest::pulseTable() {
    const int widths[] = {0, 1, 2, 3, 4, 5, 8, 10, 50, 500, 1000, 5000};
    // The table is checked both ways: PulseWidthOf maps index to width, and PulseFrequencyOf maps
    // the width back to its index.
    for (int index = 0; index < 12; ++index) {
        QCOMPARE(PageRules::PulseWidthOf(index), widths[index]);
        QCOMPARE(PageRules::PulseFrequencyOf(widths[index]), index);
    }
    // Outside the table, index 12 gives -1, and a width not in the table, 7, gives 12, one past
    // the last index.
    QCOMPARE(PageRules::PulseWidthOf(12), -1);
    QCOMPARE(PageRules::PulseFrequencyOf(7), 12);
    // MaximumFrequency gives 125 for a width of 4, and 0 for a zero width.
    QCOMPARE(PageRules::MaximumFrequency(4), 125.0f);
    QCOMPARE(PageRules::MaximumFrequency(0), 0.0f);
}

// Runs without a GUI application object, since these conversions need no widgets.
QTEST_GUILESS_MAIN(PageTextTest)
#include "PageTextTest.moc"
