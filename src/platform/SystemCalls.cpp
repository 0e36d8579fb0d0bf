/*
 * Routes each platform system call through one replaceable SystemCalls object. The default methods
 * hand their arguments straight to the C library. current() loads an atomic pointer that starts at
 * a function-local static instance, and an Override exchanges in a replacement and stores the
 * previous pointer back when destroyed. The sys:: wrappers call current() on every attempt, and
 * most wrap the call in retryInterrupted; close, ppoll, socket, connect, getsockopt, setsockopt,
 * bind, listen, getsockname and getaddrinfo each pass straight through once. writeAll builds a
 * complete write out of repeated sys::write calls.
 */
#include "platform/SystemCalls.h"

#include <atomic>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Built on first use, as the language does for function-local statics, so it exists before any
// caller asks for it, even one running inside another static's initializer.
SystemCalls& realCalls() {
    static SystemCalls calls;
    return calls;
}

// Read on every call from any thread; only an Override changes it.
std::atomic<SystemCalls*>& inUse() {
    static std::atomic<SystemCalls*> calls = &realCalls();
    return calls;
}

} // namespace

// Each method passes its arguments unchanged to the C library call of the same name and returns
// its result; errno stays as that call set it, and nothing is retried at this level.
int SystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int SystemCalls::close(int fd) {
    return ::close(fd);
}

ssize_t SystemCalls::read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t SystemCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int SystemCalls::poll(pollfd* fds, unsigned long count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

int SystemCalls::ppoll(pollfd* fds, unsigned long count, const timespec* timeout) {
    // The null signal mask leaves the thread's mask unchanged, so this is a poll whose time-out is
    // a timespec; a null timeout waits without limit.
    return ::ppoll(fds, count, timeout, nullptr);
}

int SystemCalls::ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int SystemCalls::fcntl(int fd, int command, int argument) {
    return ::fcntl(fd, command, argument);
}

int SystemCalls::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int SystemCalls::tcgetattr(int fd, termios* settings) {
    return ::tcgetattr(fd, settings);
}

int SystemCalls::tcsetattr(int fd, int when, const termios* settings) {
    return ::tcsetattr(fd, when, settings);
}

int SystemCalls::tcflush(int fd, int queue) {
    return ::tcflush(fd, queue);
}

int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

int SystemCalls::socket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}

int SystemCalls::connect(int fd, const sockaddr* address, socklen_t length) {
    return ::connect(fd, address, length);
}

ssize_t SystemCalls::send(int fd, const void* data, size_t size, int flags) {
    return ::send(fd, data, size, flags);
}

int SystemCalls::getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return ::getsockopt(fd, level, name, value, length);
}

int SystemCalls::setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return ::setsockopt(fd, level, name, value, length);
}

int SystemCalls::bind(int fd, const sockaddr* address, socklen_t length) {
    return ::bind(fd, address, length);
}

int SystemCalls::listen(int fd, int backlog) {
    return ::listen(fd, backlog);
}

int SystemCalls::accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    return ::accept4(fd, address, length, flags);
}

int SystemCalls::getsockname(int fd, sockaddr* address, socklen_t* length) {
    return ::getsockname(fd, address, length);
}

int SystemCalls::getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
    return ::getaddrinfo(host, service, hints, found);
}

SystemCalls& SystemCalls::current() {
    // The pointer is loaded once per call; a caller that keeps the returned reference goes on
    // using that object even after its Override ends.
    return *inUse().load();
}

// exchange installs the replacement and takes the one in use before in a single atomic step; the
// destructor stores it back, so overrides ended in reverse order leave the real calls in use at
// the end.
SystemCalls::Override::Override(SystemCalls& replacement) : previous_(inUse().exchange(&replacement)) {}

SystemCalls::Override::~Override() {
    inUse() = previous_;
}

namespace sys {

int open(const char* path, int flags, mode_t mode) {
    // The lambda calls current() again on each attempt, so every retry goes through whatever
    // object is in use at that moment.
    return retryInterrupted([&] { return SystemCalls::current().open(path, flags, mode); });
}

int close(int fd) {
    return SystemCalls::current().close(fd);
}

ssize_t read(int fd, void* buffer, size_t size) {
    return retryInterrupted([&] { return SystemCalls::current().read(fd, buffer, size); });
}

ssize_t write(int fd, const void* data, size_t size) {
    return retryInterrupted([&] { return SystemCalls::current().write(fd, data, size); });
}

// Example: size 10, a first write takes 4 and a second takes 6: written reads 4, then 10, and the
// result is true. Were the second write to fail instead, written would stay 4 with errno from that
// write.
bool writeAll(int fd, const void* data, size_t size, size_t* written) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    // Zeroed first so a failure on the very first write still leaves a defined count.
    if (written)
        *written = 0;
    while (done < size) {
        // sys::write already repeats EINTR, so any negative result here ends the loop, EAGAIN on a
        // non-blocking descriptor included; nothing waits for room.
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) {
            // A write that takes nothing and reports no error would otherwise be repeated forever.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
        if (written)
            *written = done;
    }
    return true;
}

int poll(pollfd* fds, unsigned long count, int timeoutMs) {
    return retryInterrupted([&] { return SystemCalls::current().poll(fds, count, timeoutMs); });
}

int ppoll(pollfd* fds, unsigned long count, const timespec* timeout) {
    return SystemCalls::current().ppoll(fds, count, timeout);
}

int ioctl(int fd, unsigned long request, void* argument) {
    return retryInterrupted([&] { return SystemCalls::current().ioctl(fd, request, argument); });
}

int fcntl(int fd, int command, int argument) {
    return retryInterrupted([&] { return SystemCalls::current().fcntl(fd, command, argument); });
}

int flock(int fd, int operation) {
    return retryInterrupted([&] { return SystemCalls::current().flock(fd, operation); });
}

int tcgetattr(int fd, termios* settings) {
    return retryInterrupted([&] { return SystemCalls::current().tcgetattr(fd, settings); });
}

int tcsetattr(int fd, int when, const termios* settings) {
    return retryInterrupted([&] { return SystemCalls::current().tcsetattr(fd, when, settings); });
}

int tcflush(int fd, int queue) {
    return retryInterrupted([&] { return SystemCalls::current().tcflush(fd, queue); });
}

int fsync(int fd) {
    return retryInterrupted([&] { return SystemCalls::current().fsync(fd); });
}

int fchmod(int fd, mode_t mode) {
    return retryInterrupted([&] { return SystemCalls::current().fchmod(fd, mode); });
}

int rename(const char* from, const char* to) {
    return retryInterrupted([&] { return SystemCalls::current().rename(from, to); });
}

int unlink(const char* path) {
    return retryInterrupted([&] { return SystemCalls::current().unlink(path); });
}

int socket(int domain, int type, int protocol) {
    return SystemCalls::current().socket(domain, type, protocol);
}

int connect(int fd, const sockaddr* address, socklen_t length) {
    return SystemCalls::current().connect(fd, address, length);
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
    return retryInterrupted([&] { return SystemCalls::current().send(fd, data, size, flags); });
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return SystemCalls::current().getsockopt(fd, level, name, value, length);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return SystemCalls::current().setsockopt(fd, level, name, value, length);
}

int bind(int fd, const sockaddr* address, socklen_t length) {
    return SystemCalls::current().bind(fd, address, length);
}

int listen(int fd, int backlog) {
    return SystemCalls::current().listen(fd, backlog);
}

int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    return retryInterrupted([&] { return SystemCalls::current().accept4(fd, address, length, flags); });
}

int getsockname(int fd, sockaddr* address, socklen_t* length) {
    return SystemCalls::current().getsockname(fd, address, length);
}

int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
    // Called once, with no retry, and its code returned unchanged for the caller to interpret.
    return SystemCalls::current().getaddrinfo(host, service, hints, found);
}

} // namespace sys
} // namespace platform
