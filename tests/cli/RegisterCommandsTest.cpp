/*
 * Tests the read-register and write-register commands of tessaline-cli. Most tests run the command
 * against a ScriptedDevice, which answers with scripted frames and records each request, so both
 * the exact request frame and the printed result can be checked; run puts the command word, the
 * device's port and a 200 timeout in front of each case's arguments. The last tests use port
 * aliases from TESSALINE_PORTS_DIR, a system file that refuses the open, and the simulator in each
 * protocol and mode.
 */
#include "support/CommandRun.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

class RegisterCommandsTest : public ::testing::Test {
protected:
    // Without a working scripted port every case would fail for an unrelated reason, so each test
    // stops here first.
    void SetUp() override { ASSERT_TRUE(device.ok()); }

    CommandResult run(const std::string& command, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {command, "--port", device.path(), "--timeout", "200"});
        return runCommand(TESSALINE_CLI_PATH, arguments);
    }

    ScriptedDevice device;
};

} // namespace

TEST_F(RegisterCommandsTest, ReadPrintsDecimalAndHexadecimal) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reply;
        std::string request;
        std::string printed;
    };
    // SIZE is in bytes, and requests round up to whole 16-bit registers: 2 bytes ask for 1
    // register, 3 bytes for 2, and the reply's 4 bytes AA 01 02 03 drop the first, printing
    // 0x010203 = 66051. Register 0x100 goes out as 1, 0. The alternative mode sends function 0x6A
    // instead of 3; in the kx300 case 10 bytes are wider than 64 bits, so both columns are
    // hexadecimal, with the 9 reply bytes after a leading zero byte.
    const std::vector<Case> cases = {
        {{"16", "2"}, rtuFrame({1, 3, 2, 0x12, 0x34}), rtuFrame({1, 3, 0, 16, 0, 1}), "4660\t0x1234\n"},
        {{"--address", "7", "0x100", "1"},
         rtuFrame({7, 3, 2, 0x12, 0xFE}),
         rtuFrame({7, 3, 1, 0, 0, 1}),
         "254\t0xFE\n"},
        {{"--protocol", "ascii", "5", "3"},
         asciiFrame({1, 3, 4, 0xAA, 0x01, 0x02, 0x03}),
         asciiFrame({1, 3, 0, 5, 0, 2}),
         "66051\t0x010203\n"},
        {{"--mode", "alternative", "--speed", "19200", "1", "8"},
         rtuFrame({1, 0x6A, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
         rtuFrame({1, 0x6A, 0, 1, 0, 4}),
         "18446744073709551614\t0xFFFFFFFFFFFFFFFE\n"},
        {{"--mode", "kx300", "2", "10"},
         rtuFrame({1, 3, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         rtuFrame({1, 3, 0, 2, 0, 5}),
         "0x00010203040506070809\t0x00010203040506070809\n"},
    };
    // Each case scripts one reply, runs the command, and compares standard output with the
    // expected text and the last recorded request with the expected frame.
    for (const Case& c : cases) {
        device.answer(c.reply);
        const CommandResult result = run("read-register", c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.printed);
        ASSERT_FALSE(device.requests().empty());
        EXPECT_EQ(device.requests().back(), c.request);
    }
}

TEST_F(RegisterCommandsTest, WriteSendsTheValue) {
    struct Case {
        std::vector<std::string> arguments;
        std::string request;
        std::string reply;
    };
    // Values are placed high byte first and padded in front to whole registers: 0xabcdef in 3
    // bytes goes out as 00 AB CD EF. In kx300 mode the single byte 0x5a goes first and the pad
    // after it, 5A 00. The reply echoes register and count, and write prints nothing.
    const std::vector<Case> cases = {
        {{"16", "2", "4660"},
         rtuFrame({1, 0x10, 0, 16, 0, 1, 2, 0x12, 0x34}),
         rtuFrame({1, 0x10, 0, 16, 0, 1})},
        {{"16", "3", "0xabcdef"},
         rtuFrame({1, 0x10, 0, 16, 0, 2, 4, 0, 0xAB, 0xCD, 0xEF}),
         rtuFrame({1, 0x10, 0, 16, 0, 2})},
        {{"--mode", "kx300", "16", "1", "0x5a"},
         rtuFrame({1, 0x10, 0, 16, 0, 1, 2, 0x5A, 0}),
         rtuFrame({1, 0x10, 0, 16, 0, 1})},
        {{"--protocol", "ascii", "--address", "2", "4", "2", "0x0102"},
         asciiFrame({2, 0x10, 0, 4, 0, 1, 2, 1, 2}),
         asciiFrame({2, 0x10, 0, 4, 0, 1})},
        {{"9", "10", "0x0102030405060708090A"},
         rtuFrame({1, 0x10, 0, 9, 0, 5, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         rtuFrame({1, 0x10, 0, 9, 0, 5})},
    };
    for (const Case& c : cases) {
        device.answer(c.reply);
        const CommandResult result = run("write-register", c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        ASSERT_FALSE(device.requests().empty());
        EXPECT_EQ(device.requests().back(), c.request);
    }
}

TEST_F(RegisterCommandsTest, FailuresPrintTheLastResult) {
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
        std::vector<ScriptedDevice::Reply> replies;
        std::string error;
    };
    // An exception reply, the function with its high bit set as in 0x83 and 0x90, ends the tries:
    // with --tries 10 and one scripted reply, further tries would end in a timeout, yet the
    // exception's message is printed. With no reply the message is Response timeout; two answers
    // from address 9 to a request for 1 give Wrong slave address response.
    const std::vector<Case> cases = {
        {"read-register",
         {"--tries", "10", "1", "2"},
         {{rtuFrame({1, 0x83, 2}), 0, nullptr}},
         "Illegal data address (error code 2)\n"},
        {"write-register",
         {"1", "2", "5"},
         {{rtuFrame({1, 0x90, 4}), 0, nullptr}},
         "Slave device failure (error code 4)\n"},
        {"read-register", {"--tries", "1", "1", "2"}, {}, "Response timeout\n"},
        {"read-register",
         {"--tries", "2", "1", "2"},
         {{rtuFrame({9, 3, 2, 0, 0}), 0, nullptr}, {rtuFrame({9, 3, 2, 0, 0}), 0, nullptr}},
         "Wrong slave address response\n"},
    };
    for (const Case& c : cases) {
        device.script(c.replies);
        const CommandResult result = run(c.command, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(RegisterCommandsTest, TraceGoesToStandardError) {
    device.answer(rtuFrame({1, 3, 2, 0, 7}));
    const CommandResult result = run("read-register", {"--trace", "0", "1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "7\t0x07\n");
    // Each traced frame is a time of day with milliseconds, S= for sent or R= for received, and
    // the bytes in hexadecimal ending in CR LF; only the value goes to standard output.
    const std::string stamp = R"(\d\d:\d\d:\d\d\.\d\d\d)";
    EXPECT_TRUE(std::regex_match(result.err, std::regex(stamp + R"( S= 01 03 00 00 00 01 84 0A \r\n)" +
                                                        stamp + R"( R= 01 03 02 00 07 F9 86 \r\nSuccess\n)")))
        << result.err;
}

TEST_F(RegisterCommandsTest, UsageErrors) {
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
        std::string error;
    };
    // --speed takes a fixed list, --address 1 to 255, --tries 1 to 10, --rtu-timeout 0 to 9999,
    // SIZE 1 to 255 bytes and REG 0 to 65535. VALUE must fit SIZE: 256 in 1 byte and 0x10000 in 2
    // fail, as do negatives, and the 20-digit decimal fails even for 9 bytes, while the write test
    // sends a 10-byte hexadecimal value.
    const std::vector<Case> cases = {
        {"read-register", {"--speed", "9601", "1", "2"}, "--speed takes one of 1200, 2400"},
        {"read-register", {"--parity", "mark", "1", "2"}, "--parity takes one of none, even, odd"},
        {"read-register", {"--address", "0", "1", "2"}, "--address takes a number from 1 to 255"},
        {"read-register", {"--tries", "11", "1", "2"}, "--tries takes a number from 1 to 10"},
        {"read-register", {"--rtu-timeout", "-1", "1", "2"}, "--rtu-timeout takes a number from 0 to 9999"},
        {"read-register", {"1", "0"}, "SIZE must be a number of bytes from 1 to 255"},
        {"read-register", {"1", "256"}, "SIZE must be"},
        {"read-register", {"65536", "2"}, "REG must be a register number from 0 to 65535"},
        {"read-register", {"1"}, "Unexpected arguments."},
        {"read-register", {"--colour", "red", "1", "2"}, "Unknown option --colour."},
        {"write-register",
         {"1", "1", "256"},
         "VALUE must be a decimal or 0x hexadecimal number that fits in 1 bytes"},
        {"write-register", {"1", "2", "0x10000"}, "fits in 2 bytes"},
        {"write-register", {"1", "2", "-1"}, "VALUE must be"},
        {"write-register", {"1", "9", "99999999999999999999"}, "VALUE must be"},
    };
    for (const Case& c : cases) {
        const CommandResult result = run(c.command, c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // No usage error reaches the device: not one request was recorded.
    EXPECT_TRUE(device.requests().empty());
}

TEST(RegisterCommands, PortsByNumberOrPath) {
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    TempDir ports;
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    // The alias COM7 finds the link named com7; com8 has no link and fails to open.
    std::filesystem::create_symlink(device.path(), ports.path() / "com7");
    device.answer(rtuFrame({1, 3, 2, 0, 42}));
    CommandResult result = runCommand(TESSALINE_CLI_PATH, {"read-register", "--port", "COM7", "0", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "42\t0x2A\n");

    result = runCommand(TESSALINE_CLI_PATH, {"read-register", "--port", "com8", "0", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Cannot open port com8"), std::string::npos) << result.err;
    // A path that does not exist is opened as given and fails with the system's reason.
    result = runCommand(TESSALINE_CLI_PATH,
                        {"read-register", "--port", (ports.path() / "none").string(), "0", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
}

// A port the system refuses to this user: the message says how to get access, by number or by path.
TEST(RegisterCommands, ARefusedPortSaysHowToGetAccess) {
    // sysfs refuses a read-write open of a read-only attribute even to the superuser.
    const std::string refused = "/sys/devices/system/cpu/online";
    if (!std::filesystem::exists(refused))
        GTEST_SKIP() << "no " << refused;
    TempDir ports;
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    // Both the alias and the path itself must give the refusal and the advice, which names the
    // group root and says to log in again.
    std::filesystem::create_symlink(refused, ports.path() / "com9");
    for (const std::string& port : std::vector<std::string>{"COM9", refused}) {
        const CommandResult result =
            runCommand(TESSALINE_CLI_PATH, {"read-register", "--port", port, "0", "1"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("Cannot open port " + port + ": "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Permission denied\nYour user must be a member of the group \"root\""),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("log in again."), std::string::npos) << result.err;
    }
}

TEST(RegisterCommands, WorkWithTheSimulatedDeviceInEveryFraming) {
    struct Case {
        const char* protocol;
        const char* mode;
    };
    for (const Case& c : {Case{"rtu", "standard"}, Case{"ascii", "standard"}, Case{"rtu", "alternative"},
                          Case{"ascii", "kx300"}}) {
        // A simulator at address 5 with serial 1234567, started once for each pair of protocol and
        // mode, ascii with kx300 among them.
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                             {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701",
                              "--serial", "1234567", "--address", "5", "--protocol", c.protocol, "--mode",
                              c.mode});
        ASSERT_TRUE(devsim.started()) << devsim.error();
        const std::vector<std::string> connection = {"--port", devsim.ptyPath(), "--protocol", c.protocol,
                                                     "--mode", c.mode,           "--address",  "5"};
        auto run = [&](std::vector<std::string> arguments) {
            // Connection options go right after the command word, ahead of the register arguments.
            arguments.insert(arguments.begin() + 1, connection.begin(), connection.end());
            return runCommand(TESSALINE_CLI_PATH, arguments);
        };
        CommandResult result = run({"read-register", "2", "4"});
        EXPECT_EQ(result.exitCode, 0) << c.protocol << " " << c.mode << ": " << result.err;
        // Serial 1234567 is 0x12D687, printed padded to the 4 requested bytes as 0x0012D687.
        EXPECT_EQ(result.out, "1234567\t0x0012D687\n");

        result = run({"write-register", "1101", "1", "3"});
        EXPECT_EQ(result.exitCode, 0) << c.protocol << " " << c.mode << ": " << result.err;
        // The simulator's dump shows register 1101 changed, and reading it back gives 3.
        EXPECT_EQ(devsim.dump()["1101"], "3") << c.protocol << " " << c.mode;
        result = run({"read-register", "1101", "1"});
        EXPECT_EQ(result.out, "3\t0x03\n") << c.protocol << " " << c.mode << ": " << result.err;

        // The simulated device does not serve register 9 and answers with the exception for error
        // code 2.
        result = run({"read-register", "9", "2"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Illegal data address (error code 2)\n") << c.protocol << " " << c.mode;
    }
}
