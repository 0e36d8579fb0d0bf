#include "support/CommandRun.h"

#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The program's wait status; with a limit, the program is killed once it has run that long.
bool waitFor(pid_t pid, int limitMs, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, limitMs > 0 ? WNOHANG : 0);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        if (limitMs > 0 && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        if (limitMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts the program with its output in the two files, and a file size limit when one is given; 0
// when it could not be started.
pid_t start(const std::string& program, char* const* argv, const char* outPath, const char* errPath,
            long fileSizeLimit) {
    if (fileSizeLimit > 0) {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid > 0 ? pid : 0;
        // Only calls that are safe in the child of a threaded process, up to the exec.
        const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Ignored, the signal stays ignored across the exec: the write fails instead of killing.
        ::signal(SIGXFSZ, SIG_IGN);
        const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        ::execve(program.c_str(), argv, environ);
        ::_exit(127);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

} // namespace

CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& during, int limitMs, long fileSizeLimit) {
    return runCommandWatching(
        program, arguments,
        [&during](pid_t) {
            if (during)
                during();
        },
        limitMs, fileSizeLimit);
}

CommandResult runCommandWatching(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(pid_t)>& during, int limitMs, long fileSizeLimit) {
    TempDir capture;
    const auto outPath = capture.path() / "out";
    const auto errPath = capture.path() / "err";

    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = start(program, argv.data(), outPath.c_str(), errPath.c_str(), fileSizeLimit);
    CommandResult result;
    if (pid == 0)
        return result;
    if (during)
        during(pid);
    int status = 0;
    if (!waitFor(pid, limitMs, status)) {
        result.err = capture.read("err");
        return result;
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = capture.read("out");
    result.err = capture.read("err");
    return result;
}
