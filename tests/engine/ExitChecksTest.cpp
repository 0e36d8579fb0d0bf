// The checks made on a number entry when its edit is left.

#include "RulesSession.h"

#include "engine/ExitChecks.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the typed and shown texts, the stored value and the rule of the last
// correction. The device's options, firmware and variant letter default to none, 30702 and "K".
struct Case {
    const char* name;
    std::string id;
    std::string typed;
    std::string shown; // the edit's text afterwards
    int64_t stored;    // the value stored from it
    std::string rule;  // the rule of the last correction, empty for none
    std::string options = "";
    int32_t firmware = 30702;
    std::string variant = "K";
};

// Names each instance by the row's name, so a failing row is reported by what it tests.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ExitChecksTable : public ::testing::TestWithParam<Case> {};

} // namespace

// Sets the device from the row, checks the typed text and expects no error. The expected outcome
// is the corrected text shown, the value stored and, when corrections were made, the rule of the
// last one.
TEST_P(ExitChecksTable, CorrectsTheEntry) {
    const Case& c = GetParam();
    RulesSession s;
    s.session.device.setOptions(c.options);
    s.session.device.setFirmwareVersion(c.firmware);
    s.session.device.setVariantLetter(c.variant);
    Parameter& p = s.add(c.id, 0, {4});
    s.add("PULSEFREQ", 0);
    const ExitChecks::Outcome outcome =
        ExitChecks(s.session.parametersById, s.session.device).Check(p, c.typed);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text, c.shown);
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_EQ(*outcome.value, c.stored);
    EXPECT_EQ(outcome.corrections.empty() ? "" : outcome.corrections.back().rule, c.rule);
}

// Several limits depend on the device. With the -ZU option, the address limit drops from 255 to
// 247. The delay is capped at 255 on firmware 30700 and on variant K at 30701, but variant N at
// 30701 and firmware 30702 allow 600. An empty cut-off counts as 0 and is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Limits, ExitChecksTable,
    ::testing::Values(Case{"contract hour 24", "CONTRACTHOUR", "24", "23", 23, "at most 23"},
                      Case{"contract hour 23 stays", "ZUCONTRACTHOUR", "23", "23", 23, ""},
                      Case{"cut-off 0", "FLOWRATECUTOFF", "0", "1", 1, "at least 1"},
                      Case{"empty cut-off", "FLOWRATECUTOFF", "", "1", 1, "at least 1"},
                      Case{"analog filter 0", "ANALOGFILTER", "0", "1", 1, "at least 1"},
                      Case{"amount per pulse 0", "PULSEAMOUNT", "0", "1", 1, "at least 1"},
                      Case{"M-factor 0", "MFACT3", "0", "1", 1, "at least 1"},
                      Case{"address 0", "COMADDRESS", "0", "1", 1, "never 0"},
                      Case{"address 00", "COMADDRESS", "00", "1", 1, "never 0"},
                      Case{"address 300", "COMADDRESS", "300", "255", 255, "at most 255"},
                      Case{"address 300 with ZU", "COMADDRESS", "300", "247", 247, "at most 247", "-ZU"},
                      Case{"legacy address 300", "COMADDLEGACY", "300", "255", 255, "at most 255"},
                      Case{"delay 600 on 03:07:00", "COMDEL", "600", "255", 255,
                           "at most 255 on this firmware", "", 30700},
                      Case{"delay 600 on 03:07:02", "COMDEL", "600", "600", 600, ""},
                      Case{"delay 600 on K 03:07:01", "COMDEL", "600", "255", 255,
                           "at most 255 on this firmware", "", 30701},
                      Case{"delay 600 on N 03:07:01", "COMDEL", "600", "600", 600, "", "", 30701, "N"},
                      Case{"delay 9999", "COMDEL", "9999", "999", 999, "at most 999 on this firmware"},
                      Case{"calculation period 0", "FLOWRATECALC", "0", "1", 1, "at least 1"},
                      Case{"calculation period 300", "FLOWRATECALC", "300", "255", 255,
                           "at most 255 on this firmware", "", 30700},
                      Case{"pass code padded", "PWDSETTINGS", "7", "0007", 7, "padded to 4 digits"},
                      Case{"analog rate without sign", "ANALOGRATEMIN", "-20", "0", 0, "not below 0"},
                      Case{"other value untouched", "TOTALDEC", "0", "0", 0, ""}));

// With 6 decimals the smallest K-factor is 10, that is 0.000010, so 5 is raised to 10 with a
// message. With 5 decimals, 5 passes unchanged.
TEST(ExitChecksTest, MinimalKFactorWithSixDecimals) {
    RulesSession s;
    Parameter& kFactor = s.add("KFACTTOTAL", 0);
    Parameter& decimals = s.add("KFACTTOTALDEC", 6);
    const ExitChecks checks(s.session.parametersById, s.session.device);
    ExitChecks::Outcome outcome = checks.Check(kFactor, "5");
    EXPECT_EQ(outcome.text, "10");
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Minimal K-factor is 0.000010"});
    decimals.setIntValue(5);
    outcome = checks.Check(kFactor, "5");
    EXPECT_EQ(outcome.text, "5");
    EXPECT_TRUE(outcome.messages.empty());
}

// With a SIGNANALOGRATEMIN parameter present, "-20" keeps its text and stores 20 with sign 1. The
// table row without that parameter turns "-20" into 0.
TEST(ExitChecksTest, AnalogRateKeepsItsSignApart) {
    RulesSession s;
    Parameter& rate = s.add("ANALOGRATEMIN", 0);
    s.add("SIGNANALOGRATEMIN", 0);
    const ExitChecks checks(s.session.parametersById, s.session.device);
    ExitChecks::Outcome outcome = checks.Check(rate, "-20");
    EXPECT_EQ(outcome.text, "-20");
    EXPECT_EQ(outcome.value, 20);
    EXPECT_EQ(outcome.sign, 1);
    outcome = checks.Check(rate, "20");
    EXPECT_EQ(outcome.sign, 0);
    // The edit shows the sign the device keeps.
    rate.setIntValue(20);
    s["SIGNANALOGRATEMIN"].setIntValue(1);
    EXPECT_EQ(checks.ShownText(rate), "-20");
}

// Width 10 is table index 7. Width 7 is not in the table and gets 12, the free-width choice.
TEST(ExitChecksTest, PulseWidthChoosesItsFrequency) {
    RulesSession s;
    Parameter& width = s.add("PULSEWIDTH", 0);
    const ExitChecks checks(s.session.parametersById, s.session.device);
    // Without frequencies there is no table to follow.
    EXPECT_FALSE(checks.Check(width, "10").pulseFrequency);
    s.add("PULSEFREQ", 0);
    EXPECT_EQ(checks.Check(width, "10").pulseFrequency, 7);
    EXPECT_EQ(checks.Check(width, "7").pulseFrequency, 12);
}

TEST(ExitChecksTest, AddressClashIsRefused) {
    RulesSession s;
    Parameter& address = s.add("COMADDRESS", 1);
    Parameter& legacy = s.add("COMADDLEGACY", 2);
    const ExitChecks checks(s.session.parametersById, s.session.device);
    // A clash is only reported while legacy addressing is on; it is then checked from either
    // address, and 5 clashes with neither.
    EXPECT_FALSE(checks.Check(address, "2").clash); // only while legacy addressing is on
    s.session.device.setLegacyAddressing(true);
    const ExitChecks::Outcome outcome = checks.Check(address, "2");
    EXPECT_TRUE(outcome.clash);
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"Com Address and Legacy Address must have different values."});
    EXPECT_TRUE(checks.Check(legacy, "1").clash);
    EXPECT_FALSE(checks.Check(address, "5").clash);
}

// Integer parameters refuse text that is no integer. RATE, added as a float, gets no error and no
// integer value.
TEST(ExitChecksTest, EntriesThatAreNoNumber) {
    RulesSession s;
    Parameter& hour = s.add("CONTRACTHOUR", 0);
    Parameter& plain = s.add("NUMBER", 0);
    Parameter& rate = s.add("RATE", 0, {0, 1, true});
    const ExitChecks checks(s.session.parametersById, s.session.device);
    EXPECT_EQ(checks.Check(hour, "1.5").error, "'1.5' is not a valid integer value.");
    EXPECT_EQ(checks.Check(plain, "abc").error, "'abc' is not a valid integer value.");
    // A float is converted where it is stored; the integer checks do not name it.
    const ExitChecks::Outcome outcome = checks.Check(rate, "12.5");
    EXPECT_EQ(outcome.error, "");
    EXPECT_FALSE(outcome.value);
}
