#pragma once

#include <chrono>
#include <vector>

namespace platform {

// Blocks until one of the descriptors has input or the time-out has passed (a negative time-out waits
// without limit). Returns for each descriptor whether it is readable; a hang-up or an error counts as
// readable, so the caller's read sees it. All false on time-out or when interrupted.
std::vector<bool> waitReadable(const std::vector<int>& fds, std::chrono::nanoseconds timeout);

} // namespace platform
