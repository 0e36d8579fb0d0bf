/*
 * Runs the tessaline-cli model commands models, versions and describe against a definition tree
 * written into a temporary folder before each test. SetUp lays down a device file and a label file
 * for K327AB, a bare N210CD file and a unit list, and run puts --cfg-dir in front of every command
 * so that it reads this tree. The tests check describe's tab-separated PAGE, PARAM and LABEL
 * lines, version lookup through a file's VERSION line, load failures with exit 1 and usage errors
 * with exit 2.
 */
#include "support/CommandRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One device file whose VERSION line serves both 030700 and 030701; page 20 and LOGINTERVAL show
// in describe's output only when --options -ZL is given.
const char* const Definitions = "VERSION=030700,030701;\r\n"
                                "10=Operator\r\n"
                                "20=Datalogging\r\n"
                                "21=Setup\r\n"
                                "TOTALCOMP=Total,100,8,10,-1,-,0,0,1,0\r\n"
                                "RATE=Flow rate,110,4,10,1250,-,0,0,2,0\r\n"
                                "KFACTOR=K-Factor,120,4,21,3,-,1,1,1,8\r\n"
                                "TAG=Tag,130,8,21,A\tB,-,1,0,2,8,1\r\n"
                                "UNIT=Unit,140,1,21,1,VOLUME,1,0,3,0\r\n"
                                "LOGINTERVAL=Interval,200,2,20,60,-,1,0,1,0\r\n";

// Labels for K327AB 030700; describe prints each without its LBL- prefix.
const char* const Labels = "LBL-RATE=VAL,2,RATE\r\n"
                           "LBL-RATEU=UNIT,0,RATE,UNIT,0,seconds\r\n"
                           "LBL-TOTAL=VAL,0,TOTALCOMP\r\n";

class ModelCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("lib/cfg/dev/K327AB_030700.cfg", Definitions);
        dir.write("lib/cfg/dev/lbl/K327AB_030700_lbls.cfg", Labels);
        dir.write("lib/cfg/dev/N210CD_020100.cfg", "VERSION=020100;\n");
        dir.write("lib/cfg/lists.ini", "LI-VOLUME=h-gal,m-l,-\r\n");
    }

    CommandResult run(std::vector<std::string> arguments) const {
        // The options go before the command word; other tests show that --cfg-dir also works after
        // it, and that the lib/cfg folder itself works as well as the folder holding lib.
        arguments.insert(arguments.begin(), {"--cfg-dir", dir.path().string()});
        return runCommand(TESSALINE_CLI_PATH, arguments);
    }

    TempDir dir;
};

} // namespace

TEST_F(ModelCommandsTest, DescribePrintsPagesParametersAndLabels) {
    auto result = run({"describe", "--model", "K327AB", "--version", "030700"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Parameters come sorted by identifier, and without -ZL page 20 and LOGINTERVAL are absent.
    // TOTALCOMP's -1 in 8 bytes prints as 18446744073709551615, its 64-bit two's complement, and
    // the tab in TAG's value shows as a space, so the line keeps its columns.
    EXPECT_EQ(result.out, "PAGE\t10\tOperator\n"
                          "PAGE\t21\tSetup\n"
                          "PARAM\tKFACTOR\t21\t1\t120\t4\tfloat\t1\t3\t\t\n"
                          "PARAM\tRATE\t10\t2\t110\t4\tint\t0\t1250\t\t12.50 l / seconds\n"
                          "PARAM\tTAG\t21\t2\t130\t8\ttext\t1\tA B\t\t\n"
                          "PARAM\tTOTALCOMP\t10\t1\t100\t8\tint\t0\t-1\t\t18446744073709551615\n"
                          "PARAM\tUNIT\t21\t3\t140\t1\tint\t1\t1\th-gal|m-l|-\t\n"
                          "LABEL\tRATE\tVAL\t2\tRATE\n"
                          "LABEL\tRATEU\tUNIT\t0\tRATE|UNIT|seconds\n"
                          "LABEL\tTOTAL\tVAL\t0\tTOTALCOMP\n");
}

TEST_F(ModelCommandsTest, DescribeAppliesOptionsAndFindsVersionsThroughTheVersionLine) {
    // 03:07:01 is matched against the VERSION line of K327AB_030700.cfg, which lists 030701.
    auto result = run({"describe", "--model", "K327AB", "--version", "03:07:01", "--options", "-ZL"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("PAGE\t20\tDatalogging\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("PARAM\tLOGINTERVAL\t20\t1\t200\t2\tint\t1\t60\t\t\n"), std::string::npos);

    // --internal-id picks the definition files, so the unknown model name X still describes
    // K327AB.
    auto internal = run({"describe", "--model", "X", "--internal-id", "K327AB", "--version", "030700"});
    EXPECT_EQ(internal.exitCode, 0) << internal.err;
    EXPECT_NE(internal.out.find("PARAM\tRATE\t"), std::string::npos);
}

TEST_F(ModelCommandsTest, DescribeReportsLoadFailures) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Has a page and a parameter but no label file, so loading stops at the labels.
    dir.write("lib/cfg/dev/N400EF_010000.cfg", "10=Operator\nA=1,2,3,4,5,6,7,8,9,10\n");
    // Files that describe no parameter at all: a model with nothing to read or write.
    dir.write("lib/cfg/dev/N500EF_010000.cfg", "");
    // Binary bytes followed by malformed lines yield no parameter.
    dir.write("lib/cfg/dev/N600EF_010000.cfg",
              "\x89PNG\r\n\x1a\n\0\0\0\rIHDR=,,,\n10=Operator\nRATE=Rate,1,2\n");
    for (const char* labels : {"N500EF_010000_lbls.cfg", "N600EF_010000_lbls.cfg"})
        dir.write(std::string("lib/cfg/dev/lbl/") + labels, "");
    // 030800 appears in no VERSION line, so no unit file is found for it.
    const Case cases[] = {
        {{"describe", "--model", "K327AB", "--version", "030800"}, "Unit-File not found.\n"},
        {{"describe", "--model", "N400EF", "--version", "010000"}, "Label-File not found.\n"},
        {{"describe", "--model", "N500EF", "--version", "010000"}, "Unit-File holds no parameters.\n"},
        {{"describe", "--model", "N600EF", "--version", "010000"}, "Unit-File holds no parameters.\n"},
    };
    for (const auto& c : cases) {
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments[2];
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(ModelCommandsTest, UsageErrorsExitWithTwo) {
    // Missing --model or --version, an unknown option, a non-numeric --unit-type, an option
    // without its value, the wrong number of words for versions or models, and an unknown command.
    const std::vector<std::string> cases[] = {
        {"describe", "--version", "030700"},
        {"describe", "--model", "K327AB"},
        {"describe", "--model", "K327AB", "--version", "030700", "--bogus", "1"},
        {"describe", "--model", "K327AB", "--version", "030700", "--unit-type", "abc"},
        {"describe", "--model", "K327AB", "--version"},
        {"versions"},
        {"versions", "a", "b"},
        {"models", "extra"},
        {"nosuchcommand"},
    };
    for (const auto& arguments : cases) {
        auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.back();
        EXPECT_FALSE(result.err.empty()) << arguments.back();
    }
    EXPECT_EQ(runCommand(TESSALINE_CLI_PATH, {"models", "--cfg-dir"}).exitCode, 2);
    // A --cfg-dir pointing at lib, rather than at lib's parent or at lib/cfg, is a usage error.
    EXPECT_EQ(runCommand(TESSALINE_CLI_PATH, {"--cfg-dir", (dir.path() / "lib").string(), "models"}).exitCode,
              2);
}

TEST_F(ModelCommandsTest, ModelsAndVersions) {
    auto models = run({"models"});
    EXPECT_EQ(models.exitCode, 0);
    // Each model is listed once, sorted; 030701 is listed only because of the VERSION line, since
    // no file name carries it.
    EXPECT_EQ(models.out, "K327AB\nN210CD\n");

    auto versions = run({"versions", "K327AB"});
    EXPECT_EQ(versions.exitCode, 0);
    EXPECT_EQ(versions.out, "030700\n030701\n");

    auto none = run({"versions", "Q999"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");

    auto fromCfgFolder =
        runCommand(TESSALINE_CLI_PATH, {"models", "--cfg-dir", (dir.path() / "lib/cfg").string()});
    EXPECT_EQ(fromCfgFolder.exitCode, 0);
    EXPECT_EQ(fromCfgFolder.out, "K327AB\nN210CD\n");

    // A lib/cfg with no dev folder inside cannot be read, which is a failure with exit 1, not a
    // usage error.
    TempDir empty;
    std::filesystem::create_directories(empty.path() / "lib/cfg");
    auto unreadable = runCommand(TESSALINE_CLI_PATH, {"--cfg-dir", empty.path().string(), "models"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("Cannot read the definition folder"), std::string::npos);
}

TEST_F(ModelCommandsTest, BrokenLinksAndLookAlikeVersionLinesServeNothing) {
    // A dangling link is not a model, and the VERSIONX and VERSIONS lines, which only begin like a
    // VERSION line, add neither 030702 nor 030703; K327AB stays listed once.
    std::filesystem::create_symlink(dir.path() / "nowhere.cfg", dir.path() / "lib/cfg/dev/Q999ZZ_010000.cfg");
    dir.write("lib/cfg/dev/K327AB_030600.cfg", "VERSIONX=030600,030702;\r\nVERSIONS=030703\r\n");
    auto models = run({"models"});
    EXPECT_EQ(models.exitCode, 0);
    EXPECT_EQ(models.out, "K327AB\nN210CD\n");
    auto versions = run({"versions", "K327AB"});
    EXPECT_EQ(versions.out, "030700\n030701\n");
    auto describe = run({"describe", "--model", "K327AB", "--version", "030702"});
    EXPECT_EQ(describe.exitCode, 1);
    EXPECT_EQ(describe.err, "Unit-File not found.\n");
}
