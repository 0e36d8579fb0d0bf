#pragma once

#include <cstdint>

// The pulse output's table of widths: each PULSEFREQ choice 0 to 11 stands for one pulse width, the
// choice 12 for a width of the user's own.
class PulseTable {
public:
    // The choice for a width of one's own.
    static constexpr int32_t FreeWidth = 12;

    // The pulse width of a PULSEFREQ choice (0 to 11); -1 for the free width (12 and above).
    static int32_t WidthOf(int32_t frequencyIndex);
    // The PULSEFREQ choice of a width; FreeWidth when the table does not hold it.
    static int32_t FrequencyOf(int64_t width);
    // 500 / width Hz, 0 for width 0.
    static float MaximumFrequency(int64_t width);
};
