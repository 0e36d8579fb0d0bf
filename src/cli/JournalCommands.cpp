// The journal of every write to a device, printed for one device or since a date.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "engine/Journal.h"
#include "platform/AppPaths.h"

#include <charconv>
#include <iostream>
#include <optional>

namespace {

const char* const kCommand = "journal";

// A serial number as the user types it: 4711 or 0004711.
std::optional<int64_t> serialNumber(const std::string& text) {
    // Leading zeros parse away, so 0004711 and 4711 give the same number. A sign, a space or any
    // trailing character makes from_chars stop early or fail, and so does a number too large for
    // int64_t; each of these gives nullopt.
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus for a signed type, so "-5" parses here and is refused by
    // the value < 0 test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// 2026-12-13T15:04:05+01:00 0004711 K115FC 03:07:01 KFACTTOTAL "K-factor total": 1.000 pulses/L ->
// 98.250 pulses/L (written)
std::string line(const JournalEntry& e) {
    // An entry with no old value is printed as "(not read)".
    const std::string oldValue = e.oldValue.empty() ? "(not read)" : e.oldValue;
    return e.time + " " + e.serial + " " + e.model + " " + e.firmware + " " + e.id + " \"" + e.caption +
           "\": " + oldValue + " -> " + e.newValue + " (" + e.result + ")";
}

} // namespace

int runJournal(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, {});
    const auto serialText = args.option("--serial");
    const auto sinceText = args.option("--since");
    if (reportUnexpected(args, 0, kCommand))
        return ExitUsage;
    // A --serial that does not parse is a usage error, not a filter that matches nothing.
    const auto serial = serialText ? serialNumber(*serialText) : std::nullopt;
    if (serialText && !serial) {
        reportUsageError("A serial number is a number: " + *serialText + ".", kCommand);
        return ExitUsage;
    }
    const auto since = sinceText ? Journal::SinceMoment(*sinceText) : std::nullopt;
    if (sinceText && !since) {
        reportUsageError("A date looks like 2026-12-13 or 2026-12-13T15:04: " + *sinceText + ".", kCommand);
        return ExitUsage;
    }
    std::string why;
    const auto entries = Journal::Read(platform::journalFile(), &why);
    if (!entries) {
        std::cerr << "tessaline-cli: " << why << "\n";
        return ExitFailure;
    }
    for (const JournalEntry& e : *entries) {
        // The entry keeps its serial as text; Journal::SameSerial holds that text against the
        // parsed number.
        if (serial && !Journal::SameSerial(e.serial, *serial))
            continue;
        // Only entries before the moment are skipped, so an entry at exactly the --since moment is
        // printed.
        if (since && Journal::Moment(e.time) < since)
            continue;
        std::cout << line(e) << "\n";
    }
    // A journal in which no entry matches prints nothing and still exits with ExitOk.
    return ExitOk;
}
