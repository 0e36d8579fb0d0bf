// tessaline-cli through network ports: identify, read, write and logs through ser2net (raw and
// RFC 2217) and the simulator's Modbus TCP server give what they give on the pseudo-terminal; a
// refused port fails quickly, naming host, port and reason.
#include "CliDeviceFixture.h"

#include "support/LocalPorts.h"
#include "support/Ser2netProcess.h"

#include <chrono>
#include <regex>
#include <thread>

using namespace clitest;

namespace {

class NetworkPortsTest : public CliDeviceTest {
protected:
    // What one port gives for the four commands, the files' time stamps set aside.
    std::vector<std::string> results(const std::string& port, const std::string& tag) {
        std::vector<std::string> out;
        const CommandResult identify = cli({"identify", "--port", port});
        EXPECT_EQ(identify.exitCode, 0) << port << ": " << identify.err;
        out.push_back(identify.out);
        const std::string configuration = path("read-" + tag + ".kxc");
        const CommandResult read = cli({"read", "--port", port, configuration});
        EXPECT_EQ(read.exitCode, 0) << port << ": " << read.err;
        out.push_back(withoutStamps(fileText(configuration)));
        // The file's log clock, not the PC's: the next port must read what this one did.
        const CommandResult write = cli({"write", "--port", port, configuration, "--file-log-clock"});
        EXPECT_EQ(write.exitCode, 0) << port << ": " << write.err;
        out.push_back(std::to_string(write.exitCode));
        const std::string log = path("log-" + tag + ".csv");
        const CommandResult logs = cli({"logs", "--port", port, "--list", "1", log});
        EXPECT_EQ(logs.exitCode, 0) << port << ": " << logs.err;
        out.push_back(withoutStamps(fileText(log)));
        // ser2net lets the device go in its own time after a client leaves.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return out;
    }

    static std::string withoutStamps(const std::string& text) {
        static const std::regex stamp(
            R"(\d{4}-\d\d-\d\d[ T]\d\d[:-]\d\d[:-]\d\d|\d\d?[./]\d\d?[./]\d{2,4} \d\d?:\d\d(:\d\d)?)");
        return std::regex_replace(text, stamp, "<time>");
    }
};

} // namespace

TEST_F(NetworkPortsTest, EveryKindOfPortGivesWhatThePseudoTerminalGives) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "-EG-ZL", {"--tcp", "0"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const auto expected = results(devsim.ptyPath(), "pty");
    EXPECT_EQ(results("tcp://127.0.0.1:" + std::to_string(devsim.tcpPort()), "tcp"), expected);
    if (!Ser2netProcess::installed())
        GTEST_SKIP() << "only Modbus TCP was tried: " << Ser2netProcess::missing();
    Ser2netProcess ser2net(devsim.ptyPath());
    ASSERT_TRUE(ser2net.started()) << ser2net.error();
    EXPECT_EQ(results(ser2net.rawAddress(), "raw"), expected);
    EXPECT_EQ(results(ser2net.rfc2217Address(), "rfc2217"), expected);
}

TEST_F(NetworkPortsTest, ARefusedPortFailsQuicklyNamingHostPortAndReason) {
    const std::string port = "tcp://127.0.0.1:" + std::to_string(localports::freePort());
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = cli({"identify", "--port", port});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Cannot open port " + port + ": " + port + ": Connection refused"),
              std::string::npos)
        << result.err;
    const CommandResult badTimeout = cli({"identify", "--port", port, "--connect-timeout", "0"});
    EXPECT_EQ(badTimeout.exitCode, 2);
    EXPECT_NE(badTimeout.err.find("--connect-timeout takes a number from 1 to 60000"), std::string::npos)
        << badTimeout.err;
}
