/*
 * Runs the command-line tool against a simulated device, a tessaline-devsim process reached
 * through its pseudo-terminal, and checks what each device command does. A typical test starts a
 * DevsimProcess from a DemoDevice, may set registers through the tool's own write-register
 * command, then runs identify, read, write or an action command through onDevice. It then checks
 * the exit code, standard output, the progress lines split off standard error with takeProgress
 * and progressRuns, the saved file through configEntries, and the device's register dump. Error
 * logs and the journal land in the fixture's appDir, which TESSALINE_APP_DIR points at for each
 * test.
 */
#include "CliDeviceFixture.h"
#include "platform/LocalClock.h"
#include "platform/SerialPort.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace clitest;

using Dump = std::map<std::string, std::string>;

// Adds two helpers to the fixture: poke, which sets up the device, and offlineFile, which supplies
// the model's defaults as a file. Both run the tool itself, so a broken command fails the test at
// the setup step rather than later.
class DeviceCommandsTest : public CliDeviceTest {
protected:
    // Puts a value straight into the device's registers.
    void poke(const DevsimProcess& devsim, const std::vector<std::string>& registerValue,
              const std::string& mode = "standard") const {
        // The mode goes first, then the register, size and value exactly as the case lists them.
        // K327 answers only in the alternative mode, so its pokes must pass "alternative" here.
        std::vector<std::string> arguments = {"--mode", mode};
        arguments.insert(arguments.end(), registerValue.begin(), registerValue.end());
        // write-register also goes through onDevice, so it uses the same port and fixture options
        // as the command under test.
        const CommandResult result = onDevice(devsim, "write-register", arguments);
        // ASSERT in a void helper returns only from poke, not from the test. The test goes on, and
        // the later checks show the failure.
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    // The default configuration of a model, as the offline command saves it.
    std::string offlineFile(const std::string& name, const std::string& model, const std::string& version,
                            const std::string& options = "") const {
        // The output path must stay the last positional, so the options are inserted in front of
        // it. With options "-EG-ZL" the list becomes offline, --model, M, --version, V, --options,
        // -EG-ZL, path. An empty options string leaves --options out entirely.
        std::vector<std::string> arguments = {"offline", "--model", model, "--version", version, path(name)};
        if (!options.empty())
            arguments.insert(arguments.end() - 1, {"--options", options});
        const CommandResult result = cli(arguments);
        // EXPECT rather than ASSERT, because the helper returns a value. The path comes back even
        // when the command failed, and the caller's next step then fails on a missing or stale
        // file.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return path(name);
    }
};

// The entries of each extra list are passed to the simulator as given, after the model, version,
// serial and options that devsimArguments builds.
const DemoDevice FullK115{"K115FC", "030701", "-EG-TP-ZL-ZU", {"--read-only-write", "store"}};
// An empty options string means devsimArguments adds no --options at all, so this device runs
// without any option code.
const DemoDevice OldK115{"K115FC", "030500", "", {"--read-only-write", "store"}};
const DemoDevice K327{
    "K327FR", "030702", "-TA-ZL-ZU", {"--mode", "alternative", "--read-only-write", "store"}};
// N119 has a TICKET section and a text register, which lets the read and write tests cover texts
// as well as numbers.
const DemoDevice N119{"N119BT", "030600", "-ZU-ZL", {"--read-only-write", "store"}};

// The registers that hold the configuration, their texts without trailing blanks. The point selector
// shows whichever point was reached last, and any read of the points moves it. The tool fills a text
// with blanks where the simulated device starts with zero bytes; the text the device shows is the same.
Dump configuration(Dump dump) {
    // The register dump is taken by value, so erasing the point selector and trimming texts leaves
    // the simulator's own dump untouched.
    dump.erase("13");
    for (auto& [reg, value] : dump)
        value.erase(value.find_last_not_of(' ') + 1);
    return dump;
}

// The linearization point 3 of K115FC: frequency 1000 with the M-factor 300.
const std::string PackedPoint = std::to_string(300ULL * (1ULL << 24) + 1000);

} // namespace

// Checks that identify prints one tab-separated line for each identity field. The serial 4711 is
// printed as 0004711, and the version 030701 is printed as 03:07:01.
TEST_F(DeviceCommandsTest, IdentifyPrintsTheIdentity) {
    struct Case {
        DemoDevice device;
        std::string printed;
    };
    // The third case sets internal-id and unit-type on the simulator directly, which shows that
    // these two lines come from the device and not from the model code.
    const std::vector<Case> cases = {
        {FullK115, "serial\t0004711\nmodel\tK115FC\ninternal-id\t\nversion\t03:07:01\noptions\t-EG-TP-ZL-ZU\n"
                   "unit-type\t115\n"},
        // Answers only in the Alternative mode: the second serial-number read finds it.
        {K327, "serial\t0004711\nmodel\tK327FR\ninternal-id\t\nversion\t03:07:02\noptions\t-TA-ZL-ZU\n"
               "unit-type\t327\n"},
        {{"N119BT", "030600", "", {"--internal-id", "N119BT-P", "--unit-type", "4119"}},
         "serial\t0004711\nmodel\tN119BT\ninternal-id\tN119BT-P\nversion\t03:06:00\noptions\t\n"
         "unit-type\t4119\n"},
    };
    // A new simulator is started for each case, so no case sees registers or a port left over by
    // the one before it.
    for (const Case& c : cases) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(c.device));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const CommandResult result = onDevice(devsim, "identify");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.printed);
    }
}

// The simulator answers only at address 9, while the tool asks address 1, as the expected message
// shows. So every device command finds nobody on the bus.
TEST_F(DeviceCommandsTest, NoDeviceOnTheBus) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--address", "9"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = offlineFile("in.kxc", "K115FC", "030701");
    // Each entry is a command name followed by its own arguments. Read and write need a file, and
    // clear-total needs a total name, so that no case fails as a usage error (exit 2) instead of
    // as an absent device (exit 1).
    for (const auto& command : std::vector<std::vector<std::string>>{{"identify"},
                                                                     {"read", path("out.kxc")},
                                                                     {"write", file},
                                                                     {"restart"},
                                                                     {"clear-total", "ALLTOTALS"}}) {
        // One try with a 100 ms time-out keeps each of the five commands short. The same 100 ms
        // then shows up in the expected message.
        std::vector<std::string> arguments = {"--tries", "1", "--timeout", "100"};
        // The first element is skipped because onDevice puts the command name in front of the port
        // options on its own.
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        const CommandResult result = onDevice(devsim, command[0], arguments);
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_EQ(result.err, "No device found.\nNo answer from the device at address 1 on " +
                                  devsim.ptyPath() + " within 100 ms.\n")
            << command[0];
        EXPECT_EQ(result.out, "") << command[0];
    }
    // A read that finds no device must not leave an empty or partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(path("out.kxc")));

    // With --trace the last transaction follows, as the bus monitor shows it.
    const CommandResult traced =
        onDevice(devsim, "identify", {"--tries", "1", "--timeout", "100", "--trace"});
    EXPECT_EQ(traced.exitCode, 1);
    // rfind with position 0 only matches at the start, so it is used here as a starts-with check.
    // The trace lines may follow the first line in any form.
    EXPECT_EQ(traced.err.rfind("No device found.\n", 0), 0u) << traced.err;
    EXPECT_NE(traced.err.find("Response timeout"), std::string::npos) << traced.err;
}

// Another program holds the port: the message says so, not only the system's "busy".
TEST_F(DeviceCommandsTest, APortInUseByAnotherProgramSaysSo) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    // This second handle keeps the pty open for the whole identify run, and the tool's open then
    // fails with the system's busy error.
    platform::SerialPort other;
    ASSERT_TRUE(other.open(devsim.ptyPath())) << other.lastErrorText();
    const CommandResult result = onDevice(devsim, "identify");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Cannot open port " + devsim.ptyPath() + ": " + devsim.ptyPath() +
                              ": in use by another program (Device or resource busy)\n");
    other.close();
    // Once the other handle is closed, identify works again, which shows that the earlier failure
    // came only from the port being held.
    EXPECT_EQ(onDevice(devsim, "identify").exitCode, 0);
}

// Sets registers directly, reads the device to a file, and checks how the values appear in that
// file. The same cases cover four models, four file formats and both register modes.
TEST_F(DeviceCommandsTest, ReadSavesWhatTheDeviceHolds) {
    struct Case {
        DemoDevice device;
        std::string mode;                            // of the register writes
        std::vector<std::vector<std::string>> pokes; // register, size, value
        std::string file;                            // its extension selects the separator
        std::string separator;
        std::map<std::string, std::string> expected; // key (or section) to value in the file
    };
    // The expected map is the only reference for how each poke reads back. For example,
    // 0xFFFFFFFFFF in five bytes becomes TOTALCOMP 1099511627775, which is 2^40 - 1.
    const std::vector<Case> cases = {
        {FullK115,
         "standard",
         {{"1101", "1", "4"},
          {"1000", "5", "0xFFFFFFFFFF"},
          {"13", "1", "3"},
          {"1170", "6", PackedPoint},
          {"1362", "4", "0x41C80000"}},
         "full.kxc",
         "=",
         {{"TOTALDEC", "4"},
          {"TOTALCOMP", "1099511627775"},
          {"FREQ3", "1000"},
          {"MFACT3", "300"},
          {"EGREFTEMP", "25"},
          {"[DATALOGGING]", ""},
          {"ID", "K115FC_030701"},
          {"SERIAL", "0004711"},
          {"VERSION", "03:07:01"}}},
        {OldK115,
         "standard",
         {{"1101", "1", "0"}, {"1312", "4", "3600"}},
         "old.txt",
         "\t",
         {{"TOTALDEC", "0"}, {"RUNTIMESEC", "3600"}, {"ID", "K115FC_030500"}}},
        {K327,
         "alternative",
         {{"521", "1", "5"}, {"606", "4", "0xC1200000"}, {"580", "1", "9"}},
         "k327.csv",
         ";",
         {{"TOTALDEC", "5"},
          {"TAMIN", "-10"},
          {"LOGINTERVAL", "9"},
          {"ZUMODE", "1"},
          {"ID", "K327FR_030702"}}},
        {N119,
         "standard",
         {{"2090", "16", "0x41420000000000000000000000000000"}, {"2021", "1", "3"}},
         "n119.cfg",
         "=",
         {{"PRTHEADER1", "AB"}, {"TOTALDEC", "3"}, {"[TICKET]", ""}, {"ID", "N119BT_030600"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(c.device));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        // A failed poke only ends poke, so the read still runs. Its key checks then show which
        // value did not arrive.
        for (const auto& p : c.pokes)
            poke(devsim, p, c.mode);
        const CommandResult result = onDevice(devsim, "read", {path(c.file)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // A read with no failed parameter prints exactly these two lines, and standard error holds
        // nothing besides the progress lines.
        EXPECT_EQ(result.out, "Saved configuration.\nRead all values correctly.\n");
        const Progress progress = takeProgress(result.err);
        EXPECT_EQ(progress.rest, "");
        const auto runs = progressRuns(progress);
        // Exactly one run must be seen: a single Reading pass that climbs to its total.
        ASSERT_EQ(runs.size(), 1u) << result.err;
        EXPECT_EQ(runs[0].first, "Reading");
        // This is only a lower bound. The expected keys include header keys and section names, so
        // the check just rules out a run shorter than what was checked.
        EXPECT_GE(runs[0].second, c.expected.size());
        // The separator must match the extension the case chose: "=" for .kxc and .cfg, a tab for
        // .txt, and ";" for .csv. With the wrong one, configEntries finds no key lines at all.
        const auto entries = configEntries(fileText(path(c.file)), c.separator);
        for (const auto& [key, value] : c.expected) {
            // ASSERT, because a missing key would make at() throw on the next line.
            ASSERT_TRUE(entries.count(key)) << key;
            EXPECT_EQ(entries.at(key), value) << key;
        }
    }
}

// Standard error goes to a pipe here: a line per parameter would fill a log file with them.
TEST_F(DeviceCommandsTest, ProgressAwayFromATerminalIsAFewLines) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const CommandResult result = onDevice(devsim, "read", {path("out.kxc")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Progress progress = takeProgress(result.err);
    ASSERT_FALSE(progress.lines.empty());
    // The total being above 50 and equal to the last count means the run ended on its final
    // parameter, even with few lines printed.
    const auto [count, total] = progress.lines.back().second;
    EXPECT_GT(total, 50u);
    EXPECT_EQ(count, total);
    EXPECT_LE(progress.lines.size(), 4u) << result.err;
}

// The simulator answers register 1101 with exception code 2, and the log shows that as "Error: 2,
// Illegal data address". The read still saves the file but exits with 1.
TEST_F(DeviceCommandsTest, ReadWithFailedParametersStillSavesAndNamesTheLog) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--fault-exception", "1101:2"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const CommandResult result = onDevice(devsim, "read", {path("out.kxc")});
    // Only "Saved configuration." is printed. The "Read all values correctly." line is missing
    // here, which is how a partial read shows on standard output.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Saved configuration.\n");
    const std::string err = takeProgress(result.err).rest;
    ASSERT_EQ(err.rfind("Please check the error log: ", 0), 0u) << err;
    // The message is "Please check the error log: " (28 characters), then the path, then " .\n" (3
    // characters). Taking the middle gives the log path.
    const std::string log = err.substr(28, err.size() - 28 - 3);
    EXPECT_EQ(err.substr(err.size() - 3), " .\n");
    // The log lands in the folder that the fixture's TESSALINE_APP_DIR names. This is why each
    // test gets a folder of its own.
    EXPECT_EQ(std::filesystem::path(log).parent_path(), appDir.path());
    const std::string logText = fileText(log);
    // The log writes its lines with CRLF endings, so each search includes "\r\n".
    EXPECT_NE(logText.find("Model ID: K115FC_030701\r\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Tool Version: Version: 3.4\r\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find(", Error: 2, Illegal data address\r\n"), std::string::npos) << logText;
    // Every other value was read and saved.
    const auto entries = configEntries(fileText(path("out.kxc")), "=");
    // These values come from the simulator's starting registers, since this test pokes nothing.
    // They show that the read went past the failed register.
    EXPECT_EQ(entries.at("TOTALCOMP"), "1234567");
    EXPECT_EQ(entries.at("TOTALDEC"), "2");
}

// Reads the device, edits some values in the file, writes the file back, and checks both the
// registers that arrived and the progress of the write.
TEST_F(DeviceCommandsTest, WriteSendsTheFileAndReadsItBack) {
    struct Case {
        DemoDevice device;
        std::map<std::string, std::string> values; // in the file
        // Keys are register numbers. "1170:3" names point 3 of the linearization register.
        Dump arrived;                              // in the device's registers
    };
    // 1103626240 is 0x41C80000 and 3240099840 is 0xC1200000. These are the same register values
    // that the read test poked for EGREFTEMP 25 and TAMIN -10.
    const std::vector<Case> cases = {
        // Without the automatic K-factor unit the K-factor of the Total page goes out as well.
        {FullK115,
         {{"TOTALDEC", "3"},
          {"FREQ3", "1000"},
          {"MFACT3", "300"},
          {"EGREFTEMP", "25"},
          {"LOGINTERVAL", "11"},
          {"FLOWMTRAUTOKUNIT", "0"},
          {"KFACTTOTAL", "2500"}},
         {{"1101", "3"},
          {"1170:3", PackedPoint},
          {"1362", "1103626240"},
          {"1200", "11"},
          {"1120", "0"},
          {"1104", "2500"}}},
        {K327, {{"TOTALDEC", "1"}, {"TAMIN", "-10"}}, {{"521", "1"}, {"606", "3240099840"}}},
        {N119, {{"PRTHEADER1", "HELLO"}, {"TOTALDEC", "3"}}, {{"2090", "HELLO "}, {"2021", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.model);
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(c.device));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const std::string file = path("device.kxc");
        // Each case starts from a file read from its own device, so the file is valid for that
        // model, version and set of options before the edit.
        ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
        // edit rewrites the file in place, and withValue fails the test if a key line is missing.
        edit(file, c.values);
        const CommandResult result = onDevice(devsim, "write", {file});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Loaded configuration from " + file + ".\nWritten all values correctly.\n");
        // All values go out, then all come back.
        const Progress progress = takeProgress(result.err);
        EXPECT_EQ(progress.rest, "");
        const auto runs = progressRuns(progress);
        // A full write shows two runs: Writing up to n, then Reading up to the same n as the write
        // reads back what it sent.
        ASSERT_EQ(runs.size(), 2u) << result.err;
        EXPECT_EQ(runs[0].first, "Writing");
        EXPECT_EQ(runs[1].first, "Reading");
        EXPECT_EQ(runs[0].second, runs[1].second);
        const Dump dump = devsim.dump();
        for (const auto& [reg, value] : c.arrived) {
            ASSERT_TRUE(dump.count(reg)) << reg;
            // Only the start of each register is compared. The N119 text register holds 16
            // characters, so "HELLO " matches its first six, with the blank that follows the text.
            EXPECT_EQ(dump.at(reg).substr(0, value.size()), value) << reg;
        }
    }
}

// An offline file chosen with fewer options has no values for some pages of the device: the write
// sends the definition defaults there, and says so.
TEST_F(DeviceCommandsTest, WriteNamesThePagesTheFileHasNoSectionFor) {
    // The file leaves out the TP option, so it has no TEMPERATURE section for the device's
    // Temperature page.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = offlineFile("fewer.kxc", "K115FC", "030701", "-EG-ZL-ZU");
    const std::string section = "Section [TEMPERATURE] is missing from " + file +
                                ": the page Temperature of the device gets the definition defaults.\n";
    // Defaults in place of values are sent only when asked for.
    const CommandResult refused = onDevice(devsim, "write", {file});
    // Without --allow-defaults the write is refused before anything is sent. The empty progress
    // list confirms that no parameter went out.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.rfind(section, 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("Missing, default taken: TPUNIT\n"), std::string::npos) << refused.err;
    EXPECT_TRUE(takeProgress(refused.err).lines.empty()) << "values were sent";

    const CommandResult result = onDevice(devsim, "write", {file, "--allow-defaults"});
    // Exit 1 even though every value was written. Standard output names the option mismatch, and
    // standard error names the section and the defaults that were taken.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Loaded configuration from " + file +
                              ". Configuration is valid for different device options. Please check loaded "
                              "values.\nWritten all values correctly.\n");
    const std::string rest = takeProgress(result.err).rest;
    EXPECT_EQ(rest.rfind(section, 0), 0u) << rest;
    EXPECT_NE(rest.find("Missing, default taken: TPUNIT\n"), std::string::npos) << rest;
}

// hhmmss and yyMMdd of the PC's clock, as the device keeps its log clock.
std::pair<uint64_t, uint64_t> logClockNow() {
    // The device's log clock as two numbers. For example, 14:05:09 gives 14 * 10000 + 5 * 100 + 9
    // = 140509. The date is packed the same way from the last two digits of the year, then the
    // month and the day.
    const platform::LocalTime now = platform::localNow();
    return {uint64_t(now.hour * 10000 + now.minute * 100 + now.second),
            uint64_t((now.year % 100) * 10000 + now.month * 100 + now.day)};
}

// A file read yesterday must not set the device's log clock back to yesterday.
TEST_F(DeviceCommandsTest, WriteSetsTheLogClockFromThePcUnlessAskedForTheFiles) {
    // The file's log clock is set to values that the PC's clock cannot show at the time of the
    // run. A write that kept them would fail the first check.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("yesterday.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
    edit(file, {{"LOGTIME", "10203"}, {"LOGDATE", "200101"}});

    // The write's clock value must lie between the two readings taken around the run.
    const auto before = logClockNow();
    const CommandResult result = onDevice(devsim, "write", {file});
    const auto after = logClockNow();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Dump dump = devsim.dump();
    const uint64_t time = std::stoull(dump.at("1202")), date = std::stoull(dump.at("1204"));
    // Over midnight the clock may run from the end of one day into the next.
    EXPECT_TRUE(before.first <= after.first ? before.first <= time && time <= after.first
                                            : time >= before.first || time <= after.first)
        << time;
    EXPECT_TRUE(date == before.second || date == after.second) << date;

    // --file-log-clock makes the write send the file's LOGTIME and LOGDATE unchanged, so registers
    // 1202 and 1204 hold exactly the edited values.
    const CommandResult fileClock = onDevice(devsim, "write", {file, "--file-log-clock"});
    ASSERT_EQ(fileClock.exitCode, 0) << fileClock.err;
    dump = devsim.dump();
    EXPECT_EQ(dump.at("1202"), "10203");
    EXPECT_EQ(dump.at("1204"), "200101");
}

// A text longer than its edit would reach the device cut some other way than the page cuts it (the
// device keeps the last characters): nothing is sent, and --apply-limits sends the page's start.
TEST_F(DeviceCommandsTest, ATextLongerThanItsEditIsNamedAndCutAsThePageCutsIt) {
    // PRTTOTALTXT allows 7 characters, so the 9-character SUBTOTAL1 is named with what the page
    // makes of it: its first 7 characters, SUBTOTA.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(N119));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = offlineFile("in.kxc", "N119BT", "030600", N119.options);
    edit(file, {{"PRTTOTALTXT", "SUBTOTAL1"}});
    const std::string named =
        "Outside the limits: PRTTOTALTXT \"Total caption\" = SUBTOTAL1: at most 7 characters; the page "
        "makes it SUBTOTA.\n";
    const Dump before = devsim.dump();
    const CommandResult refused = onDevice(devsim, "write", {file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(takeProgress(refused.err).rest, named + "Nothing was written: the values above are outside the "
                                                      "limits the pages keep (--apply-limits writes what the "
                                                      "pages make of them).\n");
    // Comparing the whole dump before and after shows that the refused write changed no register,
    // not only the text register.
    EXPECT_EQ(devsim.dump(), before);

    const CommandResult applied = onDevice(devsim, "write", {file, "--apply-limits"});
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_NE(applied.out.find("Applied limit: PRTTOTALTXT \"Total caption\" SUBTOTAL1 -> SUBTOTA (at most 7 "
                               "characters).\n"),
              std::string::npos)
        << applied.out;
    // With --apply-limits the warning stays on standard error, but the "Nothing was written" line
    // is gone, and the applied change goes to standard output.
    EXPECT_EQ(takeProgress(applied.err).rest, named);
}

// A round trip: read the device into a file, overwrite it with the model defaults, then write the
// file back. Afterwards the configuration registers must match the state before the read.
TEST_F(DeviceCommandsTest, ReadSaveLoadWriteLeavesTheRegistersAsTheyWere) {
    struct Case {
        DemoDevice device;
        std::string mode;
        std::vector<std::vector<std::string>> pokes;
    };
    const std::vector<Case> cases = {
        {FullK115,
         "standard",
         {{"1101", "1", "4"}, {"13", "1", "3"}, {"1170", "6", PackedPoint}, {"1383", "4", "815"}}},
        {OldK115, "standard", {{"1101", "1", "0"}, {"1150", "1", "2"}}},
        {K327, "alternative", {{"521", "1", "5"}, {"606", "4", "0xC1200000"}}},
        {N119, "standard", {{"2090", "16", "0x41420000000000000000000000000000"}, {"2021", "1", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.model + " " + c.device.version);
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(c.device));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        for (const auto& p : c.pokes)
            poke(devsim, p, c.mode);
        // configuration() drops the point selector and trailing blanks. Registers that only
        // reading moves, or padding, would otherwise break the comparison.
        const Dump before = configuration(devsim.dump());
        ASSERT_FALSE(before.empty());

        const CommandResult read = onDevice(devsim, "read", {path("device.kxc")});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        // The model's defaults overwrite what was poked, so the last write has something to put back.
        const std::string defaults =
            offlineFile("defaults.kxc", c.device.model, c.device.version, c.device.options);
        // --no-readback skips the second Reading run, which this step does not need.
        const CommandResult reset = onDevice(devsim, "write", {defaults, "--no-readback"});
        ASSERT_EQ(reset.exitCode, 0) << reset.err;
        // If the defaults happened to equal the poked state, the final equality would prove
        // nothing. This check makes sure the reset really changed something.
        ASSERT_NE(configuration(devsim.dump()), before);

        // The log clock as read, not the PC's.
        const CommandResult write = onDevice(devsim, "write", {path("device.kxc"), "--file-log-clock"});
        EXPECT_EQ(write.exitCode, 0) << write.err;
        EXPECT_EQ(configuration(devsim.dump()), before);
    }
}

// A hand-edited file with values no page would take: nothing reaches the device unless the pages'
// corrections are asked for, and then those are what arrives.
TEST_F(DeviceCommandsTest, WriteSendsNoValueOutsideTheLimitsOfThePages) {
    // Four values are edited so that each breaks one kind of limit: "never 0", a firmware maximum,
    // and "at least 1" twice.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("edited.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
    edit(file, {{"COMADDRESS", "0"}, {"COMDEL", "9999"}, {"FLOWRATECUTOFF", "0"}, {"PULSEAMOUNT", "0"}});
    const std::string named =
        "Outside the limits: COMADDRESS \"Modbus address\" = 0: never 0; the page makes it 1.\n"
        "Outside the limits: COMDEL \"Response delay\" = 9999: at most 255 on this firmware; the page makes "
        "it 255.\n"
        "Outside the limits: FLOWRATECUTOFF \"Low flow cut-off\" = 0: at least 1; the page makes it 1.\n"
        "Outside the limits: PULSEAMOUNT \"Amount per pulse\" = 0: at least 1; the page makes it 1.\n";
    const Dump before = devsim.dump();

    // Standard output has only the loaded line, and standard error has the named values and the
    // refusal. Together with the unchanged dump, this shows the write was refused whole.
    const CommandResult refused = onDevice(devsim, "write", {file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "Loaded configuration from " + file + ".\n");
    EXPECT_EQ(refused.err, named + "Nothing was written: the values above are outside the limits the pages "
                                   "keep (--apply-limits writes what the pages make of them).\n");
    EXPECT_EQ(devsim.dump(), before);

    // Converting the file names them as well, as a warning.
    const CommandResult converted = cli({"convert", file, path("edited.txt")});
    EXPECT_NE(converted.err.find(named), std::string::npos) << converted.err;

    const CommandResult applied = onDevice(devsim, "write", {file, "--apply-limits"});
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(applied.out, "Loaded configuration from " + file +
                               ".\n"
                               "Applied limit: COMADDRESS \"Modbus address\" 0 -> 1 (never 0).\n"
                               "Applied limit: COMDEL \"Response delay\" 9999 -> 255 (at most 255 on this "
                               "firmware).\n"
                               "Applied limit: FLOWRATECUTOFF \"Low flow cut-off\" 0 -> 1 (at least 1).\n"
                               "Applied limit: PULSEAMOUNT \"Amount per pulse\" 0 -> 1 (at least 1).\n"
                               "Written all values correctly.\n");
    EXPECT_EQ(takeProgress(applied.err).rest, named);
    const Dump dump = devsim.dump();
    // Each corrected value lands in its register: 1 for COMADDRESS, 255 for COMDEL, 1 for
    // FLOWRATECUTOFF, and 1 for PULSEAMOUNT.
    EXPECT_EQ(dump.at("1181"), "1");
    EXPECT_EQ(dump.at("1184"), "255");
    EXPECT_EQ(dump.at("1116"), "1");
    EXPECT_EQ(dump.at("1152"), "1");
}

// Covers three outcomes of loading a file: another model is refused, another firmware version of
// the same model loads with a warning, and a file that does not exist fails to read.
TEST_F(DeviceCommandsTest, FileOfAnotherModelIsRefused) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const Dump before = devsim.dump();

    const std::string other = offlineFile("other.kxc", "K327FR", "030702");
    edit(other, {{"TOTALDEC", "0"}});
    const CommandResult refused = onDevice(devsim, "write", {other});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Selected file is not valid for this model.\n");
    EXPECT_EQ(refused.out, "");
    // The refused file of another model changes no register.
    EXPECT_EQ(devsim.dump(), before);

    // The same model with another firmware version loads, with a warning.
    const std::string newer = offlineFile("newer.kxc", "K115FC", "030702");
    edit(newer, {{"TOTALDEC", "0"}});
    const CommandResult warned = onDevice(devsim, "write", {newer, "--no-readback"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(warned.out,
              "Loaded configuration from " + newer +
                  ". Configuration is valid for a different firmware version. Please check loaded "
                  "values.\nWritten all values correctly.\n");
    // The newer-version file was really sent: TOTALDEC, edited to 0, arrives in register 1101.
    EXPECT_EQ(devsim.dump().at("1101"), "0");

    const CommandResult missing = onDevice(devsim, "write", {path("missing.kxc")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Cannot read " + path("missing.kxc") + ".\n");
}

TEST_F(DeviceCommandsTest, OfflineFileWithOptionsIsWrittenToItsModel) {
    // An offline configuration names its model with the chosen options (K115FC-EG-ZL), the device
    // without them; the file belongs to the model all the same.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "-EG-ZL", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = offlineFile("offline.kxc", "K115FC", "030701", "-EG-ZL");
    edit(file, {{"TOTALDEC", "2"}, {"LOGINTERVAL", "17"}});
    const CommandResult result = onDevice(devsim, "write", {file, "--no-readback"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Loaded configuration from " + file + ".\nWritten all values correctly.\n");
    const Dump dump = devsim.dump();
    EXPECT_EQ(dump.at("1101"), "2");
    EXPECT_EQ(dump.at("1200"), "17");
}

// Checks that the action commands change the device: clear-total, restart, factory-reset and
// shelf.
TEST_F(DeviceCommandsTest, DeviceCommandsAct) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    // Nonzero totals in 1000 and 1008, and a TOTALDEC other than its default, so that each later
    // command leaves a change the dump can show.
    poke(devsim, {"1000", "5", "999"});
    poke(devsim, {"1008", "4", "555"});
    poke(devsim, {"1101", "1", "5"});

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const CommandResult cleared = onDevice(devsim, "clear-total", {"ALLTOTALS"});
    // The device gets its four seconds before the command returns.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err;
    Dump dump = devsim.dump();
    // The dump's operator[] would insert an empty value for a missing register, so an absent
    // register fails here as a mismatch rather than throwing.
    EXPECT_EQ(dump["1000"], "0");
    EXPECT_EQ(dump["1008"], "0");

    const CommandResult restarted = onDevice(devsim, "restart");
    EXPECT_EQ(restarted.exitCode, 0) << restarted.err;
    dump = devsim.dump();
    // After restart, the simulator's register 25 reads 24801 and TOTALDEC keeps the poked 5. After
    // factory reset, register 25 reads 32694 and TOTALDEC goes back to 2.
    EXPECT_EQ(dump["25"], "24801");
    EXPECT_EQ(dump["1101"], "5");

    const CommandResult reset = onDevice(devsim, "factory-reset");
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    dump = devsim.dump();
    EXPECT_EQ(dump["25"], "32694");
    EXPECT_EQ(dump["1101"], "2");

    const CommandResult shelved = onDevice(devsim, "shelf");
    EXPECT_EQ(shelved.exitCode, 0) << shelved.err;
    // After shelf the device no longer answers, so identify fails just as it does with no device
    // on the bus.
    const CommandResult gone = onDevice(devsim, "identify", {"--tries", "1", "--timeout", "100"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "No device found.\nNo answer from the device at address 1 on " + devsim.ptyPath() +
                            " within 100 ms.\n");
}

// Every usage error exits with 2 and writes nothing to standard output. Only the start of standard
// error is compared, so longer messages may follow the first line.
TEST_F(DeviceCommandsTest, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {{"identify", "extra"}, "Unexpected arguments."},
        // An unset variable in a script must not start a scan that talks to whatever answers.
        {{"identify", "--port", ""}, "Option --port needs a port number or a device path."},
        {{"read", "--port", "", "out.kxc"}, "Option --port needs a port number or a device path."},
        {{"read"}, "Unexpected arguments."},
        {{"read", "--speed", "300", "out.kxc"}, "Option --speed takes one of"},
        {{"write", "a.kxc", "b.kxc"}, "Unexpected arguments."},
        {{"write", "--readback", "x", "a.kxc"}, "Unknown option --readback."},
        {{"restart", "--address"}, "Option --address needs a value."},
        {{"clear-total"}, "Unexpected arguments."},
        {{"clear-total", "TOTALDAY"}, "No total named TOTALDAY."},
        {{"offline", "--version", "030701", "out.kxc"}, "offline needs --model CODE"},
        {{"offline", "--model", "K115FC", "--version", "3.7", "out.kxc"}, "offline needs --model CODE"},
        {{"offline", "--model", "K115FC", "--version", "030701", "--options", "-EG-EL", "o.kxc"},
         "Options EG and EL, and TA and TP, exclude each other."},
        {{"offline", "--model", "K115FC", "--version", "030701", "--options", "-XY", "o.kxc"},
         "No option XY in offline configuration"},
        {{"offline", "--model", "K115FC", "--version", "030701"}, "Unexpected arguments."},
        {{"convert", "a.kxc"}, "Unexpected arguments."},
        {{"convert", "--options", "EG", "a.kxc", "b.kxc"}, "Option codes look like -EG-ZL."},
    };
    for (const Case& c : cases) {
        const CommandResult result = cli(c.arguments);
        // The command name is enough to identify a failing case, because it is the first argument
        // of each case.
        EXPECT_EQ(result.exitCode, 2) << c.arguments[0];
        EXPECT_EQ(result.err.rfind(c.firstLine, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A reply that comes after its time-out must not pass for the answer to the next request: with every
// reply late, nothing is read at all, rather than every value from its neighbour.
TEST_F(DeviceCommandsTest, LateRepliesAreNeverTakenForValues) {
    // Each reply comes 300 ms late against a 200 ms time-out with two tries. A reply that arrives
    // late must never be taken as the answer to the next request.
    DevsimProcess late(TESSALINE_DEVSIM_PATH,
                       devsimArguments({"K115FC", "030701", "", {"--fault-delay", "300"}}));
    ASSERT_TRUE(late.started()) << late.error();
    const std::vector<std::string> slowLine = {"--timeout", "200", "--tries", "2"};
    const CommandResult identify = onDevice(late, "identify", slowLine);
    EXPECT_EQ(identify.exitCode, 1) << identify.out;
    EXPECT_EQ(identify.err, "No device found.\nNo answer from the device at address 1 on " + late.ptyPath() +
                                " within 200 ms.\n");
    // The read reuses the slow line settings and appends the output path. The fault loop later
    // swaps in only that last element.
    std::vector<std::string> readArguments = slowLine;
    readArguments.push_back(path("late.kxc"));
    const CommandResult read = onDevice(late, "read", readArguments);
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_EQ(read.out, "");

    // Late and doubled replies to single registers: the values still come out right.
    DevsimProcess clean(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(clean.started()) << clean.error();
    ASSERT_EQ(onDevice(clean, "read", {path("clean.kxc")}).exitCode, 0);
    // Register 1184 gets one late reply, then one doubled reply; --fault-limit 1 keeps it to one
    // fault each. The file must still match a read without faults.
    const std::vector<std::vector<std::string>> faults = {
        {"--fault-delay", "300", "--fault-register", "1184", "--fault-limit", "1"},
        {"--fault-double", "--fault-register", "1184", "--fault-limit", "1"},
    };
    for (const auto& fault : faults) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", fault}));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        readArguments.back() = path("faulty.kxc");
        const CommandResult result = onDevice(devsim, "read", readArguments);
        EXPECT_EQ(result.exitCode, 0) << fault[0] << ": " << result.err;
        auto expected = configEntries(fileText(path("clean.kxc")), "=");
        auto got = configEntries(fileText(path("faulty.kxc")), "=");
        // Date is left out of the comparison because the two files come from separate runs.
        expected.erase("Date");
        got.erase("Date");
        EXPECT_EQ(got, expected) << fault[0];
    }
}

// The port itself fails (the device is gone): the run stops at once with the system's reason instead
// of trying every remaining parameter.
TEST_F(DeviceCommandsTest, APortThatFailsMidRunStopsTheRun) {
    // The simulator hangs up the port partway through, and both read and write must stop at that
    // point instead of trying every remaining parameter.
    const std::string file = offlineFile("in.kxc", "K115FC", "030701");
    // Each name is copied into a std::string, so comparing it with "read" compares the text, not
    // the pointers.
    for (const std::string command : {"read", "write"}) {
        SCOPED_TRACE(command);
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                             devsimArguments({"K115FC", "030701", "", {"--fault-hang-up", "40"}}));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const CommandResult result = onDevice(devsim, command, {command == "read" ? path("out.kxc") : file});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out.find("all values correctly"), std::string::npos) << result.out;
        const std::string rest = takeProgress(result.err).rest;
        EXPECT_NE(rest.find(devsim.ptyPath() + ": Input/output error"), std::string::npos) << rest;
        // One log with the one parameter that met the failed port, and the reason.
        std::vector<std::string> logs;
        // journal.csv is skipped, so only error logs are counted, and exactly one must exist.
        for (const auto& entry : std::filesystem::directory_iterator(appDir.path()))
            if (entry.path().filename() != "journal.csv")
                logs.push_back(fileText(entry.path()));
        ASSERT_EQ(logs.size(), 1u);
        // The journal names the value that met the failed port, and why.
        if (command == "write") {
            EXPECT_NE(fileText(appDir.path() / "journal.csv")
                          .find(",failed: " + devsim.ptyPath() + ": Input/output error\r\n"),
                      std::string::npos);
        }
        size_t failed = 0;
        // Counts the ", Error: " entries in the log. More than one means parameters were still
        // tried after the port failed.
        for (size_t at = logs[0].find(", Error: "); at != std::string::npos;
             at = logs[0].find(", Error: ", at + 1))
            ++failed;
        EXPECT_EQ(failed, 1u) << "the run went on after the port failed:\n" << logs[0];
        EXPECT_NE(logs[0].find("Input/output error\r\n"), std::string::npos) << logs[0];
        // The folder is emptied after each command, so the write's loop counts only the write's
        // log, not the read's.
        std::filesystem::remove_all(appDir.path());
        std::filesystem::create_directories(appDir.path());
    }
}

// A definition file that describes no parameter is a model that cannot load, not one with nothing
// to read.
TEST_F(DeviceCommandsTest, ReadOfAModelWithoutParametersFails) {
    // A model definition with a header and no parameter lines, together with an empty labels file,
    // placed in a data folder of the test's own.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    TempDir data;
    data.write("lib/cfg/dev/K115FC_030701.cfg", "VERSION=030701;\r\n10=Operator\r\n");
    data.write("lib/cfg/dev/lbl/K115FC_030701_lbls.cfg", "");
    // runCommand is called directly, because cli() would put the real data folder in front with
    // its own --cfg-dir.
    const CommandResult result = runCommand(TESSALINE_CLI_PATH, {"--cfg-dir", data.path().string(), "read",
                                                                 "--port", devsim.ptyPath(), path("o.kxc")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Nothing is printed to standard output, and standard error starts with the load failure,
    // followed by the identity that was read.
    EXPECT_EQ(result.err.rfind("Unit-File holds no parameters.", 0), 0u) << result.err;
    // The device was identified whole: the user is told which one could not be served.
    EXPECT_NE(result.err.find("Serialnumber: 0004711, Model: K115FC, Version: 03:07:01\n"), std::string::npos)
        << result.err;
}

// The output of a read must be writable before the device is read.
TEST_F(DeviceCommandsTest, ReadChecksItsOutputFirst) {
    // The output's folder does not exist, so the file cannot be created.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", {}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string out = path("missing-folder/out.kxc");
    const CommandResult result = onDevice(devsim, "read", {out});
    EXPECT_EQ(result.exitCode, 1);
    // No progress line shows that the output check failed before any parameter was read, and the
    // error names both the path and the system's reason.
    EXPECT_TRUE(takeProgress(result.err).lines.empty()) << "the device was read first";
    EXPECT_NE(result.err.find(out), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
}
