#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a program to its end and collects what it printed.
struct CommandResult {
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// `during` runs once the program has started, while it runs (to pull its device away, say). With a
// limit, a program still running after limitMs is killed and reported with exit code -1.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::function<void()>& during = {}, int limitMs = 0);
