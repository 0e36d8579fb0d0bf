/*
 * Holds the tool's command table and builds every usage text from it. commandTable creates the
 * table once, on its first call, as a function-local static, so the pointers findCommand hands out
 * stay valid for the rest of the program. usageLine joins a command's name, the CONNECTION marker
 * when the command talks to a device, and its synopsis; usageText, printUsage and
 * printCommandUsage wrap it, and the shared CONNECTION text is added after the full usage and
 * after the usage of each device command. runHelp is itself an entry of the table and is
 * dispatched like any other command.
 */
#include "cli/CommandTable.h"

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"

#include <algorithm>
#include <iostream>
#include <ostream>

namespace {

// The program name at the front of every usage text built here.
const char* const kProgram = "tessaline-cli";

// The shared text of the connection options. It is printed once after the full usage and once
// after the usage of each command whose connection field is true. Every line ends in "\n", so it
// can follow other lines on the stream directly.
const char* const kConnectionUsage =
    "CONNECTION: [--port COMn|PATH] [--speed N] [--data-bits 8|7] [--parity none|even|odd]\n"
    "  [--stop-bits 1|2] [--protocol rtu|ascii] [--mode standard|alternative|kx300]\n"
    "  [--address N] [--tries N] [--timeout MS] [--rtu-timeout MS] [--trace]\n"
    "  [--connect-timeout MS] [--stats]\n"
    "--stats prints at the end, on standard error, the response times of the transactions (min,\n"
    "median, 95th percentile, max), the retries and time-outs, and a time-out that every answer seen\n"
    "would have made, with a margin of half the largest answer's time (at least 50 ms).\n"
    "A network port for --port: socket://HOST:PORT (serial device server, raw), rfc2217://HOST:PORT\n"
    "(serial device server, RFC 2217) or tcp://HOST:PORT (Modbus TCP gateway).\n";

} // namespace

const std::vector<CliCommand>& commandTable() {
    // The order of the entries is the order printUsage lists them in. A name must not appear
    // twice, because findCommand returns the first match and a later entry with the same name
    // could never be reached. The last field decides whether " [CONNECTION]" goes into the usage
    // line.
    static const std::vector<CliCommand> table = {
        {"models", "", "Lists the models of the definition folder.", runModels, false},
        {"versions", "MODEL", "Lists the firmware versions of a model's definitions.", runVersions, false},
        {"describe", "--model CODE --version VVVVVV [--internal-id ID] [--options -EG-ZL] [--unit-type N]",
         "Prints the pages, parameters and labels of a model.", runDescribe, false},
        {"identify", "", "Identifies the device on the bus.", runIdentify, true},
        {"scan",
         "[--addresses 1-247] [--speeds 9600,19200,...] [--protocols rtu,ascii] [--reply-delay MS] [--csv]",
         "Finds the devices on the bus: asks every address at every speed and protocol with one short read "
         "that waits a reply's wire time and the device's reply delay (--reply-delay, 5 ms unless given), "
         "and "
         "identifies each device that answers; one that answers but cannot be identified is listed with the "
         "reason. Progress goes to standard error; Ctrl-C ends the scan with what it found. --csv prints the "
         "table address;speed;protocol;serial;model;version;options. Exit 0 when a device was found, 1 when "
         "none, 2 on a usage error.",
         runScan, true},
        {"read", "OUT", "Reads the device's configuration into OUT (.kxc, .txt or .csv).", runRead, true},
        {"write",
         "IN.kxc [--no-readback] [--file-log-clock] [--allow-defaults] [--apply-limits] [--only-changed]",
         "Writes a configuration file to the device and reads it back; the log clock is set from the "
         "PC's clock unless --file-log-clock sends the file's. A file that lacks values is sent only "
         "with --allow-defaults; one with invalid values is never sent. One with values outside the "
         "limits the pages keep is sent only with --apply-limits, which writes what the pages make of "
         "them. With --only-changed it reads the device first and sends, and reads back, only the values "
         "that differ (and the log clock).",
         runWrite, true},
        {"diff", "[--csv] FILE | [--csv] [--options -EG-ZL] OLD NEW",
         "Lists what a write of FILE would change in the device, or of NEW in OLD: one line per value, "
         "its identifier first, \"old -> new\" as the pages show them, and the values a side lacks; "
         "--csv prints a table. Exit 0 when equal, 1 when they differ, 2 on a usage error or when a "
         "side could not be read.",
         runDiff, true},
        {"journal", "[--serial N] [--since DATE]",
         "Prints the journal of every write the tool made to a device: time, device, identifier, caption, "
         "old -> new value as the pages show them (\"(not read)\" when the device's values were not read "
         "before the write) and the result; only one device's with --serial, only the lines since DATE "
         "(2026-12-13, 2026-12-13T15:04) with --since.",
         runJournal, false},
        {"report", "OUT.html",
         "Reads the device and writes its commissioning report, one HTML page: identity, date, every "
         "page as the window shows it, the error word and the device's journal of the last 24 hours.",
         runReport, true},
        {"restart", "", "Restarts the device.", runRestart, true},
        {"factory-reset", "", "Gives the device its factory settings.", runFactoryReset, true},
        {"shelf", "", "Puts the device in shelf mode.", runShelf, true},
        {"clear-total", "GRANDTOTAL|TOTALCOMP|TOTALBCOMP|ALLTOTALS", "Clears a total of the device.",
         runClearTotal, true},
        {"read-register", "REG SIZE", "Reads SIZE bytes from register REG.", runReadRegister, true},
        {"write-register", "REG SIZE VALUE", "Writes VALUE as SIZE bytes to register REG.", runWriteRegister,
         true},
        {"logs", "--lists | --list NAME|INDEX OUT.csv [--utf8 | --table]",
         "Prints the device's log lists, or reads one list into a file: the window's file, with --utf8 "
         "the same with the device's texts in UTF-8, or with --table the records as one table for "
         "spreadsheets (UTF-8, RFC 4180, a header row).",
         runLogs, true},
        {"offline", "--model CODE --version VVVVVV [--options -EG-ZL] OUT",
         "Saves a model's default configuration into OUT without a device.", runOffline, false},
        {"convert", "[--options -EG-ZL] [--table] IN.kxc OUT",
         "Saves a configuration file in OUT's format; with --table as one table for spreadsheets "
         "(UTF-8, RFC 4180): page, identifier, caption, value as the page shows it, unit, raw value.",
         runConvert, false},
        {"help", "[COMMAND]", "Prints this usage, or a command's.", runHelp, false},
    };
    return table;
}

const CliCommand* findCommand(const std::string& name) {
    const auto& table = commandTable();
    // A linear search with an exact, case-sensitive comparison of std::string with the entry's
    // const char*, so "Read" finds nothing.
    auto it =
        std::find_if(table.begin(), table.end(), [&name](const CliCommand& c) { return name == c.name; });
    // The pointer points into the static table and stays valid after the call.
    return it == table.end() ? nullptr : &*it;
}

std::string usageLine(const CliCommand& command) {
    std::string line = command.name;
    // For a device command the marker goes before the synopsis: "read" gives "read [CONNECTION]
    // OUT".
    if (command.connection)
        line += " [CONNECTION]";
    // An empty synopsis, as "identify" has, adds nothing, so its line is "identify [CONNECTION]"
    // with no trailing space.
    if (*command.synopsis)
        line += std::string(" ") + command.synopsis;
    return line;
}

std::string usageText(const std::string& name) {
    const CliCommand* command = findCommand(name);
    // An unknown name is still echoed as given: usageText("foo") gives "usage: tessaline-cli foo".
    return std::string("usage: ") + kProgram + " " + (command ? usageLine(*command) : name);
}

void printUsage(std::ostream& stream) {
    stream << "usage: " << kProgram << " [--cfg-dir DIR] COMMAND ...\n"
           << "       " << kProgram << " --help | --version\n"
           << "commands:\n";
    // Each command takes two lines: its usage line indented by two spaces, then its summary
    // indented by six.
    for (const CliCommand& command : commandTable())
        stream << "  " << usageLine(command) << "\n      " << command.summary << "\n";
    // The CONNECTION block comes once, after every command, whether or not any command takes it.
    stream << kConnectionUsage;
}

void printCommandUsage(std::ostream& stream, const CliCommand& command) {
    stream << usageText(command.name) << "\n  " << command.summary << "\n";
    // Commands that never open a connection, such as "models" or "help", end after their summary.
    if (command.connection)
        stream << kConnectionUsage;
}

int runHelp(const std::vector<std::string>& arguments) {
    // "help" on its own prints the full usage on standard output and exits with ExitOk.
    if (arguments.empty()) {
        printUsage(std::cout);
        return ExitOk;
    }
    // With more than one argument no lookup is made, so "help read write" is a usage error even
    // when each word names a command.
    const CliCommand* command = arguments.size() == 1 ? findCommand(arguments[0]) : nullptr;
    if (!command) {
        // For example, "help foo" prints "No command named foo." with help's usage line and
        // returns ExitUsage; two or more words give "Unexpected arguments." instead.
        reportUsageError(arguments.size() == 1 ? "No command named " + arguments[0] + "."
                                               : "Unexpected arguments.",
                         "help");
        return ExitUsage;
    }
    printCommandUsage(std::cout, *command);
    return ExitOk;
}
