// tessaline-cli journal: every write the tool made to a device, with the old and new values.

#include "CliDeviceFixture.h"

namespace {

using namespace clitest;

// The demo device every journal test starts; its journal lines show it as model K115FC with
// version 03:07:01.
const DemoDevice K115{"K115FC", "030701", "-EG-TP-ZL-ZU", {"--read-only-write", "store"}};

// Splits text at each newline with getline: a final newline adds no empty line, and empty text
// gives an empty vector, which the line counts below rely on.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines that name the identifier, from the identifier on.
std::vector<std::string> changesOf(const std::string& out, const std::string& id) {
    std::vector<std::string> found;
    // Searching for a space, the identifier, a space and a quote keeps FREQ3 from matching inside
    // a longer identifier; substr(at + 1) drops the leading space, so a match yields text starting
    // FREQ3 "Point 3 frequency". Only the first match on each line is taken.
    for (const std::string& line : linesOf(out))
        if (const size_t at = line.find(" " + id + " \""); at != std::string::npos)
            found.push_back(line.substr(at + 1));
    return found;
}

class JournalCommandsTest : public CliDeviceTest {
protected:
    // The device's configuration read into a file, with some values changed.
    std::string changedFile(const DevsimProcess& devsim, const std::map<std::string, std::string>& changes) {
        // Reads the configuration from the running simulator into device.kxc in the test's folder,
        // then edits the named entries; the edited file is what the write commands send back.
        const std::string file = path("device.kxc");
        EXPECT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
        edit(file, changes);
        return file;
    }
};

} // namespace

TEST_F(JournalCommandsTest, AWriteOfThreeChangesShowsThemWithOldAndNew) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file =
        changedFile(devsim, {{"KFACTFLOWMTRA", "100500"}, {"LOGINTERVAL", "10"}, {"FREQ3", "1000"}});
    // --only-changed reads the device before writing, which is how the journal gets old values;
    // the full write in the next test has none.
    const CommandResult written = onDevice(devsim, "write", {"--only-changed", file});
    ASSERT_EQ(written.exitCode, 0) << written.err;

    const CommandResult journal = cli({"journal", "--serial", "4711"});
    EXPECT_EQ(journal.exitCode, 0) << journal.err;
    // Raw file values come back scaled, with the value read before the write as the old value:
    // FREQ3's 1000 shows as 100.0, and KFACTFLOWMTRA's 100500 as 100.500 pulses/L.
    EXPECT_EQ(changesOf(journal.out, "FREQ3"),
              std::vector<std::string>{"FREQ3 \"Point 3 frequency\": 20.0 -> 100.0 (written)"});
    EXPECT_EQ(changesOf(journal.out, "KFACTFLOWMTRA"),
              std::vector<std::string>{
                  "KFACTFLOWMTRA \"K-factor flowmeter A\": 98.250 pulses/L -> 100.500 pulses/L (written)"});
    EXPECT_EQ(changesOf(journal.out, "LOGINTERVAL"),
              std::vector<std::string>{"LOGINTERVAL \"Log interval\": 1 hour -> 24 hours (written)"});
    // Besides the three, only the log clock, which every write sets.
    EXPECT_EQ(linesOf(journal.out).size(), 5u) << journal.out;
    // The first line carries the serial padded to seven digits, 0004711, and the version 030701
    // written as 03:07:01.
    const std::vector<std::string> first = linesOf(journal.out);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first[0].find(" 0004711 K115FC 03:07:01 "), std::string::npos) << first[0];

    // Another serial, or a start date after the write, gives empty output; a start date before it
    // gives exactly what the serial filter gave, since only this device wrote.
    EXPECT_EQ(cli({"journal", "--serial", "4712"}).out, "");
    EXPECT_EQ(cli({"journal", "--since", "2000-01-01"}).out, journal.out);
    EXPECT_EQ(cli({"journal", "--since", "2999-01-01"}).out, "");
    // A non-numeric serial, a date not in year-month-day form and a stray word must each exit with
    // 2; the last argument names the failing case.
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"journal", "--serial", "abc"}, {"journal", "--since", "13.12.2026"}, {"journal", "extra"}})
        EXPECT_EQ(cli(wrong).exitCode, 2) << wrong.back();
}

// A full write does not read the device first: the old values are not known.
TEST_F(JournalCommandsTest, AFullWriteHasNoOldValues) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = changedFile(devsim, {{"KFACTFLOWMTRA", "100500"}});
    ASSERT_EQ(onDevice(devsim, "write", {file}).exitCode, 0);
    const CommandResult journal = cli({"journal"});
    EXPECT_EQ(changesOf(journal.out, "KFACTFLOWMTRA"),
              std::vector<std::string>{
                  "KFACTFLOWMTRA \"K-factor flowmeter A\": (not read) -> 100.500 pulses/L (written)"});
    // Without --only-changed far more entries are journaled than the five lines of the
    // three-change write.
    EXPECT_GT(linesOf(journal.out).size(), 20u);
}

// The device is the truth: the write goes on, and the user is told.
TEST_F(JournalCommandsTest, AnUnwritableJournalDoesNotStopTheWrite) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = changedFile(devsim, {{"KFACTFLOWMTRA", "100500"}});
    const auto notAFolder = files.write("not-a-folder", "");
    // TESSALINE_APP_DIR names a plain file, so creating journal.csv beneath it fails with the
    // system's Not a directory.
    ScopedEnv unwritable("TESSALINE_APP_DIR", notAFolder.string());
    const CommandResult written = onDevice(devsim, "write", {"--only-changed", file});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    // After the progress, the one warning is all that remains on standard error, and the exit code
    // stays 0.
    EXPECT_EQ(takeProgress(written.err).rest,
              "tessaline-cli: the journal cannot be written: " + notAFolder.string() +
                  "/journal.csv: Not a directory; the write goes on.\n");
    // The simulator's dump holds 100500 at 1124, so the write reached the device despite the
    // journal failure.
    EXPECT_EQ(devsim.dump().at("1124"), "100500");
}
