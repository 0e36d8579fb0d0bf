/*
 * Opens a loopback listening socket, non-blocking and closed on exec, on the given port or on one
 * the system chooses, and keeps the port it really got; if any setup step fails, it keeps a text
 * naming the address and the system's reason instead. accept() then hands out waiting connections
 * one at a time, non-blocking, with small writes sent at once.
 */
#include "platform/TcpListener.h"

#include "platform/ErrorText.h"
#include "platform/SystemCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace platform {

// On any failure fd_ is never assigned, so ok() stays false and error() holds the reason for the
// first step that failed.
TcpListener::TcpListener(int port) {
    FileDescriptor socket(sys::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    const int on = 1;
    // A port just left by an earlier run must be usable again at once.
    if (!socket || sys::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        sys::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        sys::listen(socket.get(), 8) != 0 ||
        sys::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = "127.0.0.1:" + std::to_string(port) + ": " + errorText(errno);
        return;
    }
    // getsockname wrote the bound address back, so with port 0 this is the port the system picked
    // rather than 0.
    port_ = ntohs(address.sin_port);
    fd_ = std::move(socket);
}

int TcpListener::accept() {
    // Because the listening socket is non-blocking, this returns -1 with errno EAGAIN when nobody
    // waits instead of blocking.
    const int fd = sys::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        const int on = 1;
        // TCP_NODELAY sends short frames at once instead of holding them back to join later ones;
        // a failure here is ignored.
        sys::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

} // namespace platform
