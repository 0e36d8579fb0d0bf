#pragma once

#include "platform/FileDescriptor.h"

namespace platform {

// A counter in the kernel that another thread can poll: signal() makes the descriptor readable until
// drain() takes the count. Used to wake a thread blocked in poll() on something else.
class EventFd {
public:
    EventFd();

    bool ok() const { return fd_.valid(); }
    // Readable while signalled.
    int fd() const { return fd_.get(); }
    void signal();
    void drain();

private:
    FileDescriptor fd_;
};

} // namespace platform
