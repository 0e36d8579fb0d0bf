// Write all sends no value that a page would have corrected or refused.

#include "RulesSession.h"

#include "engine/DeviceSessionFixture.h"
#include "engine/LimitCheck.h"

namespace {

// Renders each violation with LimitCheck::Line, so whole lines can be compared at once.
std::vector<std::string> lines(const std::vector<LimitViolation>& violations) {
    std::vector<std::string> text;
    for (const LimitViolation& v : violations)
        text.push_back(LimitCheck::Line(v));
    return text;
}

} // namespace

// Padding the pass code, TOTALDEC at 0, ANALOGFILTER that is never sent and the float RATE give no
// violation. Each line that is given names the id, the quoted name, the value, the rule and the
// value the page would set.
TEST(LimitCheckTest, NamesEveryValueOutsideItsLimits) {
    RulesSession s;
    s.session.device.setFirmwareVersion(30702);
    s.add("COMADDRESS", 0);
    s.add("COMDEL", 9999);
    s.add("FLOWRATECUTOFF", 0);
    s.add("PULSEAMOUNT", 0);
    s.add("PWDSETTINGS", 7, {4}); // padding changes no value
    s.add("TOTALDEC", 0);
    s.add("ANALOGFILTER", 0, {0, 1, false, 0}); // never sent
    s.add("RATE", 0, {0, 1, true});             // a float's edit never passes the integer checks
    EXPECT_EQ(lines(LimitCheck(s.session).Violations()),
              (std::vector<std::string>{
                  "COMADDRESS \"COMADDRESS name\" = 0: never 0; the page makes it 1.",
                  "COMDEL \"COMDEL name\" = 9999: at most 999 on this firmware; the page makes it 999.",
                  "FLOWRATECUTOFF \"FLOWRATECUTOFF name\" = 0: at least 1; the page makes it 1.",
                  "PULSEAMOUNT \"PULSEAMOUNT name\" = 0: at least 1; the page makes it 1.",
              }));
    // The short line names the parameter by its name alone and ends with the corrected value.
    EXPECT_EQ(LimitCheck::ShortLine(LimitCheck(s.session).Violations().front()),
              "COMADDRESS name = 0: never 0 (becomes 1)");

    // Apply corrects exactly the four violations and returns them; the unsent ANALOGFILTER keeps
    // its 0, and nothing is left outside its limits.
    const auto applied = LimitCheck(s.session).Apply();
    EXPECT_EQ(applied.size(), 4u);
    EXPECT_EQ(s["COMADDRESS"].intValue(), 1);
    EXPECT_EQ(s["COMDEL"].intValue(), 999);
    EXPECT_EQ(s["FLOWRATECUTOFF"].intValue(), 1);
    EXPECT_EQ(s["PULSEAMOUNT"].intValue(), 1);
    EXPECT_EQ(s["ANALOGFILTER"].intValue(), 0);
    EXPECT_TRUE(LimitCheck(s.session).Violations().empty());
}

// The two violations are the K-factor of 5 at 6 decimals, which is below the minimum of 10, and
// the M-factor of 0.
TEST(LimitCheckTest, OnlyValuesWriteAllSends) {
    RulesSession s;
    s.add("KFACTTOTAL", 5);
    s.add("KFACTTOTALDEC", 6);
    s.add("MFACT1", 0, {0, 13});
    s.add("FREQ1", 100, {0, 13});
    s.session.device.setAutoKFactorUnit(0);
    EXPECT_EQ(LimitCheck(s.session).Violations().size(), 2u);
    // With the automatic unit the total's K-factor stays on the device; with two flowmeters the
    // linearization table does.
    s.session.device.setAutoKFactorUnit(1);
    s.session.device.setKFactorFlowmeter(1);
    EXPECT_TRUE(LimitCheck(s.session).Violations().empty());
}

// A stored -20 with sign 0 is a violation, while 20 with sign 1 is not. Apply moves the value to
// the magnitude 20 and the sign to 1.
TEST(LimitCheckTest, ASignBelowZeroIsNamed) {
    RulesSession s;
    s.add("ANALOGRATEMIN", 20);
    s.add("SIGNANALOGRATEMIN", 1);
    EXPECT_TRUE(LimitCheck(s.session).Violations().empty());
    s["ANALOGRATEMIN"].setIntValue(-20);
    s["SIGNANALOGRATEMIN"].setIntValue(0);
    ASSERT_EQ(LimitCheck(s.session).Violations().size(), 1u);
    LimitCheck(s.session).Apply();
    EXPECT_EQ(s["ANALOGRATEMIN"].intValue(), 20);
    EXPECT_EQ(s["SIGNANALOGRATEMIN"].intValue(), 1);
}

class WriteAllLimitsTest : public DeviceSessionFixture, public ::testing::Test {};

TEST_F(WriteAllLimitsTest, NothingIsSentWhileAValueIsOutsideItsLimits) {
    startDevice(K115FC);
    connect();
    const int address = parameter("COMADDRESS").registerAddress();
    const sim::Bytes before = deviceBytes(address);
    parameter("COMADDRESS").setIntValue(0);
    parameter("FLOWRATECUTOFF").setIntValue(0);
    // With the log cleared, an empty log after the refusal shows that no request was sent at all,
    // not even the serial number check.
    bus->requests.clear();
    const DeviceResult refused = session.WriteAllValues(0);
    EXPECT_EQ(refused.kind(), DeviceResult::OutsideLimits);
    // The message lists each violation's short line, using the page captions, joined by CR LF.
    EXPECT_EQ(refused.message(), "Nothing was written: values are outside the limits of the pages:\r\n"
                                 "Modbus address = 0: never 0 (becomes 1)\r\n"
                                 "Low flow cut-off = 0: at least 1 (becomes 1)");
    EXPECT_TRUE(bus->requests.empty());
    EXPECT_EQ(deviceBytes(address), before);

    // Once the values are corrected, the same write goes through and the device receives the
    // cut-off of 1.
    LimitCheck(session).Apply();
    const DeviceResult written = session.WriteAllValues(0);
    EXPECT_EQ(written.kind(), DeviceResult::Success) << written.message();
    EXPECT_EQ(deviceNumber(parameter("FLOWRATECUTOFF").registerAddress()), 1u);
}
