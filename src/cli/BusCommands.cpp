// The bus as a whole: the scan for the devices on it.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/DeviceSession.h"
#include "comm/ModbusFraming.h"
#include "engine/BusScan.h"
#include "platform/SignalChannel.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <set>

namespace {

// The command name for usage texts.
const char* const kScan = "scan";
// Upper bound of --reply-delay in milliseconds.
constexpr int kMaxReplyDelayMs = 5000;
// Away from a terminal a progress line now and then keeps a log readable.
constexpr std::chrono::seconds kProgressInterval{5};

// Each item of a list found in names (any letter case), as its index; nullopt when one is not.
std::optional<std::vector<int>> indexList(const std::string& text, const std::vector<std::string>& names) {
    // Items are lowercased, so names must be given in lower case. A repeated item keeps its first
    // place: "RTU,ascii,rtu" against {"ascii","rtu"} gives {1, 0}.
    std::vector<int> indexes;
    for (std::string item : CliArgs::listItems(text)) {
        std::transform(item.begin(), item.end(), item.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const auto it = std::find(names.begin(), names.end(), item);
        if (it == names.end())
            return std::nullopt;
        const int index = static_cast<int>(it - names.begin());
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    }
    return indexes;
}

// Any protocol other than ASCII is shown as RTU.
std::string protocolName(int protocol) {
    return protocol == modbus::Ascii ? "ASCII" : "RTU";
}

// What the scan was asked to do, besides the connection.
struct ScanRequest {
    std::vector<int> addresses;
    std::vector<int> speeds;    // speed indexes
    std::vector<int> protocols; // modbus::Protocol
    int replyDelayMs = BusScan::DefaultReplyDelayMs;
    bool csv = false;
};

std::optional<ScanRequest> scanRequest(const CliArgs& args, const ConnectionOptions& connection,
                                       std::string& error) {
    // The first option found invalid sets error and ends the parse.
    ScanRequest request;
    request.csv = args.flag("--csv");
    const auto addresses = BusScan::AddressesFromText(args.option("--addresses", BusScan::DefaultAddresses));
    if (!addresses) {
        error = "Option --addresses takes addresses from 1 to 255 and ranges of them, as 1-247 or 1,5,10-20.";
        return std::nullopt;
    }
    request.addresses = *addresses;
    // Defaults to the connection's own speed, so a plain scan tries one speed.
    const auto speeds = indexList(args.option("--speeds", portsettings::SpeedText(connection.speedIndex())),
                                  portsettings::SpeedTexts());
    if (!speeds) {
        error =
            "Option --speeds takes speeds from the list 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, "
            "115200, separated by commas.";
        return std::nullopt;
    }
    request.speeds = *speeds;
    // Defaults to the connection's own protocol.
    const auto protocols =
        indexList(args.option("--protocols", connection.protocol() == modbus::Ascii ? "ascii" : "rtu"),
                  {"ascii", "rtu"});
    if (!protocols) {
        error = "Option --protocols takes rtu, ascii or both, separated by a comma.";
        return std::nullopt;
    }
    request.protocols = *protocols;
    // The default delay stays unless --reply-delay is given; its value must lie in 0 to 5000.
    if (const auto delay = args.option("--reply-delay")) {
        const auto value = CliArgs::numberIn(*delay, 0, kMaxReplyDelayMs);
        if (!value) {
            error = "Option --reply-delay takes a number of milliseconds from 0 to " +
                    std::to_string(kMaxReplyDelayMs) + ".";
            return std::nullopt;
        }
        request.replyDelayMs = *value;
    }
    return request;
}

// The line settings to scan at, each with the wait its speed gives.
std::vector<BusScan::Line> scanLines(const ScanRequest& request, const ConnectionOptions& connection,
                                     const TModThread& master) {
    std::vector<BusScan::Line> lines;
    // Protocol is the outer loop. Protocols ascii,rtu with speeds 9600,19200 give ascii/9600,
    // ascii/19200, rtu/9600, rtu/19200.
    for (int protocol : request.protocols) {
        for (int speed : request.speeds) {
            platform::LineSettings line = connection.lineSettings();
            line.baud = portsettings::Speeds[static_cast<size_t>(speed)];
            // Over Modbus TCP the wait is reckoned for TCP framing, though the line still records
            // the protocol asked for.
            const int framing = master.IsModbusTcp() ? modbus::ModbusTcp : protocol;
            const int wait =
                modbus::shortReadWaitMs(line, framing, request.replyDelayMs, master.IsNetworkPort());
            // The wait is clamped into the range allowed for a response timeout.
            lines.push_back({speed, protocol,
                             std::clamp(wait, portsettings::ResponseTimeoutRange.low,
                                        portsettings::ResponseTimeoutRange.high)});
        }
    }
    return lines;
}

// Prints the devices as they are found and the progress on standard error; stops the scan at SIGINT.
class ScanPrinter : public BusScan::Observer {
public:
    ScanPrinter(platform::SignalChannel& signals, bool csv, bool severalLines)
        : signals_(signals), csv_(csv), severalLines_(severalLines),
          terminal_(platform::standardErrorIsTerminal()) {}

    // The scan a signal stops.
    void stops(BusScan& scan) { scan_ = &scan; }

    // Polled once per address, so a signal cancels the scan between two addresses. Before stops()
    // is called, a signal cancels nothing.
    void asking(int n, int total, int /*address*/, const BusScan::Line& line) override {
        if (!signals_.take().empty() && scan_)
            scan_->requestCancel();
        const bool last = n == total;
        const auto now = std::chrono::steady_clock::now();
        // Away from a terminal, only the first and last lines print, plus at most one every five
        // seconds. On a terminal every line prints, and \r overwrites the one before.
        if (!terminal_ && !last && n != 1 && now - lastLine_ < kProgressInterval)
            return;
        lastLine_ = now;
        std::cerr << (terminal_ ? "\r" : "") << "address " << n << " of " << total;
        if (severalLines_)
            std::cerr << " (" << portsettings::SpeedText(line.speedIndex) << " "
                      << protocolName(line.protocol) << ")";
        // On a terminal only the last progress line ends with a newline.
        std::cerr << (terminal_ && !last ? "" : "\n") << std::flush;
    }

    void found(const BusScan::Found& device) override {
        // \r moves the found device to the start of the line, over any progress shown there.
        if (terminal_)
            std::cerr << "\r";
        if (csv_)
            printRow(device);
        else
            printLine(device);
        std::cout << std::flush;
    }

    // Must run before the scan, since rows are printed as devices are found.
    void printHeader() const {
        if (csv_)
            std::cout << "address;speed;protocol;serial;model;version;options\n" << std::flush;
    }

private:
    static std::string reason(const BusScan::Found& device) {
        return "answers, not identified: " + modbus::resultTextWithCode(device.result, device.exceptionCode);
    }

    void printLine(const BusScan::Found& device) const {
        std::cout << "Address " << device.address << ", " << portsettings::SpeedText(device.line.speedIndex)
                  << " bit/s, " << protocolName(device.line.protocol) << ": ";
        if (!device.identified) {
            std::cout << reason(device) << "\n";
            return;
        }
        const Device& d = device.device;
        std::cout << "Serialnumber: " << d.serialNumberText() << ", Model: " << d.modelCode()
                  << ", Version: " << d.firmwareVersionText() << ", Options: " << d.optionText() << "\n";
    }

    // A device not identified has no identity fields; its reason goes to standard error.
    void printRow(const BusScan::Found& device) const {
        std::cout << device.address << ";" << portsettings::SpeedText(device.line.speedIndex) << ";"
                  << protocolName(device.line.protocol) << ";";
        if (!device.identified) {
            // The three empty fields keep the row at seven columns, like the header.
            std::cout << ";;;\n";
            std::cerr << "Address " << device.address << ": " << reason(device) << "\n";
            return;
        }
        const Device& d = device.device;
        std::cout << d.serialNumberText() << ";" << d.modelCode() << ";" << d.firmwareVersionText() << ";"
                  << d.optionText() << "\n";
    }

    // Stays null until stops() attaches the scan.
    BusScan* scan_ = nullptr;
    platform::SignalChannel& signals_;
    bool csv_;
    bool severalLines_;
    bool terminal_;
    std::chrono::steady_clock::time_point lastLine_;
};

// Devices found before a cancel or a port failure still count. Any found device gives ExitOk.
int reportOutcome(BusScan::Outcome outcome, const BusScan& scan) {
    if (outcome == BusScan::Outcome::Cancelled)
        std::cerr << "Scan cancelled.\n";
    if (outcome == BusScan::Outcome::PortFailed)
        std::cerr << scan.portFailure() << "\n";
    const size_t count = scan.devices().size();
    if (count == 0) {
        std::cerr << "No device found.\n";
        return ExitFailure;
    }
    std::cerr << "Found " << count << (count == 1 ? " device.\n" : " devices.\n");
    return ExitOk;
}

} // namespace

int runScan(const std::vector<std::string>& arguments) {
    // Blocked before the worker thread starts, so that it inherits the mask and Ctrl-C reaches the scan
    // as an event between two addresses instead of ending the program.
    platform::SignalChannel signals{SIGINT, SIGTERM};
    std::set<std::string> flags = ConnectionOptions::flags();
    flags.insert("--csv");
    const CliArgs args(arguments, flags);
    std::string error;
    // Marks the scan's own options as asked, so unused() does not report them as unknown.
    for (const char* own : {"--addresses", "--speeds", "--protocols", "--reply-delay"})
        args.option(own);
    const auto connection = ConnectionOptions::forCommand(args, 0, kScan);
    if (!connection)
        return ExitUsage;
    const auto request = scanRequest(args, *connection, error);
    if (!request) {
        reportUsageError(error, kScan);
        return ExitUsage;
    }
    DeviceSession session;
    if (!session.connect(*connection, error)) {
        printMessage(std::cerr, error);
        return ExitFailure;
    }
    // Needs the connected master, since the wait depends on whether the port is Modbus TCP or a
    // network port.
    const std::vector<BusScan::Line> lines = scanLines(*request, *connection, session.master());
    ScanPrinter printer(signals, request->csv, lines.size() > 1);
    BusScan scan(session.bus(), &printer);
    // The printer and the scan refer to each other, so the scan is attached only after both exist.
    printer.stops(scan);
    scan.setTransactionSettings(connection->tries(), connection->timeout());
    printer.printHeader();
    return reportOutcome(scan.run(request->addresses, lines), scan);
}
