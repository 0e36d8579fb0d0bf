#include "CliDeviceFixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace clitest;

class FileCommandsTest : public CliDeviceTest {
protected:
    // Id to default value of every parameter on a page of the model, as describe lists them.
    std::map<std::string, std::string> defaults(const std::string& model, const std::string& version,
                                                const std::string& options,
                                                const std::string& unitType) const {
        const CommandResult described = cli({"describe", "--model", model, "--version", version, "--options",
                                             options, "--unit-type", unitType});
        EXPECT_EQ(described.exitCode, 0) << described.err;
        std::set<std::string> pages;
        std::map<std::string, std::string> values;
        std::istringstream lines(described.out);
        std::string line;
        std::vector<std::vector<std::string>> params;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            std::string field;
            while (std::getline(split, field, '\t'))
                fields.push_back(field);
            if (fields.size() > 1 && fields[0] == "PAGE")
                pages.insert(fields[1]);
            if (fields.size() > 8 && fields[0] == "PARAM")
                params.push_back(fields);
        }
        for (const auto& p : params)
            if (pages.count(p[2]))
                values[p[1]] = p[8];
        return values;
    }

    // Everything but the date of saving.
    static std::map<std::string, std::string> withoutDate(std::map<std::string, std::string> entries) {
        entries.erase("Date");
        return entries;
    }
};

} // namespace

TEST_F(FileCommandsTest, OfflineSavesTheDefinitionDefaults) {
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        std::string separator;
        std::string modelCode;  // with the option suffix
        std::string optionText; // for describe
        std::string unitType;
        std::vector<std::string> sections;
        std::vector<std::string> absentSections;
    };
    const std::vector<Case> cases = {
        // The option codes in the order of the option boxes, whatever order they come in.
        {{"--model", "K115FC", "--version", "030701", "--options", "-zl-eg"},
         "k115.kxc",
         "=",
         "K115FC-EG-ZL",
         "-EG-ZL",
         "115",
         {"[PRESSURE]", "[DATALOGGING]", "[FORMULA]"},
         {"[TICKET]", "[TEMPERATURE]"}},
        {{"--model", "K327FR", "--version", "03:07:02", "--options", "-TA"},
         "k327.TXT",
         "\t",
         "K327FR-TA",
         "-TA",
         "327",
         {"[TEMPERATURE]"},
         {"[DATALOGGING]"}},
        // Unit type 119 always has the ticket printer.
        {{"--model", "N119BT", "--version", "030600"},
         "n119.csv",
         ";",
         "N119BT",
         "",
         "119",
         {"[TICKET]"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> arguments = {"offline"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(path(c.file));
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Saved configuration.\n");

        const std::string text = fileText(path(c.file));
        const std::string version = c.arguments[3].size() == 6 ? c.arguments[3] : "030702";
        EXPECT_NE(text.find("[MODEL]\r\n                  ID" + c.separator + " " + c.modelCode + "_" +
                            version + "\r\n"),
                  std::string::npos);
        const auto entries = configEntries(text, c.separator);
        EXPECT_EQ(entries.at("MODEL"), c.modelCode);
        EXPECT_EQ(entries.at("SERIAL"), "0000000");
        for (const auto& section : c.sections)
            EXPECT_TRUE(entries.count(section)) << section;
        for (const auto& section : c.absentSections)
            EXPECT_FALSE(entries.count(section)) << section;
        const auto expected = defaults(c.arguments[1], version, c.optionText, c.unitType);
        ASSERT_FALSE(expected.empty());
        for (const auto& [id, value] : expected) {
            ASSERT_TRUE(entries.count(id)) << id;
            EXPECT_EQ(entries.at(id), value) << id;
        }
    }
}

TEST_F(FileCommandsTest, OfflineOfAModelWithoutFiles) {
    struct Case {
        std::string model;
        std::string version;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"K999ZZ", "030701", "Unit-File not found.\n"},
        {"K115FC", "039999",
         "Unit-File not found.\nVersions of K115FC: 030500 030600 030700 030701 030702 030703\n"},
    };
    for (const Case& c : cases) {
        const CommandResult result =
            cli({"offline", "--model", c.model, "--version", c.version, path("o.kxc")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_FALSE(std::filesystem::exists(path("o.kxc")));
    }
}

TEST_F(FileCommandsTest, AFileThatCannotBeWrittenIsAFailure) {
    const std::string out = path("no-such-folder/o.kxc");
    const CommandResult offline = cli({"offline", "--model", "K115FC", "--version", "030701", out});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_EQ(offline.err, "Unable to save configuration.\n");

    ASSERT_EQ(cli({"offline", "--model", "K115FC", "--version", "030701", path("in.kxc")}).exitCode, 0);
    const CommandResult convert = cli({"convert", path("in.kxc"), out});
    EXPECT_EQ(convert.exitCode, 1);
    EXPECT_EQ(convert.err, "Unable to save configuration.\n");
    EXPECT_FALSE(std::filesystem::exists(path("no-such-folder")));
}

TEST_F(FileCommandsTest, ConvertCarriesEveryValueOfAnOfflineFile) {
    struct Case {
        std::string out;
        std::string separator;
    };
    const std::vector<Case> cases = {{"out.csv", ";"}, {"out.txt", "\t"}, {"out.kxc", "="}};
    const std::string in = path("in.kxc");
    ASSERT_EQ(
        cli({"offline", "--model", "K115FC", "--version", "030701", "--options", "-EG-ZL", in}).exitCode, 0);
    edit(in, {{"Company name", "Acme Flow"},
              {"TOTALDEC", "4"},
              {"EGREFTEMP", "2.5"},
              {"LOGINTERVAL", "12"},
              {"FREQ3", "777"},
              {"MFACT3", "123"},
              {"TOTALCOMP", "5000000000"}});
    const auto source = withoutDate(configEntries(fileText(in), "="));
    for (const Case& c : cases) {
        const CommandResult result = cli({"convert", in, path(c.out)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Saved configuration.\n");
        EXPECT_EQ(withoutDate(configEntries(fileText(path(c.out)), c.separator)), source) << c.out;
    }
}

TEST_F(FileCommandsTest, ConvertOfADeviceFileNeedsItsOptions) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K327FR", "030702", "-TA-ZL-ZU", {"--mode", "alternative"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string in = path("device.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {in}).exitCode, 0);
    edit(in, {{"TOTALDEC", "1"}, {"LOGINTERVAL", "8"}, {"TAMIN", "-2.5"}});
    const auto source = withoutDate(configEntries(fileText(in), "="));

    // The device's file names its model without options: their pages are not there.
    const CommandResult partial = cli({"convert", in, path("partial.csv")});
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_EQ(partial.err,
              "Section [DATALOGGING] is no page of K327FR_030702 with options \"\": its values are "
              "left out (name the model's options with --options).\n"
              "Section [TEMPERATURE] is no page of K327FR_030702 with options \"\": its values are "
              "left out (name the model's options with --options).\n");

    const CommandResult whole = cli({"convert", "--options", "-TA-ZL-ZU", in, path("whole.csv")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    const auto converted = withoutDate(configEntries(fileText(path("whole.csv")), ";"));
    EXPECT_EQ(converted, source);
    EXPECT_EQ(converted.at("SERIAL"), "0004711");
    EXPECT_EQ(converted.at("TAMIN"), "-2.5");
}

TEST_F(FileCommandsTest, ConvertOfAFileThatNamesNoLoadableModel) {
    const auto noModel =
        files.write("no-model.kxc", "[MODEL]\r\nID= K115FC_030701\r\n[TOTAL]\r\nTOTALDEC= 1\r\n");
    const auto unknown = files.write("unknown.kxc", "[OTHERS]\r\nMODEL= K999ZZ\r\nVERSION= 03:07:01\r\n");
    struct Case {
        std::string in;
        std::string error;
    };
    const std::vector<Case> cases = {
        {path("missing.kxc"), "Cannot read " + path("missing.kxc") + ".\n"},
        {noModel.string(), noModel.string() + " names no model (key MODEL of section [OTHERS]).\n"},
        {unknown.string(), "Unit-File not found.\n"},
    };
    for (const Case& c : cases) {
        const CommandResult result = cli({"convert", c.in, path("out.kxc")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_FALSE(std::filesystem::exists(path("out.kxc")));
    }
}
