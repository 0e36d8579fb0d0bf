#pragma once

#include <array>

namespace platform {

// The line speeds the tool offers, in bit/s, in the order of their speed index (the index the
// settings file, the port setup and the device store). A settings string names one of these.
inline constexpr std::array<int, 9> ListedSpeeds = {1200,  2400,  4800,  9600,  14400,
                                                    19200, 38400, 57600, 115200};

// The line speed through the kernel's termios2 interface, which takes any rate in bit/s (14400 has no
// classic B-constant). Kept apart from <termios.h>, whose definitions clash with the kernel's.

// Sets input and output speed of the open terminal fd; false with errno set on failure.
bool setLineSpeed(int fd, int baud);
// The output speed now in force, or -1 with errno set.
int lineSpeed(int fd);

} // namespace platform
