#include "CliDeviceFixture.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace clitest;

// Standard mode, so identification is over well before the line goes and the run is cut mid-way.
const DemoDevice K115{"K115FC", "030701", "-EG-TP-ZL", {"--pace", "9600"}};

class UnplugTest : public CliDeviceTest {};

} // namespace

// The adapter goes while a read or a write runs: the pseudo-terminal's device side closes (the device
// killed outright) or the device goes with its COM link (stopped, it removes the link). The tool says
// the port failed and exits 1 well within its time-outs, and leaves no file half-written: a read saves
// nothing, the previous file stays as it was.
TEST_F(UnplugTest, TheLineDisappearsDuringAReadOrAWrite) {
    struct Case {
        const char* what;
        const char* command;
        int signal;
    };
    const Case cases[] = {
        {"read, device side closed", "read", SIGKILL},
        {"read, COM link removed", "read", SIGTERM},
        {"write, device side closed", "write", SIGKILL},
        {"write, COM link removed", "write", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string previous = "previous contents\r\n";
        const std::string out = path("out.kxc");
        std::ofstream(out, std::ios::binary) << previous;
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K115));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        std::string in;
        if (std::string(c.command) == "write") {
            const CommandResult read = onDevice(devsim, "read", {path("in.kxc")});
            ASSERT_EQ(read.exitCode, 0) << read.err;
            in = fileText(path("in.kxc"));
        }
        std::vector<std::string> arguments = {
            c.command, "--port", devsim.ptyPath(),
            "--speed", "9600",   std::string(c.command) == "read" ? out : path("in.kxc")};
        arguments.insert(arguments.begin(), {"--cfg-dir", TESSALINE_DATA_DIR});
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = runCommand(
            TESSALINE_CLI_PATH, arguments,
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                ::kill(devsim.pid(), c.signal);
            },
            60000);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_LT(seconds, 15) << "a port that is gone ends the run, not every parameter's time-outs";
        // The user sees the port and the system's reason.
        EXPECT_NE(result.err.find(devsim.ptyPath()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Input/output error"), std::string::npos) << result.err;
        const std::string failed = "the port failed: ";
        if (const size_t at = result.err.find(failed); at != std::string::npos) {
            EXPECT_EQ(result.err.substr(at + failed.size(), devsim.ptyPath().size()), devsim.ptyPath())
                << "the line that says the port failed names it: " << result.err;
        }
        EXPECT_EQ(fileText(out), previous) << "nothing half-written";
        if (!in.empty()) {
            EXPECT_EQ(fileText(path("in.kxc")), in);
        }
        EXPECT_TRUE(std::filesystem::is_empty(files.path()) ||
                    std::none_of(std::filesystem::directory_iterator(files.path()),
                                 std::filesystem::directory_iterator(),
                                 [](const auto& entry) {
                                     return entry.path().filename().string().find(".tmp") !=
                                            std::string::npos;
                                 }))
            << "no temporary file left";
    }
}
