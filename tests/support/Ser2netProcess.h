#pragma once

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

// A ser2net serving one serial device (the simulator's pseudo-terminal) on two ports of 127.0.0.1:
// raw TCP and Telnet with RFC 2217. Started with a YAML file of its own, stopped with SIGTERM.
//
//   Ser2netProcess ser2net(devsim.ptyPath());
//   if (!Ser2netProcess::installed()) GTEST_SKIP() << Ser2netProcess::missing();
//   ASSERT_TRUE(ser2net.started()) << ser2net.error();
//   ... "socket://127.0.0.1:" + std::to_string(ser2net.rawPort()) ...
class Ser2netProcess {
public:
    explicit Ser2netProcess(const std::string& device);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    static bool installed();
    // Why the tests that need it are skipped.
    static std::string missing();

    bool started() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    int rawPort() const { return rawPort_; }
    int rfc2217Port() const { return rfc2217Port_; }
    std::string rawAddress() const;
    std::string rfc2217Address() const;
    // What ser2net printed so far.
    std::string output() const;

    static constexpr const char* Program = "/usr/sbin/ser2net";

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int rawPort_ = 0;
    int rfc2217Port_ = 0;
    std::string error_;
};
