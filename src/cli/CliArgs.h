#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A command line after the command word (of tessaline-cli) or the program name (of tessaline-devsim):
// "--name value" options, bare flags and positional arguments, in any order. It knows no option names
// but the flags: the caller asks for the options it takes, and whatever it did not ask about is an
// unknown option.
class CliArgs {
public:
    // Flags take no value; every other "--name" takes the next argument as its value.
    CliArgs(const std::vector<std::string>& arguments, const std::set<std::string>& flags);

    // False when an option came last without its value.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::vector<std::string>& positionals() const { return positionals_; }
    bool flag(const std::string& name) const { return flags_.count(name) > 0; }
    std::optional<std::string> option(const std::string& name) const;
    std::string option(const std::string& name, const std::string& fallback) const;

    // Options that the caller did not ask about (an option without its value among them).
    std::vector<std::string> unused() const;

    // The usage error of the line once the caller has asked for all its options, or empty: an unknown
    // option ("Unknown option --x."), an option without its value ("Option --x needs a value.") or a
    // count of positionals other than the one expected ("Unexpected arguments.").
    std::string unexpected(size_t positionals) const;

    // An option's value that lists items, "1,5,17", as its items; an empty text is one empty item.
    static std::vector<std::string> listItems(const std::string& text);
    // A decimal number within low..high, or nullopt for any other text.
    static std::optional<int> numberIn(const std::string& text, int low, int high);

private:
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_;
    std::vector<std::string> positionals_;
    std::string valueless_;
    mutable std::set<std::string> asked_;
    std::string error_;
};

// Exit codes of tessaline-cli.
enum CliExit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };
