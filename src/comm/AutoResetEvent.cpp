/*
 * Implements the events on their group's mutex and condition variable. set raises the flag under
 * the lock and wakes every waiter of the group, and the wait that finds a flag clears it, so one
 * set releases one wait.
 */
#include "comm/AutoResetEvent.h"

void AutoResetEvent::set() {
    {
        std::lock_guard lock(group_.mutex);
        signalled_ = true;
    }
    group_.changed.notify_all();
}

AutoResetEvent* AutoResetEvent::waitAny(AutoResetEvent& first, AutoResetEvent& second,
                                        std::optional<std::chrono::milliseconds> timeout) {
    // Only first's lock and condition variable are used, so both events must belong to the same
    // group.
    std::unique_lock lock(first.group_.mutex);
    auto either = [&] { return first.signalled_ || second.signalled_; };
    if (timeout)
        first.group_.changed.wait_for(lock, *timeout, either);
    else
        first.group_.changed.wait(lock, either);
    // First is checked before second: when both are set, only first is reset, and second stays set
    // for the next wait.
    for (AutoResetEvent* event : {&first, &second}) {
        if (event->signalled_) {
            event->signalled_ = false;
            return event;
        }
    }
    return nullptr;
}

bool AutoResetEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(group_.mutex);
    if (!group_.changed.wait_for(lock, timeout, [&] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}
