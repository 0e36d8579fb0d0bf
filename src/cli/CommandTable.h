#pragma once

#include "cli/Commands.h"

#include <iosfwd>
#include <string>
#include <vector>

// One command of tessaline-cli: the word that selects it, what follows the word, what it does in a
// line, its handler, and whether it talks to a device (then it takes the CONNECTION options, which
// its usage line names in front of the synopsis).
struct CliCommand {
    const char* name;
    const char* synopsis;
    const char* summary;
    CommandFunction run;
    bool connection;
};

// Every command, in the order the usage lists them; dispatch, the usage and each command's usage
// line come from here.
const std::vector<CliCommand>& commandTable();

// The command named so, or nullptr.
const CliCommand* findCommand(const std::string& name);

// A command's usage line without the program name: "read [CONNECTION] OUT".
std::string usageLine(const CliCommand& command);
// "usage: tessaline-cli " and the usage line of the command named so.
std::string usageText(const std::string& name);

// The usage of the tool: every command with its summary, and the CONNECTION options.
void printUsage(std::ostream& stream);
// One command's usage: its line, its summary and, when it takes them, the CONNECTION options.
void printCommandUsage(std::ostream& stream, const CliCommand& command);

// "help [COMMAND]": the usage, or the command's, on standard output.
int runHelp(const std::vector<std::string>& arguments);
