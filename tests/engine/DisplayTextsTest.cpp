/*
 * Tests that DisplayTexts applies label records, in their order, to a map of parameters and sets
 * each parameter's display, value and unit texts. The records read their source parameters as they
 * stand, including the decimals held by another parameter. The device's error word can replace a
 * temperature reading with an error unit. Each apply builds a fresh DisplayTexts over the current
 * map and device.
 */
#include "engine/DisplayTexts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Parameters of a plain map, without a session.
class DisplayTextsTest : public ::testing::Test {
protected:
    // Creates a parameter that the fixture owns, with an optional list of text choices, and
    // registers it under its id so the records can find it.
    Parameter& add(const std::string& id, int64_t value, std::vector<std::string> list = {}) {
        auto& p = owned.emplace_back(
            std::make_unique<Parameter>(id, 1, 4, 10, value, std::move(list), 1, false, 1, 0, false, ""));
        p->setId(id);
        byId[id] = p.get();
        return *p;
    }
    void apply() { DisplayTexts(byId, device).Apply(labels); }

    std::vector<std::unique_ptr<Parameter>> owned;
    std::map<std::string, Parameter*> byId;
    std::vector<ParamLabel> labels;
    Device device;
};

} // namespace

TEST_F(DisplayTextsTest, RecordsApplyInOrderAndReadTheirSourcesAsTheyAre) {
    Parameter& rate = add("RATE", 12345);
    Parameter& decimals = add("DEC", 3);
    add("UNIT", 1, {"h-gal", "m-l"});
    // A shows RATE with a fixed one decimal (1234.5); C, applied after it, takes its decimals from
    // DEC, so 12345 shows as 12.345.
    labels = {ParamLabel("A", "VAL", {"RATE"}, 1), ParamLabel("B", "UNIT", {"RATE", "UNIT", "seconds"}, 0),
              ParamLabel("C", "VAL", {"RATE", "DEC"}, 0)};
    apply();
    // The later value record wins; the unit record stands beside it.
    EXPECT_EQ(rate.displayText(), "12.345 l / seconds");

    // Decimals beyond 32 bits count by their lowest 32.
    decimals.setIntValue(int64_t{1} << 32 | 2);
    apply();
    EXPECT_EQ(rate.valueText(), "123.45");
}

TEST_F(DisplayTextsTest, OnlyTheSensorFaultWordsOverrideTheReadings) {
    // Only 2048 and 6144 override; 4096 alone does not, and adding bit 0 or bit 20 to 2048 stops
    // the override, so this is no plain test of one bit.
    const std::pair<int32_t, bool> cases[] = {{0, false},   {2048, true},  {4096, false},
                                              {6144, true}, {2049, false}, {2048 | 1 << 20, false}};
    for (const auto& [errorWord, overridden] : cases) {
        // Each case starts with a fresh TPRUNTEMP at 215, so an earlier case's texts cannot leak
        // into it.
        owned.clear();
        byId.clear();
        device.setErrorWord(errorWord);
        Parameter& temperature = add("TPRUNTEMP", 215);
        labels = {ParamLabel("A", "VAL", {"TPRUNTEMP"}, 1)};
        apply();
        // Overridden, the value text empties and the unit reads "Error"; otherwise 215 with one
        // decimal shows as 21.5.
        EXPECT_EQ(temperature.valueText(), overridden ? "" : "21.5") << errorWord;
        EXPECT_EQ(temperature.unitText(), overridden ? "Error" : "") << errorWord;
    }
}
