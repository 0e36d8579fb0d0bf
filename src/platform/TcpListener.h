#pragma once

#include "platform/FileDescriptor.h"

#include <string>

namespace platform {

// A listening TCP socket on the loopback interface (127.0.0.1), for the simulated device's Modbus TCP
// server and the tests' peers; the tool itself never listens.
class TcpListener {
public:
    // port 0 lets the system choose; port() tells which.
    explicit TcpListener(int port);
    bool ok() const { return fd_.valid(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    int fd() const { return fd_.get(); }
    // A waiting connection, non-blocking, or -1 when none waits.
    int accept();

private:
    FileDescriptor fd_;
    int port_ = 0;
    std::string error_;
};

} // namespace platform
