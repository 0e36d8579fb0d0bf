/*
 * Serves scripted TCP connections on 127.0.0.1. A thread waits on the listener, accepts one
 * connection, wraps it in a Connection, and runs the test's script to its end before accepting the
 * next. Every wait polls in 20 ms steps against the shared stopping_ flag. So the destructor's
 * flag ends the accept loop as well as a script blocked in receive or hold. connections_ counts
 * accepted sockets for the test to check.
 */
#include "support/ScriptedTcpPeer.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits for input in short steps, so a peer holding a connection notices the end of the test.
bool readable(int fd, const std::atomic<bool>& stopping, std::chrono::steady_clock::time_point end) {
    while (!stopping && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0)
            return true;
    }
    return false;
}

} // namespace

std::vector<uint8_t> ScriptedTcpPeer::Connection::receive(size_t count, int timeoutMs) {
    std::vector<uint8_t> bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each read asks only for what is still wanted: asking for 8 when 12 arrived returns 8 and
    // leaves 4 in the socket. A read of 0 means the other end closed.
    while (bytes.size() < count && fd_ >= 0 && readable(fd_, stopping_, end)) {
        uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void ScriptedTcpPeer::Connection::send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process; the result is ignored.
    if (fd_ >= 0)
        ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ScriptedTcpPeer::Connection::hold() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::hours(1);
    // Incoming bytes are read and dropped, so the peer's writes never fill the socket.
    while (fd_ >= 0 && readable(fd_, stopping_, end)) {
        uint8_t buffer[512];
        if (::read(fd_, buffer, sizeof buffer) <= 0)
            break;
    }
}

void ScriptedTcpPeer::Connection::close(bool reset) {
    if (fd_ < 0)
        return;
    if (reset) {
        // A linger of zero seconds makes close() drop unsent data and send RST.
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd_);
    // After this every Connection call does nothing, including the close serve() makes after the
    // script.
    fd_ = -1;
}

ScriptedTcpPeer::ScriptedTcpPeer(Script script) : script_(std::move(script)) {
    if (listener_.ok())
        thread_ = std::thread([this] { serve(); });
}

ScriptedTcpPeer::~ScriptedTcpPeer() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::string ScriptedTcpPeer::address(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port());
}

void ScriptedTcpPeer::serve() {
    const auto forever = std::chrono::steady_clock::now() + std::chrono::hours(1);
    while (readable(listener_.fd(), stopping_, forever)) {
        const int fd = listener_.accept();
        // A failed accept is skipped, and the loop waits again.
        if (fd < 0)
            continue;
        // The script reads and writes plainly: blocking.
        ::fcntl(fd, F_SETFL, 0);
        ++connections_;
        Connection connection(fd, stopping_);
        script_(connection);
        // Closes whatever the script left open; when the script already closed, this returns at
        // once.
        connection.close();
    }
}
