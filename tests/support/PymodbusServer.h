#pragma once

#include <string>
#include <sys/types.h>

// A Modbus TCP server of pymodbus on 127.0.0.1, an implementation independent of ours: unit 1 serves
// holding registers 0..99, register n holding n * 3 at the start; any address beyond is refused with
// an exception. Stopped with SIGTERM when the fixture goes.
class PymodbusServer {
public:
    PymodbusServer();
    ~PymodbusServer();
    PymodbusServer(const PymodbusServer&) = delete;
    PymodbusServer& operator=(const PymodbusServer&) = delete;

    // Whether Debian's python3 has pymodbus; the tests that need it are skipped without it.
    static bool installed();
    static std::string missing();

    bool started() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

    static constexpr int RegisterCount = 100;
    static constexpr const char* Python = "/usr/bin/python3";

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};
