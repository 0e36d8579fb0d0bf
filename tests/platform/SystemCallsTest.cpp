/*
 * Tests the platform::sys wrappers by installing InjectedFaults, which becomes
 * platform::SystemCalls::current() while it lives, queues failures for a given call and counts the
 * calls made. Every wrapper runs on real descriptors, a non-blocking pipe or a pseudo-terminal
 * master, so any call that is let through really succeeds. The checks cover four behaviours: EINTR
 * is repeated while other errors come back with errno set, close is not repeated, writeAll resumes
 * after short or interrupted writes, and nested overrides hand back the previous one in reverse
 * order.
 */
#include "platform/SystemCalls.h"
#include "platform/PseudoTerminal.h"
#include "support/InjectedFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sys = platform::sys;
using Call = InjectedFaults::Call;

namespace {

// Both ends of a pipe, closed at the end of the test.
struct Pipe {
    int in = -1;
    int out = -1;
    Pipe() {
        int ends[2];
        // The pipe is non-blocking, so drain ends with read failing on an empty pipe instead of
        // hanging. EXPECT does not abort, so a failed pipe2 leaves both ends at -1.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        in = ends[0];
        out = ends[1];
    }
    ~Pipe() {
        ::close(in);
        ::close(out);
    }
    std::string drain() const {
        std::string bytes;
        char buffer[64];
        // The loop stops on the first read that returns 0 or -1, including EAGAIN once the pipe is
        // empty.
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(n));
        return bytes;
    }
};

bool isOpen(int fd) {
    // F_GETFD fails with EBADF when the descriptor is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(SystemCalls, InterruptedCallsAreRepeatedAndOtherFailuresReturned) {
    Pipe pipe;
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const int tty = pty.masterFd();
    struct Case {
        const char* name;
        Call call;
        std::function<long()> make; // the call through sys::, with what it needs ready
    };
    const Case cases[] = {
        {"open", Call::Open,
         [] {
             const int fd = sys::open("/dev/null", O_RDONLY | O_CLOEXEC);
             if (fd >= 0)
                 ::close(fd);
             return fd;
         }},
        {"read", Call::Read,
         [&] {
             // A byte goes into the pipe before every read, so the real read finishes at once on
             // the non-blocking pipe.
             EXPECT_EQ(::write(pipe.out, "r", 1), 1);
             char byte;
             return sys::read(pipe.in, &byte, 1);
         }},
        {"write", Call::Write, [&] { return sys::write(pipe.out, "w", 1); }},
        {"poll", Call::Poll,
         [&] {
             // With a timeout of 0 and an empty pipe, the write end is ready, so the real poll
             // returns 1.
             pollfd p{pipe.out, POLLOUT, 0};
             return sys::poll(&p, 1, 0);
         }},
        {"ioctl", Call::Ioctl,
         [&] {
             int waiting = 0;
             return sys::ioctl(pipe.in, FIONREAD, &waiting);
         }},
        {"tcgetattr", Call::Tcgetattr,
         [&] {
             termios settings{};
             return sys::tcgetattr(tty, &settings);
         }},
        {"tcsetattr", Call::Tcsetattr,
         [&] {
             // The current settings are read first and written back unchanged, so the real
             // tcsetattr succeeds.
             termios settings{};
             ::tcgetattr(tty, &settings);
             return sys::tcsetattr(tty, TCSANOW, &settings);
         }},
        {"tcflush", Call::Tcflush, [&] { return sys::tcflush(tty, TCIOFLUSH); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InjectedFaults faults;
        // Two EINTR failures come before a real call, which makes 3 calls. A result of 0 or more
        // shows the wrapper repeated the call both times.
        faults.failNext(c.call, EINTR, 2);
        EXPECT_GE(c.make(), 0);
        EXPECT_EQ(faults.calls(c.call), 3);

        // A single EIO failure brings the cumulative count to 4, so the call was not repeated. The
        // -1 result and errno EIO show the failure was returned.
        faults.failNext(c.call, EIO);
        errno = 0;
        EXPECT_EQ(c.make(), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(faults.calls(c.call), 4);
    }
}

TEST(SystemCalls, AnInterruptedCloseIsNotRepeated) {
    InjectedFaults faults;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The test expects -1, exactly one call and a closed descriptor, which means an interrupted
    // close is not retried.
    faults.failNext(Call::Close, EINTR);
    EXPECT_EQ(sys::close(fd), -1);
    EXPECT_EQ(faults.calls(Call::Close), 1);
    EXPECT_FALSE(isOpen(fd));
}

TEST(SystemCalls, WriteAllContinuesShortAndInterruptedWrites) {
    Pipe pipe;
    InjectedFaults faults;
    // Each write passes at most 3 bytes, so the 10 bytes go as 3+3+3+1. Those four writes plus the
    // one EINTR make 5 calls.
    faults.limitWrites(3);
    faults.failNext(Call::Write, EINTR);
    size_t written = 0;
    EXPECT_TRUE(sys::writeAll(pipe.out, "0123456789", 10, &written));
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(pipe.drain(), "0123456789");
    EXPECT_EQ(faults.calls(Call::Write), 5);
}

TEST(SystemCalls, WriteAllStopsAtAFailureAndTellsHowFarItGot) {
    Pipe pipe;
    InjectedFaults faults;
    faults.limitWrites(4);
    faults.failNext(Call::Write, 0);
    // After 4 bytes are written and "0123" is read back, exactly one 4-byte write went through
    // before the queued EIO stopped writeAll.
    faults.failNext(Call::Write, EIO);
    size_t written = 0;
    errno = 0;
    EXPECT_FALSE(sys::writeAll(pipe.out, "0123456789", 10, &written));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(pipe.drain(), "0123");
}

TEST(SystemCalls, OverridesNestAndGiveBackWhatWasInUse) {
    platform::SystemCalls& real = platform::SystemCalls::current();
    {
        // Each InjectedFaults makes itself current when built and restores the previous one when
        // destroyed.
        InjectedFaults outer;
        {
            InjectedFaults inner;
            EXPECT_EQ(&platform::SystemCalls::current(), &inner);
        }
        EXPECT_EQ(&platform::SystemCalls::current(), &outer);
    }
    EXPECT_EQ(&platform::SystemCalls::current(), &real);
}
