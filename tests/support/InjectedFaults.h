#pragma once

#include "platform/SystemCalls.h"

#include <array>
#include <cstddef>
#include <deque>
#include <thread>
#include <vector>

// Stands in for the system calls while it lives: a queued fault makes the next call of its kind fail
// with that error number instead of running, and writes can be held to a few bytes each. Every other
// call runs for real. Counts the calls of each kind, faults included.
class InjectedFaults : public platform::SystemCalls {
public:
    enum class Call {
        Open,
        Close,
        Read,
        Write,
        Poll,
        Ioctl,
        Tcgetattr,
        Tcsetattr,
        Tcflush,
        Fsync,
        Rename,
        Connect,
        Send,
        Count
    };

    // The next `times` calls of this kind fail with error; an error of 0 lets those calls run, so a
    // later fault can be queued behind them.
    void failNext(Call call, int error, int times = 1);
    // Each write or send takes at most maxBytes (0: no limit), as a pipe, a busy driver or a full
    // socket buffer may.
    void limitWrites(size_t maxBytes) { writeLimit_ = maxBytes; }
    // From now on the calls of other threads (a window's port worker, say) run for real and are not
    // counted: the faults hit only what this thread does.
    void onlyThisThread() { owner_ = std::this_thread::get_id(); }
    int calls(Call call) const { return counts_[index(call)]; }

    int open(const char* path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int poll(pollfd* fds, unsigned long count, int timeoutMs) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int tcgetattr(int fd, termios* settings) override;
    int tcsetattr(int fd, int when, const termios* settings) override;
    int tcflush(int fd, int queue) override;
    int fsync(int fd) override;
    int rename(const char* from, const char* to) override;
    int connect(int fd, const sockaddr* address, socklen_t length) override;
    ssize_t send(int fd, const void* data, size_t size, int flags) override;

private:
    static size_t index(Call call) { return static_cast<size_t>(call); }
    // Counts the call; true (errno set) when a fault is queued for it.
    bool faulted(Call call);

    // Whether the faults and counts see this call (see onlyThisThread).
    bool watched() const { return owner_ == std::thread::id() || owner_ == std::this_thread::get_id(); }

    std::array<std::deque<int>, static_cast<size_t>(Call::Count)> faults_;
    std::array<int, static_cast<size_t>(Call::Count)> counts_{};
    size_t writeLimit_ = 0;
    std::thread::id owner_; // none: every thread's calls
    // Declared last: in use only while everything above exists.
    Override inUse_{*this};
};

// The ways saving a file fails on a real system: the folder refuses the new file, the disk fills up
// under the write or the sync, the sync meets a failing disk, the rename is refused. Each fails the
// first call of its kind, which in a save is the one on the new file.
struct SaveFault {
    InjectedFaults::Call call;
    int error;
};
const std::vector<SaveFault>& saveFaults();
