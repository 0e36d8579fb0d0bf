/*
 * Tests how DataController saves and loads configuration files, using a small model written into a
 * temporary data root. The fixture writes a model file and a label file, points the data root at
 * the temporary folder and loads model K327AB at version 030700; TearDown releases the parameters
 * before clearing the root. The tests cover the saved layout and export separators, saves that
 * fail without touching the old file, and exact round trips of values. They also cover float text,
 * model-id checks with their warnings, the older file format, page filtering, identity from
 * [OTHERS], defaults, and values that are invalid or missing.
 */
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each parameter line gives its id, a name, a register, a byte size, a page number and a default.
// Pages 10 and 11 become the OPERATOR and SETUP sections. HIDDEN sits on page 30, which has no
// name. LOGINTERVAL, on page 20, is not among the loaded parameters. The defaults that tests rely
// on are 5 for the long id, AB for TAG, 12 for SCALE and 42 for PASSCODE.
const char* const FixtureModel = "VERSION=030700;\n"
                                 "10=Operator\n"
                                 "11=Setup\n"
                                 "20=Datalogging\n"
                                 "TOTAL=Total,100,8,10,0,-,0,0,1,0\n"
                                 "RATE=Rate,104,4,10,0,-,1,1,2,0\n"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXY=Long name,110,2,11,5,-,1,0,1,0\n"
                                 "TAG=Tag,120,8,11,AB,-,1,0,2,8,1\n"
                                 "SCALE=Scale,130,4,11,12,-,1,1,3,0\n"
                                 "PASSCODE=Pass code,140,4,11,42,-,1,0,4,0\n"
                                 "LOGINTERVAL=Log interval,200,2,20,7,-,1,0,1,0\n"
                                 "HIDDEN=Hidden,300,2,30,3,-,1,0,1,0\n";

class ConfigurationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this label, ApplyLabels shows TOTAL with two decimals, so 12345 reads as "123.45"
        // in LoadDefaultsKeepsThePassCodeAndRenewsTheTexts.
        dir.write("lib/cfg/dev/K327AB_030700.cfg", FixtureModel);
        dir.write("lib/cfg/dev/lbl/K327AB_030700_lbls.cfg", "LBL-TOTAL=VAL,2,TOTAL\n");
        platform::setDataRoot(dir.path());
        load(session);
    }
    void TearDown() override {
        session.ReleaseParameters();
        platform::setDataRoot({});
    }

    // Sets the device identity before LoadModel and then sets sessionMode to 1.
    void load(DataController& s) {
        s.device.setModelCode("K327AB");
        s.device.setFirmwareVersion(30700);
        s.device.setSerialNumber(0);
        std::string error;
        ASSERT_TRUE(s.LoadModel("K327AB", "", "030700", error)) << error;
        s.sessionMode = 1;
    }

    // at() throws for an unknown id, so a misspelled id fails the test at once instead of touching
    // a new entry.
    Parameter& parameter(const std::string& id) { return *session.parametersById.at(id); }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }

    bool loadFile(const std::string& name, bool skipIdCheck = false) {
        return session.LoadConfiguration(path(name), skipIdCheck, true, error);
    }

    TempDir dir;
    DataController session;
    std::string error;
};

// The whole file is matched as a regex because the Date line changes on every run. Keys are
// right-aligned to 20 columns, and the 25-character key simply overflows. Sections are ordered
// OPERATOR then SETUP, with keys sorted within each (RATE before TOTAL). A value follows "= " as
// it is, so TAG's leading blanks survive. Under OTHERS, firmware 30700 becomes "03:07:00" and
// serial 0 becomes "0000000".
TEST_F(ConfigurationFileTest, SavedLayout) {
    session.device.setCompanyName("ACME");
    session.device.setDeviceLocation("Hall 2");
    parameter("TOTAL").setIntValue(3000000000);
    parameter("RATE").setFloatValue(1.5e6f);
    parameter("SCALE").setFloatValue(0.1f);
    parameter("TAG").setTextValue("  x y");
    ASSERT_TRUE(session.SaveConfiguration(path("out.kxc"), "="));

    const std::string expected = "        Company name= ACME\r\n"
                                 "     Device location= Hall 2\r\n"
                                 "                Tool= Version: 3.4\r\n"
                                 "                Date= \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
                                 "\r\n"
                                 "\\[MODEL\\]\r\n"
                                 "                  ID= K327AB_030700\r\n"
                                 "\r\n"
                                 "\\[OPERATOR\\]\r\n"
                                 "                RATE= 1\\.5e\\+06\r\n"
                                 "               TOTAL= 3000000000\r\n"
                                 "\r\n"
                                 "\\[SETUP\\]\r\n"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXY= 5\r\n"
                                 "            PASSCODE= 42\r\n"
                                 "               SCALE= 0\\.1\r\n"
                                 "                 TAG=   x y\r\n"
                                 "\r\n"
                                 "\\[OTHERS\\]\r\n"
                                 "               MODEL= K327AB\r\n"
                                 "          INTERNALID= \r\n"
                                 "             VERSION= 03:07:00\r\n"
                                 "              SERIAL= 0000000\r\n"
                                 "\r\n";
    const std::string saved = dir.read("out.kxc");
    EXPECT_TRUE(std::regex_match(saved, std::regex(expected))) << saved;
}

// An export keeps the padded key and puts the given separator where a configuration has "=".
TEST_F(ConfigurationFileTest, SeparatorOfTheExports) {
    for (const std::string separator : {"\t", ";"}) {
        ASSERT_TRUE(session.SaveConfiguration(path("out.txt"), separator));
        EXPECT_NE(dir.read("out.txt").find("\r\n               TOTAL" + separator + " 0\r\n"),
                  std::string::npos);
    }
}

// A missing parent folder makes the save fail, and the save does not create that folder.
TEST_F(ConfigurationFileTest, SaveFailureIsReportedAndLeavesNoFile) {
    EXPECT_FALSE(session.SaveConfiguration(path("missing/out.kxc"), "="));
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

// A configuration, an export and a model's default file are all one save: whatever fails, the old
// file stays as it was, nothing of the attempt is left, and the caller learns the system's reason.
TEST_F(ConfigurationFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    const std::string old = "[MODEL]\r\nID=K327AB_030700\r\n";
    // Each fault gets a fresh folder holding the old file. failNext makes the next matching system
    // call fail with that error. names() proves that no temporary or partial file is left next to
    // plant.kxc.
    for (const SaveFault& fault : saveFaults()) {
        SCOPED_TRACE(platform::errorText(fault.error));
        TempDir files;
        const auto file = files.write("plant.kxc", old);
        InjectedFaults faults;
        faults.failNext(fault.call, fault.error);
        std::string why;
        EXPECT_FALSE(session.SaveConfiguration(file.string(), "=", &why));
        EXPECT_EQ(why, file.string() + ": " + platform::errorText(fault.error));
        EXPECT_EQ(files.read("plant.kxc"), old);
        EXPECT_EQ(files.names(), std::vector<std::string>{"plant.kxc"});
    }
}

// The superuser may write anywhere, so this holds for other users only.
TEST_F(ConfigurationFileTest, AFolderThatMayNotBeWrittenIsAFailure) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes to any folder";
    TempDir files;
    const auto file = files.write("locked/plant.kxc", "old\r\n");
    // Mode 0555 removes write permission from the folder, so both overwriting the existing file
    // and creating a new one must fail.
    ASSERT_EQ(::chmod(file.parent_path().c_str(), 0555), 0);
    std::string why;
    EXPECT_FALSE(session.SaveConfiguration(file.string(), "=", &why));
    EXPECT_FALSE(session.SaveConfiguration((file.parent_path() / "new.kxc").string(), "=", &why));
    ::chmod(file.parent_path().c_str(), 0755);
    // Only the second call's reason is checked, because that call overwrote why.
    EXPECT_EQ(why, (file.parent_path() / "new.kxc").string() + ": " + platform::errorText(EACCES));
    EXPECT_EQ(files.read("locked/plant.kxc"), "old\r\n");
    EXPECT_EQ(files.names("locked"), std::vector<std::string>{"plant.kxc"});
}

// The cases cover 64-bit ends, the all-ones pattern minus 15, an empty text, 1/3, 2^24 and the
// largest float.
TEST_F(ConfigurationFileTest, ValuesRoundTrip) {
    struct Case {
        int64_t total;
        float rate;
        std::string tag;
    };
    const Case cases[] = {
        {3000000000, 1.5e6f, "AB"},
        {INT64_MAX, 0.1f, "x"},
        {INT64_MIN, 1.0f / 3.0f, "a b"},
        {static_cast<int64_t>(0xFFFFFFFFFFFFFFF0ull), 1234567.0f, "12345678"},
        {-5, 3.4028235e38f, ""},
        {0, 1e-7f, "A"},
        {42, -0.5f, "z"},
        {1, 16777216.0f, "q"},
    };
    for (const Case& c : cases) {
        parameter("TOTAL").setIntValue(c.total);
        parameter("RATE").setFloatValue(c.rate);
        parameter("TAG").setTextValue(c.tag);
        ASSERT_TRUE(session.SaveConfiguration(path("round.kxc"), "="));
        // Everything is set to 7 before loading, so matching values can only have come from the
        // file.
        parameter("TOTAL").setIntValue(7);
        parameter("RATE").setFloatValue(7);
        parameter("TAG").setTextValue("7");
        ASSERT_TRUE(loadFile("round.kxc")) << error;
        EXPECT_EQ(parameter("TOTAL").intValue(), c.total);
        // Floats are compared exactly, so the saved text has to carry every bit of the value.
        EXPECT_EQ(parameter("RATE").floatValue(), c.rate) << c.rate;
        EXPECT_EQ(parameter("TAG").textValue(), c.tag);
    }
}

TEST_F(ConfigurationFileTest, FloatTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // 1.5e6 saves as "1.5e+06" while the larger 1234567 stays plain, so the exponent form is not
    // chosen by size alone. 1/3 needs eight digits, "0.33333334", to read back as the same float.
    const Case cases[] = {
        {1.5e6f, "1.5e+06"},         {0.1f, "0.1"},
        {1234.5f, "1234.5"},         {-0.5f, "-0.5"},
        {1234567.0f, "1234567"},     {0.0f, "0"},
        {1.0f / 3.0f, "0.33333334"}, {1e-7f, "1e-07"},
        {100000000.0f, "1e+08"},     {12345.678f, "12345.678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataController::ConfigurationFloatText(c.value), c.text) << c.value;
}

TEST_F(ConfigurationFileTest, FloatReading) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // A comma counts as the decimal point, and a leading plus is allowed. The whole text must be a
    // number, so "2x" and "1.2.3" fail. "1e99" is beyond a float and fails. "12345678901" is
    // accepted as the nearest float.
    const Case cases[] = {
        {"12,25", 12.25f},
        {"-0.5", -0.5f},
        {"7", 7.0f},
        {"1.5e+06", 1.5e6f},
        {"1E-3", 0.001f},
        {"12345678901", 12345678901.0f},
        {"+2.5", 2.5f},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"2x", std::nullopt},
        {"1e99", std::nullopt},
        // No number a device register can hold.
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"INFINITY", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataController::ConfigurationFloatValue(c.text), c.value) << c.text;
}

// "K327AB_000000" is accepted without a warning. A bare "K327AB" or another version earns the
// firmware warning. An option suffix, with or without a dash, earns the options warning. A
// different base model, or a dash inside the base code, is refused. With skipIdCheck set, even a
// file differing in both version and options loads with no warning.
TEST_F(ConfigurationFileTest, ModelCheck) {
    const std::string loaded = "Loaded configuration from ";
    const std::string check = " Please check loaded values.";
    const std::string firmware = ". Configuration is valid for a different firmware version." + check;
    const std::string options = ". Configuration is valid for different device options." + check;
    const std::string both =
        ". Configuration is valid for a different firmware version and different device options." + check;
    struct Case {
        const char* fileId;
        bool skipIdCheck;
        bool accepted;
        std::string warning; // after the file name
    };
    const Case cases[] = {
        {"K327AB_030700", false, true, "."},
        {"K327AB_000000", false, true, "."},
        {"K327AB_030600", false, true, firmware},
        {"K327AB", false, true, firmware},
        {"K115FC_030701", false, false, ""},
        {"", false, false, ""},
        {"K327AB-EG-ZL_030600", true, true, "."},
        // Offline files carry the option suffix in their model code: the same model, but pages of the
        // one may be missing in the other.
        {"K327AB-ZL_030700", false, true, options},
        {"K327AB-EG-ZL_030600", false, true, both},
        {"K327AB-ZL_000000", false, true, options},
        {"K327ABZL_030700", false, true, options},
        {"K327AC-ZL_030700", false, false, ""},
        {"K327-AB_030700", false, false, ""},
    };
    for (const Case& c : cases) {
        // The file always sets PASSCODE to 9 and the session holds 1 beforehand, so the value
        // shows whether the file was applied.
        dir.write("check.kxc", std::string("[MODEL]\r\nID=") + c.fileId + "\r\n[SETUP]\r\nPASSCODE=9\r\n");
        parameter("PASSCODE").setIntValue(1);
        error.clear();
        const bool ok = session.LoadConfiguration(path("check.kxc"), c.skipIdCheck, true, error);
        SCOPED_TRACE(c.fileId);
        EXPECT_EQ(ok, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error, "Selected file is not valid for this model.");
            EXPECT_EQ(parameter("PASSCODE").intValue(), 1);
        } else {
            EXPECT_EQ(error, loaded + path("check.kxc") + c.warning);
            EXPECT_EQ(parameter("PASSCODE").intValue(), 9);
        }
    }
}

// An export of this very session is no configuration: the user is told so, not that it is another model's.
TEST_F(ConfigurationFileTest, AnExportIsNamedAsSuchWhenLoaded) {
    // The upper-case ".TXT" is recognized as an export too. Loading either export is refused with
    // its own message, and the values stay untouched.
    for (const auto& [name, separator] : {std::pair{"unit.csv", ";"}, std::pair{"unit.TXT", "\t"}}) {
        ASSERT_TRUE(session.SaveConfiguration(path(name), separator));
        parameter("PASSCODE").setIntValue(1);
        EXPECT_FALSE(loadFile(name)) << name;
        EXPECT_EQ(error, "Selected file is an export (.csv or .txt), not a configuration: configurations are "
                         "saved and loaded as .kxc files.");
        EXPECT_EQ(parameter("PASSCODE").intValue(), 1);
    }
}

// Without skipIdCheck a missing file is refused like a foreign one. With it, every value takes the
// model default: PASSCODE 42, SCALE 12, TAG "AB".
TEST_F(ConfigurationFileTest, MissingFileIsRefusedOrGivesDefaults) {
    parameter("PASSCODE").setIntValue(1);
    EXPECT_FALSE(loadFile("absent.kxc"));
    EXPECT_EQ(error, "Selected file is not valid for this model.");
    EXPECT_TRUE(loadFile("absent.kxc", true));
    EXPECT_EQ(parameter("PASSCODE").intValue(), 42);
    EXPECT_EQ(parameter("SCALE").floatValue(), 12.0f);
    EXPECT_EQ(parameter("TAG").textValue(), "AB");
}

// This file uses bare LF line ends and mixed-case section names. Its values show the rules:
// "12,25" is read with a decimal comma, TAG is trimmed at both ends, and an unreadable float gives
// 0 rather than SCALE's default of 12. The DATALOGGING line is ignored, and HIDDEN, which the file
// lacks, keeps 77.
TEST_F(ConfigurationFileTest, FileOfTheOriginalFormatLoadsAsBefore) {
    dir.write("original.kxc", "        Company name= Someone\n"
                              "[MODEL]\n"
                              "                  ID= K327AB_030700\n"
                              "\n"
                              "[operator]\n"
                              "               TOTAL= -123\n"
                              "                RATE= 12,25\n"
                              "[Setup]\n"
                              "                 TAG=   padded  \n"
                              "ABCDEFGHIJKLMNOPQRSTUVWXY= 9 apples\n"
                              "               SCALE= letters\n"
                              "            PASSCODE= 2147483647\n"
                              "[DATALOGGING]\n"
                              "         LOGINTERVAL= 99\n");
    parameter("HIDDEN").setIntValue(77);
    ASSERT_TRUE(loadFile("original.kxc")) << error;
    EXPECT_EQ(parameter("TOTAL").intValue(), -123);
    EXPECT_EQ(parameter("RATE").floatValue(), 12.25f);
    EXPECT_EQ(parameter("TAG").textValue(), "padded");
    EXPECT_EQ(parameter("ABCDEFGHIJKLMNOPQRSTUVWXY").intValue(), 5); // not a number: the default
    EXPECT_EQ(parameter("SCALE").floatValue(), 0.0f);
    EXPECT_EQ(parameter("PASSCODE").intValue(), 2147483647);
    EXPECT_EQ(session.parametersById.count("LOGINTERVAL"), 0u);
    EXPECT_EQ(parameter("HIDDEN").intValue(), 77);
}

// DATALOGGING holds no loaded parameter, and HIDDEN's page has no name, so neither appears in the
// saved file.
TEST_F(ConfigurationFileTest, RemovedAndUnnamedPagesAreNeitherSavedNorLoaded) {
    ASSERT_TRUE(session.SaveConfiguration(path("pages.kxc"), "="));
    const std::string saved = dir.read("pages.kxc");
    EXPECT_EQ(saved.find("DATALOGGING"), std::string::npos);
    EXPECT_EQ(saved.find("HIDDEN"), std::string::npos);
}

TEST_F(ConfigurationFileTest, IdentityOfTheFileOnlyWithoutAModel) {
    dir.write("identity.kxc",
              "[MODEL]\r\nID=K327AB_030600\r\n[OTHERS]\r\nMODEL=K327AB\r\nINTERNALID=K327XY\r\n"
              "VERSION=03:06:00\r\n");
    // With a model loaded, in both modes, [OTHERS] is ignored: internalId stays empty and the
    // firmware stays 30700.
    for (int mode : {1, 2}) {
        session.sessionMode = mode;
        ASSERT_TRUE(session.LoadConfiguration(path("identity.kxc"), false, true, error));
        EXPECT_EQ(session.device.internalId(), "");
        EXPECT_EQ(session.device.firmwareVersion(), 30700);
    }

    // A controller without a model and with the third argument false takes its identity from the
    // file: MODEL, INTERNALID, and VERSION "03:06:00" read as 30600.
    DataController empty;
    ASSERT_TRUE(empty.LoadConfiguration(path("identity.kxc"), true, false, error));
    EXPECT_EQ(empty.device.modelCode(), "K327AB");
    EXPECT_EQ(empty.device.internalId(), "K327XY");
    EXPECT_EQ(empty.device.firmwareVersion(), 30600);

    // Loading a missing file this way clears the model code and the firmware version.
    DataController blank;
    blank.device.setModelCode("OLD");
    ASSERT_TRUE(blank.LoadConfiguration(path("absent.kxc"), true, false, error));
    EXPECT_EQ(blank.device.modelCode(), "");
    EXPECT_EQ(blank.device.firmwareVersion(), 0);
}

TEST_F(ConfigurationFileTest, LoadDefaultsKeepsThePassCodeAndRenewsTheTexts) {
    parameter("TOTAL").setIntValue(12345);
    parameter("RATE").setFloatValue(2.5f);
    parameter("TAG").setTextValue("changed");
    parameter("PASSCODE").setIntValue(592614);
    session.ApplyLabels();
    ASSERT_EQ(parameter("TOTAL").valueText(), "123.45");

    // LoadDefaults resets values and renews their label texts, so TOTAL shows "0.00". PASSCODE is
    // the one value it keeps.
    session.LoadDefaults();
    EXPECT_EQ(parameter("TOTAL").intValue(), 0);
    EXPECT_EQ(parameter("TOTAL").valueText(), "0.00");
    EXPECT_EQ(parameter("RATE").floatValue(), 0.0f);
    EXPECT_EQ(parameter("SCALE").floatValue(), 12.0f);
    EXPECT_EQ(parameter("TAG").textValue(), "AB");
    EXPECT_EQ(parameter("PASSCODE").intValue(), 592614);
}

// Every value of a demo model, at the ends of its range, survives a save and a load.
TEST(ConfigurationFileDemo, EveryValueOfADemoModelRoundTrips) {
    TempDir dir;
    // Points the data root at the real data folder, so the demo model's own files are used.
    platform::setDataRoot(TESSALINE_DATA_DIR);
    DataController saved;
    saved.device.setOptions("-EG-TP-ZL-ZP-ZU");
    saved.device.setUnitType(115);
    saved.device.setModelCode("K115FC");
    saved.device.setFirmwareVersion(30701);
    std::string error;
    ASSERT_TRUE(saved.LoadModel("K115FC", "", "030701", error)) << error;
    int i = 0;
    for (Parameter* p : saved.parameters) {
        ++i;
        // The ends of what its register holds, read as signed or unsigned; a point's frequency and
        // its M-factor have 24 bits each of the point's register.
        const bool point = p->id().rfind("FREQ", 0) == 0 || p->id().rfind("MFACT", 0) == 0;
        // For example, a 2-byte register gives bits = 16, lowest = -32768 and highest = 65535. At
        // 64 bits, highest is -1, the all-ones pattern.
        const int bits = point ? 24 : 8 * std::clamp(p->byteSize(), 1, 8);
        const int64_t lowest = point ? 0 : bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1));
        const int64_t highest = bits == 64 ? -1 : (int64_t{1} << bits) - 1;
        // Odd positions get the lowest value and even positions the highest, so both ends are
        // saved across the model.
        p->setIntValue(i % 2 ? lowest : highest);
        // Gives floats of alternating sign, from 1/7 up to about 1e22.
        p->setFloatValue(static_cast<float>(std::pow(-3.7, i % 40)) / 7.0f);
        p->setTextValue("T" + std::to_string(i));
    }
    const std::string file = (dir.path() / "all.kxc").string();
    ASSERT_TRUE(saved.SaveConfiguration(file, "="));

    DataController loaded;
    // Copies the saved device's identity but clears its page names before loading the same model.
    loaded.device = saved.device;
    loaded.device.setPageNames({});
    ASSERT_TRUE(loaded.LoadModel("K115FC", "", "030701", error)) << error;
    ASSERT_TRUE(loaded.LoadConfiguration(file, false, true, error)) << error;
    // Compares by position, which relies on both sessions loading the same model in the same
    // order.
    for (size_t n = 0; n < saved.parameters.size(); ++n) {
        const Parameter& a = *saved.parameters[n];
        const Parameter& b = *loaded.parameters[n];
        // Parameters on pages the saved device does not name are not saved, so they are not
        // compared.
        if (saved.device.pageNames().count(a.page()) == 0)
            continue;
        if (a.isTextKind())
            EXPECT_EQ(a.textValue(), b.textValue()) << a.id();
        else if (a.isFloatKind())
            EXPECT_EQ(a.floatValue(), b.floatValue()) << a.id();
        else
            EXPECT_EQ(a.intValue(), b.intValue()) << a.id();
    }
    // Releases the parameters and resets the data root, so later tests do not see the real data
    // folder.
    saved.ReleaseParameters();
    loaded.ReleaseParameters();
    platform::setDataRoot({});
}

} // namespace

// A device text may hold anything, line breaks included; saved as it is, it would end its line and
// could add sections and keys that a load then believes.
TEST_F(ConfigurationFileTest, ControlCharactersOfATextNeverBreakTheFile) {
    // Each control character saves as a blank. The text becomes "  [OTHERS]  MODEL=N119BT X "
    // after "= ", all on TAG's one line, which is what the search below looks for.
    parameter("TAG").setTextValue("\r\n[OTHERS]\r\nMODEL=N119BT\tX\x01");
    ASSERT_TRUE(session.SaveConfiguration(path("texts.kxc"), "="));
    const std::string text = dir.read("texts.kxc");
    // The first and last positions match, so the only [OTHERS] section is the real one.
    EXPECT_EQ(text.find("[OTHERS]\r\n"), text.rfind("[OTHERS]\r\n")) << text;
    EXPECT_NE(text.find("=   [OTHERS]  MODEL=N119BT X \r\n"), std::string::npos) << text;
    DataController fresh;
    std::string message;
    // A model-less load picks up the file's real MODEL, K327AB, and not the one hidden in the
    // text.
    ASSERT_TRUE(fresh.LoadConfiguration(path("texts.kxc"), true, false, message));
    EXPECT_EQ(fresh.device.modelCode(), "K327AB");
    ASSERT_TRUE(loadFile("texts.kxc")) << error;
    // On loading, the blanks at both ends are trimmed.
    EXPECT_EQ(parameter("TAG").textValue(), "[OTHERS]  MODEL=N119BT X");

    // Control characters inside a line of a hand-edited file load as the spaces they would be saved
    // as, without blanks at the ends, so a load, a save and a load again give the same text.
    dir.write("cr.kxc", "[MODEL]\r\nID=K327AB_030700\r\n[SETUP]\r\nTAG= x y\r  z\r\x01\r\n");
    ASSERT_TRUE(loadFile("cr.kxc")) << error;
    EXPECT_EQ(parameter("TAG").textValue(), "x y   z");
}

// A number its register cannot hold would reach the device cut: like a text that is no number, it
// loads as the default and is named. The register is read as unsigned or as signed.
TEST_F(ConfigurationFileTest, ValuesARegisterCannotHoldAreNamedAndTakeTheDefault) {
    struct Case {
        const char* id;
        const char* text;
        bool valid;
    };
    const std::string wide = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // two bytes, default 5
    const Case cases[] = {
        {wide.c_str(), "65535", true},
        {wide.c_str(), "-32768", true},
        {wide.c_str(), "65536", false},
        {wide.c_str(), "-32769", false},
        {wide.c_str(), "7x", false},
        {wide.c_str(), "", false},
        {"PASSCODE", "4294967295", true},
        {"PASSCODE", "4294967296", false},
        {"TOTAL", "18446744073709551615", true},
        {"TOTAL", "18446744073709551616", false},
        {"RATE", "nan", false},
        {"SCALE", "-inf", false},
        {"SCALE", "1e39", false},
        {"SCALE", "-2.5", true},
    };
    // The base file is saved once. Each case replaces only the text after one "id= " up to its
    // line end and keeps the rest.
    ASSERT_TRUE(session.SaveConfiguration(path("base.kxc"), "="));
    const std::string base = dir.read("base.kxc");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        const std::string key = std::string(c.id) + "= ";
        const size_t at = base.find(key);
        ASSERT_NE(at, std::string::npos);
        const size_t end = base.find("\r\n", at);
        dir.write("case.kxc", base.substr(0, at + key.size()) + c.text + base.substr(end));
        ASSERT_TRUE(loadFile("case.kxc")) << error;
        // Every key is present, so nothing counts as missing. An invalid value is named with its
        // text exactly as written.
        EXPECT_TRUE(session.MissingValues().empty());
        if (c.valid) {
            EXPECT_TRUE(session.InvalidValues().empty());
            continue;
        }
        const std::vector<std::pair<std::string, std::string>> named = {{c.id, c.text}};
        EXPECT_EQ(session.InvalidValues(), named);
        const Parameter& p = parameter(c.id);
        // An invalid float becomes 0, not the model default; an invalid integer takes the model
        // default.
        if (p.isFloatKind())
            EXPECT_EQ(p.floatValue(), 0.0f);
        else
            EXPECT_EQ(p.intValue(), p.defaultInt());
    }
}

TEST_F(ConfigurationFileTest, KeysTheFileLacksAreNamed) {
    dir.write("cut.kxc", "[MODEL]\r\nID=K327AB_030700\r\n[OPERATOR]\r\nRATE=2\r\n[SETUP]\r\nTAG=x\r\n");
    ASSERT_TRUE(loadFile("cut.kxc")) << error;
    // Missing keys are listed in saved-layout order: by section, then alphabetically. Unsaved
    // HIDDEN and LOGINTERVAL are not listed, and a missing SCALE takes its default of 12.
    EXPECT_EQ(session.MissingValues(),
              (std::vector<std::string>{"TOTAL", "ABCDEFGHIJKLMNOPQRSTUVWXY", "PASSCODE", "SCALE"}));
    EXPECT_TRUE(session.InvalidValues().empty());
    EXPECT_EQ(parameter("SCALE").floatValue(), 12.0f);
}
