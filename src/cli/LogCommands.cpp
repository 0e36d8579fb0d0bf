// The data logs of a device: the names of its log lists, and the readout of one list into a file, the
// same file the log window saves.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/StatsReport.h"
#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "engine/LogReadout.h"
#include "platform/Terminal.h"

#include <iostream>
#include <optional>

namespace {

const char* const kCommand = "logs";
const char* const kLogData = "log data";

// "Reading record n of m" on standard error: on a terminal one line that overwrites itself, elsewhere
// a line for each record.
class ProgressLines : public LogReadout::Observer {
public:
    // On a terminal each call starts with "\r" and ends without a newline, so "Reading record 3 of
    // 10" overwrites "Reading record 2 of 10" on the same line.
    void recordsRead(int records, int recordCount) override {
        std::cerr << (terminal_ ? "\r" : "") << "Reading record " << records << " of " << recordCount
                  << (terminal_ ? "" : "\n");
        shown_ = true;
    }
    // Ends the overwritten line, so the messages after the readout start on a line of their own;
    // nothing is printed when standard error is not a terminal or no record was shown.
    void finish() const {
        if (terminal_ && shown_)
            std::cerr << "\n";
    }

private:
    // Checked once, when the object is built.
    const bool terminal_ = platform::standardErrorIsTerminal();
    bool shown_ = false;
};

// The list NAME names, or else the one of index INDEX; none when neither is there.
std::optional<int> listIndex(const std::vector<std::string>& names, const std::string& wanted) {
    // An exact name is tried first, so a list named "2" is chosen over the list at index 2.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted)
            return static_cast<int>(i);
    // At most three digits, so std::stoi cannot overflow. With five lists, "1" gives index 1 and
    // "12" gives nullopt.
    if (wanted.empty() || wanted.size() > 3 || wanted.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int index = std::stoi(wanted);
    if (index >= static_cast<int>(names.size()))
        return std::nullopt;
    return index;
}

int readList(LogReadout& readout, ProgressLines& progress, const std::vector<std::string>& names,
             const std::string& wanted, const std::string& out, LogReadout::Format format) {
    const auto index = listIndex(names, wanted);
    if (!index) {
        std::cerr << "The device has no log list " << wanted << ".\n";
        return ExitFailure;
    }
    const DeviceResult result = readout.run(names[static_cast<size_t>(*index)], *index);
    // Closes the progress line before any message of the result is printed.
    progress.finish();
    // Only a port failure has its message printed here.
    if (result.kind() == DeviceResult::PortFailed)
        std::cerr << result.message() << "\n";
    std::string error;
    // The records read are saved even when the run did not succeed; the exit code still reports
    // that failure.
    if (!readout.save(out, error, format)) {
        std::cerr << unableToSave(out, error, kLogData) << "\n";
        return ExitFailure;
    }
    std::cerr << readout.lines().back() << "\n";
    return result.succeeded() ? ExitOk : ExitFailure;
}

} // namespace

int runLogs(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, [] {
        auto flags = ConnectionOptions::flags();
        flags.insert("--lists");
        flags.insert("--utf8");
        flags.insert("--table");
        return flags;
    }());
    const bool names = args.flag("--lists");
    const auto list = args.option("--list");
    // The one positional, the output file, is expected only when --list is given.
    const auto options = ConnectionOptions::forCommand(args, list ? 1 : 0, kCommand);
    if (!options)
        return ExitUsage;
    // Both flags or neither are refused: with --lists and --list 2 OUT, names is true and list has
    // a value, so the two sides are equal.
    if (names == list.has_value()) {
        reportUsageError("Give either --lists or --list NAME|INDEX OUT.", kCommand);
        return ExitUsage;
    }
    if (args.flag("--utf8") && args.flag("--table")) {
        reportUsageError("Give --utf8 or --table, not both.", kCommand);
        return ExitUsage;
    }

    // Known before the device is read, not after the whole readout.
    if (list && !outputWritable(args.positionals()[0], kLogData))
        return ExitFailure;

    HeadlessUi ui;
    ui.setErrorHandler([](const std::string& title, const std::string& text) {
        std::cerr << title << ": " << text << "\n";
    });
    // The master is declared before the stats report and the bus, so those two are destroyed
    // before it.
    TModThread master(ui);
    std::string error;
    if (!options->connect(master, error)) {
        std::cerr << error << "\n";
        return ExitFailure;
    }
    // Built only after the port opened, so a failed connect reports no statistics.
    const StatsReport stats(master, options->stats());
    HeadlessBus bus(master, ui);
    bus.SetBusAddress(static_cast<uint8_t>(options->address()));
    ProgressLines progress;
    LogReadout readout(bus, &progress);
    // The names are read before the mode is chosen, so an empty set of lists fails both --lists
    // and --list.
    const std::vector<std::string> lists = readout.listNames();
    if (lists.empty()) {
        std::cerr << "The device offers no log lists.\n";
        return ExitFailure;
    }
    if (names) {
        for (const std::string& name : lists)
            std::cout << name << "\n";
        return ExitOk;
    }
    // Both flags were refused together above, so at most one of the two is set here.
    const auto format = args.flag("--table")  ? LogReadout::Format::Table
                        : args.flag("--utf8") ? LogReadout::Format::Utf8
                                              : LogReadout::Format::AsTheDevice;
    return readList(readout, progress, lists, *list, args.positionals()[0], format);
}
