#pragma once

#include <string>
#include <vector>

// Each command gets the arguments after the program name, less the command word, and returns the
// exit code (CliExit).
using CommandFunction = int (*)(const std::vector<std::string>& arguments);

// Model definitions (ModelCommands.cpp).
int runModels(const std::vector<std::string>& arguments);
int runVersions(const std::vector<std::string>& arguments);
int runDescribe(const std::vector<std::string>& arguments);

// Register access over a serial connection (RegisterCommands.cpp).
int runReadRegister(const std::vector<std::string>& arguments);
int runWriteRegister(const std::vector<std::string>& arguments);
