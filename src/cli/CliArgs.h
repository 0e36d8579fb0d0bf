#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The command line of tessaline-cli after the command word: "--name value" options, bare flags and
// positional arguments, in any order.
class CliArgs {
public:
    // Flags take no value; every other "--name" takes the next argument as its value.
    CliArgs(const std::vector<std::string>& arguments, const std::set<std::string>& flags);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::vector<std::string>& positionals() const { return positionals_; }
    bool flag(const std::string& name) const { return flags_.count(name) > 0; }
    std::optional<std::string> option(const std::string& name) const;
    std::string option(const std::string& name, const std::string& fallback) const;

    // Options and flags that the command did not ask about: a usage error.
    std::vector<std::string> unused() const;

private:
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_;
    std::vector<std::string> positionals_;
    mutable std::set<std::string> asked_;
    std::string error_;
};

// Exit codes of tessaline-cli.
enum CliExit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };
