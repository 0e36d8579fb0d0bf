/*
 * Maps PULSEFREQ choices to widths by their position in a fixed table, and maps widths back.
 * FrequencyOf does a linear search and returns the first index that matches. MaximumFrequency
 * divides 500 by the width.
 */
#include "engine/PulseTable.h"

#include <array>
#include <cstddef>

namespace {

const std::array<int32_t, 12> Widths = {0, 1, 2, 3, 4, 5, 8, 10, 50, 500, 1000, 5000};

} // namespace

int32_t PulseTable::WidthOf(int32_t frequencyIndex) {
    if (frequencyIndex < 0 || frequencyIndex >= static_cast<int32_t>(Widths.size()))
        return -1;
    return Widths[static_cast<std::size_t>(frequencyIndex)];
}

int32_t PulseTable::FrequencyOf(int64_t width) {
    for (std::size_t i = 0; i < Widths.size(); ++i)
        if (Widths[i] == width)
            return static_cast<int32_t>(i);
    return FreeWidth;
}

float PulseTable::MaximumFrequency(int64_t width) {
    // For example, a width of 500 gives 1 Hz and a width of 1000 gives 0.5 Hz. Only zero is
    // guarded.
    return width == 0 ? 0.0f : static_cast<float>(500.0 / static_cast<double>(width));
}
