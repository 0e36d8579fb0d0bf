// The values that follow others.

#include "RulesSession.h"

#include "engine/DependentValues.h"

#include <gtest/gtest.h>

namespace {

const char* const UnitsMessage = "Please remember to check your Total and Flow Rate units after changing the "
                                 "Automatic K-Factor unit, your settings may have changed.";
const char* const DualMessage =
    "Please remember to check your Total B and Flow Rate B K-Factors when changing to 'dual'.";

class DependentValuesTest : public ::testing::Test {
protected:
    // Every listed id starts at 0, except the two print switches, which start on, and the unit
    // type is 115. The switches are then read once from these starting values.
    DependentValuesTest() {
        for (const char* id :
             {"FLOWMTRAUTOKUNIT", "KFACTFLOWMTR", "PULSEMODE", "ANALOGOUTPUT", "DISPTOTALS", "PRTAUTOPRN",
              "PRTDELIVERY", "SHOWACCTOTALAB", "TOTALUNIT", "FLOWRATEUNIT", "KFACTFLOWMTRUNIT", "CURDAILYTOT",
              "PREVDAILYTOT", "CONTRACTHOUR", "PRTDELIVNR", "PRTACCTOT", "PULSEWIDTH", "PULSEFREQ"})
            s.add(id, 0);
        s["PRTAUTOPRN"].setIntValue(1);
        s["PRTDELIVERY"].setIntValue(1);
        s.session.device.setUnitType(115);
        switches = rules().ReadSwitches();
    }

    // A new DependentValues is built on each call over the current parameter map and device.
    DependentValues rules() { return DependentValues(s.session.parametersById, s.session.device); }

    // Follow receives the fixture's switches and may update them, so later calls and checks see
    // what earlier changes recorded.
    DependentValues::Change change(const std::string& id, int64_t value, const std::string& caption) {
        s[id].setIntValue(value);
        return rules().Follow(caption, switches);
    }

    RulesSession s;
    VisibilityRules::Switches switches;
};

} // namespace

TEST_F(DependentValuesTest, AutomaticKFactorUnitSetsTheUnits) {
    struct Case {
        int32_t unit;
        int64_t total, flowRate, flowmeter;
    };
    // The off case depends on order: it must leave the units at 1, 2 and 1, as the case before it
    // set them.
    const Case cases[] = {{2, 7, 13, 7}, {1, 1, 2, 1}, {0, 1, 2, 1}}; // off leaves the units as they are
    for (const Case& c : cases) {
        const auto result = change("FLOWMTRAUTOKUNIT", c.unit, "Flowmeter");
        EXPECT_EQ(result.messages, std::vector<std::string>{UnitsMessage}) << c.unit;
        EXPECT_TRUE(result.rebuild);
        EXPECT_EQ(s.session.device.autoKFactorUnit(), c.unit);
        EXPECT_EQ(s["TOTALUNIT"].intValue(), c.total) << c.unit;
        EXPECT_EQ(s["FLOWRATEUNIT"].intValue(), c.flowRate) << c.unit;
        EXPECT_EQ(s["KFACTFLOWMTRUNIT"].intValue(), c.flowmeter) << c.unit;
    }
    // Elsewhere the switch is only taken.
    const auto elsewhere = change("FLOWMTRAUTOKUNIT", 2, "Total");
    EXPECT_TRUE(elsewhere.messages.empty());
    EXPECT_EQ(switches.autoKFactorUnit, 2);
    EXPECT_EQ(s["TOTALUNIT"].intValue(), 1);
}

TEST_F(DependentValuesTest, SecondFlowmeter) {
    auto result = change("KFACTFLOWMTR", 1, "Flowmeter");
    EXPECT_EQ(result.messages, std::vector<std::string>{DualMessage});
    EXPECT_EQ(s.session.device.kFactorFlowmeter(), 1);
    EXPECT_TRUE(result.rebuild);
    s.session.device.setUnitType(119);
    // With unit type 119, returning to 0 neither rebuilds nor changes the device's flowmeter
    // value, which stays 1.
    result = change("KFACTFLOWMTR", 0, "Flowmeter");
    EXPECT_FALSE(result.rebuild);
    EXPECT_EQ(s.session.device.kFactorFlowmeter(), 1);
}

// Each change starts from the value the previous line left, so the expected rebuilds hold for this
// exact order only.
TEST_F(DependentValuesTest, SwitchesThatRebuildTheirPage) {
    EXPECT_FALSE(change("PULSEMODE", 1, "Pulse Output").rebuild);
    EXPECT_TRUE(change("PULSEMODE", 4, "Pulse Output").rebuild);
    EXPECT_TRUE(change("PULSEMODE", 2, "Pulse Output").rebuild);
    EXPECT_FALSE(change("ANALOGOUTPUT", 1, "Total").rebuild);
    EXPECT_TRUE(change("ANALOGOUTPUT", 0, "Analog Output").rebuild);
    EXPECT_FALSE(change("SHOWACCTOTALAB", 2, "Operator").rebuild);
    EXPECT_EQ(switches.showAccTotalAB, 2);
}

// Contract hour is hidden only when the totals display is 2 and auto print is off. It reappears
// once the display goes back to 0, even with auto print still off.
TEST_F(DependentValuesTest, TotalsDisplayAndDeliveryHideValues) {
    EXPECT_TRUE(change("DISPTOTALS", 2, "Total").rebuild);
    EXPECT_TRUE(s["CURDAILYTOT"].hidden() && s["PREVDAILYTOT"].hidden());
    EXPECT_FALSE(s["CONTRACTHOUR"].hidden());
    change("PRTAUTOPRN", 0, "Ticket");
    EXPECT_TRUE(s["CONTRACTHOUR"].hidden());
    change("DISPTOTALS", 0, "Total");
    EXPECT_FALSE(s["CURDAILYTOT"].hidden() || s["CONTRACTHOUR"].hidden());
    change("PRTDELIVERY", 0, "Ticket");
    EXPECT_TRUE(s["PRTDELIVNR"].hidden() && s["PRTACCTOT"].hidden());
    change("PRTDELIVERY", 1, "Ticket");
    EXPECT_FALSE(s["PRTDELIVNR"].hidden());
}

// Frequency 9 sets width 500, and 12 keeps the width. Entering width 10 then selects frequency 7,
// while width 7 selects 12 and keeps 7.
TEST_F(DependentValuesTest, PulseTableBothWays) {
    rules().ChoosePulseFrequency(9);
    EXPECT_EQ(s["PULSEWIDTH"].intValue(), 500);
    EXPECT_EQ(s["PULSEFREQ"].intValue(), 9);
    rules().ChoosePulseFrequency(12); // the free width keeps the width
    EXPECT_EQ(s["PULSEWIDTH"].intValue(), 500);
    rules().EnterPulseWidth(10);
    EXPECT_EQ(s["PULSEFREQ"].intValue(), 7);
    rules().EnterPulseWidth(7);
    EXPECT_EQ(s["PULSEFREQ"].intValue(), 12);
    EXPECT_EQ(s["PULSEWIDTH"].intValue(), 7);
}
