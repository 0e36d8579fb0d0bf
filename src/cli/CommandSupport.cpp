#include "cli/CommandSupport.h"

#include "cli/CliArgs.h"
#include "cli/CommandTable.h"
#include "engine/Datacontrollerclass.h"
#include "engine/LimitCheck.h"
#include "platform/AtomicFile.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

void printMessage(std::ostream& stream, const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    stream << plain << "\n";
}

void reportUsageError(const std::string& message, const std::string& command) {
    std::cerr << message << "\n" << usageText(command) << "\n";
}

bool reportUnexpected(const CliArgs& args, size_t positionals, const std::string& command) {
    const std::string error = args.unexpected(positionals);
    if (error.empty())
        return false;
    reportUsageError(error, command);
    return true;
}

std::string separatorFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".txt")
        return "\t";
    if (extension == ".csv")
        return ";";
    return "=";
}

bool saveConfiguration(DataController& session, const std::string& path) {
    std::string why;
    if (!session.SaveConfiguration(path, separatorFor(path), &why)) {
        std::cerr << unableToSave(path, why) << "\n";
        return false;
    }
    std::cout << "Saved configuration.\n";
    return true;
}

std::string unableToSave(const std::string& path, const std::string& why, const std::string& what) {
    const std::string prefix = path + ": ";
    const std::string reason = why.starts_with(prefix) ? why.substr(prefix.size()) : why;
    return "Unable to save " + what + " to " + path + ": " + reason + ".";
}

bool outputWritable(const std::string& path, const std::string& what) {
    std::string why;
    if (platform::canReplaceFile(path, &why))
        return true;
    std::cerr << unableToSave(path, why, what) << "\n";
    return false;
}

bool reportLoadedValues(const DataController& session, bool missingIsAnError) {
    for (const auto& [key, text] : session.InvalidValues())
        std::cerr << "Invalid value: " << key << "=" << text << "\n";
    for (const std::string& key : session.MissingValues())
        std::cerr << "Missing, default taken: " << key << "\n";
    return session.InvalidValues().empty() && (!missingIsAnError || session.MissingValues().empty());
}
bool reportLimits(DataController& session) {
    const std::vector<LimitViolation> outside = LimitCheck(session).Violations();
    for (const LimitViolation& v : outside)
        std::cerr << "Outside the limits: " << LimitCheck::Line(v) << "\n";
    return outside.empty();
}

namespace {

// Away from a terminal every progress line stays: one now and then, and the last, keep a log readable.
constexpr std::chrono::seconds ProgressInterval{5};

} // namespace

void showProgress(DataController& session, const std::string& verb) {
    using Clock = std::chrono::steady_clock;
    const bool terminal = platform::standardErrorIsTerminal();
    session.progress = [verb, terminal, lastLine = Clock::now()](size_t done, size_t total) mutable {
        const bool last = done == total;
        if (!terminal && !last && Clock::now() - lastLine < ProgressInterval)
            return;
        lastLine = Clock::now();
        std::cerr << (terminal ? "\r" : "") << verb << " parameter " << done << " of " << total;
        if (!terminal || last)
            std::cerr << "\n";
    };
}

bool readableFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::ifstream(path).good())
        return true;
    std::cerr << "Cannot read " << path << ".\n";
    return false;
}
