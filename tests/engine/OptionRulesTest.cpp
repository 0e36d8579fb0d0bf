/*
 * Checks OptionRules against devices built from an option text, a firmware number and a unit type:
 * which pages SelectPages keeps, which parameters KeepsParameter keeps on them, which options a
 * demo model's definitions use, and the exclusions and text of the offline options. The parameter
 * cases call SelectPages before each KeepsParameter.
 */
#include "engine/OptionRules.h"
#include "model/Filemanagerclass.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

namespace {

using PageLines = std::map<int32_t, std::vector<std::string>>;

// Page numbers with their lines; page 27 has no lines at all.
const PageLines Pages = {{10, {"Operator"}}, {20, {"Datalogging"}}, {21, {"Ticket"}},  {22, {"Runtime"}},
                         {23, {"Pressure"}}, {24, {"Temperature"}}, {26, {"Formula"}}, {27, {}}};

// Firmware 30700 and unit type 0 unless a case sets them.
Device deviceWith(const std::string& options, int32_t firmware = 30700, int32_t unitType = 0) {
    Device device;
    device.setOptions(options);
    device.setFirmwareVersion(firmware);
    device.setUnitType(unitType);
    return device;
}

// Only the page numbers of SelectPages' result, in the order it yields them.
std::vector<int32_t> keptPages(const Device& device) {
    std::vector<int32_t> numbers;
    for (const auto& [number, caption] : OptionRules(device).SelectPages(Pages))
        numbers.push_back(number);
    return numbers;
}

} // namespace

TEST(OptionRulesTest, PagesOfMissingOptionsAreDropped) {
    // With no options only pages 10, 22 and 27 stay; the later lines show which options add each
    // other page.
    EXPECT_EQ(keptPages(deviceWith("")), (std::vector<int32_t>{10, 22, 27}));
    EXPECT_EQ(keptPages(deviceWith("-ZL-ZP")), (std::vector<int32_t>{10, 20, 21, 22, 27}));
    EXPECT_EQ(keptPages(deviceWith("-EG")), (std::vector<int32_t>{10, 22, 23, 26, 27}));
    EXPECT_EQ(keptPages(deviceWith("-EL-TA")), (std::vector<int32_t>{10, 22, 24, 26, 27}));
    // The ticket printer comes with the unit type as well.
    EXPECT_EQ(keptPages(deviceWith("", 30700, 119)), (std::vector<int32_t>{10, 21, 22, 27}));

    const Device device = deviceWith("-TP");
    const auto captions = OptionRules(device).SelectPages(Pages);
    EXPECT_EQ(captions.at(24), "Temperature");
    // A page with no lines stays, with an empty caption.
    EXPECT_EQ(captions.at(27), "");
}

TEST(OptionRulesTest, ParametersFollowTheDeviceOptions) {
    struct Case {
        std::string options;
        int32_t firmware;
        int32_t page;
        std::string id;
        bool kept;
    };
    const Case cases[] = {
        {"", 30700, 20, "LOGINTERVAL", false},
        {"-ZL", 30700, 20, "LOGINTERVAL", true},
        {"-ZL", 30700, 10, "NZLTIME", false},
        {"", 30700, 10, "NZLTIME", true},
        // Alternatives: EL before EG on the formula page, TA before TP on the temperature page.
        {"-EG-EL", 30700, 26, "ELFORM", true},
        {"-EG-EL", 30700, 26, "EGFORM", false},
        {"-EG", 30700, 26, "EGFORM", true},
        {"", 30700, 26, "EGFORM", false},
        {"-TP-TA", 30700, 24, "TACOEF", true},
        {"-TP-TA", 30700, 24, "TPCOEF", false},
        {"-TP", 30700, 24, "OTHER", false},
        {"-EG", 30700, 23, "PRESS1", true},
        {"-EL", 30700, 23, "PRESS1", false},
        // The runtime page: EG before EL, TA before TP, neither without the options.
        {"-EG-EL", 30700, 22, "EGRUNPRESS", true},
        {"-EG-EL", 30700, 22, "ELRUNX", false},
        {"-TP", 30700, 22, "TPRUNTEMP", true},
        {"-TP", 30700, 22, "TARUNTEMP", false},
        {"", 30700, 22, "TPRUNTEMP", false},
        {"", 30700, 22, "RUNHOURS", true},
        // The alternatives' prefixes only matter on their pages.
        {"", 30700, 10, "TPEXTRA", true},
        // Option ZU: from firmware 3.7.1 on only the mode switch needs it.
        {"", 30700, 10, "ZUDELAY", false},
        {"", 30701, 10, "ZUDELAY", true},
        {"", 30701, 10, "ZUMODE", false},
        {"-ZU", 30700, 10, "ZUMODE", true},
        // The printer's link settings replace the plain ones.
        {"", 30700, 10, "COMMODE", true},
        {"", 30700, 10, "PRTCOMMODE", false},
        {"-ZP", 30700, 21, "PRTCOMMODE", true},
        {"-ZP", 30700, 10, "COMMODE", false},
    };
    for (const auto& c : cases) {
        const Device device = deviceWith(c.options, c.firmware);
        OptionRules rules(device);
        // Pages are selected first, as the device's rules would be used.
        rules.SelectPages(Pages);
        EXPECT_EQ(rules.KeepsParameter(c.page, c.id), c.kept)
            << c.id << " on page " << c.page << " with '" << c.options << "' firmware " << c.firmware;
    }
}

// The options a demo model's definitions make a difference for; the option boxes offer only these.
TEST(OptionRulesTest, TheOptionsAModelUses) {
    // Points the definitions at the test data; it is reset at the end so later tests do not read
    // from it.
    platform::setDataRoot(TESSALINE_DATA_DIR);
    struct Case {
        const char* model;
        const char* version;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"K115FC", "030701", {"EG", "EL", "TA", "TP", "ZL", "ZP", "ZU"}},
        {"K327FR", "030702", {"TA", "TP", "ZL", "ZP", "ZU"}},
        {"K115FC", "030500", {"EG", "TA", "TP", "ZL", "ZP", "ZU"}},
        {"N119BT", "030600", {"ZL", "ZP", "ZU"}},
    };
    for (const auto& [model, version, expected] : cases) {
        std::string error;
        FileManager files(model, "", version, error);
        // An empty error text means the model's definitions loaded.
        ASSERT_EQ(error, "") << model;
        SCOPED_TRACE(model);
        EXPECT_EQ(OptionRules::OptionsUsed(files.pageLines()), expected);
    }
    platform::setDataRoot({});
}

TEST(OptionRulesTest, OfflineOptionsExcludeTheirAlternativeAndKeepTheBoxesOrder) {
    // EG and EL exclude each other, as do TA and TP; the others, and an unknown code, exclude
    // nothing.
    const std::pair<std::string, std::string> excluded[] = {{"EG", "EL"}, {"EL", "EG"}, {"TA", "TP"},
                                                            {"TP", "TA"}, {"ZL", ""},   {"ZP", ""},
                                                            {"ZU", ""},   {"XX", ""}};
    for (const auto& [code, other] : excluded)
        EXPECT_EQ(OptionRules::ExcludedBy(code), other) << code;
    // The codes come out in the boxes' order, each with a leading hyphen, whatever order they are
    // given in.
    EXPECT_EQ(OptionRules::OptionText({"ZU", "TP", "EG", "ZL"}), "-EG-TP-ZL-ZU");
    EXPECT_EQ(OptionRules::OptionText({}), "");
    EXPECT_EQ(OptionRules::OfflineOptions().size(), 7u);
}
