// Which parameters a standard page shows, and which choices it offers.

#include "engine/VisibilityRules.h"
#include "model/Deviceclass.h"

#include <gtest/gtest.h>

namespace {

using Switches = VisibilityRules::Switches;

// Baseline switches under which the cases' parameters are shown, unless a rule hides them with
// nothing changed. set then applies the case's one change on top of the baseline.
Switches with(void (*set)(Switches&)) {
    Switches s;
    s.autoKFactorUnit = 0;
    s.kFactorFlowmeter = 1;
    s.pulseMode = 1;
    s.analogOutput = 1;
    s.showAccTotalAB = 2;
    s.displayTotals = 0;
    s.printAutoPrint = 1;
    s.printDelivery = 1;
    set(s);
    return s;
}

} // namespace

TEST(VisibilityRulesTest, EachRuleHidesWhatItNames) {
    struct Case {
        const char* rule;
        std::string id;
        std::string caption;
        int32_t page;
        void (*set)(Switches&);
        bool shown;
    };
    auto none = [](Switches&) {};
    auto autoUnit = [](Switches& s) { s.autoKFactorUnit = 1; };
    auto singleFlowmeter = [](Switches& s) { s.kFactorFlowmeter = 0; };
    auto dailyTotals = [](Switches& s) { s.displayTotals = 2; };
    auto dailyNoPrint = [](Switches& s) {
        s.displayTotals = 2;
        s.printAutoPrint = 0;
    };
    auto noDelivery = [](Switches& s) { s.printDelivery = 0; };
    auto analogOff = [](Switches& s) { s.analogOutput = 0; };
    auto pulseOff = [](Switches& s) { s.pulseMode = 4; };
    auto noAccumulated = [](Switches& s) { s.showAccTotalAB = 1; };
    // Rows marked "off" or "stays" show the same or a neighbouring parameter still shown. Rule 4
    // is the reverse of rule 1: KFACTFLOWMTR is hidden until the auto unit is on. Rules 9 and 9b
    // share one switch.
    const Case cases[] = {
        {"1", "KFACTTOTAL", "Total", 11, autoUnit, false},
        {"1 off", "KFACTTOTAL", "Total", 11, none, true},
        {"2", "KFACTFLOWMTRB", "Flowmeter", 13, singleFlowmeter, false},
        {"3", "KFACTFLOWRATE", "Flow Rate", 12, autoUnit, false},
        {"4", "KFACTFLOWMTR", "Flowmeter", 13, none, false},
        {"4 off", "KFACTFLOWMTR", "Flowmeter", 13, autoUnit, true},
        {"5", "ZUCURDAILYTOT", "Operator", 10, dailyTotals, false},
        {"6", "ZUPREVDAILYTOT", "Operator", 10, dailyTotals, false},
        {"7", "ZUCONTRACTHOUR", "Total", 11, dailyNoPrint, false},
        {"7 with printing", "ZUCONTRACTHOUR", "Total", 11, dailyTotals, true},
        {"8", "CONTRACTHOUR", "Total", 11, dailyNoPrint, false},
        {"9", "PRTDELIVNR", "Ticket", 21, noDelivery, false},
        {"9b", "PRTACCTOT", "Ticket", 21, noDelivery, false},
        {"10", "ANALOGFILTER", "Analog Output", 17, analogOff, false},
        {"10 switch stays", "ANALOGOUTPUT", "Analog Output", 17, analogOff, true},
        {"10 other page", "TOTALDEC", "Total", 11, analogOff, true},
        {"11", "SIGNANALOGRATEMIN", "Analog Output", 17, none, false},
        {"12", "TOTALBUNIT", "Total B", 14, autoUnit, false},
        {"13", "TOTALBUNIT", "Flow Rate B", 15, singleFlowmeter, false},
        {"13 dual", "TOTALBUNIT", "Total B", 14, none, true},
        {"14", "PULSEWIDTH", "Pulse Output", 16, pulseOff, false},
        {"14 switch stays", "PULSEMODE", "Pulse Output", 16, pulseOff, true},
        {"15", "ACCTOTALBCOMP", "Operator", 10, noAccumulated, false},
        {"16", "PULSEFREQ", "Pulse Output", 16, none, false},
    };
    for (const Case& c : cases) {
        // Every case shares this context apart from its caption. The check after the loop changes
        // only its second value.
        const VisibilityRules::Context context{c.caption, 115, 17};
        EXPECT_EQ(VisibilityRules::Shows(c.id, c.page, with(c.set), context), c.shown) << "rule " << c.rule;
    }
    // The analog output of unit type 18 has no switch.
    EXPECT_TRUE(VisibilityRules::Shows("ANALOGFILTER", 17, with(analogOff), {"Analog Output", 18, 17}));
}

TEST(VisibilityRulesTest, ChoiceCodes) {
    struct Case {
        std::string label;
        int32_t autoUnit;
        std::string variant;
        std::string caption;
        bool enabled;
        bool visible;
    };
    // As these rows pin down: the text after the dash is the caption, and "-" alone is invisible.
    // An h- choice is enabled only at autoUnit 0 and a v- choice only at 1. An n- choice is
    // disabled for the "N" variant, a bare "-" prefix is disabled, and a label without a dash is
    // enabled as it stands.
    const Case cases[] = {
        {"h-Litre", 0, "K", "Litre", true, true},
        {"h-Litre", 1, "K", "Litre", false, true},
        {"m-Kilogram", 1, "K", "Kilogram", false, true},
        {"v-Litre", 1, "K", "Litre", true, true},
        {"v-Litre", 2, "K", "Litre", false, true},
        {"n-Fast", 0, "N", "Fast", false, true},
        {"n-Fast", 0, "K", "Fast", true, true},
        {"-Spare", 0, "K", "Spare", false, true},
        {"-", 0, "K", "-", true, false},
        {"Plain", 2, "N", "Plain", true, true},
    };
    for (const Case& c : cases) {
        const auto choice = VisibilityRules::DecodeChoice(c.label, c.autoUnit, c.variant);
        EXPECT_EQ(choice.caption, c.caption) << c.label;
        EXPECT_EQ(choice.enabled, c.enabled) << c.label << " " << c.autoUnit;
        EXPECT_EQ(choice.visible, c.visible) << c.label;
    }
}

TEST(VisibilityRulesTest, ZuNames) {
    Device device;
    EXPECT_EQ(VisibilityRules::ZuName("DISPTOTALS", device), "DISPTOTALS");
    device.setOptions("-ZU");
    // ZuName adds the "ZU" prefix only once the device's options contain "-ZU".
    EXPECT_EQ(VisibilityRules::ZuName("DISPTOTALS", device), "ZUDISPTOTALS");
}
