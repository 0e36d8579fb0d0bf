/*
 * Runs the devsim program through DevsimProcess and talks to it over its pseudo-terminal with raw
 * bytes through Line. This checks the whole path from the command line to framed answers. Requests
 * are built with rtu, which appends the CRC, or are written out as ASCII frames. An expected
 * silence is checked with a short timeout that yields an empty answer. Other tests cover the
 * register dump during and after a run, the port symlink, pacing, several devices on one line,
 * refused command lines and speed checking.
 */
#include "Faults.h"
#include "comm/ModbusFraming.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> demoDevice(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC",   "--version",
                                     "030701",    "--internal-id",    "K115FC",  "--serial", "4321"};
    // Extra arguments go after the defaults, so a repeated option overrides the default.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Bytes rtu(Bytes frame) {
    // The CRC goes after the frame, low byte first.
    uint16_t crc = modbus::crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// The tool's side of the line, kept as plain as possible: raw bytes out, whatever comes back in.
class Line {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw mode
    // stops the line discipline from changing or holding back bytes such as CR and LF.
    explicit Line(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios raw{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(fd_, TCSANOW, &raw);
        }
    }
    ~Line() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool setSpeed(speed_t speed) {
        termios settings{};
        // cfsetspeed sets both the input and the output speed.
        return ::tcgetattr(fd_, &settings) == 0 && ::cfsetspeed(&settings, speed) == 0 &&
               ::tcsetattr(fd_, TCSANOW, &settings) == 0;
    }
    // Sends a request and collects the answer until the line has been quiet for gapMs.
    Bytes transact(const Bytes& request, int timeoutMs = 3000, int gapMs = 100) {
        // A short write returns an empty answer, the same as silence.
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return {};
        Bytes answer;
        int wait = timeoutMs;
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, wait) > 0) {
            uint8_t buffer[512];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.insert(answer.end(), buffer, buffer + n);
            // After the first bytes arrive, the wait drops to gapMs, so the answer ends once the
            // line has been quiet that long. The loop also ends on a poll error or a read of 0 or
            // less.
            wait = gapMs;
        }
        return answer;
    }

private:
    int fd_;
};

} // namespace

TEST(DevsimProgram, AnswersOnItsPseudoTerminalAndFollowsANewAddress) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Line line(devsim.ptyPath());
    ASSERT_TRUE(line.ok());

    // This reads 2 registers at 165 (0x00A5). The answer holds the serial 4321 = 0x000010E1.
    EXPECT_EQ(line.transact(rtu({1, 3, 0x00, 0xA5, 0x00, 0x02})), rtu({1, 3, 4, 0x00, 0x00, 0x10, 0xE1}));
    // COMADDRESS of the demo model is register 1181.
    EXPECT_EQ(line.transact(rtu({1, 16, 0x04, 0x9D, 0, 1, 2, 0, 7})), rtu({1, 16, 0x04, 0x9D, 0, 1}));
    // After the address write, the device no longer answers at address 1. A 300 ms wait is enough
    // to count it as silent.
    EXPECT_EQ(line.transact(rtu({1, 3, 0x00, 0xA5, 0x00, 0x02}), 300), Bytes{});
    // At the new address 7, register 160 (0x00A0) holds unit type 115.
    EXPECT_EQ(line.transact(rtu({7, 3, 0x00, 0xA0, 0x00, 0x01})), rtu({7, 3, 2, 0x00, 115}));

    auto registers = devsim.dump();
    EXPECT_EQ(registers["1181"], "7");
    EXPECT_EQ(registers["165"], "4321");
    EXPECT_EQ(registers["4616"], "K115FC");
    // The dump key "1170:0" means point 0. Its M-factor sits 24 bits above the frequency:
    // 10420·2^24+20.
    EXPECT_EQ(registers["1170:0"], std::to_string(10420ULL * (1 << 24) + 20)) << "point 0 with its M-factor";

    // stop returns the exit status. finalDump is taken after the exit and still shows address 7.
    EXPECT_EQ(devsim.stop(), 0);
    EXPECT_EQ(devsim.finalDump()["1181"], "7");
}

TEST(DevsimProgram, AsciiFramingModesAndFaultsFromTheCommandLine) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string request;
        std::string answer;
    };
    const Case cases[] = {
        {"ascii at address 3",
         {"--protocol", "ascii", "--address", "3"},
         ":030300A5000253\r\n",
         ":03030400001 0E1 05\r\n"},
        {"alternative mode ignores function code 3",
         {"--protocol", "ascii", "--mode", "alternative"},
         ":010300A5000255\r\n",
         ""},
        {"exception fault",
         {"--protocol", "ascii", sim::fault::kException, "165:4"},
         ":010300A5000255\r\n",
         ":01830478\r\n"},
    };
    for (const auto& c : cases) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice(c.options));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        Line line(devsim.ptyPath());
        std::string expected = c.answer;
        // Spaces in the expected answers are only for reading and are removed before comparing.
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        Bytes answer =
            line.transact(Bytes(c.request.begin(), c.request.end()), c.answer.empty() ? 300 : 3000);
        EXPECT_EQ(std::string(answer.begin(), answer.end()), expected) << c.what;
    }
}

TEST(DevsimProgram, LinksItsPortIntoThePortsFolderWhileItRuns) {
    TempDir ports;
    // ScopedEnv points the ports folder at the temporary directory for the length of the test.
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    const auto link = ports.path() / "com7";
    {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice({"--com", "7"}));
        ASSERT_TRUE(devsim.started()) << devsim.error();
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), devsim.ptyPath());
        EXPECT_EQ(devsim.stop(), 0);
    }
    // symlink_status is used so that a dangling link would still count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(DevsimProgram, PacingMakesAnAnswerTakeItsWireTime) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice({"--pace", "1200"}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Line line(devsim.ptyPath());
    auto start = std::chrono::steady_clock::now();
    // The model code text: 16 registers, an answer of 37 bytes after a request of 8, 375 ms on the
    // wire at 1200 bit/s.
    Bytes answer = line.transact(rtu({1, 3, 0x12, 0x08, 0x00, 0x10}), 3000, 200);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.size(), 37u);
    // 8+37 = 45 bytes of ten bits each at 1200 bit/s take 375 ms. The limit of 360 ms leaves a
    // small margin.
    EXPECT_GE(took, std::chrono::milliseconds(360));
}

TEST(DevsimProgram, RefusesBadCommandLinesAndMissingModels) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--model", "K115FC"}, "--model and --version are required"},
        {{"--model", "K115FC", "--version", "030701", "--address", "0"}, "invalid value for --address: 0"},
        {{"--model", "K115FC", "--version", "030701", "--bogus"}, "unknown option: --bogus"},
        {{"--cfg-dir", TESSALINE_DATA_DIR, "--model", "XX999Z", "--version", "030701"},
         "Unit-File not found."},
    };
    for (const auto& c : cases) {
        DevsimProcess devsim(TESSALINE_DEVSIM_PATH, c.arguments);
        // Each bad command line must fail to start, print the message to its error output and exit
        // with a nonzero status.
        EXPECT_FALSE(devsim.started());
        EXPECT_NE(devsim.errorOutput().find(c.message), std::string::npos) << devsim.errorOutput();
        EXPECT_NE(devsim.stop(), 0);
    }
}

// Three devices behind one pseudo-terminal, each with its own identity; a request for an address
// none has goes unanswered.
TEST(DevsimProgram, ABusOfSeveralDevicesAnswersEachAtItsAddress) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, {"--cfg-dir", TESSALINE_DATA_DIR, "--address", "3,17,200",
                                                 "--model", "K115FC,K327FR,K115FC", "--version",
                                                 "030701,030702,030500", "--serial", "11,22,33"});
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Line line(devsim.ptyPath());
    ASSERT_TRUE(line.ok());

    // All three serials are below 256, so the 4-byte serial field is 0, 0, 0, serial.
    const std::pair<uint8_t, uint8_t> serials[] = {{3, 11}, {17, 22}, {200, 33}};
    for (const auto& [address, serial] : serials)
        EXPECT_EQ(line.transact(rtu({address, 3, 0x00, 0xA5, 0x00, 0x02})),
                  rtu({address, 3, 4, 0, 0, 0, serial}))
            << int(address);
    // Unit type 327 = 0x0147, high byte first.
    EXPECT_EQ(line.transact(rtu({17, 3, 0x00, 0xA0, 0x00, 0x01})), rtu({17, 3, 2, 0x01, 0x47}))
        << "unit type 327";
    EXPECT_EQ(line.transact(rtu({4, 3, 0x00, 0xA5, 0x00, 0x02}), 300), Bytes{});
}

// With --check-speed the device hears the master only at its own speed, as a real one does.
TEST(DevsimProgram, ChecksTheSpeedOfTheMastersPort) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice({"--pace", "19200", "--check-speed"}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Line line(devsim.ptyPath());
    ASSERT_TRUE(line.ok());
    const Bytes request = rtu({1, 3, 0x00, 0xA5, 0x00, 0x02});
    const Bytes answer = rtu({1, 3, 4, 0x00, 0x00, 0x10, 0xE1});

    // At 9600 bit/s, against the device's 19200, nothing is heard. Once the master's port matches
    // 19200, the same request is answered.
    EXPECT_TRUE(line.setSpeed(B9600));
    EXPECT_EQ(line.transact(request, 300), Bytes{});
    EXPECT_TRUE(line.setSpeed(B19200));
    EXPECT_EQ(line.transact(request), answer);
}
