// tessaline-cli: the configuration engine without a window.

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "platform/DataFiles.h"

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
    static const std::map<std::string, Command> table = {
        {"read-register", {runReadRegister, "read-register [CONNECTION] [--trace] REG SIZE"}},
        {"write-register", {runWriteRegister, "write-register [CONNECTION] [--trace] REG SIZE VALUE"}},
        {"models", {runModels, "models"}},
        {"versions", {runVersions, "versions MODEL"}},
        {"identify", {runIdentify, "identify [CONNECTION]"}},
        {"read", {runRead, "read [CONNECTION] OUT (.kxc, .txt, .csv)"}},
        {"write", {runWrite, "write [CONNECTION] IN.kxc [--no-readback] [--file-log-clock]"}},
        {"restart", {runRestart, "restart [CONNECTION]"}},
        {"factory-reset", {runFactoryReset, "factory-reset [CONNECTION]"}},
        {"shelf", {runShelf, "shelf [CONNECTION]"}},
        {"clear-total",
         {runClearTotal, "clear-total [CONNECTION] GRANDTOTAL|TOTALCOMP|TOTALBCOMP|ALLTOTALS"}},
        {"offline", {runOffline, "offline --model CODE --version VVVVVV [--options -EG-ZL] OUT"}},
        {"convert", {runConvert, "convert [--options -EG-ZL] IN.kxc OUT"}},
        {"describe",
         {runDescribe,
          "describe --model CODE --version VVVVVV [--internal-id ID] [--options -EG-ZL] [--unit-type N]"}},
    };
    return table;
}

int usage() {
    std::cerr << "usage: tessaline-cli [--cfg-dir DIR] COMMAND ...\ncommands:\n";
    for (const auto& [name, command] : commands())
        std::cerr << "  " << command.usage << "\n";
    std::cerr << "CONNECTION: [--port COMn|PATH] [--speed N] [--data-bits 8|7] [--parity none|even|odd]\n"
                 "  [--stop-bits 1|2] [--protocol rtu|ascii] [--mode standard|alternative|kx300]\n"
                 "  [--address N] [--tries N] [--timeout MS] [--rtu-timeout MS]\n";
    return ExitUsage;
}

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

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!takeDataFolder(arguments))
        return ExitUsage;
    auto word = std::find_if(arguments.begin(), arguments.end(),
                             [](const std::string& a) { return commands().count(a) > 0; });
    if (word == arguments.end())
        return usage();
    const Command& command = commands().at(*word);
    arguments.erase(word);
    return command.run(arguments);
}
