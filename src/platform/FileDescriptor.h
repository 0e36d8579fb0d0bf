#pragma once

#include <atomic>

namespace platform {

// Owns one open descriptor and closes it when it goes. The number is atomic because the serial port
// hands its descriptor between the worker thread, which reads, and the user-interface thread, which
// purges, re-applies settings or closes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    // The descriptor, or -1 when none is held.
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up without closing it; -1 when none was held.
    int release() { return fd_.exchange(-1); }
    // Closes the descriptor held (if any) and takes fd in its place.
    void reset(int fd = -1);

private:
    std::atomic<int> fd_ = -1;
};

} // namespace platform
