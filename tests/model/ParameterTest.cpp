/*
 * Tests Parameter and ParamLabel: how the constructor's float and text flags pick which typed
 * value takes the default, which definition fields it stores, how value and unit texts combine for
 * display, and how valueStorage exposes the raw bytes of the current value.
 */
#include "model/Parameterclass.h"
#include "model/Paramlabelclass.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fixes every field except default, list, kind flags and default text: name "Name", register 100,
// byte size 4, page 11, access 1, position 3 and max length 8, as the second test checks.
Parameter make(int64_t defaultValue, bool isFloat, bool isText, std::vector<std::string> list = {},
               std::string defaultText = "") {
    return Parameter("Name", 100, 4, 11, defaultValue, std::move(list), 1, isFloat, 3, 8, isText,
                     std::move(defaultText));
}

} // namespace

TEST(Parameter, KindDecidesWhereTheDefaultGoes) {
    Parameter integer = make(-5, false, false);
    EXPECT_TRUE(integer.isIntegerKind());
    EXPECT_EQ(integer.intValue(), -5);
    EXPECT_EQ(integer.defaultInt(), -5);
    EXPECT_EQ(integer.floatValue(), 0.0f);
    EXPECT_EQ(integer.textValue(), "");

    // With both flags set the float kind wins, and the default text is ignored.
    Parameter both = make(12, true, true, {}, "ignored");
    EXPECT_TRUE(both.isFloatKind());
    EXPECT_FALSE(both.isTextKind());
    EXPECT_EQ(both.floatValue(), 12.0f);
    EXPECT_EQ(both.defaultFloat(), 12.0f);
    EXPECT_EQ(both.textValue(), "");
    EXPECT_EQ(both.defaultText(), "");
    EXPECT_EQ(both.intValue(), 0);

    Parameter text = make(7, false, true, {}, "007");
    EXPECT_TRUE(text.isTextKind());
    EXPECT_EQ(text.textValue(), "007");
    EXPECT_EQ(text.defaultText(), "007");
    EXPECT_EQ(text.intValue(), 0);

    // 2^40 survives as the current value, yet defaultInt reports 0.
    Parameter wide = make(int64_t{1} << 40, false, false);
    EXPECT_EQ(wide.intValue(), int64_t{1} << 40);
    EXPECT_EQ(wide.defaultInt(), 0);
}

TEST(Parameter, ConstructionSetsDefinitionFieldsAndInitialState) {
    Parameter p = make(0, false, false, {"Off", "On"});
    p.setId("PULSEMODE");
    EXPECT_EQ(p.id(), "PULSEMODE");
    EXPECT_EQ(p.name(), "Name");
    EXPECT_EQ(p.registerAddress(), 100);
    EXPECT_EQ(p.byteSize(), 4);
    EXPECT_EQ(p.page(), 11);
    EXPECT_EQ(p.access(), 1);
    EXPECT_EQ(p.position(), 3);
    EXPECT_EQ(p.maxLength(), 8);
    EXPECT_EQ(p.decimals(), -1);
    EXPECT_FALSE(p.hidden());
    EXPECT_FALSE(p.hasTexts());
    EXPECT_TRUE(p.hasList());
    EXPECT_EQ(p.listEntries(), (std::vector<std::string>{"Off", "On"}));

    EXPECT_FALSE(make(0, false, false).hasList());

    Parameter blank;
    EXPECT_EQ(blank.decimals(), -1);
    EXPECT_FALSE(blank.isFloat() || blank.isText() || blank.hasList() || blank.hasTexts());
}

TEST(Parameter, DisplayTextJoinsTheTextsThatAreSet) {
    Parameter p;
    // setTexts alone sets no flag, so nothing shows; setUnitText and setValueText set the flags,
    // and display joins only the non-empty texts with a space, as traced below.
    p.setTexts("12.5", "Hz");
    EXPECT_FALSE(p.hasTexts());
    EXPECT_EQ(p.displayText(), "");

    p.setUnitText("Hz");
    EXPECT_EQ(p.displayText(), "Hz");
    p.setValueText("12.5");
    EXPECT_EQ(p.displayText(), "12.5 Hz");
    p.setTexts("", "");
    EXPECT_TRUE(p.hasValueText() && p.hasUnitText());
    EXPECT_EQ(p.displayText(), "");
    p.setTexts("3", "");
    EXPECT_EQ(p.displayText(), "3");
}

TEST(Parameter, ValueStorageIsTheCurrentValueOfTheKind) {
    Parameter integer = make(0, false, false);
    // The storage writes through to the value: 0x34 then 0x12 in the first two bytes read back as
    // 0x1234, low byte first.
    auto bytes = integer.valueStorage();
    ASSERT_EQ(bytes.size(), 8u);
    bytes[0] = 0x34;
    bytes[1] = 0x12;
    EXPECT_EQ(integer.intValue(), 0x1234);

    Parameter real = make(0, true, false);
    ASSERT_EQ(real.valueStorage().size(), 4u);
    const float expected = 2.5f;
    std::memcpy(real.valueStorage().data(), &expected, 4);
    EXPECT_EQ(real.floatValue(), 2.5f);

    Parameter text = make(0, false, true, {}, "AB");
    // For a text value the storage is as long as the text, two bytes for "AB".
    EXPECT_EQ(text.valueStorage().size(), 2u);
    EXPECT_EQ(text.valueStorage()[0], 'A');
}

TEST(ParamLabel, HoldsItsFields) {
    ParamLabel label("RATE", "VAL", {"FLOWRATE", "FLOWRATEDEC"}, 2);
    EXPECT_EQ(label.id(), "RATE");
    EXPECT_EQ(label.kind(), "VAL");
    EXPECT_EQ(label.items(), (std::vector<std::string>{"FLOWRATE", "FLOWRATEDEC"}));
    EXPECT_EQ(label.number(), 2);
    ParamLabel blank;
    EXPECT_TRUE(blank.kind().empty() && blank.items().empty());
    EXPECT_EQ(blank.number(), 0);
}
