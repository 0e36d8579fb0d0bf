/*
 * Checks how ApplyLabels turns label records into value and unit texts on parameters. The fixture
 * builds parameters by hand with new, pushes them into the session's list and appends records made
 * of a kind, a number and items. apply then rebuilds the id index, applies every record and looks
 * the target up by id. The first item of a record names its target: for VAL the number is a
 * decimal count, and for UNIT the items build the unit text. Loops that reuse the fixture empty
 * the parameters and the records first, so each case stands alone.
 */
#include "engine/Datacontrollerclass.h"

#include <gtest/gtest.h>

#include <limits>

using Strings = std::vector<std::string>;

namespace {

// A session with hand-made parameters and label records, released at the end.
class ApplyLabelsTest : public ::testing::Test {
protected:
    // Runs after each test, so parameters the session still holds at the end are released here.
    ~ApplyLabelsTest() override { session.ReleaseParameters(); }

    Parameter& add(const std::string& id, int64_t value, Strings list = {}) {
        // Integer parameter; the value argument is the raw integer that VAL records format.
        auto* p = new Parameter(id, 1, 4, 10, value, std::move(list), 1, false, 1, 0, false, "");
        return push(id, p);
    }
    Parameter& addFloat(const std::string& id, float value) {
        // Same arguments as add except the flag that makes the parameter float-kind; the value
        // then comes from setFloatValue instead.
        auto* p = new Parameter(id, 1, 4, 10, 0, {}, 1, true, 1, 0, false, "");
        p->setFloatValue(value);
        return push(id, p);
    }
    Parameter& addText(const std::string& id, const std::string& text) {
        // Text-kind parameter of 16 bytes whose text is the last argument.
        return push(id, new Parameter(id, 1, 16, 10, 0, {}, 1, false, 1, 0, true, text));
    }
    void label(const std::string& kind, int32_t number, Strings items) {
        // Ids run L0, L1, ... from the record count, so each record's id is distinct; the number
        // is the constructor's last argument.
        session.labels.emplace_back("L" + std::to_string(session.labels.size()), kind, std::move(items),
                                    number);
    }
    const Parameter& apply(const std::string& id) {
        // Rebuilt on every call so that parameters added since the last call are found by id.
        session.RebuildIndex();
        session.ApplyLabels();
        return *session.parametersById.at(id);
    }

    DataController session;

private:
    Parameter& push(const std::string& id, Parameter* p) {
        // The id set here is the key that the index and the label items use to find the parameter.
        p->setId(id);
        session.parameters.push_back(p);
        return *p;
    }
};

} // namespace

TEST_F(ApplyLabelsTest, ValueTextsOfIntegers) {
    struct Case {
        int64_t value;
        int32_t number;
        std::string expected;
    };
    // Worked cases: 7 at 2 places gives 0.07; a negative count such as -2 means no places; 2^32 +
    // 5 formats as 5 at one place, so only the low 32 bits of the value count.
    const Case cases[] = {{7, 2, "0.07"},
                          {-1, 2, "-0.01"},
                          {-1, 0, "-1"},
                          {12345, -2, "12345"},
                          {int64_t{1} << 32 | 5, 1, "0.5"}};
    for (const auto& c : cases) {
        // Each case starts with no parameters and no records, so the previous case's record cannot
        // apply as well.
        session.ReleaseParameters();
        session.labels.clear();
        add("RATE", c.value);
        label("VAL", c.number, {"RATE"});
        const Parameter& rate = apply("RATE");
        EXPECT_TRUE(rate.hasValueText());
        EXPECT_EQ(rate.valueText(), c.expected) << c.value << " " << c.number;
    }
}

TEST_F(ApplyLabelsTest, DecimalsFromAnotherParameter) {
    add("FLOWRATE", 12345);
    // A second item names a parameter whose value replaces the record's number: 12345 at 3 places
    // from FLOWRATEDEC gives 12.345, not 1234.5.
    add("FLOWRATEDEC", 3);
    label("VAL", 1, {"FLOWRATE", "FLOWRATEDEC"});
    EXPECT_EQ(apply("FLOWRATE").valueText(), "12.345");

    session.labels.clear();
    label("VAL", 1, {"FLOWRATE", "NOSUCHPARAMETER"});
    // When the decimals parameter does not exist, the record leaves the value text as it was set
    // here and does not fall back to its own number.
    session.parametersById.at("FLOWRATE")->setTexts("unchanged", "");
    EXPECT_EQ(apply("FLOWRATE").valueText(), "unchanged");
}

TEST_F(ApplyLabelsTest, ValueTextsOfFloatsTotalsAndHeaders) {
    addFloat("KFACTOR", 1.195f);
    addFloat("SPAN", -1.0f);
    add("TOTALCOMP", -1);
    add("GRANDTOTAL", -1);
    addText("PRTHEADER1", "ACME Ltd");
    label("VAL", 2, {"KFACTOR"});
    label("VAL", 2, {"SPAN"});
    label("VAL", 2, {"TOTALCOMP"});
    label("VAL", 0, {"GRANDTOTAL"});
    label("VAL", 1, {"PRTHEADER1"});
    // Floats round to the record's places, so 1.195f becomes 1.20, while SPAN's -1.0f is expected
    // as a plain -1.
    EXPECT_EQ(apply("KFACTOR").valueText(), "1.20");
    EXPECT_EQ(apply("SPAN").valueText(), "-1");
    // TOTALCOMP's -1 is read as the unsigned 18446744073709551615 and split at two places;
    // GRANDTOTAL's -1 at no places stays signed.
    EXPECT_EQ(apply("TOTALCOMP").valueText(), "184467440737095516.15");
    EXPECT_EQ(apply("GRANDTOTAL").valueText(), "-1");
    // The text parameter's VAL record also yields a number text: 8 at one place.
    EXPECT_EQ(apply("PRTHEADER1").valueText(), "0.8");
}

// A label file or a device may hold any count; the texts must stay short whatever it is.
TEST_F(ApplyLabelsTest, HugeDecimalCountsGiveShortTexts) {
    // Each parameter gets two records, one with INT32_MAX places and one that takes 2000000000
    // places from DEC. The expected integer texts stop at 20 places, so 7 becomes 0. followed by
    // eighteen zeros and 07, and the float keeps its short text 1.195.
    add("RATE", 7);
    add("TOTALCOMP", -1);
    addFloat("KFACTOR", 1.195f);
    addText("PRTHEADER1", "ACME Ltd");
    add("DEC", 2000000000);
    for (const char* id : {"RATE", "TOTALCOMP", "KFACTOR", "PRTHEADER1"}) {
        label("VAL", std::numeric_limits<int32_t>::max(), {id});
        label("VAL", 0, {id, "DEC"});
    }
    session.RebuildIndex();
    session.ApplyLabels();
    EXPECT_EQ(session.parametersById.at("RATE")->valueText(), "0.00000000000000000007");
    EXPECT_EQ(session.parametersById.at("TOTALCOMP")->valueText(), "0.18446744073709551615");
    EXPECT_EQ(session.parametersById.at("KFACTOR")->valueText(), "1.195");
    EXPECT_EQ(session.parametersById.at("PRTHEADER1")->valueText(), "0.00000000000000000008");
}

TEST_F(ApplyLabelsTest, AnalogRateSignOnlyOnItsModel) {
    // Only on model K327AB does a set sign parameter negate the value: 250 at two places gives
    // -2.50 there, and 2.50 with sign 0 or on K400XY.
    const std::tuple<std::string, int64_t, std::string> cases[] = {
        {"K327AB", 1, "-2.50"}, {"K327AB", 0, "2.50"}, {"K400XY", 1, "2.50"}};
    for (const auto& [model, sign, expected] : cases) {
        // The parameters are released before the whole session, device included, is replaced by a
        // fresh one.
        session.ReleaseParameters();
        session = DataController();
        session.device.setModelCode(model);
        add("ANALOGRATEMIN", 250);
        add("ANALOGRATEMINSIGN", sign);
        label("VAL", 2, {"ANALOGRATEMIN", "0", "ANALOGRATEMINSIGN"});
        // The record first built with a literal 0 is replaced by one whose second item is DEC, so
        // the places come from that parameter; DEC is added after the record but before apply
        // rebuilds the index.
        session.labels.back() = ParamLabel("A", "VAL", {"ANALOGRATEMIN", "DEC", "ANALOGRATEMINSIGN"}, 0);
        add("DEC", 2);
        EXPECT_EQ(apply("ANALOGRATEMIN").valueText(), expected) << model << " " << sign;
    }
}

TEST_F(ApplyLabelsTest, ErrorWordDescription) {
    // A UNIT record whose second item is 1 gives the value, a dash, and the descriptions of its
    // set bits joined by ' / ': 3 = 1 + 2 names two errors and 129 = 1 + 128 names two others.
    // 8192 is called unknown, and 65536 gets nothing after the dash.
    const std::pair<int64_t, std::string> cases[] = {
        {3, "3 - PCF error / EEPROM error"},
        {0, "0 - No errors"},
        {8192, "8192 - Unknown error"},
        {65536, "65536 - "},
        {384, "384 - K-Factor conversion errorPT100 ADC error"},
        {1, "1 - PCF error"},
        {129, "129 - PCF error / K-Factor conversion error"},
    };
    for (const auto& [value, expected] : cases) {
        session.ReleaseParameters();
        session.labels.clear();
        add("ERRORS", value);
        label("UNIT", 0, {"ERRORS", "1"});
        const Parameter& errors = apply("ERRORS");
        EXPECT_TRUE(errors.hasUnitText());
        EXPECT_EQ(errors.unitText(), expected) << value;
    }
    // Without the second item only the value and the dash remain, here 129 from the last case's
    // parameter.
    session.labels.clear();
    label("UNIT", 0, {"ERRORS"});
    EXPECT_EQ(apply("ERRORS").unitText(), "129 - ");
}

TEST_F(ApplyLabelsTest, UnitTexts) {
    // The selection indexes this list held by S: 0 gives gal from h-gal, 2 gives l from 1-l, 3
    // gives the lone dash and 4 gives m3 whole.
    const Strings volumeUnits = {"h-gal", "m-l", "1-l", "-", "m3"};
    struct Case {
        int64_t selection;
        Strings items;
        std::string expected;
    };
    // A third item is appended after ' / '. A selection outside the list, 9 or -1, gives no unit,
    // and the name NOSUCH gives an empty text; with 'mult' before S and selection 1 the text is '
    // l'.
    const Case cases[] = {
        {0, {"T", "pulses"}, "pulses"},
        {2, {"T", "S", "seconds"}, "l / seconds"},
        {0, {"T", "S", "seconds"}, "gal / seconds"},
        {3, {"T", "S"}, "-"},
        {4, {"T", "S", "/16"}, "m3 / /16"},
        {9, {"T", "S", "seconds"}, " / seconds"},
        {1, {"T", "%", "mult", "S", "pulses"}, "% l"},
        {1, {"T", "mult", "S"}, " l"},
        {0, {"T", "NOSUCH"}, ""},
        {-1, {"T", "S"}, ""},
    };
    for (const auto& c : cases) {
        session.ReleaseParameters();
        session.labels.clear();
        add("T", 0);
        add("S", c.selection, volumeUnits);
        label("UNIT", 0, c.items);
        const Parameter& target = apply("T");
        EXPECT_EQ(target.unitText(), c.expected) << c.items[1] << " " << c.selection;
        // The unit-text flag is expected exactly when the text is non-empty.
        EXPECT_EQ(target.hasUnitText(), !c.expected.empty()) << c.items[1] << " " << c.selection;
    }
}

// "mult" always gives the parameter a unit text, even an empty one: the page builds the label that
// later updates show in.
TEST_F(ApplyLabelsTest, MultMarksTheUnitTextEvenWhenNothingFollows) {
    // mult alone, or followed by a name that matches nothing, still sets the flag, with an empty
    // text.
    for (const Strings& items : {Strings{"T", "mult"}, Strings{"T", "mult", "NOSUCH"}}) {
        session.ReleaseParameters();
        session.labels.clear();
        add("T", 0);
        label("UNIT", 0, items);
        const Parameter& target = apply("T");
        EXPECT_TRUE(target.hasUnitText()) << items.size();
        EXPECT_EQ(target.unitText(), "") << items.size();
    }
}

TEST_F(ApplyLabelsTest, SkipsRecordsWithoutTargetAndOtherKinds) {
    Parameter& t = add("T", 5);
    // A record with no items, one whose target is not a parameter, and one whose kind is neither
    // VAL nor UNIT must all leave T without any text.
    label("VAL", 1, {});
    label("VAL", 1, {"MISSING"});
    label("OTHER", 1, {"T", "pulses"});
    apply("T");
    EXPECT_FALSE(t.hasTexts());
}

TEST_F(ApplyLabelsTest, SensorErrorsOverrideTemperatureAndPressureTexts) {
    // 2048 and 6144 override the temperatures they are paired with, and 4096 and 6144 override the
    // EG pressure. 4096 leaves TPRUNTEMP, 2048 leaves EGRUNPRESS and 2049 leaves TARUNTEMP
    // unchanged; an overridden parameter shows Error instead of 21.5 Kelvin.
    const std::tuple<int32_t, std::string, bool> cases[] = {
        {2048, "TARUNTEMP", true},  {6144, "TPRUNTEMP", true},  {4096, "TPRUNTEMP", false},
        {4096, "EGRUNPRESS", true}, {6144, "EGRUNPRESS", true}, {2048, "EGRUNPRESS", false},
        {2049, "TARUNTEMP", false}};
    for (const auto& [errorWord, id, overridden] : cases) {
        session.ReleaseParameters();
        session.labels.clear();
        // The error word is set on the device before apply, because the texts built by ApplyLabels
        // depend on it.
        session.device.setErrorWord(errorWord);
        add(id, 215);
        label("VAL", 1, {id});
        label("UNIT", 0, {id, "Kelvin"});
        const Parameter& p = apply(id);
        EXPECT_EQ(p.displayText(), overridden ? "Error" : "21.5 Kelvin") << errorWord << " " << id;
        EXPECT_TRUE(p.hasValueText() && p.hasUnitText());
    }
}

TEST_F(ApplyLabelsTest, SensorErrorOverrideKeepsTheFlags) {
    session.device.setErrorWord(2048);
    add("TARUNTEMP", 215);
    label("VAL", 1, {"TARUNTEMP"});
    const Parameter& p = apply("TARUNTEMP");
    // The override puts Error into the unit text without setting its flag, so with no UNIT record
    // the display text stays empty.
    EXPECT_EQ(p.unitText(), "Error");
    EXPECT_FALSE(p.hasUnitText());
    EXPECT_EQ(p.displayText(), "");
}
