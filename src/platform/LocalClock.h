#pragma once

// The local wall clock, for the time stamps of log files and their headers.
namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime localNow();

} // namespace platform
