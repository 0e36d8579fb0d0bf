/*
 * Converts between the system clock and broken-down local time by the C library's time-zone rules.
 */
#include "platform/LocalClock.h"

#include <ctime>

namespace platform {

LocalTime localNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // If the conversion fails, the caller gets an all-zero LocalTime.
    if (!::localtime_r(&now, &parts))
        return {};
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted; tm_gmtoff is seconds east
    // of UTC.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,  parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_gmtoff};
}

int64_t epochNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::optional<int64_t> epochOfLocal(const LocalTime& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_isdst = -1; // the zone's rules decide whether summer time applies then
    const std::time_t moment = std::mktime(&parts);
    // Failure and the moment one second before 1970 share the value -1, and both are taken as
    // failure.
    if (moment == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<int64_t>(moment);
}

} // namespace platform
