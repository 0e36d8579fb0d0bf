/*
 * Helpers shared by the command-line commands: printing messages and usage errors, picking a
 * file's separator, saving and checking configurations, reporting progress, and giving a
 * DataController its model. A model comes either from a connected device, through identified(), or
 * offline, from a model code or a configuration file. The report functions print to standard error
 * and return whether all went well, leaving the exit code to the command. loadConfigurationFile
 * reads the file twice: once for the identity that names the model, then again for the values,
 * once the model's pages exist.
 */
#include "cli/CommandSupport.h"

#include "cli/CliArgs.h"
#include "cli/CommandTable.h"
#include "cli/ConnectionOptions.h"
#include "cli/DeviceSession.h"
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
#include <regex>

void printMessage(std::ostream& stream, const std::string& text) {
    // Drops carriage returns, so text with CRLF line ends prints with plain newlines.
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    stream << plain << "\n";
}

namespace {

// The option suffix a model code carries in offline configuration: "-EG-ZL" of "K115FC-EG-ZL".
std::string optionSuffix(const std::string& modelCode) {
    const size_t dash = modelCode.find('-');
    return dash == std::string::npos ? std::string() : modelCode.substr(dash);
}

} // namespace

bool isOptionText(const std::string& text) {
    // Zero repetitions match, so an empty text is valid. "-EG-ZL" matches, while "-E" and "EG" do
    // not.
    static const std::regex pattern("(-[A-Za-z]{2})*");
    return std::regex_match(text, pattern);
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
    // The extension is compared in lower case: "data.CSV" gives ";". Any other extension, or none,
    // gives "=".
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
    // Drops a leading "path: " from the reason so the path is not shown twice. With path "a.cfg"
    // and reason "a.cfg: disk full", the text ends "to a.cfg: disk full.".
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
    // Every invalid and missing value is printed before the result. Missing values fail only when
    // missingIsAnError is set.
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
    // lastLine is captured by value in a mutable lambda, so each call starts its own clock. The
    // lambda replaces any earlier progress callback.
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
    // Directories fail the regular-file test. A file that exists but cannot be opened also fails.
    if (std::filesystem::is_regular_file(path, ec) && std::ifstream(path).good())
        return true;
    std::cerr << "Cannot read " << path << ".\n";
    return false;
}

// Connect, identify, then optionally load the model. error holds the message of the step that
// failed, which is what gets printed.
bool identified(DeviceSession& device, const ConnectionOptions& options, bool loadModel) {
    std::string error;
    bool found = false;
    if (device.connect(options, error)) {
        const DeviceResult identity = device.identify();
        found = identity.succeeded();
        error = identity.message();
    }
    // loadModel runs only after a successful identification, and only when asked.
    const bool ok = found && (!loadModel || device.loadModel(error));
    if (!ok) {
        printMessage(std::cerr, error);
        // The trace is printed only when tracing was asked for and there is one.
        if (options.trace() && !device.lastTrace().empty())
            std::cerr << device.lastTrace() << "\n";
        // Only a device that was identified whole has an identity worth showing; one cut off
        // mid-way would show a half-read one.
        if (found) {
            const Device& identity = device.session().device;
            std::cerr << "Serialnumber: " << identity.serialNumberText()
                      << ", Model: " << identity.modelCode()
                      << ", Version: " << identity.firmwareVersionText() << "\n";
        }
    }
    return ok;
}

// Mode and serial number change only after the model loaded. A failure leaves the session as it
// was.
bool loadOfflineModel(DataController& session, const std::string& modelCode) {
    std::string error;
    if (!session.LoadOfflineModel(modelCode, error)) {
        printMessage(std::cerr, error);
        return false;
    }
    session.sessionMode = DataController::OfflineConfiguration;
    session.device.setSerialNumber(0);
    return true;
}

bool loadConfigurationFile(DataController& session, const std::string& path, const std::string& options) {
    // Without a model loaded, the file gives the session its identity only: it has no pages yet.
    std::string message;
    session.LoadConfiguration(path, true, false, message);
    // The first read only has to yield the model code. Its message is not checked here.
    const std::string modelCode = session.device.modelCode();
    if (modelCode.empty()) {
        std::cerr << path << " names no model (key MODEL of section [OTHERS]).\n";
        return false;
    }
    // A model code of the offline configuration carries its options; a device's file has them only
    // through --options.
    session.device.setOptions(optionSuffix(modelCode) + options);
    if (!loadOfflineModel(session, modelCode))
        return false;
    // Now the pages are there for the values to go to.
    session.LoadConfiguration(path, true, true, message);
    return true;
}
