#include "platform/FileDescriptor.h"

#include "platform/SystemCalls.h"

#include <cerrno>

namespace platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

void FileDescriptor::reset(int fd) {
    const int previous = fd_.exchange(fd);
    if (previous < 0 || previous == fd)
        return;
    // Mostly reached on the way out of a failed call: its errno is what the caller reports.
    const int error = errno;
    sys::close(previous);
    errno = error;
}

} // namespace platform
