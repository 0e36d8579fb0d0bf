#include "platform/EventFd.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

EventFd::EventFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventFd::~EventFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

void EventFd::signal() {
    if (fd_ < 0)
        return;
    const uint64_t one = 1;
    // Only a counter at its limit refuses the write, and that one is readable already.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void EventFd::drain() {
    if (fd_ < 0)
        return;
    uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace platform
