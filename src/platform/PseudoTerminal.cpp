/*
 * The constructor opens and unlocks a master, opens the slave by its name and switches the slave
 * to raw mode. The read functions poll only the master.
 */
#include "platform/PseudoTerminal.h"

#include "platform/ErrorText.h"
#include "platform/SystemCalls.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>

namespace platform {

PseudoTerminal::PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // When any of these steps fails, the master is closed so that ok() reports false, and path()
    // stays empty.
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
        error_ = "pseudo-terminal: " + errorText(errno);
        master_.reset();
        return;
    }
    char name[128] = {};
    ::ptsname_r(master_.get(), name, sizeof name);
    path_ = name;
    slaveKeepAlive_.reset(sys::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios raw{};
    // The termios settings belong to the terminal, so whoever opens the slave later finds it
    // already raw.
    if (slaveKeepAlive_ && sys::tcgetattr(slaveKeepAlive_.get(), &raw) == 0) {
        ::cfmakeraw(&raw);
        sys::tcsetattr(slaveKeepAlive_.get(), TCSANOW, &raw);
    }
}

bool PseudoTerminal::write(const uint8_t* data, size_t size) {
    return sys::writeAll(master_.get(), data, size);
}

bool PseudoTerminal::waitReadable(int timeoutMs) {
    pollfd p{master_.get(), POLLIN, 0};
    return sys::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

std::string PseudoTerminal::readAvailable() {
    std::string bytes;
    // The zero time-out makes this loop take only what is already pending.
    while (waitReadable(0)) {
        char buffer[512];
        const ssize_t n = sys::read(master_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

std::string PseudoTerminal::readFrame(int timeoutMs, int gapMs) {
    std::string frame;
    int wait = timeoutMs;
    // The first wait uses the whole time-out and later waits use only the gap. For example, with
    // readFrame(1000, 20), if chunks arrive at 300 ms and 310 ms, the call returns after about 330
    // ms of silence.
    while (waitReadable(wait)) {
        char buffer[512];
        const ssize_t n = sys::read(master_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        frame.append(buffer, static_cast<size_t>(n));
        wait = gapMs;
    }
    return frame;
}

} // namespace platform
