#include "support/CommandRun.h"

#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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

} // namespace

CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& during, int limitMs) {
    TempDir capture;
    const auto outPath = capture.path() / "out";
    const auto errPath = capture.path() / "err";

    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    CommandResult result;
    if (spawned != 0)
        return result;
    if (during)
        during();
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
