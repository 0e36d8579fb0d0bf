/*
 * Polls the given descriptors for input once, with nanosecond precision, and returns one flag per
 * descriptor in the same order.
 */
#include "platform/ReadyWait.h"

#include "platform/SystemCalls.h"

#include <poll.h>

namespace platform {

std::vector<bool> waitReadable(const std::vector<int>& fds, std::chrono::nanoseconds timeout) {
    std::vector<pollfd> polled;
    for (int fd : fds)
        polled.push_back(pollfd{fd, POLLIN, 0});
    timespec limit{};
    if (timeout.count() >= 0) {
        // For example, 1.5 ms is 1,500,000 ns, which gives tv_sec 0 and tv_nsec 1500000.
        limit.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
        limit.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    }
    // ppoll rather than poll: pacing at high speeds needs waits well below a millisecond.
    int ready = sys::ppoll(polled.data(), polled.size(), timeout.count() >= 0 ? &limit : nullptr);
    std::vector<bool> readable(fds.size(), false);
    // A result of 0 or less (time-out, interruption or failure) leaves every flag false.
    for (size_t i = 0; ready > 0 && i < polled.size(); ++i)
        readable[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return readable;
}

} // namespace platform
