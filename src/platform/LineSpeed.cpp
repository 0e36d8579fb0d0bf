/*
 * Sets and reads a terminal's speed through termios2 with BOTHER, so any integer rate reaches the
 * driver as it is.
 */
#include "platform/LineSpeed.h"

#include "platform/SystemCalls.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

bool setLineSpeed(int fd, int baud) {
    struct termios2 tio {};
    if (sys::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // Clears both the output speed code and the input code stored IBSHIFT above it; BOTHER then
    // makes the kernel use c_ispeed and c_ospeed directly.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return sys::ioctl(fd, TCSETS2, &tio) == 0;
}

int lineSpeed(int fd) {
    struct termios2 tio {};
    if (sys::ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace platform
