// tessaline-cli: the configuration engine without a window.

#include "cli/CliArgs.h"
#include "cli/CommandTable.h"
#include "engine/Datacontrollerclass.h"
#include "platform/AppPaths.h"
#include "platform/DataFiles.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Takes "--cfg-dir DIR" out of the arguments and points the data at DIR. False on a usage error.
bool takeDataFolder(std::vector<std::string>& arguments) {
    auto option = std::find(arguments.begin(), arguments.end(), "--cfg-dir");
    if (option == arguments.end())
        return true;
    if (option + 1 == arguments.end()) {
        std::cerr << "Option --cfg-dir needs a value.\n";
        return false;
    }
    const std::string folder = *(option + 1);
    arguments.erase(option, option + 2);
    if (!platform::useDataFolder(folder)) {
        std::cerr << "No definition folder in " << folder << " (expected " << folder << "/lib/cfg or "
                  << folder << "/dev).\n";
        return false;
    }
    return true;
}

bool contains(const std::vector<std::string>& arguments, const char* word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
}

// Without a command word: --help and --version, or the usage as a usage error. ("--version" is also
// an option of some commands, so it only counts here.)
int runWithoutCommand(const std::vector<std::string>& arguments) {
    if (contains(arguments, "--help")) {
        printUsage(std::cout);
        return ExitOk;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << DataController().ToolVersionText() << "\n";
        return ExitOk;
    }
    printUsage(std::cerr);
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!takeDataFolder(arguments))
        return ExitUsage;
    platform::useInstalledDataWhenAbsent();
    auto word = std::find_if(arguments.begin(), arguments.end(),
                             [](const std::string& a) { return findCommand(a) != nullptr; });
    if (word == arguments.end())
        return runWithoutCommand(arguments);
    const CliCommand& command = *findCommand(*word);
    arguments.erase(word);
    if (contains(arguments, "--help")) {
        printCommandUsage(std::cout, command);
        return ExitOk;
    }
    return command.run(arguments);
}
