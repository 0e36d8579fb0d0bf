// The device commands: identify the device on the bus, read its configuration into a file, write a file
// to it, and the commands that make it act (restart, factory reset, shelf mode, clear totals).

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/DeviceSession.h"
#include "cli/OfflineSession.h"
#include "engine/Compare.h"
#include "engine/JournalRecorder.h"
#include "engine/LimitCheck.h"
#include "engine/RegisterCodec.h"
#include "model/Stringhelperclass.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

std::set<std::string> flagsWith(std::initializer_list<std::string> own) {
    std::set<std::string> flags = ConnectionOptions::flags();
    flags.insert(own);
    return flags;
}

// What a parameter holds, as a configuration file shows it.
std::string valueText(const Parameter& p) {
    if (p.isTextKind())
        return "\"" + p.textValue() + "\"";
    if (p.isFloatKind())
        return DataController::ConfigurationFloatText(p.floatValue());
    return std::to_string(p.intValue());
}

// A read fills only the register's bytes of a number, so the rest of the value read back is whatever
// was written: only the register's own bytes tell what the device holds.
std::vector<uint8_t> registerImage(const Parameter& p) {
    return RegisterCodec::NumberImage(p.valueStorage(), p.byteSize());
}

// What the device holds for an integer: its register's bytes, shown unsigned.
std::string heldText(const Parameter& p) {
    if (p.isTextKind() || p.isFloatKind())
        return valueText(p);
    return std::to_string(RegisterCodec::NumberFromImage(registerImage(p)));
}

// Copies of the values a write sends, to hold against what the device gives back.
class WrittenValues {
public:
    explicit WrittenValues(const DataController& session) {
        for (const Parameter* p : session.parameters)
            if (Compare::Written(session, *p))
                values_.emplace(p->id(), *p);
    }

    // Prints every value the device holds otherwise; the number of them.
    int reportDifferences(const DataController& session) const {
        int differences = 0;
        for (const auto& [id, sent] : values_) {
            auto held = session.parametersById.find(id);
            if (held == session.parametersById.end() || Compare::HoldsSent(sent, *held->second))
                continue;
            std::cerr << "Read back differs: " << id << " written " << valueText(sent) << ", device holds "
                      << heldText(*held->second) << ".\n";
            ++differences;
        }
        return differences;
    }

private:
    std::map<std::string, Parameter> values_;
};

// Pages of the device that the file has no section for: they keep the definition defaults. A file saved
// offline with fewer options than the device has lacks some.
std::vector<std::string> pagesWithoutSection(const DataController& session, const std::string& path) {
    const auto sections = platform::IniFile(path).sectionNames();
    std::vector<std::string> missing;
    for (const auto& [number, caption] : session.device.pageNames())
        if (std::none_of(sections.begin(), sections.end(), [&caption](const std::string& section) {
                return StringHelper::UpperCase(section) == StringHelper::UpperCase(caption);
            }))
            missing.push_back(caption);
    return missing;
}

// Applies what the pages make of the values outside their limits and names each; false, with a
// message, when a value is one the pages refuse.
bool applyPagesLimits(DataController& session) {
    LimitCheck limits(session);
    for (const LimitViolation& v : limits.Apply())
        std::cout << "Applied limit: " << v.id << " \"" << v.caption << "\" " << v.value << " -> "
                  << v.corrected << " (" << v.rule << ").\n";
    if (limits.Violations().empty())
        return true;
    std::cerr << "Nothing was written: the pages refuse the values above.\n";
    return false;
}

// What the device holds: its values read into a session of their own on the same bus, beside the
// session that holds the file.
bool readHeldValues(DataController& held, const DataController& session) {
    // Not a new session on the bus: that would put the bus back into the Standard mode, while the
    // device may answer in another.
    held.modbus = session.modbus;
    held.device = session.device;
    if (!loadOfflineModel(held, session.device.modelCode()))
        return false;
    held.sessionMode = DataController::DeviceConnected;
    held.device.setSerialNumber(session.device.serialNumber());
    showProgress(held, "Reading");
    const DeviceResult read = held.ReadAllValues(0);
    if (!read.succeeded()) {
        printMessage(std::cerr, read.message());
        return false;
    }
    held.MirrorKFactorSettings();
    // The old values of the journal, as the pages show them.
    held.ApplyLabels();
    return true;
}

// The values of the session that differ from what the device holds, with the other half of each
// linearization point (the two travel as one value) and the log clock, in the session's order.
std::vector<Parameter*> changedValues(const DataController& held, DataController& session) {
    session.ApplyLabels();
    std::set<std::string> ids = {"LOGTIME", "LOGDATE"};
    for (const ValueDifference& d : Compare(held, session).Differences()) {
        ids.insert(d.id);
        if (d.id.starts_with("FREQ"))
            ids.insert("MFACT" + d.id.substr(4));
        if (d.id.starts_with("MFACT"))
            ids.insert("FREQ" + d.id.substr(5));
    }
    std::vector<Parameter*> work;
    for (Parameter* p : session.parameters)
        if (ids.count(p->id()) && Compare::Written(session, *p))
            work.push_back(p);
    return work;
}

using DeviceCommand = std::function<DeviceResult(DataController&)>;

// Identifies the device, then runs the command on it; the exit code.
int runOnDevice(const ConnectionOptions& options, const DeviceCommand& command) {
    DeviceSession device;
    if (!identified(device, options, false))
        return ExitFailure;
    if (const DeviceResult result = command(device.session()); !result.succeeded()) {
        printMessage(std::cerr, result.message());
        if (options.trace() && !device.lastTrace().empty())
            std::cerr << device.lastTrace() << "\n";
        return ExitFailure;
    }
    return ExitOk;
}

int runSimpleCommand(const std::vector<std::string>& arguments, const char* name,
                     const DeviceCommand& command) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 0, name);
    if (!options)
        return ExitUsage;
    return runOnDevice(*options, command);
}

} // namespace

int runIdentify(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 0, "identify");
    if (!options)
        return ExitUsage;
    DeviceSession device;
    if (!identified(device, *options, false))
        return ExitFailure;
    const Device& found = device.session().device;
    std::cout << "serial\t" << found.serialNumberText() << "\n"
              << "model\t" << found.modelCode() << "\n"
              << "internal-id\t" << found.internalId() << "\n"
              << "version\t" << found.firmwareVersionText() << "\n"
              << "options\t" << found.optionText() << "\n"
              << "unit-type\t" << found.unitType() << "\n";
    return ExitOk;
}

int runRead(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 1, "read");
    if (!options)
        return ExitUsage;
    // Known before the device is read, not after the whole read.
    if (!outputWritable(args.positionals()[0]))
        return ExitFailure;
    DeviceSession device;
    if (!identified(device, *options, true))
        return ExitFailure;
    DataController& session = device.session();
    showProgress(session, "Reading");
    const DeviceResult result = session.ReadAllValues(0);
    if (!result.ranThrough()) {
        printMessage(std::cerr, result.message());
        return ExitFailure;
    }
    // A port that failed under the run (an adapter pulled out) leaves values that were never read:
    // saving them would pass defaults off as the device's.
    if (const std::string lost = device.portError(); !lost.empty()) {
        std::cerr << "tessaline-cli: the port failed: " << lost << "; nothing was saved.\n";
        return ExitFailure;
    }
    // What was read is saved even when some parameters failed: the log names those.
    const bool saved = saveConfiguration(session, args.positionals()[0]);
    if (!result.succeeded()) {
        printMessage(std::cerr, result.message());
        return ExitFailure;
    }
    std::cout << "Read all values correctly.\n";
    return saved ? ExitOk : ExitFailure;
}

int runWrite(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, flagsWith({"--no-readback", "--file-log-clock", "--allow-defaults",
                                             "--apply-limits", "--only-changed"}));
    const bool onlyChanged = args.flag("--only-changed");
    const bool readBack = !args.flag("--no-readback");
    const bool fileLogClock = args.flag("--file-log-clock");
    const bool allowDefaults = args.flag("--allow-defaults");
    const bool applyLimits = args.flag("--apply-limits");
    const auto options = ConnectionOptions::forCommand(args, 1, "write");
    if (!options)
        return ExitUsage;
    const std::string& file = args.positionals()[0];
    if (!readableFile(file))
        return ExitFailure;
    DeviceSession device;
    if (!identified(device, *options, true))
        return ExitFailure;
    DataController& session = device.session();

    std::string message;
    if (!session.LoadConfiguration(file, false, true, message)) {
        printMessage(std::cerr, message);
        return ExitFailure;
    }
    printMessage(std::cout, message);
    // The pages keep these two in the device; which values the write sends follows them.
    session.MirrorKFactorSettings();
    const bool withinLimits = reportLimits(session);
    const auto missing = pagesWithoutSection(session, file);
    for (const std::string& caption : missing)
        std::cerr << "Section [" << StringHelper::UpperCase(caption) << "] is missing from " << file
                  << ": the page " << caption << " of the device gets the definition defaults.\n";
    // A value that would reach the device cut or as garbage, or a file cut short, is never sent.
    if (!reportLoadedValues(session, !allowDefaults)) {
        std::cerr << (session.InvalidValues().empty()
                          ? "Nothing was written: the file lacks the values above (--allow-defaults sends "
                            "their defaults).\n"
                          : "Nothing was written: the file holds values that are not valid.\n");
        return ExitFailure;
    }
    if (!withinLimits && !applyLimits) {
        std::cerr << "Nothing was written: the values above are outside the limits the pages keep "
                     "(--apply-limits writes what the pages make of them).\n";
        return ExitFailure;
    }
    if (!withinLimits && !applyPagesLimits(session))
        return ExitFailure;
    if (!fileLogClock)
        session.SetLogClockToNow(true);

    const WrittenValues sent(session);
    OfflineSession held;
    std::vector<Parameter*> changed;
    if (onlyChanged) {
        if (!readHeldValues(held.session(), session))
            return ExitFailure;
        changed = changedValues(held.session(), session);
    }
    // The device is the truth: a journal that cannot be written is said and the write goes on.
    JournalRecorder journal(session, onlyChanged ? &held.session() : nullptr, Journal::OfUser(),
                            [](const std::string& failure) {
                                std::cerr << "tessaline-cli: the journal cannot be written: " << failure
                                          << "; the write goes on.\n";
                            });
    showProgress(session, "Writing");
    const DeviceResult written = onlyChanged ? session.WriteValues(changed) : session.WriteAllValues(0);
    if (!written.succeeded()) {
        if (const std::string lost = device.portError(); !lost.empty())
            std::cerr << "tessaline-cli: the port failed: " << lost << "\n";
        printMessage(std::cerr, written.message());
        return ExitFailure;
    }
    std::cout << "Written all values correctly.\n";
    if (!readBack)
        return missing.empty() ? ExitOk : ExitFailure;

    showProgress(session, "Reading");
    const DeviceResult reread = onlyChanged ? session.ReadValues(changed) : session.ReadAllValues(0);
    if (!reread.ranThrough()) {
        printMessage(std::cerr, reread.message());
        return ExitFailure;
    }
    journal.ReadBack();
    const int differences = sent.reportDifferences(session);
    if (!reread.succeeded())
        printMessage(std::cerr, reread.message());
    return differences == 0 && reread.succeeded() && missing.empty() ? ExitOk : ExitFailure;
}

int runRestart(const std::vector<std::string>& arguments) {
    return runSimpleCommand(arguments, "restart", [](DataController& s) { return s.RestartDevice(); });
}

int runFactoryReset(const std::vector<std::string>& arguments) {
    return runSimpleCommand(arguments, "factory-reset", [](DataController& s) { return s.FactoryReset(); });
}

int runShelf(const std::vector<std::string>& arguments) {
    return runSimpleCommand(arguments, "shelf", [](DataController& s) { return s.EnterShelfMode(); });
}

int runClearTotal(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 1, "clear-total");
    if (!options)
        return ExitUsage;
    // The device clears nothing for any other name, so a typing error would pass for success.
    const std::string total = StringHelper::UpperCase(args.positionals()[0]);
    if (total != "GRANDTOTAL" && total != "TOTALCOMP" && total != "TOTALBCOMP" && total != "ALLTOTALS") {
        reportUsageError("No total named " + args.positionals()[0] + ".", "clear-total");
        return ExitUsage;
    }
    return runOnDevice(*options, [&total](DataController& s) { return s.ClearTotal(total); });
}
