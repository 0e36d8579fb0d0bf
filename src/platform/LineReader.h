#pragma once

#include "platform/EventFd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// The timed, cancellable read every line makes on its descriptor: the first byte must arrive within
// the total time-out; after a byte, the read ends when the line has been silent for the interval
// (0: no interval limit); never past the total time-out from the start (0: only what has already
// arrived). A cancel() after the read's mark was taken ends it at once, successfully, with what it
// has. How the bytes are taken from the descriptor is the line's business (receive).
class LineReader {
public:
    using Mark = uint64_t;
    using Complete = std::function<bool(const uint8_t* data, size_t size)>;
    // Takes what the descriptor has into buffer (room for size bytes); got may be 0 when what came was
    // not data (a Telnet command). revents are the descriptor's poll events. 0, or the error number.
    using Receive = std::function<int(uint8_t* buffer, size_t size, size_t* got, short revents)>;

    // Negative values are refused.
    bool setTimeouts(int intervalMs, int totalMs);
    int intervalTimeout() const { return intervalMs_; }
    int totalTimeout() const { return totalMs_; }

    Mark mark() const { return cancels_; }
    // Called from another thread: wakes the read under way (and the one whose mark is older than
    // this call). A read that begins later, with a later mark, is not touched.
    void cancel();

    // 0 or the error number; got holds what arrived before an error.
    int read(int fd, uint8_t* buffer, size_t maxSize, size_t* got, Mark since, const Complete& complete,
             const Receive& receive);

private:
    std::atomic<int> intervalMs_ = 0;
    std::atomic<int> totalMs_ = 0;
    // Counts cancels; a read compares it with its mark. The descriptor wakes a read blocked in poll.
    std::atomic<Mark> cancels_ = 0;
    EventFd cancelSignal_;
};

} // namespace platform
