/*
 * Runs the device simulator as a child process and reads its standard output. The first line gives
 * the pseudo-terminal path, a second line gives the TCP port when --tcp is passed, and later lines
 * are events. SIGUSR1 asks for a register dump, which lands in the dump file. Lines arriving
 * before the DUMP marker are kept for readEvent. readLine buffers the pipe so both callers get
 * whole lines in order. stop ends the process once and caches its exit status for the destructor
 * and later calls.
 */
#include "support/DevsimProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

DevsimProcess::DevsimProcess(const std::string& program, std::vector<std::string> arguments) {
    // Without a --dump argument, one is added pointing into the temporary folder, so readDump has
    // a file to read.
    if (std::find(arguments.begin(), arguments.end(), "--dump") == arguments.end()) {
        dumpFile_ = (folder_.path() / "dump.txt").string();
        arguments.insert(arguments.end(), {"--dump", dumpFile_});
    } else {
        dumpFile_ = *(std::find(arguments.begin(), arguments.end(), "--dump") + 1);
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto fd 1 clears the flag on the
    // copy, so the child's standard output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const auto errPath = folder_.path() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        error_ = "cannot start " + program;
        return;
    }
    std::string line;
    // The PTY line must arrive within kStartTimeoutMs; the text after "PTY " is the path.
    if (readLine(line, kStartTimeoutMs) && line.rfind("PTY ", 0) == 0)
        ptyPath_ = line.substr(4);
    else
        error_ = "no PTY line (got \"" + line + "\"); stderr: " + errorOutput();
    // With --tcp, the port its Modbus TCP server listens on comes next.
    if (started() && std::find(arguments.begin(), arguments.end(), "--tcp") != arguments.end()) {
        if (readLine(line, kStartTimeoutMs) && line.rfind("TCP ", 0) == 0) {
            tcpPort_ = std::stoi(line.substr(4));
        } else {
            error_ = "no TCP line (got \"" + line + "\"); stderr: " + errorOutput();
            ptyPath_.clear();
        }
    }
}

DevsimProcess::~DevsimProcess() {
    stop();
    if (stdout_ >= 0)
        ::close(stdout_);
}

bool DevsimProcess::readLine(std::string& line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Bytes after the newline stay in pending_ for the next call, so a read that brought
        // several lines loses none.
        auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd p{stdout_, POLLIN, 0};
        // Past the deadline the pipe is still looked at once, so a zero time-out takes what is there.
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0)
            return false;
        char buffer[256];
        ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        // A return of 0 means the child closed its standard output.
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

std::map<std::string, std::string> DevsimProcess::dump() {
    if (pid_ <= 0 || ::kill(pid_, SIGUSR1) != 0)
        return {};
    std::string line;
    // Each line of the reply may wait up to 5 s. An ERROR line or a time-out ends with an empty
    // map.
    while (readLine(line, 5000)) {
        if (line.rfind("DUMP ", 0) == 0)
            return readDump();
        if (line.rfind("ERROR ", 0) == 0)
            break;
        // Lines other than the dump marker are queued, so readEvent still returns them, oldest
        // first.
        events_.push_back(line);
    }
    return {};
}

bool DevsimProcess::readEvent(std::string& line, int timeoutMs) {
    if (!events_.empty()) {
        line = events_.front();
        events_.erase(events_.begin());
        return true;
    }
    return readLine(line, timeoutMs);
}

std::map<std::string, std::string> DevsimProcess::readDump() const {
    std::map<std::string, std::string> registers;
    std::ifstream in(dumpFile_);
    std::string line;
    while (std::getline(in, line)) {
        // Each line splits at its first space into name and value. Lines without a space are
        // skipped, and a repeated name keeps its last value.
        auto space = line.find(' ');
        if (space != std::string::npos)
            registers[line.substr(0, space)] = line.substr(space + 1);
    }
    return registers;
}

std::map<std::string, std::string> DevsimProcess::finalDump() const {
    return readDump();
}

int DevsimProcess::stop() {
    if (pid_ <= 0)
        return exitStatus_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done;
    // Waits up to 10 s for the SIGTERM to take effect before sending SIGKILL.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    // The status is -1 when the child was killed by a signal or forced, or when waitpid failed.
    // Setting pid_ to -1 makes later calls return this cached value.
    exitStatus_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return exitStatus_;
}

std::string DevsimProcess::errorOutput() const {
    return folder_.read("stderr.txt");
}
