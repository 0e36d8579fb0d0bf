/*
 * Turns the command line's connection options into a ConnectionOptions and applies them to the
 * Modbus worker. fromArgs starts from the member defaults and overwrites only what the options
 * give: choices are checked against lists of names and numbers against the portsettings ranges.
 * forCommand adds the command's own usage checks. connect then configures the worker and opens
 * either the port --port names (a COMn number, a device path or a network URL) or, without --port,
 * the port AutoOpen finds; portName and lineSettings report what was used.
 */
#include "cli/ConnectionOptions.h"

#include "cli/CommandSupport.h"
#include "comm/Modthread.h"
#include "platform/DeviceAccess.h"
#include "platform/PortMap.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

namespace {

// Finds text (in any letter case) in a list of names; its index, or -1.
int indexOf(const std::string& text, const std::vector<std::string>& names) {
    // Only the given text is lower-cased, so every entry of the list must already be in lower
    // case. For example, indexOf("EVEN", {"none", "even", "odd"}) gives 1.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto it = std::find(names.begin(), names.end(), lower);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Joins the names for error messages: {"8", "7"} gives "8, 7".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return text;
}

// "COM5" in any letter case gives 5; anything else is a device path.
int comNumber(const std::string& port) {
    if (port.size() < 4 || indexOf(port.substr(0, 3), {"com"}) != 0)
        return 0;
    // A number outside 1 to PortNumberRange.high also gives 0, and the text is then opened as a
    // device path.
    return CliArgs::numberIn(port.substr(3), 1, portsettings::PortNumberRange.high).value_or(0);
}

} // namespace

const std::set<std::string>& ConnectionOptions::flags() {
    // The two connection options that stand alone without a value.
    static const std::set<std::string> names = {"--trace", "--stats"};
    return names;
}

std::optional<ConnectionOptions> ConnectionOptions::fromArgs(const CliArgs& args, std::string& error) {
    ConnectionOptions options;
    options.port_ = args.option("--port", "");
    options.trace_ = args.flag("--trace");
    options.stats_ = args.flag("--stats");
    // An unset variable in a script gives an empty port: that must not turn into a scan that talks
    // to whatever answers first. Only leaving --port out asks for the scan.
    if (args.option("--port") && options.port_.find_first_not_of(" \t") == std::string::npos) {
        error = "Option --port needs a port number or a device path.";
        return std::nullopt;
    }

    struct Listed {
        const char* name;
        std::vector<std::string> values;
        int* index;
    };
    // The stored value is the position in the list, so each list's order fixes what the index
    // means. --protocol lists "ascii" first, so "rtu" gives 1.
    const std::vector<Listed> lists = {
        {"--speed", portsettings::SpeedTexts(), &options.speedIndex_},
        {"--data-bits", {"8", "7"}, &options.dataBitsIndex_},
        {"--parity", {"none", "even", "odd"}, &options.parityIndex_},
        {"--stop-bits", {"1", "2"}, &options.stopBitsIndex_},
        {"--protocol", {"ascii", "rtu"}, &options.protocol_},
        {"--mode", {"standard", "alternative", "kx300"}, &options.commMode_},
    };
    for (const Listed& list : lists) {
        const auto text = args.option(list.name);
        if (!text)
            continue;
        const int index = indexOf(*text, list.values);
        if (index < 0) {
            // For example, "--parity mark" gives: Option --parity takes one of none, even, odd,
            // not "mark".
            error = "Option " + std::string(list.name) + " takes one of " + listed(list.values) + ", not \"" +
                    *text + "\".";
            return std::nullopt;
        }
        *list.index = index;
    }

    struct Ranged {
        const char* name;
        portsettings::Range range;
        int* value;
    };
    const std::vector<Ranged> ranges = {
        {"--address", portsettings::AddressRange, &options.address_},
        {"--tries", portsettings::TriesRange, &options.tries_},
        {"--timeout", portsettings::ResponseTimeoutRange, &options.timeout_},
        {"--rtu-timeout", portsettings::RtuTimeoutRange, &options.rtuTimeout_},
        {"--connect-timeout", portsettings::ConnectTimeoutRange, &options.connectTimeout_},
    };
    for (const Ranged& ranged : ranges) {
        const auto text = args.option(ranged.name);
        if (!text)
            continue;
        // A value that is no number, or that lies outside the range, stops the parse with a
        // message that names the range.
        const auto value = CliArgs::numberIn(*text, ranged.range.low, ranged.range.high);
        if (!value) {
            error = "Option " + std::string(ranged.name) + " takes a number from " +
                    std::to_string(ranged.range.low) + " to " + std::to_string(ranged.range.high) +
                    ", not \"" + *text + "\".";
            return std::nullopt;
        }
        *ranged.value = *value;
    }
    // Any option that was not given keeps the default from the class definition.
    return options;
}

std::optional<ConnectionOptions> ConnectionOptions::forCommand(const CliArgs& args, size_t positionals,
                                                               const std::string& command) {
    std::string error;
    auto options = fromArgs(args, error);
    // The error from fromArgs is printed only when the command line itself parsed. Otherwise
    // reportUnexpected below prints the command line's own error, so only one message appears.
    if (args.ok() && !options) {
        reportUsageError(error, command);
        return std::nullopt;
    }
    if (reportUnexpected(args, positionals, command))
        return std::nullopt;
    return options;
}

std::string ConnectionOptions::portName(const TModThread& master) const {
    // Without --port the master chose the port itself, so its number is asked for only after
    // connect has run.
    return port_.empty() ? "COM" + std::to_string(master.PortNumber()) : port_;
}

bool ConnectionOptions::connect(TModThread& master, std::string& error) const {
    // Framing, mode, tries and time-outs are set before the branch, so they also hold for a port
    // that AutoOpen opens.
    master.SetProtocol(protocol_);
    master.SetCommMode(commMode_);
    master.SetTries(tries_);
    master.SetResponseTimeout(timeout_);
    master.SetRtuTimeout(rtuTimeout_);
    master.SetConnectTimeout(connectTimeout_);
    if (port_.empty()) {
        // AutoOpen takes no arguments, so the line settings are put on the master before it is
        // called.
        master.SetSpeedIndex(speedIndex_);
        master.SetDataBitsIndex(dataBitsIndex_);
        master.SetParityIndex(parityIndex_);
        master.SetStopBitsIndex(stopBitsIndex_);
        if (master.AutoOpen() && master.IsOpen())
            return true;
        error = "No serial port could be opened.";
        return false;
    }
    const int n = comNumber(port_);
    const bool opened =
        n != 0 ? master.OpenPort(n, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_)
               : master.OpenDevice(port_, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_);
    if (!opened)
        error = "Cannot open port " + port_ + ": " + master.OpenError();
    // When the system refused access, advice is added on a second line for the device path: for
    // COMn, the platform's path of that port number.
    if (!opened && platform::accessRefused(master.OpenErrorNumber()))
        error += "\n" + platform::accessAdvice(n != 0 ? platform::portDevicePath(n) : port_);
    return opened;
}

platform::LineSettings ConnectionOptions::lineSettings() const {
    platform::LineSettings line;
    // The four indices are formatted as a settings string and parsed back, so the result describes
    // the same line that connect opens.
    platform::parseSettingsString(
        portsettings::SettingsString(speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_), line);
    return line;
}
