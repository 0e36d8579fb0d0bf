/*
 * Tests FileManager against a temporary data root: each test writes definition files under
 * lib/cfg/dev, label files under lib/cfg/dev/lbl or a lists file under lib/cfg, then builds a
 * FileManager from model code, internal ID and version and checks the parsed maps and the error
 * text. The constructor takes <key>_<version>.cfg or, failing that, a file of the same key whose
 * VERSION line lists the version; the label file follows the chosen definition file. Static
 * helpers read the lists file, list the definition folder and write CRLF error logs.
 */
#include "model/Filemanagerclass.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using Fields = std::vector<std::string>;
using namespace std::string_literals;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    // Pointing the data root at the temp dir keeps each test's files apart; TearDown resets it so
    // no later test sees this root.
    void SetUp() override { platform::setDataRoot(dir.path()); }
    void TearDown() override { platform::setDataRoot({}); }

    void writeDefinition(const std::string& name, const std::string& contents) const {
        dir.write("lib/cfg/dev/" + name, contents);
    }
    // The default content is one valid LBL- line, so tests that ignore labels still get no label
    // error.
    void writeLabels(const std::string& name, const std::string& contents = "LBL-A=VAL,1,X\n") const {
        dir.write("lib/cfg/dev/lbl/" + name, contents);
    }

    TempDir dir;
};

} // namespace

TEST_F(FileManagerTest, ClassifiesDefinitionLines) {
    // Comment lines, section headers, blank lines and lines without '=' are dropped; for a
    // repeated key the first line wins, and keys keep trailing spaces, so "TOTAL " and "TOTAL" are
    // separate entries.
    writeDefinition("K327AB_030700.cfg", "; comment=1,2\r\n"
                                         "[Section]\r\n"
                                         "10=Operator,x\r\n"
                                         "25=Secrets\r\n"
                                         "3=Third\n"
                                         "4=1,2,3\n"
                                         "4=ignored\n"
                                         "TOTAL =Total,,100,8,10,0,-,0,0,1,0,\n"
                                         "TOTAL=no blank\n"
                                         "10=Duplicate page\n"
                                         "NOEQUALS\n"
                                         "\n"
                                         "EMPTY=\n"
                                         "VERSION=030700,030701;\r\n");
    writeLabels("K327AB_030700_lbls.cfg");
    std::string error;
    FileManager files("K327AB", "", "030700", error);
    EXPECT_EQ(error, "");

    // Values split on comma runs with empty fields dropped; "4=1,2,3" is expected among the
    // definitions, not the pages, and "030701;" keeps its semicolon.
    const std::map<int32_t, Fields> pages = {{3, {"Third"}}, {10, {"Operator", "x"}}, {25, {"Secrets"}}};
    EXPECT_EQ(files.pageLines(), pages);

    const std::map<std::string, Fields> definitions = {
        {"4", {"1", "2", "3"}},
        {"EMPTY", {}},
        {"TOTAL", {"no blank"}},
        {"TOTAL ", {"Total", "100", "8", "10", "0", "-", "0", "0", "1", "0"}},
        {"VERSION", {"030700", "030701;"}},
    };
    EXPECT_EQ(files.definitionLines(), definitions);
}

TEST_F(FileManagerTest, ReadsLabelLinesOnly) {
    writeDefinition("K327AB_030700.cfg", "");
    // Only lines starting with "LBL-" count, with the prefix stripped; the first LBL-RATE line
    // wins and a line without '=' is skipped.
    writeLabels("K327AB_030700_lbls.cfg", "LBL-RATE=VAL,2,FLOWRATE\r\n"
                                          "RATE=UNIT,0,X\n"
                                          "LBL-RATE=VAL,3,SECOND\n"
                                          "LBL-ERR=UNIT,0,ERRORS,1,,0,\n"
                                          "LBL-NOEQUALS\n");
    std::string error;
    FileManager files("K327AB", "", "030700", error);
    EXPECT_EQ(error, "");
    const std::map<std::string, Fields> labels = {
        {"ERR", {"UNIT", "0", "ERRORS", "1", "0"}},
        {"RATE", {"VAL", "2", "FLOWRATE"}},
    };
    EXPECT_EQ(files.labelLines(), labels);
    EXPECT_TRUE(files.pageLines().empty());
}

TEST_F(FileManagerTest, FindsAnOlderFileThroughItsVersionLine) {
    writeDefinition("N210CD_020100.cfg", "VERSION=020100,020105,020200;\n5=x\n");
    writeLabels("N210CD_020100_lbls.cfg");
    writeDefinition("N210CD_030000.cfg", "VERSION=030000;\n6=y\n");
    writeDefinition("N211CD_020300.cfg", "VERSION=020300,020400;\n");

    std::string error;
    // No N210CD_020105.cfg exists, so N210CD_020100.cfg is taken because its VERSION line lists
    // 020105; paths are reported relative to lib/cfg.
    FileManager older("N210CD", "", "020105", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(older.definitionPath(), "dev/N210CD_020100.cfg");
    EXPECT_EQ(older.labelPath(), "dev/lbl/N210CD_020100_lbls.cfg");
    EXPECT_EQ(older.definitionLines().count("5"), 1u);

    // 020400 is listed only by another model's file, 020101 falls between listed versions without
    // being listed, and 000000 matches nothing; each leaves all three maps empty.
    const std::string missingVersions[] = {"020400", "020101", "000000"};
    for (const auto& version : missingVersions) {
        std::string missing;
        FileManager none("N210CD", "", version, missing);
        EXPECT_EQ(missing, "Unit-File not found.") << version;
        EXPECT_TRUE(none.definitionLines().empty() && none.pageLines().empty() && none.labelLines().empty());
    }
}

// A file of the exact name that cannot be read is no reason to stop: an older file may serve the version.
TEST_F(FileManagerTest, UnreadableExactFileGoesOnToTheVersionSearch) {
    writeDefinition("N210CD_020100.cfg", "VERSION=020100,020105;\n5=x\n");
    writeLabels("N210CD_020100_lbls.cfg");
    writeDefinition("N210CD_020105.cfg", "VERSION=020105;\n6=y\n");
    const auto unreadable = dir.path() / "lib/cfg/dev/N210CD_020105.cfg";
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    if (access(unreadable.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission";

    std::string error;
    FileManager files("N210CD", "", "020105", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(files.definitionPath(), "dev/N210CD_020100.cfg");
    EXPECT_EQ(files.definitionLines().count("5"), 1u);
}

TEST_F(FileManagerTest, VersionLineOfAMisnamedFileDoesNotLoadIt) {
    // The VERSION line lists 020105, but the file name lacks the model_version form, so the search
    // skips it.
    writeDefinition("N210CD_backup.cfg", "VERSION=020100,020105;\n");
    writeLabels("N210CD_020100_lbls.cfg");
    std::string error;
    FileManager files("N210CD", "", "020105", error);
    EXPECT_EQ(error, "Unit-File not found.");
}

TEST_F(FileManagerTest, ModelKeyComesFromInternalIdUnlessItIsEmptyOrDashed) {
    writeDefinition("K327AB_030700.cfg", "A=model\n");
    writeLabels("K327AB_030700_lbls.cfg");
    writeDefinition("K400XY_030700.cfg", "A=internal\n");
    writeLabels("K400XY_030700_lbls.cfg");
    writeDefinition("K327AB_040000.cfg", "A=version in code\n");
    writeLabels("K327AB_040000_lbls.cfg");

    struct Case {
        std::string modelCode, internalId, version, expected;
    };
    // A suffix after '-' in the model code is ignored; an internal ID starting with '-' falls back
    // to the model code; "K400XYZZ" selects the K400XY file; version 000000 takes 040000 from the
    // model code with key K327AB, while 030700 with the same codes loads K327AB_030700.
    const Case cases[] = {
        {"K327AB-EG", "", "030700", "model"},
        {"K327AB", "-K400XY", "030700", "model"},
        {"K327AB", "K400XYZZ", "030700", "internal"},
        {"M4700_040000", "K327AB", "000000", "version in code"},
        {"M4700_040000", "K327AB", "030700", "model"},
    };
    for (const auto& c : cases) {
        std::string error;
        FileManager files(c.modelCode, c.internalId, c.version, error);
        EXPECT_EQ(error, "") << c.modelCode << " " << c.internalId;
        EXPECT_EQ(files.definitionLines().at("A"), Fields{c.expected}) << c.modelCode << " " << c.internalId;
    }
}

TEST_F(FileManagerTest, MissingLabelFileStillFillsDefinitions) {
    // The label error is reported, yet pages and definitions are still filled.
    writeDefinition("K327AB_030700.cfg", "10=Operator\nA=1\n");
    std::string error;
    FileManager files("K327AB", "", "030700", error);
    EXPECT_EQ(error, "Label-File not found.");
    EXPECT_EQ(files.pageLines().size(), 1u);
    EXPECT_EQ(files.definitionLines().size(), 1u);
    EXPECT_TRUE(files.labelLines().empty());
}

TEST_F(FileManagerTest, NamesAreMatchedIgnoringCase) {
    // Folder and file names differ only in case and are still found, by the constructor and by
    // readLists alike.
    dir.write("LIB/Cfg/DEV/k327ab_030700.CFG", "A=found\n");
    dir.write("LIB/Cfg/DEV/LBL/K327AB_030700_LBLS.cfg", "LBL-X=VAL,0,A\n");
    dir.write("LIB/Cfg/Lists.INI", "LI-L=a,b\n");
    std::string error;
    FileManager files("K327AB", "", "030700", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(files.definitionLines().at("A"), Fields{"found"});
    EXPECT_EQ(files.labelLines().size(), 1u);
    EXPECT_EQ(FileManager::readLists().at("L"), (Fields{"a", "b"}));
}

TEST_F(FileManagerTest, SurvivesHostileFileContents) {
    // The assertions below expect the 1 MiB value kept whole, NUL bytes kept inside keys and
    // fields, "1\0" read as page 1, and the final line read without a newline.
    std::string hostile = "A=" + std::string(1 << 20, 'x') + "\n";
    hostile += "\0\x01\xff=\x80,\0,\n"s;
    hostile += "1\0=bin\n"s;
    hostile += std::string(300000, ',') + "\n=no key\nB=last";
    writeDefinition("K327AB_030700.cfg", hostile);
    // A label file with no "LBL-" line yields no labels and, unlike a missing file, no error.
    writeLabels("K327AB_030700_lbls.cfg", "\xff\xfe\0LBL-"s);
    std::string error;
    FileManager files("K327AB", "", "030700", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(files.definitionLines().at("A").at(0).size(), 1u << 20);
    EXPECT_EQ(files.definitionLines().at("B"), Fields{"last"});
    EXPECT_EQ(files.definitionLines().at(""), Fields{"no key"});
    EXPECT_EQ(files.pageLines().at(1), Fields{"bin"});
    EXPECT_EQ(files.definitionLines().at("\0\x01\xff"s), (Fields{"\x80", "\0"s}));
    EXPECT_TRUE(files.labelLines().empty());
}

TEST_F(FileManagerTest, ReadsListsFirstNameWins) {
    EXPECT_TRUE(FileManager::readLists().empty());
    // Only lines starting with "LI-" count, prefix stripped; the first UNITS wins, a lone "-"
    // stays a field, and an empty value gives an empty list.
    dir.write("lib/cfg/lists.ini",
              "[Lists]\r\nLI-UNITS=h-gal,m-l,-,,v-m3\r\nLI-UNITS=other\nLI-EMPTY=\nXLI-NO=1\n");
    auto lists = FileManager::readLists();
    const std::map<std::string, Fields> expected = {{"EMPTY", {}}, {"UNITS", {"h-gal", "m-l", "-", "v-m3"}}};
    EXPECT_EQ(lists, expected);
}

TEST_F(FileManagerTest, ListsTheDefinitionFolderSortedIgnoringCase) {
    EXPECT_TRUE(FileManager::listDefinitionFolder().empty());
    for (const char* name : {"b_1.cfg", "A_2.cfg", "a_1.cfg", "C_1.cfg", "a_1.CFG"})
        writeDefinition(name, "");
    std::filesystem::create_directories(dir.path() / "lib/cfg/dev/lbl");
    // Sorting ignores case, and "a_1.CFG" comes before "a_1.cfg"; ".", ".." and the lbl subfolder
    // are listed too.
    EXPECT_EQ(FileManager::listDefinitionFolder(),
              (Fields{".", "..", "a_1.CFG", "a_1.cfg", "A_2.cfg", "b_1.cfg", "C_1.cfg", "lbl"}));
    TempDir other;
    other.write("lib/cfg/dev", "a file where the folder belongs");
    platform::setDataRoot(other.path());
    EXPECT_TRUE(FileManager::listDefinitionFolder().empty());
    platform::setDataRoot(dir.path());
    // Root reads folders without permission, so these checks run only for other users; access is
    // restored afterwards.
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir.path() / "lib/cfg/dev", std::filesystem::perms::none);
        EXPECT_TRUE(FileManager::listDefinitionFolder().empty());
        std::string error;
        FileManager files("a", "", "1", error);
        EXPECT_EQ(error, "Unit-File not found.");
        std::filesystem::permissions(dir.path() / "lib/cfg/dev", std::filesystem::perms::owner_all);
    }
}

TEST_F(FileManagerTest, WritesErrorLogsWithCrLf) {
    const std::string path = (dir.path() / "WriteLog.txt").string();
    // createLog starts or overwrites the file with model ID, tool version and date lines, then a
    // blank line; each appendLog adds one "name, Value: n, Error: text" line.
    FileManager::createLog(path, "K327AB_030700", "Version: 3.4");
    FileManager::appendLog(path, "Total", 52, "2, Illegal data address");
    FileManager::appendLog(path, "Rate", -1, "");
    std::string text = dir.read("WriteLog.txt");
    ASSERT_TRUE(text.rfind("Model ID: K327AB_030700\r\nTool Version: Version: 3.4\r\nDate: ", 0) == 0)
        << text;
    size_t body = text.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(text.substr(body + 4),
              "Total, Value: 52, Error: 2, Illegal data address\r\nRate, Value: -1, Error: \r\n");
    // The date fills the 19 characters before the blank line, with a space as its eleventh
    // character.
    EXPECT_EQ(text.substr(body - 19, 19).size(), 19u);
    EXPECT_EQ(text[body - 9], ' ');
    // A second createLog truncates the file, dropping earlier entries.
    FileManager::createLog(path, "X", "");
    EXPECT_EQ(dir.read("WriteLog.txt").find("Total"), std::string::npos);
}
