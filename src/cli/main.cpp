// tessaline-cli: the configuration engine without a window.

#include "cli/CliArgs.h"
#include "cli/Commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Command {
    CommandFunction run;
    const char* usage;
};

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {};
    return table;
}

int usage() {
    std::cerr << "usage: tessaline-cli [--cfg-dir DIR] COMMAND ...\ncommands:\n";
    for (const auto& [name, command] : commands())
        std::cerr << "  " << command.usage << "\n";
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto word = std::find_if(arguments.begin(), arguments.end(),
                             [](const std::string& a) { return commands().count(a) > 0; });
    if (word == arguments.end())
        return usage();
    const Command& command = commands().at(*word);
    arguments.erase(word);
    return command.run(arguments);
}
