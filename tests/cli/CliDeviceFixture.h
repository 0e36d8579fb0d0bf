#pragma once

#include "support/CommandRun.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The command-line tool against the simulated device; named apart from the other suites' helpers.
namespace clitest {

// A demo model as a simulated device serves it.
struct DemoDevice {
    std::string model;
    std::string version;
    std::string options;
    std::vector<std::string> extra; // further options of tessaline-devsim
};

inline std::vector<std::string> devsimArguments(const DemoDevice& device) {
    std::vector<std::string> arguments = {"--cfg-dir", TESSALINE_DATA_DIR, "--model",  device.model,
                                          "--version", device.version,     "--serial", "4711"};
    if (!device.options.empty())
        arguments.insert(arguments.end(), {"--options", device.options});
    arguments.insert(arguments.end(), device.extra.begin(), device.extra.end());
    return arguments;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The key lines of a configuration file by key (ids are unique across pages; the header keys too),
// and every section header as "[NAME]" with an empty value.
inline std::map<std::string, std::string> configEntries(const std::string& text,
                                                        const std::string& separator) {
    std::map<std::string, std::string> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            entries[line] = "";
            continue;
        }
        const size_t at = line.find(separator + " ");
        if (at == std::string::npos)
            continue;
        const size_t key = line.find_first_not_of(' ');
        entries[line.substr(key, at - key)] = line.substr(at + separator.size() + 1);
    }
    return entries;
}

// The configuration text with the value of one key line replaced (the key line must be there).
inline std::string withValue(const std::string& text, const std::string& key, const std::string& value) {
    std::istringstream lines(text);
    std::string line;
    std::string result;
    bool found = false;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, key.size() + 2, key + "= ") == 0) {
            line = line.substr(0, first + key.size() + 2) + value + "\r";
            found = true;
        }
        result += line + "\n";
    }
    EXPECT_TRUE(found) << key;
    return result;
}

// The progress lines of a read or write run, "<verb> parameter n of m", taken out of standard error;
// what is left stays in err.
struct Progress {
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> lines; // verb, (n, m)
    std::string rest;
};

inline Progress takeProgress(const std::string& err) {
    Progress progress;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string verb, parameter, of;
        size_t done = 0, total = 0;
        if (words >> verb >> parameter >> done >> of >> total && parameter == "parameter" && of == "of" &&
            words.eof())
            progress.lines.push_back({verb, {done, total}});
        else
            progress.rest += line + "\n";
    }
    return progress;
}

// The runs the progress lines show, as verb and size; empty when a run does not rise to m. Away from a
// terminal a run shows only some of its counts, the last one always.
inline std::vector<std::pair<std::string, size_t>> progressRuns(const Progress& progress) {
    std::vector<std::pair<std::string, size_t>> runs;
    size_t previous = 0; // 0: the next line starts a run
    for (const auto& [verb, count] : progress.lines) {
        if (previous == 0)
            runs.push_back({verb, count.second});
        else if (count.first <= previous || verb != runs.back().first || count.second != runs.back().second)
            return {};
        previous = count.first == count.second ? 0 : count.first;
    }
    return previous == 0 ? runs : std::vector<std::pair<std::string, size_t>>{};
}

// The command-line tool on the demo models, with its error logs in a folder of the test's own.
class CliDeviceTest : public ::testing::Test {
protected:
    // With a file size limit, the tool writes no file longer than that (see runCommand).
    CommandResult cli(std::vector<std::string> arguments, long fileSizeLimit = 0) const {
        arguments.insert(arguments.begin(), {"--cfg-dir", TESSALINE_DATA_DIR});
        return runCommand(TESSALINE_CLI_PATH, arguments, {}, 0, fileSizeLimit);
    }

    // A command on the device, with the connection options in front of the command's own arguments.
    CommandResult onDevice(const DevsimProcess& devsim, const std::string& command,
                           std::vector<std::string> arguments = {}, long fileSizeLimit = 0) const {
        arguments.insert(arguments.begin(), {command, "--port", devsim.ptyPath()});
        return cli(arguments, fileSizeLimit);
    }

    std::string path(const std::string& name) const { return (files.path() / name).string(); }

    // Changes values of a configuration file ("=" separator) in place.
    void edit(const std::string& file, const std::map<std::string, std::string>& values) const {
        std::string text = fileText(file);
        for (const auto& [key, value] : values)
            text = withValue(text, key, value);
        std::ofstream(file, std::ios::binary) << text;
    }

    TempDir appDir;
    ScopedEnv appDirEnv{"TESSALINE_APP_DIR", appDir.path().string()};
    TempDir files;
};

} // namespace clitest
