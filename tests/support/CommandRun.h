#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a program to its end and collects what it printed.
struct CommandResult {
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// `during` runs once the program has started, while it runs (to pull its device away, say). With a
// limit, a program still running after limitMs is killed and reported with exit code -1. With a file
// size limit the program writes no file beyond that many bytes: the write that would fails with
// EFBIG, as a disk that is full fails it with ENOSPC, for the superuser too.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& during = {}, int limitMs = 0, long fileSizeLimit = 0);
// The same, `during` given the program's process id (to send it a signal, say).
CommandResult runCommandWatching(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(pid_t)>& during, int limitMs = 0,
                                 long fileSizeLimit = 0);
