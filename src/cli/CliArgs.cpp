/*
 * Splits a command line into options, flags and positionals in one pass at construction. Each
 * option name the caller asks for is recorded afterwards. unused() and unexpected() compare those
 * records with what was given, to name options nobody asked about. unexpected() reports one error
 * only, checked in order: unknown option, then missing value, then positional count.
 */
#include "cli/CliArgs.h"

CliArgs::CliArgs(const std::vector<std::string>& arguments, const std::set<std::string>& flags) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "--" alone and anything without the prefix are positional, so "-x" is a positional too.
        if (!argument.starts_with("--") || argument.size() == 2) {
            positionals_.push_back(argument);
        } else if (flags.count(argument)) {
            flags_.insert(argument);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken even when it starts with "--": "--speeds --csv" gives
            // speeds the value "--csv". A repeated option keeps its last value.
            options_[argument] = arguments[++i];
        } else {
            // Only the last argument can lack its value.
            valueless_ = argument;
            error_ = "Option " + argument + " needs a value.";
        }
    }
}

std::optional<std::string> CliArgs::option(const std::string& name) const {
    asked_.insert(name);
    auto it = options_.find(name);
    if (it == options_.end())
        return std::nullopt;
    return it->second;
}

std::string CliArgs::option(const std::string& name, const std::string& fallback) const {
    return option(name).value_or(fallback);
}

std::vector<std::string> CliArgs::unused() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : options_)
        if (!asked_.count(name))
            names.push_back(name);
    if (!valueless_.empty() && !asked_.count(valueless_))
        names.push_back(valueless_);
    return names;
}

std::string CliArgs::unexpected(size_t positionals) const {
    if (const auto unknown = unused(); !unknown.empty())
        return "Unknown option " + unknown.front() + ".";
    if (!ok())
        return error_;
    if (positionals_.size() != positionals)
        return "Unexpected arguments.";
    return {};
}

std::vector<std::string> CliArgs::listItems(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // "1,,5" gives "1", "", "5", and a trailing comma gives a trailing empty item.
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(text.substr(start));
    return items;
}

std::optional<int> CliArgs::numberIn(const std::string& text, int low, int high) {
    // At most six digits, so std::stoi cannot overflow an int. A sign is rejected, so "-1" and
    // "+3" give nullopt.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}
