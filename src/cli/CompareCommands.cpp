// The comparison of a device with a configuration file, or of two files: what a write of the second
// would change in the first, one line per value.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/DeviceSession.h"
#include "cli/OfflineSession.h"
#include "engine/Compare.h"
#include "model/CsvTable.h"
#include "model/Stringhelperclass.h"

#include <iostream>
#include <set>

namespace {

// As diff(1): equal, different, and trouble (a usage error, a file or device that could not be read).
enum DiffExit { DiffEqual = 0, DiffDifferent = 1, DiffTrouble = 2 };

// One side of the comparison: its values and what it could not give.
struct Side {
    std::string name;
    DataController* session = nullptr;

    // The keys the file lacks and those whose text is no valid value: neither is the file's own.
    std::vector<std::string> lacking() const {
        std::vector<std::string> ids = session->MissingValues();
        for (const auto& [id, text] : session->InvalidValues())
            ids.push_back(id);
        return ids;
    }
};

std::string csvRow(const std::vector<std::string>& fields) {
    return CsvTable::Row(fields);
}

// Prints the differences and the values a side lacks; the exit code.
int report(const Side& before, const Side& after, bool csv) {
    for (DataController* session : {before.session, after.session}) {
        session->ApplyLabels();
        session->MirrorKFactorSettings();
    }
    Compare compare(*before.session, *after.session);
    compare.SetLacking(before.lacking(), after.lacking());
    const auto differences = compare.Differences();
    const auto missing = compare.Missing();
    if (csv)
        std::cout << csvRow({"page", "identifier", "caption", "old", "new", "old raw", "new raw", "status"});
    for (const ValueDifference& d : differences)
        std::cout << (csv ? csvRow({d.page, d.id, d.caption, d.oldText, d.newText, d.oldRaw, d.newRaw,
                                    "different"})
                          : Compare::Line(d) + "\n");
    for (const MissingValue& m : missing) {
        const std::string lackedBy = m.lackedByOld ? before.name : after.name;
        std::cout << (csv ? csvRow({m.page, m.id, m.caption, "", "", "", "", "missing from " + lackedBy})
                          : m.id + " \"" + m.caption + "\": missing from " + lackedBy + "\n");
    }
    return differences.empty() && missing.empty() ? DiffEqual : DiffDifferent;
}

// Loads a file of the model the other side holds into an offline session: false, with the message,
// for a file of another model.
bool loadSameModel(DataController& session, const DataController& model, const std::string& path) {
    session.device = model.device;
    if (!loadOfflineModel(session, model.device.modelCode()))
        return false;
    std::string message;
    if (!session.LoadConfiguration(path, false, true, message)) {
        printMessage(std::cerr, path + ": " + message);
        return false;
    }
    reportLoadedValues(session, false);
    return true;
}

int diffDevice(const ConnectionOptions& options, const std::string& path, bool csv) {
    if (!readableFile(path))
        return DiffTrouble;
    DeviceSession device;
    if (!identified(device, options, true))
        return DiffTrouble;
    DataController& held = device.session();
    showProgress(held, "Reading");
    const DeviceResult read = held.ReadAllValues(0);
    // Values never read would pass the definition defaults off as the device's.
    if (!read.succeeded()) {
        printMessage(std::cerr, read.message());
        return DiffTrouble;
    }
    OfflineSession file;
    if (!loadSameModel(file.session(), held, path))
        return DiffTrouble;
    return report({"the device", &held}, {path, &file.session()}, csv);
}

int diffFiles(const std::string& oldPath, const std::string& newPath, const std::string& options, bool csv) {
    if (!readableFile(oldPath) || !readableFile(newPath))
        return DiffTrouble;
    OfflineSession before;
    if (!loadConfigurationFile(before.session(), oldPath, options))
        return DiffTrouble;
    reportLoadedValues(before.session(), false);
    OfflineSession after;
    if (!loadSameModel(after.session(), before.session(), newPath))
        return DiffTrouble;
    return report({oldPath, &before.session()}, {newPath, &after.session()}, csv);
}

} // namespace

int runDiff(const std::vector<std::string>& arguments) {
    std::set<std::string> flags = ConnectionOptions::flags();
    flags.insert("--csv");
    const CliArgs args(arguments, flags);
    const bool csv = args.flag("--csv");
    // Two files are compared without a device: a connection option there is a usage error.
    if (args.positionals().size() == 2) {
        const std::string options = args.option("--options", "");
        if (reportUnexpected(args, 2, "diff"))
            return DiffTrouble;
        if (!isOptionText(options)) {
            reportUsageError("Option codes look like -EG-ZL.", "diff");
            return DiffTrouble;
        }
        return diffFiles(args.positionals()[0], args.positionals()[1], StringHelper::UpperCase(options), csv);
    }
    const auto options = ConnectionOptions::forCommand(args, 1, "diff");
    if (!options)
        return DiffTrouble;
    return diffDevice(*options, args.positionals()[0], csv);
}
