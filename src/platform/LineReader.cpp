#include "platform/LineReader.h"

#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

namespace platform {
namespace {

int elapsedMs(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

} // namespace

bool LineReader::setTimeouts(int intervalMs, int totalMs) {
    if (intervalMs < 0 || totalMs < 0)
        return false;
    intervalMs_ = intervalMs;
    totalMs_ = totalMs;
    return true;
}

void LineReader::cancel() {
    // Counted before the wake, so the woken read finds its mark out of date.
    ++cancels_;
    cancelSignal_.signal();
}

int LineReader::read(int fd, uint8_t* buffer, size_t maxSize, size_t* got, Mark since,
                     const Complete& complete, const Receive& receive) {
    size_t received = 0;
    if (got)
        *got = 0;
    const int total = totalMs_;
    const int interval = intervalMs_;
    const auto start = std::chrono::steady_clock::now();
    auto cancelled = [&] { return cancels_ != since; };
    while (received < maxSize && !cancelled()) {
        const int remaining = std::max(total - elapsedMs(start), 0);
        if (remaining == 0 && received > 0)
            break;
        const int wait = received > 0 && interval > 0 ? std::min(interval, remaining) : remaining;
        pollfd p[2] = {{fd, POLLIN, 0}, {cancelSignal_.fd(), POLLIN, 0}};
        const nfds_t count = cancelSignal_.ok() ? 2 : 1;
        const int ready = sys::poll(p, count, wait);
        if (ready < 0)
            return errno;
        if (ready == 0)
            break;
        // Bytes that arrive after a cancel belong to whoever cancelled (the next request's reply).
        if (cancelled())
            break;
        if (p[1].revents) {
            // A cancel meant for an earlier read: take it away and wait on.
            cancelSignal_.drain();
            continue;
        }
        size_t n = 0;
        if (const int error = receive(buffer + received, maxSize - received, &n, p[0].revents))
            return error;
        if (n > 0) {
            received += n;
            if (got)
                *got = received;
            if (complete && complete(buffer, received))
                break;
        }
    }
    return 0;
}

} // namespace platform
