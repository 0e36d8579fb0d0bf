#include "platform/EventFd.h"

#include "platform/SystemCalls.h"

#include <cstdint>
#include <sys/eventfd.h>

namespace platform {

EventFd::EventFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void EventFd::signal() {
    if (!fd_)
        return;
    const uint64_t one = 1;
    // Only a counter at its limit refuses the write, and that one is readable already.
    sys::write(fd_.get(), &one, sizeof one);
}

void EventFd::drain() {
    if (!fd_)
        return;
    uint64_t count = 0;
    sys::read(fd_.get(), &count, sizeof count);
}

} // namespace platform
