/*
 * Each override first asks faulted(), which counts the call for a watched thread and pops that
 * kind's next queued error number. A nonzero error sets errno and the override returns -1 without
 * making the real call. An empty queue or a queued 0 runs the real SystemCalls call. write and
 * send also clip their size to writeLimit_ for watched threads.
 */
#include "support/InjectedFaults.h"

#include <algorithm>
#include <cerrno>

void InjectedFaults::failNext(Call call, int error, int times) {
    // Appends after faults already queued, so they fire in order: failNext(Write, 0, 2) then
    // failNext(Write, ENOSPC) lets two writes run and fails the third.
    faults_[index(call)].insert(faults_[index(call)].end(), static_cast<size_t>(times), error);
}

bool InjectedFaults::faulted(Call call) {
    if (!watched())
        return false;
    // Counted before the queue is looked at, so calls() includes faulted calls and those a queued
    // 0 let through.
    ++counts_[index(call)];
    auto& queue = faults_[index(call)];
    if (queue.empty())
        return false;
    const int error = queue.front();
    queue.pop_front();
    // The 0 is used up here even though the real call runs.
    if (error == 0)
        return false;
    errno = error;
    return true;
}

int InjectedFaults::open(const char* path, int flags, mode_t mode) {
    return faulted(Call::Open) ? -1 : SystemCalls::open(path, flags, mode);
}

int InjectedFaults::close(int fd) {
    // A failing close still frees the descriptor, as the kernel's does.
    if (faulted(Call::Close)) {
        // Kept because the real close may overwrite errno.
        const int error = errno;
        SystemCalls::close(fd);
        errno = error;
        return -1;
    }
    return SystemCalls::close(fd);
}

ssize_t InjectedFaults::read(int fd, void* buffer, size_t size) {
    return faulted(Call::Read) ? -1 : SystemCalls::read(fd, buffer, size);
}

ssize_t InjectedFaults::write(int fd, const void* data, size_t size) {
    if (faulted(Call::Write))
        return -1;
    // The caller sees a short count: with a limit of 4, a 10-byte write returns at most 4.
    // Unwatched threads' writes are never clipped.
    return SystemCalls::write(fd, data, writeLimit_ && watched() ? std::min(size, writeLimit_) : size);
}

int InjectedFaults::poll(pollfd* fds, unsigned long count, int timeoutMs) {
    return faulted(Call::Poll) ? -1 : SystemCalls::poll(fds, count, timeoutMs);
}

int InjectedFaults::ioctl(int fd, unsigned long request, void* argument) {
    return faulted(Call::Ioctl) ? -1 : SystemCalls::ioctl(fd, request, argument);
}

int InjectedFaults::tcgetattr(int fd, termios* settings) {
    return faulted(Call::Tcgetattr) ? -1 : SystemCalls::tcgetattr(fd, settings);
}

int InjectedFaults::tcsetattr(int fd, int when, const termios* settings) {
    return faulted(Call::Tcsetattr) ? -1 : SystemCalls::tcsetattr(fd, when, settings);
}

int InjectedFaults::tcflush(int fd, int queue) {
    return faulted(Call::Tcflush) ? -1 : SystemCalls::tcflush(fd, queue);
}

int InjectedFaults::fsync(int fd) {
    return faulted(Call::Fsync) ? -1 : SystemCalls::fsync(fd);
}

int InjectedFaults::rename(const char* from, const char* to) {
    return faulted(Call::Rename) ? -1 : SystemCalls::rename(from, to);
}

int InjectedFaults::connect(int fd, const sockaddr* address, socklen_t length) {
    return faulted(Call::Connect) ? -1 : SystemCalls::connect(fd, address, length);
}

ssize_t InjectedFaults::send(int fd, const void* data, size_t size, int flags) {
    if (faulted(Call::Send))
        return -1;
    return SystemCalls::send(fd, data, writeLimit_ && watched() ? std::min(size, writeLimit_) : size, flags);
}

const std::vector<SaveFault>& saveFaults() {
    using Call = InjectedFaults::Call;
    static const std::vector<SaveFault> faults = {
        {Call::Open, EACCES}, {Call::Write, ENOSPC}, {Call::Fsync, ENOSPC},
        {Call::Fsync, EIO},   {Call::Rename, EROFS},
    };
    return faults;
}
