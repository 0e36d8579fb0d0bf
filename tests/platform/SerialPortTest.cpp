/*
 * Exercises SerialPort over a PseudoTerminal: settings strings, read time-outs, cancel and
 * completion tests, writes, drains, modem and RS-485 control, and failures at open and close. The
 * helper drivers derive from platform::SystemCalls and hold an Override member. While a helper
 * lives, the port's calls go through its overrides, and any call it does not override runs for
 * real. InjectedFaults works the same way for scripted errors and short writes. Each test creates
 * its driver or faults before the calls they should affect, and scope ends them.
 */
#include "platform/SerialPort.h"
#include "platform/ErrorText.h"
#include "platform/PseudoTerminal.h"
#include "support/InjectedFaults.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

using platform::LineSettings;
using platform::PseudoTerminal;
using platform::SerialPort;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since start, truncated, on the steady clock, so timing checks are unaffected
// by wall-clock changes.
int msSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A pseudo-terminal with the tool's side opened through SerialPort.
struct OpenPort {
    PseudoTerminal device;
    SerialPort port;
    // Uses EXPECT because a constructor cannot return from the test. A failed open is reported,
    // and later checks then fail on the closed port.
    OpenPort() {
        EXPECT_TRUE(device.ok()) << device.error();
        EXPECT_TRUE(port.open(device.path())) << port.lastErrorText();
    }
    // got must be non-null, since it is dereferenced for the resize. The buffer is cut to the
    // bytes read even when read fails, and ok, when given, receives read's result.
    std::string readAll(size_t maxSize, size_t* got, bool* ok = nullptr) {
        std::string buffer(maxSize, '\0');
        const bool result = port.read(reinterpret_cast<uint8_t*>(buffer.data()), maxSize, got);
        if (ok)
            *ok = result;
        buffer.resize(*got);
        return buffer;
    }
};

// A driver with RS-485 mode: keeps the RS-485 settings a real one would, over a pseudo-terminal
// that has none, and records what was set. Every other call runs for real.
class Rs485Driver : public platform::SystemCalls {
public:
    // What TIOCGRS485 returns and TIOCSRS485 stores; tests preload it with the settings the port
    // should find at open.
    serial_rs485 settings{};
    // Flags of every accepted TIOCSRS485, in call order; refused calls add nothing.
    std::vector<uint32_t> flagsSet;
    int refused = 0; // errno for every RS-485 call; 0: the driver takes them
    bool refuseSetOnly = false;

    int ioctl(int fd, unsigned long request, void* argument) override {
        if (request != TIOCGRS485 && request != TIOCSRS485)
            return SystemCalls::ioctl(fd, request, argument);
        // With refuseSetOnly, gets still succeed and only sets fail, as for a driver that reports
        // RS-485 settings but rejects changes. Without it, both fail.
        if (refused && (request == TIOCSRS485 || !refuseSetOnly)) {
            errno = refused;
            return -1;
        }
        auto* rs485 = static_cast<serial_rs485*>(argument);
        if (request == TIOCGRS485) {
            *rs485 = settings;
        } else {
            settings = *rs485;
            flagsSet.push_back(rs485->flags);
        }
        return 0;
    }

private:
    Override inUse_{*this};
};

// A driver that counts what waits to be sent, as a UART's does: the queue loses `step` characters
// each time it is asked (0: flow control holds it), and the transmitter reports itself busy while
// `transmitterBusy`. Counts the output flushes. Every other call runs for real.
class OutputQueue : public platform::SystemCalls {
public:
    std::atomic<int> queued = 0;
    int step = 0;
    std::atomic<bool> transmitterBusy = false;
    std::atomic<int> outputFlushes = 0;

    int ioctl(int fd, unsigned long request, void* argument) override {
        if (request == TIOCOUTQ) {
            *static_cast<int*>(argument) = queued;
            // Each TIOCOUTQ reports the count and then lowers it by step, floored at zero: with
            // queued 40 and step 8, the port sees 40, 32, 24, 16, 8 and then 0.
            queued = std::max(queued - step, 0);
            return 0;
        }
        if (request == TIOCSERGETLSR) {
            *static_cast<unsigned int*>(argument) = transmitterBusy ? 0 : TIOCSER_TEMT;
            return 0;
        }
        return SystemCalls::ioctl(fd, request, argument);
    }
    int tcflush(int fd, int queue) override {
        // Only output flushes are counted; every flush still goes to the real tcflush.
        if (queue == TCOFLUSH)
            ++outputFlushes;
        return SystemCalls::tcflush(fd, queue);
    }

private:
    Override inUse_{*this};
};

} // namespace

// Parsing accepts lower-case parity and spaces around each field, while formatting gives
// upper-case parity and no spaces. parsed starts with odd values, so each field must be
// overwritten.
TEST(SettingsString, GoodOnesParseAndFormatBack) {
    struct Case {
        const char* text;
        LineSettings expected;
        const char* formatted;
    };
    const Case cases[] = {
        {"9600,N,8,1", {9600, 'N', 8, 1}, "9600,N,8,1"},
        {"14400,e,7,2", {14400, 'E', 7, 2}, "14400,E,7,2"},
        {"115200,O,8,2", {115200, 'O', 8, 2}, "115200,O,8,2"},
        {"1200,n,7,1", {1200, 'N', 7, 1}, "1200,N,7,1"},
        {" 57600 , E , 8 , 1 ", {57600, 'E', 8, 1}, "57600,E,8,1"},
    };
    for (const auto& c : cases) {
        LineSettings parsed{1, 'X', 0, 0};
        ASSERT_TRUE(platform::parseSettingsString(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed.baud, c.expected.baud) << c.text;
        EXPECT_EQ(parsed.parity, c.expected.parity) << c.text;
        EXPECT_EQ(parsed.dataBits, c.expected.dataBits) << c.text;
        EXPECT_EQ(parsed.stopBits, c.expected.stopBits) << c.text;
        EXPECT_EQ(platform::formatSettingsString(parsed), c.formatted);
    }
}

TEST(SettingsString, BadOnesAreRefusedAndLeaveTheSettingsAlone) {
    // Each string breaks one rule: the field count or separator, a trailing comma, a speed outside
    // the accepted list (9601, 300, 230400), a sign or letters in the speed, an unknown or doubled
    // parity, or data and stop bits outside 7–8 and 1–2.
    const char* cases[] = {"",           "9600",         "9600,N,8",     "9600,N,8,1,", "9601,N,8,1",
                           "300,N,8,1",  "230400,N,8,1", "+9600,N,8,1",  "9600,X,8,1",  "9600,NN,8,1",
                           "9600,,8,1",  "9600,N,6,1",   "9600,N,9,1",   "9600,N,8,0",  "9600,N,8,1.5",
                           "9600,M,8,1", "96OO,N,8,1",   "09600x,N,8,1", "9600;N;8;1"};
    for (const char* text : cases) {
        // Starting from non-default values shows that a refused string changes nothing; baud and
        // parity are the fields checked.
        LineSettings settings{19200, 'E', 7, 2};
        EXPECT_FALSE(platform::parseSettingsString(text, settings)) << '"' << text << '"';
        EXPECT_EQ(settings.baud, 19200) << text;
        EXPECT_EQ(settings.parity, 'E') << text;
    }
}

TEST(SerialPort, EveryListedSpeedAndFormatIsInForceAfterApplying) {
    OpenPort line;
    ASSERT_TRUE(line.port.isOpen());
    const char* formats[] = {",N,8,1", ",E,7,2", ",O,8,2", ",E,8,1"};
    int index = 0;
    // Formats cycle by index modulo four. So 1200 gets N,8,1, 2400 gets E,7,2, and 115200, the
    // ninth speed, gets N,8,1 again.
    for (int baud : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200}) {
        const std::string text = std::to_string(baud) + formats[index++ % 4];
        ASSERT_TRUE(line.port.applySettings(text)) << text << ": " << line.port.lastErrorText();
        // The pseudo-terminal driver always keeps eight bits without parity; speed and stop bits stay.
        const LineSettings now = line.port.settings();
        EXPECT_EQ(now.baud, baud) << text;
        // The last character of the string is the stop-bit digit, so its distance from '0' is the
        // expected count.
        EXPECT_EQ(now.stopBits, text.back() - '0') << text;
    }
    ASSERT_TRUE(line.port.applySettings("14400,N,8,1"));
    // A refused speed sets lastError to EINVAL and leaves the last applied settings in force.
    EXPECT_FALSE(line.port.applySettings("14401,N,8,2"));
    EXPECT_EQ(line.port.lastError(), EINVAL);
    EXPECT_EQ(platform::formatSettingsString(line.port.settings()), "14400,N,8,1");
}

TEST(SerialPort, BytesCrossBothWaysAndPurgeDropsWhatWaits) {
    OpenPort line;
    size_t written = 0;
    const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0a, 0xc5, 0xcd};
    ASSERT_TRUE(line.port.write(request, sizeof request, &written));
    EXPECT_EQ(written, sizeof request);
    EXPECT_TRUE(line.port.waitTransmitEmpty(1000));
    EXPECT_EQ(line.device.readFrame(1000, 50),
              std::string(reinterpret_cast<const char*>(request), sizeof request));

    ASSERT_TRUE(line.device.write(std::string("\x00\xff\r\n", 4)));
    size_t queued = 0;
    const auto start = Clock::now();
    // clearErrors reports through queued how many bytes wait to be read. It is polled, with a
    // two-second limit, because the bytes may take a moment to cross.
    while (queued < 4 && msSince(start) < 2000)
        ASSERT_TRUE(line.port.clearErrors(&queued));
    EXPECT_EQ(queued, 4u);
    // After purgeInput the same count reads zero, so the four bytes are dropped rather than
    // delivered later.
    EXPECT_TRUE(line.port.purgeInput());
    EXPECT_TRUE(line.port.clearErrors(&queued));
    EXPECT_EQ(queued, 0u);

    ASSERT_TRUE(line.device.write("abc"));
    // setTimeouts takes the gap between bytes first and the total second, in milliseconds, as the
    // timing tests below bear out.
    ASSERT_TRUE(line.port.setTimeouts(50, 1000));
    size_t got = 0;
    EXPECT_EQ(line.readAll(16, &got), "abc");
}

// With both time-outs zero, a read returns at once with whatever waits. The first read stops at
// maxSize 4, the next takes the remaining six, and the third finds none, all well under 500 ms. A
// negative time-out is refused with EINVAL.
TEST(SerialPort, ReadStopsAtMaxSizeAndTotalZeroTakesOnlyWhatWaits) {
    OpenPort line;
    ASSERT_TRUE(line.device.write("0123456789"));
    ASSERT_TRUE(line.port.setTimeouts(0, 2000));
    size_t got = 0;
    EXPECT_EQ(line.readAll(4, &got), "0123");
    ASSERT_TRUE(line.port.setTimeouts(0, 0));
    auto start = Clock::now();
    EXPECT_EQ(line.readAll(64, &got), "456789");
    EXPECT_EQ(line.readAll(64, &got), "");
    EXPECT_LT(msSince(start), 500);
    EXPECT_FALSE(line.port.setTimeouts(-1, 100));
    EXPECT_EQ(line.port.lastError(), EINVAL);
}

// With no bytes at all, the 300 ms total ends the read, which still counts as success with got set
// to zero. got starts at 99 to show it is overwritten.
TEST(SerialPort, TotalTimeoutEndsASilentRead) {
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(20, 300));
    size_t got = 99;
    bool ok = false;
    const auto start = Clock::now();
    EXPECT_EQ(line.readAll(519, &got, &ok), "");
    const int elapsed = msSince(start);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(elapsed, 280);
    EXPECT_LT(elapsed, 2000);
}

// The 100 ms gap starts only after the first byte. The read waits about 150 ms for the first
// block, ends 100 ms after it, and leaves the block sent 1.5 s later for the next read.
TEST(SerialPort, IntervalTimeoutCutsAfterTheLineFallsSilent) {
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(100, 5000));
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        line.device.write("first");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        line.device.write("late");
    });
    size_t got = 0;
    const auto start = Clock::now();
    const std::string first = line.readAll(519, &got);
    const int elapsed = msSince(start);
    device.join();
    EXPECT_EQ(first, "first");
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 1400);
    EXPECT_EQ(line.readAll(519, &got), "late");
}

// A byte every 10 ms never lets the 200 ms gap run out, so only the 400 ms total ends the read,
// with some but not all 200 bytes in. stop then ends the writer early.
TEST(SerialPort, TotalTimeoutCutsBytesThatKeepComing) {
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(200, 400));
    std::atomic<bool> stop = false;
    std::thread device([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            line.device.write("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    size_t got = 0;
    const auto start = Clock::now();
    line.readAll(519, &got);
    const int elapsed = msSince(start);
    stop = true;
    device.join();
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 200u);
    EXPECT_GE(elapsed, 380);
    EXPECT_LT(elapsed, 1500);
}

// cancelRead from another thread ends the read after about 200 ms with the two bytes it has, and
// the read still succeeds.
TEST(SerialPort, ACancelFromAnotherThreadEndsTheReadWithWhatItHas) {
    OpenPort line;
    // Without the cancel the read would last until two seconds after the last byte.
    ASSERT_TRUE(line.port.setTimeouts(2000, 8000));
    std::thread other([&] {
        line.device.write("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        line.port.cancelRead();
    });
    size_t got = 0;
    bool ok = false;
    const auto start = Clock::now();
    const std::string received = line.readAll(519, &got, &ok);
    const int elapsed = msSince(start);
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(received, "ab");
    EXPECT_GE(elapsed, 150);
    EXPECT_LT(elapsed, 1500);
}

// A cancel applies only to a read whose mark was taken before the cancel. The parameterless read
// takes a fresh mark, while readMark lets the caller take one earlier.
TEST(SerialPort, ACancelOnlyCutsTheReadItWasMeantFor) {
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(100, 3000));
    auto lateAnswer = [&](const char* text) {
        return std::thread([&line, text] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            line.device.write(text);
        });
    };
    size_t got = 0;

    // Cancels with no read under way, even several, leave a later read alone.
    line.port.cancelRead();
    line.port.cancelRead();
    std::thread device = lateAnswer("late");
    // The earlier cancels do not touch this read, which waits the 200 ms until its bytes arrive.
    EXPECT_EQ(line.readAll(519, &got), "late");
    device.join();

    // A read whose mark was taken before the cancel ends at once, bytes waiting or not.
    const SerialPort::ReadMark mark = line.port.readMark();
    line.port.cancelRead();
    ASSERT_TRUE(line.device.write("waiting"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t buffer[16];
    const auto start = Clock::now();
    // The mark predates the cancel, so the read succeeds at once with nothing and leaves "waiting"
    // in the driver.
    EXPECT_TRUE(line.port.read(buffer, sizeof buffer, &got, mark));
    EXPECT_EQ(got, 0u);
    EXPECT_LT(msSince(start), 1000);

    // That cancel is spent: the next read takes what waits and what follows.
    ASSERT_TRUE(line.port.setTimeouts(600, 3000));
    device = lateAnswer("+more");
    // The 600 ms gap outlasts the 200 ms delay, so the waiting bytes and the late ones come back
    // in one read.
    EXPECT_EQ(line.readAll(519, &got), "waiting+more");
    device.join();
}

TEST(SerialPort, AReadEndsAsSoonAsItsBytesAreComplete) {
    OpenPort line;
    // Without the test of completeness each read here would last until two seconds after its last byte.
    ASSERT_TRUE(line.port.setTimeouts(2000, 8000));
    std::vector<size_t> sizesSeen;
    // read calls this test with the buffer and the count so far; true ends the read at once.
    auto threeBytes = [&](const uint8_t*, size_t size) {
        sizesSeen.push_back(size);
        // Complete at exactly three bytes; with more it never returns true.
        return size == 3;
    };
    std::thread device([&] {
        line.device.write("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        line.device.write("bc");
    });
    uint8_t buffer[16];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(line.port.read(buffer, sizeof buffer, &got, line.port.readMark(), threeBytes));
    const int elapsed = msSince(start);
    device.join();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got), "abc");
    // Asked after every block that arrives (the two blocks may come as one on a busy machine).
    ASSERT_FALSE(sizesSeen.empty());
    EXPECT_EQ(sizesSeen.back(), 3u);
    EXPECT_LT(elapsed, 1500);

    // Bytes beyond what the test calls complete leave the read to the time-outs.
    ASSERT_TRUE(line.port.setTimeouts(150, 8000));
    ASSERT_TRUE(line.device.write("abcd"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Four bytes never make size == 3 true, so the read ends through the 150 ms gap with all four.
    EXPECT_TRUE(line.port.read(buffer, sizeof buffer, &got, line.port.readMark(), threeBytes));
    EXPECT_EQ(got, 4u);
}

namespace {

// A serial driver that keeps a latency flag, behind the system-call seam: the serial-info requests of
// any descriptor are answered from its own record, every other call runs for real.
class LatencyDriver : public platform::SystemCalls {
public:
    // false makes both serial-info requests fail with ENOTTY, as for a driver without them.
    bool hasQuery = true;
    int refusal = 0; // the error of a refused change, 0 to accept it
    int flags = ASYNC_SKIP_TEST;
    // Counts TIOCSSERIAL calls, refused ones included.
    int changes = 0;

    int ioctl(int fd, unsigned long request, void* argument) override {
        if (request != TIOCGSERIAL && request != TIOCSSERIAL)
            return SystemCalls::ioctl(fd, request, argument);
        if (!hasQuery)
            return failWith(ENOTTY);
        auto* info = static_cast<serial_struct*>(argument);
        if (request == TIOCGSERIAL) {
            *info = serial_struct{};
            info->type = PORT_16550A;
            info->flags = flags;
            return 0;
        }
        ++changes;
        if (refusal != 0)
            return failWith(refusal);
        flags = info->flags;
        return 0;
    }

private:
    static int failWith(int error) {
        errno = error;
        return -1;
    }

    Override inUse_{*this};
};

} // namespace

// Open sets ASYNC_LOW_LATENCY only where it is missing and the query works, and close restores the
// flags found. A driver already in low latency sees no change, a refused change is not repeated at
// close (one call), and without a query nothing is changed.
TEST(SerialPort, LowLatencyIsAskedForAtOpenAndTakenBackAtClose) {
    struct Case {
        const char* name;
        bool hasQuery;
        int flagsBefore;
        int refusal;
        int flagsWhileOpen;
        int changes; // open and close together
    };
    const int other = ASYNC_SKIP_TEST;
    const Case cases[] = {
        {"driver with a latency timer", true, other, 0, other | ASYNC_LOW_LATENCY, 2},
        {"already low latency", true, other | ASYNC_LOW_LATENCY, 0, other | ASYNC_LOW_LATENCY, 0},
        {"change refused", true, other, EPERM, other, 1},
        {"no query at all", false, other, 0, other, 0},
    };
    PseudoTerminal device;
    ASSERT_TRUE(device.ok()) << device.error();
    for (const Case& c : cases) {
        LatencyDriver driver;
        driver.hasQuery = c.hasQuery;
        driver.flags = c.flagsBefore;
        driver.refusal = c.refusal;
        SerialPort port;
        // The driver was made before the port, so the open already runs through it.
        ASSERT_TRUE(port.open(device.path())) << c.name << ": " << port.lastErrorText();
        EXPECT_EQ(driver.flags, c.flagsWhileOpen) << c.name;
        port.close();
        EXPECT_EQ(driver.flags, c.flagsBefore) << c.name;
        EXPECT_EQ(driver.changes, c.changes) << c.name;
    }
}

// While the first holds the device, the second open fails with EBUSY; it succeeds once close
// releases it.
TEST(SerialPort, SecondOpenerIsRefusedUntilTheFirstCloses) {
    PseudoTerminal device;
    ASSERT_TRUE(device.ok());
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.open(device.path())) << first.lastErrorText();
    EXPECT_FALSE(second.open(device.path()));
    EXPECT_EQ(second.lastError(), EBUSY);
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.open(device.path())) << second.lastErrorText();
    EXPECT_EQ(second.devicePath(), device.path());
}

// A failed open sets lastErrorText to the strerror text. Calls on the closed port fail with EBADF,
// and read still sets count to zero. /dev/null is refused with ENOTTY because it is not a
// terminal.
TEST(SerialPort, MissingNodeAndClosedPortReportTheSystemError) {
    SerialPort port;
    EXPECT_FALSE(port.open("/dev/tessaline-no-such-port"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.lastError(), ENOENT);
    EXPECT_EQ(port.lastErrorText(), std::strerror(ENOENT));
    uint8_t byte = 0;
    size_t count = 1;
    EXPECT_FALSE(port.read(&byte, 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.lastError(), EBADF);
    EXPECT_FALSE(port.purgeInput());
    EXPECT_FALSE(port.open("/dev/null"));
    EXPECT_EQ(port.lastError(), ENOTTY);
}

TEST(SerialPort, ModemLinesOnAPseudoTerminal) {
    OpenPort line;
    // No modem lines to switch, and no RS-485 mode in this driver: refused, nothing changed.
    EXPECT_TRUE(line.port.setDtr(true));
    EXPECT_TRUE(line.port.setRts(false));
    EXPECT_FALSE(line.port.setRtsToggle(true));
    EXPECT_NE(line.port.lastError(), 0);
    EXPECT_FALSE(line.port.lastErrorText().empty());
    EXPECT_TRUE(line.port.applySettings("9600,N,8,1"));
}

// Destroying the PseudoTerminal hangs up the other end, so the read fails with EIO well inside its
// one-second total instead of waiting it out.
TEST(SerialPort, HangUpOfTheOtherEndFailsTheRead) {
    auto device = std::make_unique<PseudoTerminal>();
    SerialPort port;
    ASSERT_TRUE(port.open(device->path()));
    ASSERT_TRUE(port.setTimeouts(50, 1000));
    device.reset();
    uint8_t buffer[8];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port.read(buffer, sizeof buffer, &got));
    EXPECT_EQ(port.lastError(), EIO);
    EXPECT_LT(msSince(start), 900);
}

// limitWrites(3) lets each write call pass at most three bytes, and the first write fails with
// EINTR. The port must retry and loop until all 17 bytes are through.
TEST(SerialPort, InterruptedAndShortWritesAndReadsStillCarryEveryByte) {
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(100, 1000));
    InjectedFaults faults;
    faults.limitWrites(3);
    faults.failNext(InjectedFaults::Call::Write, EINTR);
    const std::string request = ":01030000000AF2\r\n";
    size_t written = 0;
    ASSERT_TRUE(line.port.write(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &written))
        << line.port.lastErrorText();
    EXPECT_EQ(written, request.size());
    EXPECT_EQ(line.device.readFrame(1000, 100), request);

    // limitWrites(0) lifts the cap; one EINTR each from poll and from read must also be ridden
    // out.
    faults.limitWrites(0);
    ASSERT_TRUE(line.device.write("reply"));
    faults.failNext(InjectedFaults::Call::Poll, EINTR);
    faults.failNext(InjectedFaults::Call::Read, EINTR);
    size_t got = 0;
    EXPECT_EQ(line.readAll(5, &got), "reply");
}

// The write stops at the failure and keeps in written the four bytes already passed. It reports
// EIO through lastError and errorText, and those four bytes reach the other end.
TEST(SerialPort, AFailedWriteReportsTheErrorAndHowFarItGot) {
    OpenPort line;
    InjectedFaults faults;
    faults.limitWrites(4);
    faults.failNext(InjectedFaults::Call::Write, 0);
    faults.failNext(InjectedFaults::Call::Write, EIO);
    const uint8_t bytes[] = "0123456789";
    size_t written = 99;
    EXPECT_FALSE(line.port.write(bytes, 10, &written));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(line.port.lastError(), EIO);
    EXPECT_EQ(line.port.lastErrorText(), platform::errorText(EIO));
    EXPECT_EQ(line.device.readFrame(500, 50), "0123");
}

// The other end takes nothing (a terminal nobody reads, flow control held): the write gives up in
// its time instead of holding the caller, and says how far it got.
TEST(SerialPort, AWriteToALineThatTakesNothingGivesUpInItsTime) {
    // Nobody reads the other end, so a megabyte cannot all fit. The write ends after its 300 ms
    // limit with ETIMEDOUT and a partial count, and the port stays open.
    OpenPort line;
    const std::vector<uint8_t> bytes(1 << 20, 'x');
    size_t written = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(line.port.write(bytes.data(), bytes.size(), &written, 300));
    EXPECT_EQ(line.port.lastError(), ETIMEDOUT);
    EXPECT_GE(msSince(start), 300);
    EXPECT_LT(msSince(start), 2000);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, bytes.size());
    EXPECT_TRUE(line.port.isOpen());
}

// waitTransmitEmpty needs an empty output queue and an idle transmitter. A queue losing 8 per
// query succeeds quickly without a flush. A held queue or a busy transmitter runs out the 300 ms
// and then flushes the output once.
TEST(SerialPort, TheDrainWaitsForTheLineAndGivesUpOnAStuckOne) {
    struct Case {
        const char* name;
        int queued;
        int step;
        bool transmitterBusy;
        bool drained;
    };
    const Case cases[] = {
        {"queue empties", 40, 8, false, true},
        {"flow control holds the queue", 5, 0, false, false},
        {"transmitter never empties", 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPort line;
        ASSERT_TRUE(line.port.applySettings("115200,N,8,1"));
        // The driver is made after the open and the settings, so only the drain runs through it.
        OutputQueue driver;
        driver.queued = c.queued;
        driver.step = c.step;
        driver.transmitterBusy = c.transmitterBusy;
        const auto start = Clock::now();
        EXPECT_EQ(line.port.waitTransmitEmpty(300), c.drained);
        if (c.drained) {
            EXPECT_LT(msSince(start), 200);
            EXPECT_EQ(driver.outputFlushes, 0);
        } else {
            EXPECT_EQ(line.port.lastError(), ETIMEDOUT);
            EXPECT_GE(msSince(start), 300);
            EXPECT_LT(msSince(start), 1500);
            // What did not leave in time must not go out later, into the next request.
            EXPECT_EQ(driver.outputFlushes, 1);
        }
    }
}

// For each call, two EINTR failures in a row must be retried to success. A following EIO must then
// fail the operation with that error and leave the port open.
TEST(SerialPort, CallsRideOutInterruptionsAndFailWithTheSystemError) {
    using Call = InjectedFaults::Call;
    OpenPort line;
    ASSERT_TRUE(line.port.setTimeouts(50, 500));
    // readOne writes a byte first so the read has something to return, then purges so nothing
    // carries over into the next case.
    auto readOne = [&] {
        EXPECT_TRUE(line.device.write("x"));
        uint8_t byte = 0;
        size_t got = 0;
        const bool ok = line.port.read(&byte, 1, &got);
        line.port.purgeInput();
        return ok;
    };
    struct Case {
        const char* name;
        Call call;
        std::function<bool()> operation;
    };
    const Case cases[] = {
        {"purge", Call::Tcflush, [&] { return line.port.purgeInput(); }},
        {"drain", Call::Ioctl, [&] { return line.port.waitTransmitEmpty(1000); }},
        {"queue", Call::Ioctl, [&] { return line.port.clearErrors(nullptr); }},
        {"settings", Call::Tcgetattr, [&] { return line.port.applySettings("19200,N,8,2"); }},
        {"wait", Call::Poll, readOne},
        {"read", Call::Read, readOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InjectedFaults faults;
        faults.failNext(c.call, EINTR, 2);
        EXPECT_TRUE(c.operation()) << line.port.lastErrorText();
        faults.failNext(c.call, EIO);
        EXPECT_FALSE(c.operation());
        EXPECT_EQ(line.port.lastError(), EIO);
        EXPECT_TRUE(line.port.isOpen());
    }
}

// When tcgetattr or tcsetattr fails during open, the descriptor must be closed exactly once, so a
// new port can open the device afterwards.
TEST(SerialPort, AnOpenRefusedHalfWayLeavesNothingOpenBehind) {
    using Call = InjectedFaults::Call;
    PseudoTerminal device;
    ASSERT_TRUE(device.ok()) << device.error();
    for (Call call : {Call::Tcgetattr, Call::Tcsetattr}) {
        SerialPort port;
        {
            InjectedFaults faults;
            faults.failNext(call, EIO);
            EXPECT_FALSE(port.open(device.path()));
            EXPECT_EQ(port.lastError(), EIO);
            EXPECT_FALSE(port.isOpen());
            EXPECT_EQ(faults.calls(Call::Close), 1);
        }
        // A descriptor left open would still hold the lock and the exclusive mark.
        SerialPort next;
        EXPECT_TRUE(next.open(device.path())) << next.lastErrorText();
    }
}

// Each toggle writes the RS-485 settings, and close writes back the ones found at open. So
// flagsSet holds one entry per toggle call plus one: the sequence {true, false} gives three.
TEST(SerialPort, RtsToggleLeavesTheDriversRs485SettingsAsFoundAtClose) {
    PseudoTerminal device;
    ASSERT_TRUE(device.ok()) << device.error();
    // Settings another program left: RTS low while sending, delays, and a bus termination.
    serial_rs485 found{};
    found.flags = SER_RS485_RTS_AFTER_SEND | SER_RS485_TERMINATE_BUS;
    found.delay_rts_before_send = 3;
    found.delay_rts_after_send = 7;
    const std::vector<std::vector<bool>> sequences = {{true}, {true, true}, {true, false}, {false, true}};
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        Rs485Driver driver;
        driver.settings = found;
        SerialPort port;
        ASSERT_TRUE(port.open(device.path())) << port.lastErrorText();
        for (bool on : sequence)
            ASSERT_TRUE(port.setRtsToggle(on)) << port.lastErrorText();
        if (sequence.back()) {
            // A toggle left on means RS-485 enabled with RTS on while sending, and RTS-after-send
            // cleared.
            EXPECT_EQ(driver.settings.flags &
                          (SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND),
                      SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND);
        }
        port.close();
        EXPECT_EQ(driver.flagsSet.size(), sequence.size() + 1);
        // After close, flags and delays equal the ones found, including the termination bit and
        // the RTS-after-send bit the toggle cleared.
        EXPECT_EQ(driver.settings.flags, found.flags);
        EXPECT_EQ(driver.settings.delay_rts_before_send, found.delay_rts_before_send);
        EXPECT_EQ(driver.settings.delay_rts_after_send, found.delay_rts_after_send);
    }
    // Untouched, a port leaves the driver's RS-485 settings alone.
    Rs485Driver driver;
    SerialPort port;
    ASSERT_TRUE(port.open(device.path()));
    port.close();
    // A port that never toggled writes nothing at close.
    EXPECT_TRUE(driver.flagsSet.empty());
}

// A refused toggle sets lastError and leaves nothing to restore, so close writes nothing. A
// restore refused at close still closes the port and frees the device for the next opener.
TEST(SerialPort, ADriverRefusingRs485ModeStillClosesQuietly) {
    PseudoTerminal device;
    ASSERT_TRUE(device.ok()) << device.error();
    for (bool setOnly : {false, true}) {
        SCOPED_TRACE(setOnly ? "refuses changes" : "has no RS-485 mode");
        Rs485Driver driver;
        driver.refused = ENOTTY;
        driver.refuseSetOnly = setOnly;
        SerialPort port;
        ASSERT_TRUE(port.open(device.path()));
        EXPECT_FALSE(port.setRtsToggle(true));
        EXPECT_EQ(port.lastError(), ENOTTY);
        port.close();
        EXPECT_FALSE(port.isOpen());
        EXPECT_TRUE(driver.flagsSet.empty());
        // Refused at close too: the port is still given up, and opens again.
        driver.refused = 0;
        ASSERT_TRUE(port.open(device.path()));
        ASSERT_TRUE(port.setRtsToggle(true));
        // EIO on sets only, so the restore fails while the get still works.
        driver.refused = EIO;
        driver.refuseSetOnly = true;
        port.close();
        EXPECT_FALSE(port.isOpen());
        SerialPort next;
        EXPECT_TRUE(next.open(device.path())) << next.lastErrorText();
    }
}

// Links named comN in the ports folder win over the fixed ranges. COM1–32 are ttyS0–31, COM33–64
// ttyUSB0–31 and COM65–96 ttyACM0–31, and numbers outside 1–96 without a link map to nothing.
TEST(PortMap, LinksInThePortsFolderComeBeforeTheFixedRanges) {
    TempDir folder;
    PseudoTerminal device;
    ASSERT_TRUE(device.ok());
    ScopedEnv ports("TESSALINE_PORTS_DIR", folder.path().string());
    std::filesystem::create_symlink(device.path(), folder.path() / "com7");
    std::filesystem::create_symlink(device.path(), folder.path() / "com40");
    // The dangling com3 gives an empty path rather than falling back to /dev/ttyS2.
    std::filesystem::create_symlink("/dev/tessaline-gone", folder.path() / "com3");
    // COM9 in upper case and com08 with a leading zero are not taken as links, so 9 and 8 keep
    // their fixed nodes.
    std::filesystem::create_symlink(device.path(), folder.path() / "COM9");
    std::filesystem::create_symlink(device.path(), folder.path() / "com08");
    struct Case {
        int number;
        std::string node;
    };
    const Case cases[] = {
        {7, device.path()},
        {40, device.path()},
        {3, ""},
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"},
        {9, "/dev/ttyS8"},
        {8, "/dev/ttyS7"},
        {97, ""},
        {255, ""},
        {0, ""},
        {-1, ""},
        {256, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::portDevicePath(c.number), c.node) << "COM" << c.number;

    // portLinks lists only the two valid links, com7 and com40, in number order.
    const auto links = platform::portLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].number, 7);
    EXPECT_EQ(links[1].number, 40);
    // The pseudo-terminal is reached by both com7 and com40, and the lower number, 7, is expected.
    // ttyUSB5 gives 33 + 5 = 38, while ttyACM32 and the zero-padded ttyS07 give 0.
    EXPECT_EQ(platform::portNumberOf(device.path()), 7);
    EXPECT_EQ(platform::portNumberOf("/dev/ttyUSB5"), 38);
    EXPECT_EQ(platform::portNumberOf("/dev/ttyACM31"), 96);
    EXPECT_EQ(platform::portNumberOf("/dev/ttyACM32"), 0);
    EXPECT_EQ(platform::portNumberOf("/dev/ttyS07"), 0);

    SerialPort port;
    // A link path opens like any serial device node.
    EXPECT_TRUE(port.open(platform::portDevicePath(7))) << port.lastErrorText();
}

// The folder comes from the ports variable when it is set, else from XDG_CONFIG_HOME, else from
// HOME plus .config. The last two get the program's own subfolder appended.
TEST(PortMap, PortsFolderFollowsTheEnvironment) {
    ScopedEnv ports("TESSALINE_PORTS_DIR", std::nullopt);
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(platform::portsFolder(), "/cfg/tessaline/ports");
    }
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/user");
    EXPECT_EQ(platform::portsFolder(), "/home/user/.config/tessaline/ports");
    ScopedEnv explicitFolder("TESSALINE_PORTS_DIR", "/run/ports");
    EXPECT_EQ(platform::portsFolder(), "/run/ports");
}
