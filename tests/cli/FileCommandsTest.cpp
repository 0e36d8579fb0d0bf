/*
 * Runs the command-line tool as a separate process and checks the configuration files it writes
 * with offline and convert, and the table convert writes with --table. Each test builds its inputs
 * in the fixture's scratch folder, calls cli, and compares exit code, stdout and stderr word for
 * word. It then parses the resulting file with configEntries. The defaults helper takes the
 * expected values from the tool's own describe output, so the checks follow the model definitions
 * rather than a copied list. Device tests start a device simulator and run read or write against
 * it through onDevice.
 */
#include "CliDeviceFixture.h"
#include "model/CsvTable.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace clitest;

class FileCommandsTest : public CliDeviceTest {
protected:
    // Id to default value of every parameter on a page of the model, as describe lists them.
    std::map<std::string, std::string> defaults(const std::string& model, const std::string& version,
                                                const std::string& options,
                                                const std::string& unitType) const {
        // Uses describe rather than a fixed list, so the test follows whatever definition files
        // the tool loads.
        const CommandResult described = cli({"describe", "--model", model, "--version", version, "--options",
                                             options, "--unit-type", unitType});
        // EXPECT rather than ASSERT: gtest's fatal assertions only compile in functions returning
        // void, and this one returns a map.
        EXPECT_EQ(described.exitCode, 0) << described.err;
        std::set<std::string> pages;
        std::map<std::string, std::string> values;
        std::istringstream lines(described.out);
        std::string line;
        std::vector<std::vector<std::string>> params;
        // Each line is split on tabs. PAGE lines give the page id in field 1. PARAM lines need at
        // least nine fields: id in 1, page in 2, default in 8.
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
        // Parameters are filtered only after every line is read, so a PARAM line ahead of its PAGE
        // line still counts. Parameters of pages describe did not list are dropped, and a repeated
        // id keeps its last default.
        for (const auto& p : params)
            if (pages.count(p[2]))
                values[p[1]] = p[8];
        return values;
    }

    // Everything but the date of saving.
    static std::map<std::string, std::string> withoutDate(std::map<std::string, std::string> entries) {
        // The saving date changes from run to run, so comparisons of two saves would never match
        // with it. The map is taken by value, which leaves the caller's copy untouched.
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
        // The options arrive in mixed case and order in the cases; modelCode holds the form the
        // file must show.
        std::vector<std::string> arguments = {"offline"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The output path goes last; its extension picks the separator checked below.
        arguments.push_back(path(c.file));
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Saved configuration.\n");

        const std::string text = fileText(path(c.file));
        // The version may be given with colons: "03:07:02" has 8 characters, so the expected form
        // is the six-digit "030702".
        const std::string version = c.arguments[3].size() == 6 ? c.arguments[3] : "030702";
        // Checked on the raw text so the exact header layout is fixed: CRLF line ends, the indent
        // before ID, and the separator followed by one space.
        EXPECT_NE(text.find("[MODEL]\r\n                  ID" + c.separator + " " + c.modelCode + "_" +
                            version + "\r\n"),
                  std::string::npos);
        const auto entries = configEntries(text, c.separator);
        EXPECT_EQ(entries.at("MODEL"), c.modelCode);
        // An offline file comes from no device, so it carries an all-zero serial.
        EXPECT_EQ(entries.at("SERIAL"), "0000000");
        for (const auto& section : c.sections)
            EXPECT_TRUE(entries.count(section)) << section;
        for (const auto& section : c.absentSections)
            EXPECT_FALSE(entries.count(section)) << section;
        const auto expected = defaults(c.arguments[1], version, c.optionText, c.unitType);
        // Without this guard a describe that printed nothing would let the loop below pass with no
        // checks at all.
        ASSERT_FALSE(expected.empty());
        for (const auto& [id, value] : expected) {
            // ASSERT stops before at() would throw on a missing id.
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
    // An unknown model gets only the not-found line. A known model with an unknown version also
    // lists the versions that do exist.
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
        // A failed offline must not leave even an empty output file.
        EXPECT_FALSE(std::filesystem::exists(path("o.kxc")));
    }
}

// A missing folder, or a disk that takes no more (a file size limit stands in for it): the message
// names the file and the system's reason, and a file that was there stays as it was.
TEST_F(FileCommandsTest, AFileThatCannotBeWrittenIsAFailure) {
    // This file is the source for the convert half of each case below.
    ASSERT_EQ(cli({"offline", "--model", "K115FC", "--version", "030701", path("in.kxc")}).exitCode, 0);
    std::filesystem::create_directory(path("full"));
    // A file already in place, so the test can prove that a failed save keeps its content.
    const std::string old = "[MODEL]\r\nID=K115FC_030701\r\n";
    std::ofstream(path("full/o.kxc"), std::ios::binary) << old;
    const struct {
        std::string out;
        // Passed as the second argument of cli. A limit of 512 bytes lies below the size of a full
        // K115FC file, so the write runs out partway.
        long fileSizeLimit;
        std::string reason;
    } cases[] = {{path("no-such-folder/o.kxc"), 0, "No such file or directory"},
                 {path("full/o.kxc"), 512, "File too large"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string why = "Unable to save configuration to " + c.out + ": " + c.reason + ".\n";
        const CommandResult offline =
            cli({"offline", "--model", "K115FC", "--version", "030701", c.out}, c.fileSizeLimit);
        EXPECT_EQ(offline.exitCode, 1);
        EXPECT_EQ(offline.err, why);
        const CommandResult convert = cli({"convert", path("in.kxc"), c.out}, c.fileSizeLimit);
        EXPECT_EQ(convert.exitCode, 1);
        EXPECT_EQ(convert.err, why);
    }
    // A save must not create a folder that is missing.
    EXPECT_FALSE(std::filesystem::exists(path("no-such-folder")));
    EXPECT_EQ(fileText(path("full/o.kxc")), old);
    // Nothing else was left next to the file, such as a half-written temporary.
    EXPECT_EQ(files.names("full"), std::vector<std::string>{"o.kxc"});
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
    // Edited values cover text, decimals and a large count: 5000000000 is above 2^32 = 4294967296,
    // so it must pass through without being cut to 32 bits.
    edit(in, {{"Company name", "Acme Flow"},
              {"TOTALDEC", "4"},
              {"EGREFTEMP", "2.5"},
              {"LOGINTERVAL", "12"},
              {"FREQ3", "777"},
              {"MFACT3", "123"},
              {"TOTALCOMP", "5000000000"}});
    // Read after editing, so each converted file must match the edited values and not the
    // defaults.
    const auto source = withoutDate(configEntries(fileText(in), "="));
    for (const Case& c : cases) {
        const CommandResult result = cli({"convert", in, path(c.out)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Saved configuration.\n");
        // Every key of every section is compared, so a value lost or added by any of the three
        // formats fails the check.
        EXPECT_EQ(withoutDate(configEntries(fileText(path(c.out)), c.separator)), source) << c.out;
    }
}

TEST_F(FileCommandsTest, ConvertOfADeviceFileNeedsItsOptions) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K327FR", "030702", "-TA-ZL-ZU", {"--mode", "alternative"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string in = path("device.kxc");
    // The file read from the device is what convert gets next; its header names the model without
    // its options.
    ASSERT_EQ(onDevice(devsim, "read", {in}).exitCode, 0);
    edit(in, {{"TOTALDEC", "1"}, {"LOGINTERVAL", "8"}, {"TAMIN", "-2.5"}});
    const auto source = withoutDate(configEntries(fileText(in), "="));

    // The device's file names its model without options: their pages are not there.
    const CommandResult partial = cli({"convert", in, path("partial.csv")});
    // Exit 1 because values were dropped, even though the conversion runs to the end.
    EXPECT_EQ(partial.exitCode, 1);
    // Without the option ZL the model has the clock values of another page, which the file lacks.
    EXPECT_EQ(partial.err,
              "Missing, default taken: NZLDATE\n"
              "Missing, default taken: NZLTIME\n"
              "Section [DATALOGGING] is no page of K327FR_030702 with options \"\": its values are "
              "left out (name the model's options with --options).\n"
              "Section [TEMPERATURE] is no page of K327FR_030702 with options \"\": its values are "
              "left out (name the model's options with --options).\n");

    // With the options named, every page is present and the converted file matches the source
    // exactly.
    const CommandResult whole = cli({"convert", "--options", "-TA-ZL-ZU", in, path("whole.csv")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    const auto converted = withoutDate(configEntries(fileText(path("whole.csv")), ";"));
    EXPECT_EQ(converted, source);
    // The serial comes from the simulated device, unlike the all-zero serial of an offline file.
    EXPECT_EQ(converted.at("SERIAL"), "0004711");
    EXPECT_EQ(converted.at("TAMIN"), "-2.5");
}

TEST_F(FileCommandsTest, ConvertOfAFileThatNamesNoLoadableModel) {
    // The header's ID line names a model, but the error shows the model is taken from key MODEL of
    // [OTHERS], which this file lacks.
    const auto noModel =
        files.write("no-model.kxc", "[MODEL]\r\nID= K115FC_030701\r\n[TOTAL]\r\nTOTALDEC= 1\r\n");
    // The key is there, but its model has no definition, which gives the same error as offline.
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
        // None of the three failures may create the output file.
        EXPECT_FALSE(std::filesystem::exists(path("out.kxc")));
    }
}

// A value its register cannot hold, or a float that is no number, would reach the device cut or as
// garbage: it loads as the default and is named; write sends nothing from such a file.
TEST_F(FileCommandsTest, ValuesThatDoNotFitAreNamedAndNeverSent) {
    const std::string in = path("in.kxc");
    ASSERT_EQ(
        cli({"offline", "--model", "K115FC", "--version", "030701", "--options", "-EG-TP", in}).exitCode, 0);
    // The untouched values of the freshly saved file, used as the expected fallbacks below.
    const auto defaults = configEntries(fileText(in), "=");
    // 258 and 300 are above 255, the top of a byte read unsigned, and -32769 is one below the
    // lowest signed two-byte value. The floats are no finite numbers.
    const std::map<std::string, std::string> invalid = {
        {"TOTALDEC", "258"},   {"COMDEL", "70000"},   {"COMADDRESS", "300"}, {"PULSEWIDTH", "-32769"},
        {"EGPRESSMIN", "nan"}, {"EGPRESSMAX", "inf"}, {"TPOFFSET", "-inf"},
    };
    // What a register of one or two bytes can hold, read either way, still passes.
    const std::map<std::string, std::string> valid = {
        {"COMMODE", "255"}, {"TOTALUNIT", "-128"}, {"FLOWRATEB", "-2.5"}};
    edit(in, invalid);
    edit(in, valid);

    const CommandResult convert = cli({"convert", "--options", "-EG-TP", in, path("out.kxc")});
    EXPECT_EQ(convert.exitCode, 1);
    // Each bad value must be named on its own line, whatever order the tool reports them in.
    for (const auto& [key, text] : invalid)
        EXPECT_NE(convert.err.find("Invalid value: " + key + "=" + text + "\n"), std::string::npos)
            << key << "\n"
            << convert.err;
    const auto converted = configEntries(fileText(path("out.kxc")), "=");
    // An integer takes its default, a float that does not convert 0.
    for (const auto& [key, text] : invalid)
        EXPECT_EQ(converted.at(key),
                  key.rfind("EG", 0) == 0 || key.rfind("TP", 0) == 0 ? "0" : defaults.at(key))
            << key;
    for (const auto& [key, text] : valid)
        EXPECT_EQ(converted.at(key), text) << key;

    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "-EG-TP", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    // The simulator's state before the write; an unchanged dump afterwards proves no register was
    // touched.
    const auto before = devsim.dump();
    const CommandResult write = onDevice(devsim, "write", {in});
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_EQ(write.out.find("Written all values correctly."), std::string::npos);
    EXPECT_NE(write.err.find("Invalid value: COMADDRESS=300\n"), std::string::npos) << write.err;
    // Progress lines only appear while values go out, so no such lines means nothing was sent.
    EXPECT_TRUE(takeProgress(write.err).lines.empty()) << "values were sent";
    EXPECT_EQ(devsim.dump(), before);
}

// A file cut short: what it lacks takes the default, and is named; write asks before sending it.
TEST_F(FileCommandsTest, KeysAFileLacksAreNamed) {
    const std::string in = path("in.kxc");
    ASSERT_EQ(cli({"offline", "--model", "K115FC", "--version", "030701", in}).exitCode, 0);
    std::string text = fileText(in);
    // The sections from [COMMUNICATION] up to [OTHERS] are cut out. [OTHERS] is kept so the file
    // still names its model.
    const size_t cut = text.find("[COMMUNICATION]");
    ASSERT_NE(cut, std::string::npos);
    text = text.substr(0, cut) + text.substr(text.find("[OTHERS]"));
    std::ofstream(in, std::ios::binary) << text;

    const CommandResult convert = cli({"convert", in, path("out.kxc")});
    // Missing keys only give warnings to convert (exit 0). The keys before the cut, such as
    // TOTALDEC, must not be reported.
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    for (const char* key : {"COMADDRESS", "COMSPEED", "COMDEL"})
        EXPECT_NE(convert.err.find(std::string("Missing, default taken: ") + key + "\n"), std::string::npos)
            << key << "\n"
            << convert.err;
    EXPECT_EQ(convert.err.find("TOTALDEC"), std::string::npos) << convert.err;

    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const CommandResult refused = onDevice(devsim, "write", {in});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Missing, default taken: COMADDRESS\n"), std::string::npos) << refused.err;
    // The refusal must point to the option that allows the write anyway.
    EXPECT_NE(refused.err.find("--allow-defaults"), std::string::npos) << refused.err;
    EXPECT_TRUE(takeProgress(refused.err).lines.empty()) << "values were sent";
    // Asked for, the defaults go out; the pages without a section are still named (exit 1).
    const CommandResult allowed = onDevice(devsim, "write", {in, "--allow-defaults"});
    EXPECT_NE(allowed.out.find("Written all values correctly."), std::string::npos) << allowed.err;
}

// Saving never replaces what is not a regular file, and a save that was killed before its rename
// leaves nothing behind once the file is saved again.
TEST_F(FileCommandsTest, SavingReplacesOnlyRegularFilesAndLeavesNoTemporaries) {
    const std::string in = path("in.kxc");
    ASSERT_EQ(cli({"offline", "--model", "K115FC", "--version", "030701", in}).exitCode, 0);
    const std::string fifo = path("pipe.kxc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CommandResult toFifo = cli({"convert", in, fifo});
    EXPECT_EQ(toFifo.exitCode, 1);
    EXPECT_NE(toFifo.err.find(fifo), std::string::npos) << toFifo.err;
    EXPECT_NE(toFifo.err.find("not a regular file"), std::string::npos) << toFifo.err;
    // The pipe is still a pipe: the save did not replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A temporary of a save that never finished: its process is gone (no process has this id).
    const std::string out = path("out.kxc");
    // The name follows the pattern of the tool's own temporaries, so the next save of out.kxc must
    // clean it up.
    files.write(".out.kxc.tmp-2147483647-0", "half a file");
    ASSERT_EQ(cli({"convert", in, out}).exitCode, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(files.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Sorted, because directory_iterator gives no order. The stray temporary is gone and nothing
    // else was created.
    EXPECT_EQ(names, (std::vector<std::string>{"in.kxc", "out.kxc", "pipe.kxc"}));
}

// The table for spreadsheets: one row per value of every page, as the pages show it, in UTF-8 however
// the configuration file holds its texts.
TEST_F(FileCommandsTest, ConvertTableForSpreadsheets) {
    const CommandResult offline = cli(
        {"offline", "--model", "K115FC", "--version", "030701", "--options", "-EG-ZL-ZP", path("in.kxc")});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    edit(path("in.kxc"),
         {{"KFACTFLOWMTRA", "100500"}, {"LOGINTERVAL", "10"}, {"PRTHEADER1", "Heiz\xf6l, \"A\""}});
    const CommandResult converted = cli({"convert", "--table", path("in.kxc"), path("table.csv")});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out, "Saved the table.\n");

    const std::string text = fileText(path("table.csv"));
    const auto rows = CsvTable::Parse(text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"page", "identifier", "caption", "value", "unit", "raw value"}));
    std::map<std::string, std::vector<std::string>> byId;
    for (const auto& row : rows) {
        // Every row, the header included, has exactly the six columns. The header row ends up in
        // byId under the key "identifier".
        ASSERT_EQ(row.size(), 6u);
        byId[row[1]] = row;
    }
    using Row = std::vector<std::string>;
    EXPECT_EQ(byId["KFACTFLOWMTRA"][2], "K-factor flowmeter A");
    EXPECT_EQ((Row{byId["KFACTFLOWMTRA"][3], byId["KFACTFLOWMTRA"][4], byId["KFACTFLOWMTRA"][5]}),
              (Row{"100.500", "pulses/L", "100500"}));
    EXPECT_EQ((Row{byId["LOGINTERVAL"][3], byId["LOGINTERVAL"][4], byId["LOGINTERVAL"][5]}),
              (Row{"24 hours", "", "10"}));
    EXPECT_EQ(byId["PRTHEADER1"][0], "Ticket");
    EXPECT_EQ(byId["PRTHEADER1"][3], "Heiz\xc3\xb6l, \"A\"");
    EXPECT_EQ(byId["PRTHEADER1"][5], "Heiz\xc3\xb6l, \"A\"");
    // Every value of the pages the configuration file keeps, and nothing else.
    const auto entries = configEntries(fileText(path("in.kxc")), "=");
    size_t values = 0;
    // Counts the file's keys that appear as table identifiers. Equality with the number of data
    // rows means no row lacks a key and, because byId keeps one row per id, no id is repeated.
    for (const auto& [key, value] : entries)
        values += byId.count(key);
    EXPECT_EQ(values, rows.size() - 1);
    // The raw byte from the input must not survive anywhere in the table.
    EXPECT_EQ(text.find("\xf6l"), std::string::npos);
    // The table ends with a CRLF line end.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}
