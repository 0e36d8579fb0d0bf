// The commissioning report: the device read whole, written as one HTML page.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/DeviceSession.h"
#include "engine/CommissioningReport.h"
#include "platform/AppPaths.h"

#include <iostream>

namespace {

const char* const kCommand = "report";
const char* const kWhat = "the report";

// The device's journal lines of the last 24 hours; none, with a warning, from a journal that cannot
// be read.
std::vector<JournalEntry> recentJournal(const Device& device) {
    std::string why;
    const auto journal = Journal::Read(platform::journalFile(), &why);
    if (!journal) {
        std::cerr << "tessaline-cli: the report goes without the journal: " << why << "\n";
        return {};
    }
    return CommissioningReport::RecentLines(*journal, device.serialNumber(), platform::epochNow());
}

} // namespace

int runReport(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 1, kCommand);
    if (!options)
        return ExitUsage;
    const std::string& out = args.positionals()[0];
    if (!outputWritable(out, kWhat))
        return ExitFailure;
    DeviceSession device;
    if (!identified(device, *options, true))
        return ExitFailure;
    DataController& session = device.session();
    showProgress(session, "Reading");
    // A value that was not read would pass its default off as the device's.
    if (const DeviceResult read = session.ReadAllValues(0); !read.succeeded()) {
        printMessage(std::cerr, read.message());
        std::cerr << "Nothing was saved: the report shows only what the device holds.\n";
        return ExitFailure;
    }
    session.MirrorKFactorSettings();
    const CommissioningReport report(session, recentJournal(session.device),
                                     Journal::TimeText(platform::localNow()));
    std::string why;
    if (!report.Save(out, &why)) {
        std::cerr << unableToSave(out, why, kWhat) << "\n";
        return ExitFailure;
    }
    std::cout << "Saved the report.\n";
    return ExitOk;
}
