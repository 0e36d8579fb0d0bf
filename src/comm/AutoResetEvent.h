#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// An event that wakes one wait and then resets itself. Events built on the same Group share its
// lock, so one thread can block until any of them is set.
class AutoResetEvent {
public:
    struct Group {
        std::mutex mutex;
        std::condition_variable changed;
    };

    explicit AutoResetEvent(Group& group) : group_(group) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set();
    // Blocks until one of the two events (of the same group) is set and resets it; without a
    // timeout it waits for ever. Returns the event that was set, or nullptr on time-out.
    static AutoResetEvent* waitAny(AutoResetEvent& first, AutoResetEvent& second,
                                   std::optional<std::chrono::milliseconds> timeout);
    // Blocks until this event is set or the timeout passes; true when it was set.
    bool wait(std::chrono::milliseconds timeout);

private:
    Group& group_;
    bool signalled_ = false;
};
