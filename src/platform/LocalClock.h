#pragma once

#include <cstdint>
#include <optional>

// The local wall clock, for the time stamps of log files and their headers.
namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    // How far the local clock is ahead of UTC then, in seconds (summer time included).
    long utcOffset = 0;
};

LocalTime localNow();
// Seconds since 1970-01-01 00:00 UTC, now.
int64_t epochNow();
// The moment a local wall-clock time names (its offset is ignored: the time zone's rules at that date
// give it); nullopt when the clock cannot tell.
std::optional<int64_t> epochOfLocal(const LocalTime& time);

} // namespace platform
