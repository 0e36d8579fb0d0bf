#pragma once

#include <string>
#include <vector>

// Runs a program to its end and collects what it printed.
struct CommandResult {
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments);
