// tessaline-cli diff: what a write of a file would change in the device, or in another file.

#include "CliDeviceFixture.h"

#include <fstream>

namespace {

using namespace clitest;

using Dump = std::map<std::string, std::string>;

class CompareCommandsTest : public CliDeviceTest {
protected:
    // The default configuration of the demo model, as the offline command saves it.
    std::string offlineFile(const std::string& name) const {
        const CommandResult result = cli({"offline", "--model", "K115FC", "--version", "030701", "--options",
                                          "-EG-ZL", path(name)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return path(name);
    }

    std::string copyOf(const std::string& file, const std::string& name) const {
        std::ofstream(path(name), std::ios::binary) << fileText(file);
        return path(name);
    }
};

const DemoDevice FullK115{"K115FC", "030701", "-EG-TP-ZL-ZU", {"--read-only-write", "store"}};
const DemoDevice K327{
    "K327FR", "030702", "-TA-ZL-ZU", {"--mode", "alternative", "--read-only-write", "store"}};

} // namespace

TEST_F(CompareCommandsTest, DeviceAgainstAFileListsExactlyTheChangedValues) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("device.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);

    const CommandResult same = onDevice(devsim, "diff", {file});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "");

    // Three values a write would change; the log clock a write sets from the PC's clock anyway.
    edit(file, {{"KFACTFLOWMTRA", "100500"}, {"LOGINTERVAL", "10"}, {"FREQ3", "1000"}, {"LOGTIME", "10000"}});
    const CommandResult changed = onDevice(devsim, "diff", {file});
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_EQ(changed.out, "FREQ3 \"Point 3 frequency\": 20.0 -> 100.0\n"
                           "KFACTFLOWMTRA \"K-factor flowmeter A\": 98.250 pulses/L -> 100.500 pulses/L\n"
                           "LOGINTERVAL \"Log interval\": 1 hour -> 24 hours\n");
    EXPECT_EQ(takeProgress(changed.err).rest, "");
    // Nothing was written: the device still holds what it held.
    EXPECT_EQ(onDevice(devsim, "diff", {file}).out, changed.out);
}

TEST_F(CompareCommandsTest, TwoFiles) {
    const std::string old = offlineFile("old.kxc");
    const std::string same = copyOf(old, "same.kxc");
    const std::string changed = copyOf(old, "changed.kxc");
    edit(changed, {{"TOTALUNIT", "2"}});
    // An offline file with the printer option has a Ticket page, which the others lack.
    const CommandResult ticket = cli({"offline", "--model", "K115FC", "--version", "030701", "--options",
                                      "-EG-ZL-ZP", path("ticket.kxc")});
    ASSERT_EQ(ticket.exitCode, 0) << ticket.err;
    const std::string header = copyOf(path("ticket.kxc"), "header.kxc");
    edit(header, {{"PRTHEADER1", "Ab,c\"d"}, {"PRTCOPIES", "2"}});
    std::string lacked;
    for (const char* row : {"PRTACCTOT,Print accumulated total", "PRTAUTOPRN,Print automatically",
                            "PRTCOMMODE,Port use", "PRTCOPIES,Copies", "PRTDELIVERY,Print delivery number",
                            "PRTDELIVNR,Next delivery number", "PRTHEADER1,Ticket header line 1",
                            "PRTHEADER2,Ticket header line 2"})
        lacked += std::string("Ticket,") + row + ",,,,,missing from " + old + "\r\n";

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{old, same}, 0, ""},
        {{old, changed}, 1, "TOTALUNIT \"Total unit\": L -> m3\n"},
        {{"--csv", changed, old}, 1,
         "page,identifier,caption,old,new,old raw,new raw,status\r\n"
         "Total,TOTALUNIT,Total unit,m3,L,2,1,different\r\n"},
        // The first file's model code names its options; the second's values go to the same pages.
        {{"--csv", path("ticket.kxc"), old}, 1, "page,identifier,caption,old,new,old raw,new raw,status\r\n" + lacked},
        // A field with a comma or a quote is quoted, its quotes doubled.
        {{"--csv", path("ticket.kxc"), header}, 1,
         "page,identifier,caption,old,new,old raw,new raw,status\r\n"
         "Ticket,PRTCOPIES,Copies,1,2,1,2,different\r\n"
         "Ticket,PRTHEADER1,Ticket header line 1,   VORNIQUEL,\"Ab,c\"\"d\",VORNIQUEL,\"Ab,c\"\"d\",different\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"diff"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = cli(arguments);
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// A file without a page leaves its values unknown: they are named, never compared with defaults.
TEST_F(CompareCommandsTest, ValuesAFileLacksAreMissing) {
    const std::string old = offlineFile("old.kxc");
    std::string text = fileText(old);
    const size_t section = text.find("[DATALOGGING]");
    ASSERT_NE(section, std::string::npos);
    text.erase(section, text.find('[', section + 1) - section);
    std::ofstream(path("short.kxc"), std::ios::binary) << withValue(text, "TOTALDEC", "3");
    const CommandResult result = cli({"diff", old, path("short.kxc")});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "TOTALDEC \"Total decimals\": 0.00 -> 0.000\n"
                          "LOGDAILY1 \"First daily log time\": missing from " + path("short.kxc") + "\n"
                          "LOGDAILY2 \"Second daily log time\": missing from " + path("short.kxc") + "\n"
                          "LOGINTERVAL \"Log interval\": missing from " + path("short.kxc") + "\n"
                          "LOGMODE \"Log mode\": missing from " + path("short.kxc") + "\n");
    EXPECT_NE(result.err.find("Missing, default taken: LOGINTERVAL"), std::string::npos) << result.err;
}

// As diff(1), trouble is 2: never taken for "the values differ".
TEST_F(CompareCommandsTest, UsageErrorsAndUnreadableSidesExitWith2) {
    const std::string old = offlineFile("old.kxc");
    const CommandResult other = cli({"offline", "--model", "N119BT", "--version", "030600", path("n119.kxc")});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    const std::vector<std::vector<std::string>> cases = {
        {"diff"},
        {"diff", old, old, old},
        {"diff", "--port", "/dev/null", old, old},
        {"diff", "--options", "EG", old, old},
        {"diff", old, path("none.kxc")},
        {"diff", old, path("n119.kxc")},
        {"diff", "--port", path("no-such-port"), old},
    };
    for (const auto& arguments : cases) {
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.back() << "\n" << result.err;
        EXPECT_EQ(result.out, "") << arguments.back();
    }
    EXPECT_NE(cli({"diff", old, path("n119.kxc")}).err.find("not valid for this model"), std::string::npos);
}

// A write of only what changed sends the three values, the M-factor's linearization point as one
// value with it, and the log clock; then the device holds the file.
TEST_F(CompareCommandsTest, WriteOnlyChangedSendsTheDifferencesAndLeavesNone) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(FullK115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("device.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
    edit(file, {{"KFACTFLOWMTRA", "100500"}, {"LOGINTERVAL", "10"}, {"MFACT3", "300"}});

    const CommandResult written = onDevice(devsim, "write", {"--only-changed", file});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "Loaded configuration from " + file + ".\nWritten all values correctly.\n");
    const Progress progress = takeProgress(written.err);
    EXPECT_EQ(progress.rest, "");
    // The device read whole, then FREQ3 with MFACT3, KFACTFLOWMTRA, LOGDATE, LOGINTERVAL, LOGTIME.
    const auto runs = progressRuns(progress);
    ASSERT_EQ(runs.size(), 3u) << written.err;
    EXPECT_EQ(runs[0].first, "Reading");
    EXPECT_GT(runs[0].second, 50u);
    EXPECT_EQ(runs[1], (std::pair<std::string, size_t>{"Writing", 6}));
    EXPECT_EQ(runs[2], (std::pair<std::string, size_t>{"Reading", 6}));
    const Dump dump = devsim.dump();
    EXPECT_EQ(dump.at("1124"), "100500");
    EXPECT_EQ(dump.at("1200"), "10");
    EXPECT_EQ(dump.at("1170:3"), std::to_string(300ULL * (1ULL << 24) + 200));

    const CommandResult after = onDevice(devsim, "diff", {file});
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_EQ(after.out, "");
}

// A device that answers in the Alternative mode: its values read beside the file, only the change sent.
TEST_F(CompareCommandsTest, WriteOnlyChangedInTheAlternativeMode) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K327));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("device.kxc");
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
    edit(file, {{"TOTALDEC", "1"}});
    const CommandResult before = onDevice(devsim, "diff", {file});
    EXPECT_EQ(before.exitCode, 1) << before.err;
    EXPECT_EQ(before.out.rfind("TOTALDEC ", 0), 0u) << before.out;
    const CommandResult written = onDevice(devsim, "write", {"--only-changed", file});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(devsim.dump().at("521"), "1");
    EXPECT_EQ(onDevice(devsim, "diff", {file}).exitCode, 0);
}
