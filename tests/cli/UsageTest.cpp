/*
 * Runs the built tessaline-cli binary and checks its general usage, each command's own usage, its
 * usage errors and its version output. commandWords pulls the command names out of the general
 * usage so that every listed command is checked for a usage of its own. That usage must be printed
 * by both "help COMMAND" and "COMMAND --help", and must be quoted in the general text. Usage
 * errors must exit 2, print nothing on standard output and end with the command's usage line on
 * standard error.
 */
#include "support/CommandRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

// Runs the tool with the runner's default time-out and no hook, collecting exit code, standard
// output and standard error.
CommandResult cli(const std::vector<std::string>& arguments) {
    return runCommand(TESSALINE_CLI_PATH, arguments);
}

// The command words of the usage: the first word of each line indented by two spaces.
std::vector<std::string> commandWords(const std::string& usage) {
    std::vector<std::string> words;
    std::istringstream lines(usage);
    std::string line;
    // "  read [CONNECTION] OUT" yields "read", while lines indented further or starting with '['
    // are skipped. A word with no space after it makes find return npos, and the length then takes
    // the rest of the line.
    while (std::getline(lines, line))
        if (line.size() > 2 && line.starts_with("  ") && line[2] != ' ' && line[2] != '[')
            words.push_back(line.substr(2, line.find(' ', 2) - 2));
    return words;
}

} // namespace

TEST(CliUsage, HelpPrintsTheUsageOnStandardOutput) {
    const CommandResult help = cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: tessaline-cli ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("CONNECTION: [--port COMn|PATH]"), std::string::npos);
    EXPECT_EQ(cli({"help"}).out, help.out);

    // The usage of a usage error is the same text, on standard error.
    const CommandResult wrong = cli({"nosuchcommand"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, help.out);

    // Every command the usage lists has a usage of its own, which its usage errors repeat.
    const auto words = commandWords(help.out);
    // A floor on the count catches a usage layout that commandWords no longer recognises, which
    // would otherwise let the loop pass with nothing checked.
    ASSERT_GE(words.size(), 14u) << help.out;
    for (const std::string& word : words) {
        const CommandResult own = cli({"help", word});
        EXPECT_EQ(own.exitCode, 0) << word;
        const std::string first = own.out.substr(0, own.out.find('\n'));
        EXPECT_EQ(first.rfind("usage: tessaline-cli " + word, 0), 0u) << own.out;
        // 21 is the length of "usage: tessaline-cli ", so the command's own usage line must appear
        // verbatim, indented by two spaces, inside the general usage.
        EXPECT_NE(help.out.find("  " + first.substr(21) + "\n"), std::string::npos) << first;
        EXPECT_EQ(cli({word, "--help"}).out, own.out) << word;
    }
}

TEST(CliUsage, CommandUsageNamesTheConnectionOptionsOfDeviceCommandsOnly) {
    const CommandResult read = cli({"help", "read"});
    EXPECT_EQ(read.out.rfind("usage: tessaline-cli read [CONNECTION] OUT\n", 0), 0u) << read.out;
    EXPECT_NE(read.out.find("\nCONNECTION: "), std::string::npos);
    const CommandResult models = cli({"help", "models"});
    EXPECT_EQ(models.out.rfind("usage: tessaline-cli models\n", 0), 0u) << models.out;
    EXPECT_EQ(models.out.find("CONNECTION"), std::string::npos);
}

TEST(CliUsage, UsageErrorsEndWithTheCommandsUsageLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string usage;
    };
    // Each argument list is wrong for its command: too few or too many operands, a rejected speed
    // of 300, or an unknown help topic. The leading newline in the search requires the usage to
    // follow the error message on a line of its own.
    const Case cases[] = {
        {{"read-register", "1"}, "read-register [CONNECTION] REG SIZE"},
        {{"write-register", "1", "2", "x"}, "write-register [CONNECTION] REG SIZE VALUE"},
        {{"read", "--speed", "300", "out.kxc"}, "read [CONNECTION] OUT"},
        {{"versions"}, "versions MODEL"},
        {{"describe", "--model", "K115FC"}, "describe --model CODE --version VVVVVV"},
        {{"convert", "--options", "EG", "a.kxc", "b.kxc"}, "convert [--options -EG-ZL] [--table] IN.kxc OUT"},
        {{"help", "nosuchcommand"}, "help [COMMAND]"},
    };
    for (const Case& c : cases) {
        const CommandResult result = cli(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.usage;
        EXPECT_NE(result.err.find("\nusage: tessaline-cli " + c.usage), std::string::npos) << result.err;
    }
}

TEST(CliUsage, VersionPrintsTheToolVersion) {
    const CommandResult version = cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("Version: [0-9]+\\.[0-9]+\n"))) << version.out;
    // Nothing goes to standard error. Inside describe, --version is describe's own option, which
    // needs a value, so there it is a usage error and not the version request.
    EXPECT_EQ(version.err, "");
    // Among a command's options --version is that command's.
    EXPECT_EQ(cli({"describe", "--version"}).exitCode, 2);
}
