#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        return;
    }
    char name[128] = {};
    ::ptsname_r(master_, name, sizeof name);
    path_ = name;
    slaveKeepAlive_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slaveKeepAlive_ >= 0 && ::tcgetattr(slaveKeepAlive_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(slaveKeepAlive_, TCSANOW, &raw);
    }
}

PseudoTerminal::~PseudoTerminal() {
    if (slaveKeepAlive_ >= 0)
        ::close(slaveKeepAlive_);
    if (master_ >= 0)
        ::close(master_);
}

bool PseudoTerminal::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(master_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PseudoTerminal::waitReadable(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

std::string PseudoTerminal::readAvailable() {
    std::string bytes;
    while (waitReadable(0)) {
        char buffer[512];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

std::string PseudoTerminal::readFrame(int timeoutMs, int gapMs) {
    std::string frame;
    int wait = timeoutMs;
    while (waitReadable(wait)) {
        char buffer[512];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        frame.append(buffer, static_cast<size_t>(n));
        wait = gapMs;
    }
    return frame;
}

} // namespace platform
