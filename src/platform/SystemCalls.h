#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <sys/types.h>

// Declared here rather than included: the line-speed code uses the kernel's termios, which clashes
// with the C library's.
struct addrinfo;
struct pollfd;
struct termios;
struct timespec;

namespace platform {

// The system calls that the platform code makes on descriptors and files. Every call goes through
// the object current() returns, so a test can put a replacement in its place (Override) and make a
// call fail with EINTR, EIO or write only part of a buffer. The methods here make the real calls.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int poll(pollfd* fds, unsigned long count, int timeoutMs);
    virtual int ppoll(pollfd* fds, unsigned long count, const timespec* timeout);
    virtual int ioctl(int fd, unsigned long request, void* argument);
    virtual int fcntl(int fd, int command, int argument);
    virtual int flock(int fd, int operation);
    virtual int tcgetattr(int fd, termios* settings);
    virtual int tcsetattr(int fd, int when, const termios* settings);
    virtual int tcflush(int fd, int queue);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int socket(int domain, int type, int protocol);
    virtual int connect(int fd, const sockaddr* address, socklen_t length);
    virtual ssize_t send(int fd, const void* data, size_t size, int flags);
    virtual int getsockopt(int fd, int level, int name, void* value, socklen_t* length);
    virtual int setsockopt(int fd, int level, int name, const void* value, socklen_t length);
    virtual int bind(int fd, const sockaddr* address, socklen_t length);
    virtual int listen(int fd, int backlog);
    virtual int accept4(int fd, sockaddr* address, socklen_t* length, int flags);
    virtual int getsockname(int fd, sockaddr* address, socklen_t* length);
    // Returns getaddrinfo's own code (0, EAI_NONAME, ...), not an errno.
    virtual int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** found);

    // The calls in use: the real ones, or the innermost Override's.
    static SystemCalls& current();

    // Puts replacement in use until the Override goes. Overrides nest; each must end before the
    // one made before it, and none while another thread makes calls it should not see.
    class Override {
    public:
        explicit Override(SystemCalls& replacement);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        SystemCalls* previous_;
    };
};

// Repeats a call that a signal interrupted (-1 with EINTR) until it completes or fails otherwise.
template <typename Call> auto retryInterrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The calls as the platform code makes them: through SystemCalls::current(), an interrupted call
// repeated. Each returns what the system call returns, with errno set on failure.
namespace sys {

int open(const char* path, int flags, mode_t mode = 0);
// Not repeated: the descriptor is gone even when close reports EINTR, and a second close could hit
// a descriptor another thread has opened meanwhile.
int close(int fd);
ssize_t read(int fd, void* buffer, size_t size);
ssize_t write(int fd, const void* data, size_t size);
// Writes the whole buffer, continuing after a short write; written (if given) follows the progress.
// False with errno set when a write fails (EIO when one writes nothing).
bool writeAll(int fd, const void* data, size_t size, size_t* written = nullptr);
int poll(pollfd* fds, unsigned long count, int timeoutMs);
// Not repeated: its callers want an interruption to end the wait.
int ppoll(pollfd* fds, unsigned long count, const timespec* timeout);
int ioctl(int fd, unsigned long request, void* argument = nullptr);
int fcntl(int fd, int command, int argument = 0);
int flock(int fd, int operation);
int tcgetattr(int fd, termios* settings);
int tcsetattr(int fd, int when, const termios* settings);
int tcflush(int fd, int queue);
int fsync(int fd);
int fchmod(int fd, mode_t mode);
int rename(const char* from, const char* to);
int unlink(const char* path);
int socket(int domain, int type, int protocol);
// Not repeated: a connect interrupted goes on in the background, and a second call would fail with
// EALREADY. The caller waits for the connection in poll() instead.
int connect(int fd, const sockaddr* address, socklen_t length);
ssize_t send(int fd, const void* data, size_t size, int flags);
int getsockopt(int fd, int level, int name, void* value, socklen_t* length);
int setsockopt(int fd, int level, int name, const void* value, socklen_t length);
int bind(int fd, const sockaddr* address, socklen_t length);
int listen(int fd, int backlog);
int accept4(int fd, sockaddr* address, socklen_t* length, int flags);
int getsockname(int fd, sockaddr* address, socklen_t* length);
int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** found);

} // namespace sys
} // namespace platform
