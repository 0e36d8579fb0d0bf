#pragma once

namespace platform {

// A counter in the kernel that another thread can poll: signal() makes the descriptor readable until
// drain() takes the count. Used to wake a thread blocked in poll() on something else.
class EventFd {
public:
    EventFd();
    ~EventFd();
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Readable while signalled.
    int fd() const { return fd_; }
    void signal();
    void drain();

private:
    int fd_ = -1;
};

} // namespace platform
