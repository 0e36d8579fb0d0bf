/*
 * Carries a line over a TCP connection: open resolves the host and tries each address with a
 * non-blocking connect under one time-out, and write first reconnects when connected() reports no
 * connection. Received bytes pass through receiveRaw, which never blocks, and then takeIncoming,
 * whose count replaces the one read; sent bytes pass through outgoing to sendRaw. Each failure is
 * recorded by fail and returned as false.
 */
#include "platform/TcpLine.h"

#include "platform/ErrorText.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds until end, clamped at 0: a passed deadline gives poll a zero time-out,
// returning at once, instead of a negative one, which poll would take as no limit.
int msLeft(Clock::time_point end) {
    return static_cast<int>(std::max<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count(), 0));
}

// Waits for the events on fd until end; the revents, 0 on time-out, -1 with errno on failure.
int waitFor(int fd, short events, Clock::time_point end) {
    // The revents may be POLLERR or POLLHUP rather than the event asked for, so a positive value
    // means only that the wait ended.
    pollfd p{fd, events, 0};
    const int ready = sys::poll(&p, 1, msLeft(end));
    return ready <= 0 ? ready : p.revents;
}

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first)
            ::freeaddrinfo(first);
    }
};

} // namespace

TcpLine::TcpLine() = default;

TcpLine::~TcpLine() {
    close();
}

// A text given, such as the resolver's message, is kept; an empty one means the standard text for
// the number.
bool TcpLine::fail(int error, const std::string& text) {
    std::lock_guard lock(errorMutex_);
    lastError_ = error;
    lastErrorText_ = text.empty() ? errorText(error) : text;
    return false;
}

std::string TcpLine::lastErrorText() const {
    std::lock_guard lock(errorMutex_);
    return lastErrorText_;
}

// close drops any earlier connection and its broken mark; the target is stored so ensureConnected
// can reach it again later.
bool TcpLine::open(const std::string& host, int port, int connectTimeoutMs) {
    close();
    host_ = host;
    port_ = port;
    connectTimeoutMs_ = connectTimeoutMs;
    if (!connectNow())
        return false;
    open_ = true;
    return true;
}

void TcpLine::close() {
    open_ = false;
    broken_ = false;
    fd_.reset();
}

bool TcpLine::connectNow() {
    const auto end = Clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList found;
    const std::string service = std::to_string(port_);
    const int resolved = sys::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found.first);
    // EAI_SYSTEM puts the cause in errno; any other resolver code is reported as EHOSTUNREACH with
    // the resolver's own text.
    if (resolved == EAI_SYSTEM)
        return fail(errno);
    if (resolved != 0)
        return fail(EHOSTUNREACH, ::gai_strerror(resolved));
    // Each address the name has, in the resolver's order; the last refusal is the one reported.
    for (const addrinfo* address = found.first; address; address = address->ai_next) {
        // startSession runs only after the connect succeeded; either failing drops the socket.
        // Example: 3000 ms and a first address that times out: msLeft is 0 and the loop ends
        // before trying the second.
        if (connectTo(*address, msLeft(end)) && startSession(msLeft(end)))
            return true;
        fd_.reset();
        if (msLeft(end) == 0)
            break;
    }
    return false;
}

bool TcpLine::connectTo(const addrinfo& address, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Non-blocking so connect returns at once and the wait below keeps to the deadline.
    FileDescriptor socket(sys::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return fail(errno);
    if (sys::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return fail(errno);
        const int ready = waitFor(socket.get(), POLLOUT, end);
        if (ready < 0)
            return fail(errno);
        if (ready == 0)
            return fail(ETIMEDOUT);
        // Once writable, the attempt has ended either way; SO_ERROR says which, holding the
        // connect's own error such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        if (sys::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return fail(errno);
        if (error != 0)
            return fail(error);
    }
    // A request is one small write: held back for coalescing, it would wait for the last reply's
    // acknowledgement.
    const int on = 1;
    sys::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = std::move(socket);
    broken_ = false;
    return true;
}

// A connection lost in an earlier transaction is made again before anything is sent.
bool TcpLine::ensureConnected() {
    if (!open_)
        return fail(EBADF);
    if (connected())
        return true;
    fd_.reset();
    return connectNow();
}

bool TcpLine::applySettings(const std::string& settingsString) {
    LineSettings parsed;
    // A string that does not parse leaves settings_ as it was; a parsed one is only stored.
    if (!parseSettingsString(settingsString, parsed))
        return fail(EINVAL);
    settings_ = parsed;
    return true;
}

LineSettings TcpLine::settings() const {
    return settings_;
}

bool TcpLine::setTimeouts(int intervalMs, int totalMs) {
    return reader_.setTimeouts(intervalMs, totalMs) ? true : fail(EINVAL);
}

bool TcpLine::receiveRaw(uint8_t* buffer, size_t size, size_t* got) {
    *got = 0;
    const int fd = fd_.get();
    if (fd < 0 || broken_)
        return fail(ECONNRESET);
    const ssize_t n = sys::read(fd, buffer, size);
    if (n < 0 && errno == EAGAIN)
        return true;
    // The other end closed the connection: for the master the line is gone, as with a reset.
    if (n <= 0) {
        broken_ = true;
        return fail(n == 0 ? ECONNRESET : errno);
    }
    *got = static_cast<size_t>(n);
    return true;
}

bool TcpLine::waitInput(int timeoutMs) {
    return waitFor(fd_.get(), POLLIN, Clock::now() + std::chrono::milliseconds(timeoutMs)) > 0;
}

// What is waiting is read and dropped: Telnet commands among it are still acted on.
bool TcpLine::purgeInput() {
    if (!connected())
        return true;
    uint8_t scratch[512];
    for (;;) {
        size_t got = 0;
        if (!receiveRaw(scratch, sizeof scratch, &got))
            return false;
        if (got == 0)
            return true;
        takeIncoming(scratch, got);
    }
}

bool TcpLine::clearErrors(size_t* inQueue) {
    if (inQueue)
        *inQueue = 0;
    if (!open_)
        return fail(EBADF);
    if (!connected())
        return true;
    int waiting = 0;
    if (sys::ioctl(fd_.get(), FIONREAD, &waiting) != 0)
        return fail(errno);
    if (inQueue)
        *inQueue = static_cast<size_t>(std::max(waiting, 0));
    return true;
}

std::string TcpLine::outgoing(const uint8_t* data, size_t size) const {
    return std::string(reinterpret_cast<const char*>(data), size);
}

bool TcpLine::write(const uint8_t* data, size_t size, size_t* written, int timeoutMs) {
    if (written)
        *written = 0;
    if (!ensureConnected())
        return false;
    // written becomes the full size only once sendRaw has taken every byte; a send that stops
    // part-way reports 0 and false.
    if (!sendRaw(outgoing(data, size), timeoutMs))
        return false;
    if (written)
        *written = size;
    return true;
}

bool TcpLine::sendRaw(const std::string& bytes, int timeoutMs) {
    std::lock_guard lock(sendMutex_);
    // The time-out covers the whole buffer: with 2000 ms, half taken at once and no room for the
    // rest within 2000 ms, the call fails with ETIMEDOUT and that half already sent.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = fd_.get();
    if (fd < 0)
        return fail(EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        // No SIGPIPE for a connection the other end has closed: the error is reported instead.
        const ssize_t n = sys::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            broken_ = true;
            return fail(errno == EPIPE ? ECONNRESET : errno);
        }
        const int ready = waitFor(fd, POLLOUT, end);
        if (ready < 0)
            return fail(errno);
        if (ready == 0)
            return fail(ETIMEDOUT);
    }
    return true;
}

bool TcpLine::read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since, const Complete& complete) {
    if (got)
        *got = 0;
    if (!open_)
        return fail(EBADF);
    if (!connected())
        return fail(ECONNRESET);
    // Adapter for reader_: 0 on success or the error number receiveRaw recorded; the count read is
    // replaced by what takeIncoming returns.
    auto receive = [this](uint8_t* into, size_t size, size_t* taken, short) {
        if (!receiveRaw(into, size, taken))
            return lastError_.load();
        *taken = takeIncoming(into, *taken);
        return 0;
    };
    const int error = reader_.read(fd_.get(), buffer, maxSize, got, since, complete, receive);
    // When the error is the one fail already recorded, its text is kept, which may be the
    // resolver's; otherwise the standard text for the number.
    return error == 0 ? true : fail(error, error == lastError_ ? lastErrorText() : std::string());
}

} // namespace platform
