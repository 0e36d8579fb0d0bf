// The differences between two configurations of one model: what a write would change, as the pages
// show it.

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A demo model with its defaults, as the offline configuration builds it.
class OfflineModel {
public:
    OfflineModel() {
        Device& device = session.device;
        device.setModelCode("K115FC");
        device.setOptions("-EG-TP-ZL-ZP-ZU");
        device.setUnitType(115);
        device.setFirmwareVersion(30701);
        std::string error;
        EXPECT_TRUE(session.LoadModel("K115FC", "", "030701", error)) << error;
        session.LoadDefaults();
        settle();
    }
    ~OfflineModel() { session.ReleaseParameters(); }
    OfflineModel(const OfflineModel&) = delete;
    OfflineModel& operator=(const OfflineModel&) = delete;

    Parameter& operator[](const std::string& id) { return *session.parametersById.at(id); }

    // What the pages do after a change: the texts follow the values, the K-factor switches go into
    // the device.
    void settle() {
        session.ApplyLabels();
        session.MirrorKFactorSettings();
    }

    DataController session;
};

std::vector<std::string> lines(const std::vector<ValueDifference>& differences) {
    std::vector<std::string> text;
    for (const ValueDifference& d : differences)
        text.push_back(Compare::Line(d));
    return text;
}

class CompareTest : public ::testing::Test {
protected:
    CompareTest() { platform::setDataRoot(TESSALINE_DATA_DIR); }
    ~CompareTest() override { platform::setDataRoot({}); }
};

} // namespace

TEST_F(CompareTest, ListsWhatAWriteWouldChangeAsThePagesShowIt) {
    using Change = std::function<void(OfflineModel&)>;
    struct Case {
        const char* what;
        Change change;
        std::vector<std::string> expected;
    };
    auto integer = [](const char* id, int64_t value) {
        return [id, value](OfflineModel& m) { m[id].setIntValue(value); };
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](OfflineModel&) {}, {}},
        {"a number with decimals and unit",
         integer("KFACTFLOWMTRA", 100500),
         {"KFACTFLOWMTRA \"K-factor flowmeter A\": 98.250 pulses/L -> 100.500 pulses/L"}},
        {"a choice", integer("LOGINTERVAL", 10), {"LOGINTERVAL \"Log interval\": 1 hour -> 24 hours"}},
        {"a daily log time as its picker shows it",
         integer("LOGDAILY1", 730),
         {"LOGDAILY1 \"First daily log time\": 06:00 -> 07:30"}},
        {"a unit changes the texts of the values it names",
         integer("TOTALUNIT", 2),
         {"TOTALUNIT \"Total unit\": L -> m3"}},
        {"a float",
         [](OfflineModel& m) { m["EGREFTEMP"].setFloatValue(25.5f); },
         {"EGREFTEMP \"Reference temperature\": 15 -> 25.5"}},
        {"a text, trailing blanks aside",
         [](OfflineModel& m) {
             m["PRTHEADER1"].setTextValue("HELLO");
             m["PRTHEADER2"].setTextValue(m["PRTHEADER2"].textValue() + "   ");
         },
         {"PRTHEADER1 \"Ticket header line 1\":    VORNIQUEL -> HELLO"}},
        {"a linearization point and its M-factor",
         [](OfflineModel& m) {
             m["FREQ3"].setIntValue(1000);
             m["MFACT3"].setIntValue(300);
         },
         {"FREQ3 \"Point 3 frequency\": 20.0 -> 100.0", "MFACT3 \"Point 3 M-factor\": 1.0030 -> 0.0300"}},
        {"the log clock, live values and values no write sends",
         [](OfflineModel& m) {
             m["LOGTIME"].setIntValue(235959);
             m["FLOWRATE"].setIntValue(7);
             m["KFACTTOTAL"].setIntValue(7); // the automatic unit keeps it on the device
         },
         {}},
        {"a value the other side's switch sends",
         [](OfflineModel& m) {
             m["FLOWMTRAUTOKUNIT"].setIntValue(0);
             m["KFACTTOTAL"].setIntValue(2500);
         },
         {"FLOWMTRAUTOKUNIT \"Automatic K-factor unit\": Volume -> Off",
          "KFACTTOTAL \"K-factor total\": 1.000 pulses / L -> 2.500 pulses / L"}},
        {"the same register bytes are the same value", integer("TAGNUMBER", -1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OfflineModel before, after;
        if (c.what == std::string("the same register bytes are the same value"))
            before["TAGNUMBER"].setIntValue(0xFFFFFFFF);
        c.change(after);
        after.settle();
        const Compare compare(before.session, after.session);
        EXPECT_EQ(lines(compare.Differences()), c.expected);
        EXPECT_TRUE(compare.Missing().empty());
    }
}

TEST_F(CompareTest, EveryDifferenceCarriesItsPageAndRawValues) {
    OfflineModel before, after;
    after["KFACTFLOWMTRA"].setIntValue(100500);
    after["EGREFTEMP"].setFloatValue(25.5f);
    after.settle();
    const auto differences = Compare(before.session, after.session).Differences();
    ASSERT_EQ(differences.size(), 2u);
    const ValueDifference& k = differences[1];
    EXPECT_EQ(k.id, "KFACTFLOWMTRA");
    EXPECT_EQ(k.page, "Flowmeter");
    EXPECT_EQ(k.oldRaw, "98250");
    EXPECT_EQ(k.newRaw, "100500");
    EXPECT_EQ(differences[0].oldRaw, "15");
    EXPECT_EQ(differences[0].newRaw, "25.5");
}

// The Device Info page shows the identity the device gave, not the parameters, which no read fills;
// the log clock and the daily log times as their pickers show them, texts as their edits show them.
TEST_F(CompareTest, IdentityAndClockFieldsAreShownAsTheirPagesShowThem) {
    OfflineModel model;
    model.session.device.setSerialNumber(1234);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"UNITTYPE", "K115FC"},
        {"SWVERSION", "03:07:01"},
        {"SERIALNO", "0001234"},
        {"LOGTIME", "12:00:00"},
        {"LOGDATE", "2026-01-01"},
        {"LOGDAILY1", "06:00"},
        // The ticket texts' placeholders of the definitions, as their edits show them.
        {"PRTHEADER1", "   VORNIQUEL"},
        {"PRTHEADER2", ""}};
    for (const auto& [id, shown] : cases)
        EXPECT_EQ(Compare::ShownText(model.session, model[id]), shown) << id;
}

// A file without a page gives that page's values no value of its own: they are named as missing and
// never passed off as differences, whichever side lacks them.
TEST_F(CompareTest, ValuesASideLacksAreMissingNotDifferent) {
    OfflineModel before, after;
    after["TOTALUNIT"].setIntValue(2);
    after["KFACTFLOWMTRA"].setIntValue(100500);
    after["LOGTIME"].setIntValue(1);
    after.settle();
    Compare compare(before.session, after.session);
    compare.SetLacking({"KFACTFLOWMTRA"}, {"TOTALUNIT", "TOTALDEC", "LOGTIME"});
    EXPECT_TRUE(compare.Differences().empty());
    const auto missing = compare.Missing();
    std::vector<std::pair<std::string, bool>> named;
    for (const MissingValue& m : missing)
        named.push_back({m.id, m.lackedByOld});
    // The log clock is not compared, so its absence is no loss.
    EXPECT_EQ(named, (std::vector<std::pair<std::string, bool>>{
                         {"KFACTFLOWMTRA", true}, {"TOTALDEC", false}, {"TOTALUNIT", false}}));
    EXPECT_EQ(missing[0].caption, "K-factor flowmeter A");
}
