#pragma once

namespace platform {

// The line speed through the kernel's termios2 interface, which takes any rate in bit/s (14400 has no
// classic B-constant). Kept apart from <termios.h>, whose definitions clash with the kernel's.

// Sets input and output speed of the open terminal fd; false with errno set on failure.
bool setLineSpeed(int fd, int baud);
// The output speed now in force, or -1 with errno set.
int lineSpeed(int fd);

} // namespace platform
