/*
 * Tests the static checks of ConfigurationFile and one save and load. CheckModel compares a file's
 * model identifier with the session's, reading a code, optional option suffixes and an
 * underscore-separated firmware. OtherOptions tells whether the option sets differ, and
 * WholeNumber parses a decimal integer into int64_t. The round trip writes a device's parameters
 * to a temporary directory and loads them back into the same Parameter objects.
 */
#include "engine/ConfigurationFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

using Match = ConfigurationFile::ModelMatch;

TEST(ConfigurationFileCheck, ModelOfTheFileAgainstTheSession) {
    struct Case {
        const char* fileId;
        const char* sessionId;
        Match match;
    };
    // A file firmware of 000000 matches any firmware, and options after the model key never affect
    // the match.
    const Case cases[] = {
        {"K327AB_030700", "K327AB_030700", Match::SameFirmware},
        {"K327AB_000000", "K327AB_030700", Match::SameFirmware},
        {"K327AB_030600", "K327AB_030700", Match::OtherFirmware},
        {"K327AB", "K327AB_030700", Match::OtherFirmware},
        {"K327AB_030700", "K327AB", Match::OtherFirmware},
        {"K327AB", "K327AB", Match::SameFirmware},
        {"K327AB-EG-ZL_030700", "K327AB_030700", Match::SameFirmware},
        {"K327AB_030700", "K327AB-ZL_030700", Match::SameFirmware},
        {"K327AB-ZL_000000", "K327AB-EG_030700", Match::SameFirmware},
        {"K327AC_030700", "K327AB_030700", Match::OtherModel},
        {"K327-AB_030700", "K327AB_030700", Match::OtherModel},
        // The model key is the code's first six characters, a "-" among them included.
        {"K327ABZL_030700", "K327AB_030700", Match::SameFirmware},
        {"K-1234_030700", "K-9999_030700", Match::OtherModel},
        {"K-1234-ZL_030700", "K-1234_030700", Match::SameFirmware},
        {"", "K327AB_030700", Match::OtherModel},
        // A session without a model accepts only a file without one.
        {"K327AB_030700", "", Match::OtherModel},
        {"_030700", "", Match::OtherFirmware},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigurationFile::CheckModel(c.fileId, c.sessionId), c.match)
            << c.fileId << " against " << c.sessionId;
}

TEST(ConfigurationFileCheck, OptionsOfTheFileAgainstTheSession) {
    // The third field is true when the option sets differ; their order does not count, and a file
    // identifier naming no options is never different.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"K115FC-EG-ZL_030701", "-EG-ZL", false},
        {"K115FC-ZL-EG_030701", "-EG-ZL", false},
        {"K115FC-EG-ZL_030701", "-EG-TP-ZL", true},
        {"K115FC-EG-TP-ZL_030701", "-EG-ZL", true},
        {"K115FC-ZL", "", true},
        {"K115FCZL_030701", "-ZL", false},
        // A device's file names no options.
        {"K115FC_030701", "-EG-TP-ZL", false},
        {"", "-EG", false},
    };
    for (const auto& [fileId, sessionOptions, other] : cases)
        EXPECT_EQ(ConfigurationFile::OtherOptions(fileId, sessionOptions), other)
            << fileId << " against " << sessionOptions;
}

TEST(ConfigurationFileCheck, WholeNumbers) {
    // Only an optional sign and decimal digits are taken; values up to 18446744073709551615 fit by
    // keeping their 64 bits, and one more gives nullopt.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        // Unsigned totals above the signed range keep their bits.
        {"18446744073709551615", -1},
        {"9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"4 2", std::nullopt},
        {"42x", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ConfigurationFile::WholeNumber(text), value) << text;
}

// The unit works on any device and parameter list: what it writes for the pages the device shows,
// it reads back into the same parameters; other pages are left alone both ways.
TEST(ConfigurationFileCheck, ValuesOfTheShownPagesRoundTrip) {
    TempDir dir;
    Device device;
    device.setModelCode("K115FC");
    device.setFirmwareVersion(30701);
    // Pages 10 and 11 are shown; HIDDEN sits on page 12, which the device does not list, so it is
    // neither written nor loaded.
    device.setPageNames({{10, "Operator"}, {11, "Set up"}});
    auto number = [](const char* id, int32_t page, int64_t value) {
        Parameter p(id, 1, 8, page, value, {}, 1, false, 1, 0, false, "");
        p.setId(id);
        return p;
    };
    Parameter total = number("TOTAL", 10, -7), hidden = number("HIDDEN", 12, 3);
    Parameter scale("Scale", 2, 4, 11, 0, {}, 1, true, 1, 0, false, "");
    scale.setId("SCALE");
    scale.setFloatValue(0.3f);
    const std::vector<Parameter*> parameters = {&total, &scale, &hidden};

    ConfigurationFile file(device, parameters);
    const std::string text = file.Text(";", "Version: 1.0");
    // A section header is the page name in capitals, each line ends in CRLF, and the separator
    // passed to Text follows the identifier.
    EXPECT_NE(text.find("[SET UP]\r\n               SCALE; 0.3\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("HIDDEN"), std::string::npos);
    const std::string path = (dir.path() / "a.kxc").string();
    // Saved with "=" as separator, unlike the text built above.
    ASSERT_TRUE(file.Save(path, "=", "Version: 1.0"));

    // Every value is changed before loading, so the load visibly restores TOTAL and SCALE and
    // leaves HIDDEN at 4.
    total.setIntValue(1);
    scale.setFloatValue(1.0f);
    hidden.setIntValue(4);
    // A different model code does not stop the load, and the load does not write the file's code
    // back into the device.
    device.setModelCode("OTHER");
    std::string message;
    ASSERT_TRUE(file.Load(path, true, true, message));
    EXPECT_EQ(message, "Loaded configuration from " + path + ".");
    EXPECT_EQ(total.intValue(), -7);
    EXPECT_EQ(scale.floatValue(), 0.3f);
    EXPECT_EQ(hidden.intValue(), 4);
    EXPECT_EQ(device.modelCode(), "OTHER");
}
