#pragma once

#include "support/TempDir.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// A running tessaline-devsim for a test: started with the given arguments, its pseudo-terminal taken
// from the "PTY <path>" line it prints first, stopped with SIGTERM when the fixture goes. Unless the
// arguments name a dump file, the fixture gives it one in a folder of its own, so dump() works.
//
//   DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
//                        {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701"});
//   ASSERT_TRUE(devsim.started()) << devsim.error();
//   ... open devsim.ptyPath() like a serial port ...
//   EXPECT_EQ(devsim.dump()["1181"], "7");
class DevsimProcess {
public:
    DevsimProcess(const std::string& program, std::vector<std::string> arguments);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    bool started() const { return !ptyPath_.empty(); }
    // Why it did not start, with what the program wrote on standard error.
    const std::string& error() const { return error_; }
    const std::string& ptyPath() const { return ptyPath_; }
    // The port of its Modbus TCP server (started with "--tcp PORT"; "--tcp 0" lets the system choose).
    int tcpPort() const { return tcpPort_; }
    pid_t pid() const { return pid_; }

    // Asks the running device for its registers and waits until they are written: register (or
    // "register:point" for linearization points) to value. Empty when the device does not answer
    // within a few seconds.
    std::map<std::string, std::string> dump();
    // The next event line the device printed (a "FAULT" line of --fault-report, for one), waiting
    // up to timeoutMs; false when none came. Lines a dump() read past are kept for it.
    bool readEvent(std::string& line, int timeoutMs);
    // Stops the device (SIGTERM) and returns its exit status; -1 when it did not exit normally.
    int stop();
    // The registers as the device wrote them when it stopped.
    std::map<std::string, std::string> finalDump() const;
    // What it wrote on standard error so far.
    std::string errorOutput() const;

    static constexpr int kStartTimeoutMs = 15000;

private:
    bool readLine(std::string& line, int timeoutMs);
    std::map<std::string, std::string> readDump() const;

    TempDir folder_;
    std::string dumpFile_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string pending_;
    std::vector<std::string> events_;
    std::string ptyPath_;
    int tcpPort_ = 0;
    std::string error_;
    int exitStatus_ = -1;
};
