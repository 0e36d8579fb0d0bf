#include "CliDeviceFixture.h"

#include "support/CommandRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <regex>
#include <thread>

namespace {

using namespace clitest;
using Clock = std::chrono::steady_clock;

// The pseudo-terminal delivers at once, but a sanitized simulator on a busy machine may take a while
// to answer: the tests give it far more than a device's reply delay, so that what they check is what
// the scan finds, not how fast the machine is (the benchmark measures that).
const std::string kTestReplyDelay = "60";

class BusCommandsTest : public CliDeviceTest {
protected:
    CommandResult scan(const DevsimProcess& devsim, std::vector<std::string> arguments) const {
        return onDevice(devsim, "scan", std::move(arguments));
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

TEST_F(BusCommandsTest, FindsExactlyTheDevicesOfABus) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--address", "2,9,14", "--model",
                          "K115FC,K327FR,N119BT", "--version", "030701,030702,030600", "--serial",
                          "1201,1202,1203", "--options", "-EG"});
    ASSERT_TRUE(devsim.started()) << devsim.error();

    const CommandResult result =
        scan(devsim, {"--addresses", "1-15", "--reply-delay", kTestReplyDelay, "--csv"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                     "address;speed;protocol;serial;model;version;options",
                                     "2;9600;RTU;0001201;K115FC;03:07:01;-EG",
                                     "9;9600;RTU;0001202;K327FR;03:07:02;-EG",
                                     "14;9600;RTU;0001203;N119BT;03:06:00;-EG",
                                 }));
    EXPECT_NE(result.err.find("address 15 of 15\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Found 3 devices."), std::string::npos) << result.err;
}

// A device set to 19200 bit/s hears nothing of the scan at 9600; the scan finds it at its own speed
// and says so.
TEST_F(BusCommandsTest, FindsADeviceAtItsOwnSpeedOnly) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--pace", "19200", "--check-speed"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();

    const CommandResult result =
        scan(devsim, {"--addresses", "1-3", "--speeds", "9600,19200", "--reply-delay", kTestReplyDelay});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lines(result.out),
              (std::vector<std::string>{"Address 1, 19200 bit/s, RTU: Serialnumber: 0004711, Model: K115FC, "
                                        "Version: 03:07:01, Options: "}));
    EXPECT_NE(result.err.find("address 3 of 3 (19200 RTU)"), std::string::npos) << result.err;
}

// Any reply tells that a device is there, even one that cannot be identified; the reason is the
// result of the transaction that failed.
TEST_F(BusCommandsTest, ListsADeviceThatAnswersButIsNotIdentified) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--fault-bad-checksum"}, "Address 1, 9600 bit/s, RTU: answers, not identified: Structure corrupt"},
        {{"--fault-exception", "173:2"},
         "Address 1, 9600 bit/s, RTU: answers, not identified: Illegal data address (error code 2)"},
        {{"--fault-exception", "160:4"},
         "Address 1, 9600 bit/s, RTU: answers, not identified: Slave device failure (error code 4)"},
    };
    for (const auto& [fault, line] : cases) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments({"K115FC", "030701", "", fault}));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const CommandResult result = scan(devsim, {"--addresses", "1-2", "--reply-delay", kTestReplyDelay});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(lines(result.out), std::vector<std::string>{line}) << fault[0];
    }
}

// Nothing answers: every address costs only the short wait, never the full time-out and its tries.
TEST_F(BusCommandsTest, ASilentBusIsReportedWithinABound) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--fault-silent"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();

    const auto start = Clock::now();
    const CommandResult result = scan(devsim, {"--speeds", "115200", "--csv"});
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "address;speed;protocol;serial;model;version;options\n");
    EXPECT_NE(result.err.find("address 247 of 247\nNo device found.\n"), std::string::npos) << result.err;
    // 247 full time-outs with three tries would take six minutes.
    EXPECT_LT(took, std::chrono::seconds(40));
}

// Ctrl-C ends the scan between two addresses, with what it found printed and the exit code of a
// scan that found something.
TEST_F(BusCommandsTest, InterruptedScanEndsWithWhatItFound) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--address", "2"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();

    Clock::time_point interrupted;
    const CommandResult result = runCommandWatching(
        TESSALINE_CLI_PATH,
        {"--cfg-dir", TESSALINE_DATA_DIR, "scan", "--port", devsim.ptyPath(), "--reply-delay", "300"},
        [&interrupted](pid_t pid) {
            // Address 2 is found within about a second; the whole scan would take minutes.
            std::this_thread::sleep_for(std::chrono::seconds(4));
            interrupted = Clock::now();
            ::kill(pid, SIGINT);
        },
        60000);
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(5)) << "ends at the next address";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lines(result.out),
              (std::vector<std::string>{"Address 2, 9600 bit/s, RTU: Serialnumber: 0004711, Model: K115FC, "
                                        "Version: 03:07:01, Options: "}));
    EXPECT_NE(result.err.find("Scan cancelled.\nFound 1 device.\n"), std::string::npos) << result.err;
}

// The statistics line of --stats, as numbers by name; empty when standard error has none.
std::map<std::string, int> statsOf(const std::string& err) {
    static const std::regex line("Response time: (\\d+) transactions?, min (\\d+) ms, median (\\d+) ms, 95th "
                                 "percentile (\\d+) ms, max (\\d+) ms; retries (\\d+); time-outs (\\d+); "
                                 "suggested time-out (\\d+) ms\n");
    std::smatch match;
    if (!std::regex_search(err, match, line))
        return {};
    const char* names[] = {"transactions", "min", "median", "p95", "max", "retries", "timeouts", "suggested"};
    std::map<std::string, int> numbers;
    for (size_t i = 0; i < std::size(names); ++i)
        numbers[names[i]] = std::stoi(match[i + 1]);
    return numbers;
}

TEST_F(BusCommandsTest, StatsOfADeviceThatAnswersLate) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--fault-delay", "150"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();

    const CommandResult result = onDevice(devsim, "identify", {"--stats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto stats = statsOf(result.err);
    ASSERT_FALSE(stats.empty()) << result.err;
    EXPECT_EQ(stats["transactions"], 8) << "the identity registers";
    EXPECT_GE(stats["min"], 150);
    EXPECT_GE(stats["median"], 150);
    EXPECT_LE(stats["median"], stats["p95"]);
    EXPECT_LE(stats["p95"], stats["max"]);
    EXPECT_GE(stats["suggested"], stats["max"] + 50);
    EXPECT_EQ(stats["retries"], 0);
    EXPECT_EQ(stats["timeouts"], 0);
}

// The register commands count too; an attempt that got no answer is a time-out, the next a retry.
TEST_F(BusCommandsTest, StatsCountRetriesAndTimeOuts) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--fault-silent", "--fault-limit", "1"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();

    const CommandResult result =
        onDevice(devsim, "read-register", {"165", "4", "--stats", "--timeout", "200"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto stats = statsOf(result.err);
    ASSERT_FALSE(stats.empty()) << result.err;
    EXPECT_EQ(stats["transactions"], 1);
    EXPECT_EQ(stats["retries"], 1);
    EXPECT_EQ(stats["timeouts"], 1);
    EXPECT_LT(stats["max"], 200);
}

TEST_F(BusCommandsTest, UsageErrors) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"scan", "--addresses", "0-5"}, "Option --addresses takes"},
        {{"scan", "--addresses", "9-3"}, "Option --addresses takes"},
        {{"scan", "--speeds", "9600,12345"}, "Option --speeds takes"},
        {{"scan", "--protocols", "tcp"}, "Option --protocols takes"},
        {{"scan", "--reply-delay", "x"}, "Option --reply-delay takes"},
        {{"scan", "stray"}, "Unexpected arguments."},
    };
    for (const auto& [arguments, message] : cases) {
        const CommandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments[1];
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("usage: tessaline-cli scan [CONNECTION]"), std::string::npos) << result.err;
    }
}

} // namespace
