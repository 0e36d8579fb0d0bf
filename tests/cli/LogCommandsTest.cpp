// tessaline-cli logs against the simulated device: the list names, a readout file as the log window
// saves it, the device's faults and the usage errors.
#include "CliDeviceFixture.h"

#include "model/CsvTable.h"

#include <regex>

using namespace clitest;

namespace {

// A device with data logs, its serial number 1234.
std::vector<std::string> logDevice(std::vector<std::string> extra = {}) {
    // Simulator arguments for a K115FC with options -EG-ZL and serial 1234; extra arguments, such
    // as the fault switches, are appended after these.
    std::vector<std::string> arguments = {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC",   "--version",
                                          "030701",    "--options",        "-EG-ZL",  "--serial", "1234"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The readout's time stamps as the expected file has them.
std::string atFixedTime(const std::string& text) {
    // Matches dates with times split by colons or dashes, such as 2026-03-07 14:05:09 or
    // 2026-03-07 14-05-09; replacing each with one fixed stamp lets the readout be compared byte
    // for byte with the stored expected file. The regex is static, so it is compiled once.
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d[:-]\d\d[:-]\d\d)");
    return std::regex_replace(text, stamp, "2026-03-07 14:05:09");
}

class LogCommandsTest : public CliDeviceTest {};

} // namespace

TEST_F(LogCommandsTest, ListsTheNamesAndReadsAListIntoTheWindowsFile) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, logDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();

    CommandResult names = onDevice(devsim, "logs", {"--lists"});
    EXPECT_EQ(names.exitCode, 0) << names.err;
    // The names come one per line, in the device's order; that order decides what an index
    // selects.
    EXPECT_EQ(names.out, "Interval log\nDaily log\nEvent log\nBatch log\n");

    // The name and the index 1 both read Daily log, the second name listed, so indexes count from
    // 0; each pass overwrites daily.csv and must give the same file.
    for (const std::string& list : {std::string("Daily log"), std::string("1")}) {
        const CommandResult read = onDevice(devsim, "logs", {"--list", list, path("daily.csv")});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(atFixedTime(fileText(path("daily.csv"))),
                  fileText(TESSALINE_SOURCE_DIR "/tests/engine/data/daily-log-readout.csv"));
        // Progress and the retry total go to standard error, not into the file.
        EXPECT_NE(read.err.find("Reading record 7 of 7\n"), std::string::npos) << read.err;
        EXPECT_NE(read.err.find("Total number of retries: 0"), std::string::npos);
    }
}

TEST_F(LogCommandsTest, ExitsWithOneWhenTheReadoutFailsAndStillWritesTheFile) {
    struct Case {
        std::vector<std::string> faults;
        int exitCode;
        std::string lastLine;
    };
    // With --fault-lost-up 2 the readout needs one retry and succeeds; with --fault-dead-list 1 it
    // fails with exit 1, yet in both cases the file is written and ends with the summary line.
    const std::vector<Case> cases = {
        {{"--fault-lost-up", "2"}, 0, "Total number of retries: 1"},
        {{"--fault-dead-list", "1"}, 1, "Readout NOT successful!"},
    };
    for (const Case& c : cases) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, logDevice(c.faults));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const CommandResult read =
            onDevice(devsim, "logs", {"--timeout", "100", "--list", "Daily log", path("daily.csv")});
        EXPECT_EQ(read.exitCode, c.exitCode) << read.err;
        const std::string text = fileText(path("daily.csv"));
        // Lines in the readout file end in CR LF.
        EXPECT_NE(text.find(c.lastLine + "\r\n"), std::string::npos) << text;
        if (c.exitCode == 0) {
            // After the retry the file still has exactly 15 lines, so the retried record is
            // neither lost nor written twice.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << "no gap, no duplicate";
        }
    }
}

// A folder that is not there is known before the readout; a disk that takes no more (a file size
// limit stands in for it) after it: the file that was there stays as it was.
TEST_F(LogCommandsTest, AFileThatCannotBeWrittenIsAFailureWithTheSystemsReason) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, logDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string missing = path("no-such-folder/daily.csv");
    // The missing folder is reported with the system's reason before any readout, since err must
    // equal the message alone, with no progress lines.
    const CommandResult early = onDevice(devsim, "logs", {"--list", "Daily log", missing});
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_EQ(early.err, "Unable to save log data to " + missing + ": No such file or directory.\n");

    // An earlier file that the failed save must leave untouched.
    std::ofstream(path("daily.csv"), std::ios::binary) << "yesterday's readout\r\n";
    const CommandResult full = onDevice(devsim, "logs", {"--list", "Daily log", path("daily.csv")}, 400);
    EXPECT_EQ(full.exitCode, 1);
    // The whole readout runs before saving fails, so the failure comes after all seven records.
    EXPECT_NE(full.err.find("Reading record 7 of 7\n"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("Unable to save log data to " + path("daily.csv") + ": File too large.\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(fileText(path("daily.csv")), "yesterday's readout\r\n");
    // Nothing else is left in the folder: no partly written file beside daily.csv, and
    // no-such-folder was not created.
    EXPECT_EQ(files.names(), std::vector<std::string>{"daily.csv"});
}

TEST_F(LogCommandsTest, UsageErrorsExitWithTwo) {
    // No mode, both modes at once, --list without its output file, an extra word after --lists,
    // and --utf8 together with --table.
    const std::vector<std::vector<std::string>> cases = {
        {"logs"},
        {"logs", "--lists", "--list", "1", "out.csv"},
        {"logs", "--list", "1"},
        {"logs", "--lists", "extra"},
        {"logs", "--list", "1", "out.csv", "--utf8", "--table"},
    };
    for (const auto& arguments : cases) {
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.size();
        EXPECT_NE(
            result.err.find("usage: tessaline-cli logs [CONNECTION] --lists | --list NAME|INDEX OUT.csv"),
            std::string::npos)
            << result.err;
    }
}

TEST_F(LogCommandsTest, AListTheDeviceDoesNotKeepIsAFailure) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, logDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const CommandResult read = onDevice(devsim, "logs", {"--list", "4", path("none.csv")});
    EXPECT_EQ(read.exitCode, 1);
    // The four lists have indexes 0 to 3, so 4 is refused before any file is created.
    EXPECT_EQ(read.err, "The device has no log list 4.\n");
    EXPECT_FALSE(std::filesystem::exists(path("none.csv")));
}

// For spreadsheets: the device's Latin-1 texts in UTF-8, in the readout's text or as a table.
TEST_F(LogCommandsTest, Utf8ForSpreadsheets) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, logDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    // The same list read twice: once as the device sends it, once with --utf8.
    ASSERT_EQ(onDevice(devsim, "logs", {"--list", "Batch log", path("device.csv")}).exitCode, 0);
    const CommandResult read = onDevice(devsim, "logs", {"--list", "Batch log", path("utf8.csv"), "--utf8"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const std::string device = fileText(path("device.csv"));
    const std::string utf8 = fileText(path("utf8.csv"));
    EXPECT_NE(device.find("Heiz\xF6l"), std::string::npos);
    // The literal is split before "C" because the hexadecimal escape would otherwise take the C as
    // one more digit; in the UTF-8 file each single Latin-1 byte becomes a two-byte sequence.
    EXPECT_NE(utf8.find("Heiz\xC3\xB6l;980.5;19.0\xC2\xB0"
                        "C"),
              std::string::npos);
    // No raw Latin-1 byte is left in the converted file.
    EXPECT_EQ(utf8.find("\xF6l"), std::string::npos);

    const CommandResult table =
        onDevice(devsim, "logs", {"--list", "Batch log", path("table.csv"), "--table"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    // The table parses into a header row and four more rows; row 2 holds record 0000002 with
    // product, volume and temperature in separate cells, also in UTF-8.
    const auto rows = CsvTable::Parse(fileText(path("table.csv")));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Record", "Batch", "Product", "Volume", "Temperature"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"0000002", "2", "Heiz\xC3\xB6l", "980.5",
                                                 "19.0\xC2\xB0"
                                                 "C"}));
}
