// Our master next to a libmodbus master, both against the same simulated device with its line paced
// at 9600 and 115200 bit/s (10 bits a character, the request's bytes and the reply's): single
// transactions of several sizes and the full read of the demo flow computer (K115FC -EG-TP-ZL), RTU
// and ASCII, each next to its wire time. libmodbus has no ASCII; there the mark is the wire time.
// Our master is set up as the command-line tool sets it up (RTU time-out 20 ms, response time-out
// 500 ms, three tries); libmodbus sends exactly the requests ours sent in the full read. The full
// read of ours runs through the configuration engine, as the command-line tool's read does; its
// requests alone are then sent once more straight to the master, without the engine's own work.
// Then the network ports at 115200 bit/s RTU: the simulator's own Modbus TCP server (no line behind
// it), and ser2net in front of the paced pseudo-terminal, raw and RFC 2217, each next to the
// pseudo-terminal itself; ser2net rows are left out when it is not installed.
//
//   modbus_bench [REPEATS [FULL_READS [network]]]   (network: the network ports alone)

#include "BenchSupport.h"
#include "LibmodbusMaster.h"
#include "TimedBus.h"

#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "platform/AppPaths.h"
#include "support/DevsimProcess.h"
#include "support/Ser2netProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace benchsupport;

struct Case {
    const char* name;
    bool write;
    uint16_t reg;
    int size;
};

// Registers of the K115FC demo model.
const std::vector<Case> Cases = {
    {"read 1 B", false, 1101, 1},   {"read 4 B", false, 2, 4},    {"read 8 B", false, 1304, 8},
    {"read 16 B", false, 1220, 16}, {"write 1 B", true, 1101, 1}, {"write 16 B", true, 1220, 16},
};

struct Row {
    std::string name;
    std::optional<double> ours;
    std::optional<double> peer;
    double wire = 0;
};

struct Series {
    int baud;
    int protocol;
    std::vector<Row> rows;
};

// The median of repeats timed runs of a transaction that succeeds; nothing if one fails.
std::optional<double> timed(int repeats, const std::function<bool()>& run, const char* what) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) {
            std::fprintf(stderr, "%s failed\n", what);
            return std::nullopt;
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

double fullReadWire(const std::vector<TimedBus::Transaction>& transactions, int protocol, int baud) {
    double ms = 0;
    for (const auto& t : transactions) {
        const int size = static_cast<int>(t.value.size());
        ms += wireMs(requestCharacters(t.write, size, protocol) + responseCharacters(t.write, size, protocol),
                     baud);
    }
    return ms;
}

// Transactions of the full read that took well over their wire time, and failed ones: the rows of the
// table hide them.
void noteSlowTransactions(const std::vector<TimedBus::Transaction>& transactions, const Series& series) {
    for (const auto& t : transactions) {
        const int size = static_cast<int>(t.value.size());
        const double wire = wireMs(requestCharacters(t.write, size, series.protocol) +
                                       responseCharacters(t.write, size, series.protocol),
                                   series.baud);
        if (t.result != 0 || t.ms > 1.5 * wire + 2)
            std::fprintf(stderr, "  %d %s: %s %d B at %u returned %d after %.1f ms (wire %.1f ms)\n",
                         series.baud, series.protocol == modbus::Rtu ? "rtu" : "ascii",
                         t.write ? "write" : "read", size, t.reg, t.result, t.ms, wire);
    }
}

// Ours: the single cases, then the full read through the headless bus, as the command-line tool runs it.
void measureOurs(Series& series, const std::string& path, int repeats, int fullReads,
                 std::vector<TimedBus::Transaction>& recorded) {
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    bus.SetProtocol(series.protocol);
    bus.SetRtuTimeout(20);
    bus.SetSpeedIndex(speedIndexOf(series.baud));
    if (!bus.OpenDevice(path)) {
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), master.OpenError().c_str());
        return;
    }
    for (size_t i = 0; i < Cases.size(); ++i) {
        const Case& c = Cases[i];
        std::vector<uint8_t> value(static_cast<size_t>(c.size), 0x31);
        series.rows[i].ours = timed(
            repeats,
            [&] {
                return (c.write ? master.WriteValue(value.data(), 1, c.size, c.reg)
                                : master.ReadValue(value.data(), 1, c.size, c.reg)) == 0;
            },
            c.name);
    }
    std::vector<double> reads;
    for (int i = 0; i < fullReads; ++i) {
        TimedBus recording(bus);
        std::string error;
        const auto ms = fullRead(recording, error);
        noteSlowTransactions(recording.transactions(), series);
        // A run with a failed value is left out of the median; the failed transactions are named above.
        if (!ms) {
            std::fprintf(stderr, "full read: %s\n", error.c_str());
            continue;
        }
        reads.push_back(*ms);
        if (recorded.empty())
            recorded = recording.transactions();
    }
    if (reads.empty())
        return;
    if (reads.size() < static_cast<size_t>(fullReads))
        std::fprintf(stderr, "  %d of %d full reads failed\n", fullReads - static_cast<int>(reads.size()),
                     fullReads);
    series.rows[Cases.size()].ours = median(reads);
    // The same requests without the engine around them: what the master itself costs. A second try
    // means a reply was cut by the interval time-out: the device paused longer than that mid-reply.
    int retried = 0;
    series.rows.back().ours = timed(
        fullReads,
        [&] {
            for (const auto& t : recorded) {
                std::vector<uint8_t> value = t.value;
                const int size = static_cast<int>(value.size());
                if ((t.write ? master.WriteValue(value.data(), t.slave, size, t.reg)
                             : master.ReadValue(value.data(), t.slave, size, t.reg)) != 0)
                    return false;
                retried += master.TryCount() > 1 ? 1 : 0;
            }
            return true;
        },
        "full read requests");
    if (retried > 0)
        std::fprintf(stderr, "  %d %s: %d of %zu requests sent alone took a second try\n", series.baud,
                     series.protocol == modbus::Rtu ? "rtu" : "ascii", retried, recorded.size() * fullReads);
}

void measurePeer(Series& series, const std::string& path, int repeats, int fullReads,
                 const std::vector<TimedBus::Transaction>& recorded) {
    LibmodbusMaster peer(path, series.baud);
    if (!peer.ok()) {
        std::fprintf(stderr, "libmodbus on %s: %s\n", path.c_str(), peer.error().c_str());
        return;
    }
    for (size_t i = 0; i < Cases.size(); ++i) {
        const Case& c = Cases[i];
        std::vector<uint8_t> value(static_cast<size_t>(c.size), 0x31);
        series.rows[i].peer = timed(
            repeats, [&] { return peer.transact(c.write, c.reg, value.data(), c.size); }, c.name);
    }
    if (recorded.empty())
        return;
    series.rows[Cases.size()].peer = series.rows.back().peer = timed(
        fullReads,
        [&] {
            for (const auto& t : recorded)
                if (!peer.transact(t.write, t.reg, t.value.data(), static_cast<int>(t.value.size()))) {
                    std::fprintf(stderr, "libmodbus: %s\n", peer.error().c_str());
                    return false;
                }
            return true;
        },
        "libmodbus full read");
}

Series measure(int baud, int protocol, int repeats, int fullReads) {
    Series series{baud, protocol, {}};
    for (const Case& c : Cases)
        series.rows.push_back(Row{c.name, std::nullopt, std::nullopt,
                                  wireMs(requestCharacters(c.write, c.size, protocol) +
                                             responseCharacters(c.write, c.size, protocol),
                                         baud)});
    // The full read through the engine, and its requests alone.
    series.rows.push_back(Row{"full read", std::nullopt, std::nullopt, 0});
    series.rows.push_back(Row{"its requests alone", std::nullopt, std::nullopt, 0});
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(baud, protocol));
    if (!devsim.started()) {
        std::fprintf(stderr, "devsim: %s\n", devsim.error().c_str());
        return series;
    }
    std::vector<TimedBus::Transaction> recorded;
    measureOurs(series, devsim.ptyPath(), repeats, fullReads, recorded);
    series.rows[Cases.size()].name = "full read (" + std::to_string(recorded.size()) + " tr.)";
    for (size_t i = Cases.size(); i < series.rows.size(); ++i)
        series.rows[i].wire = fullReadWire(recorded, protocol, baud);
    if (protocol == modbus::Rtu)
        measurePeer(series, devsim.ptyPath(), repeats, fullReads, recorded);
    return series;
}

// Our master through each port of one paced device, the single cases only; a port that does not open
// is left out with its reason.
void measureNetwork(int repeats) {
    const int baud = 115200;
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(baud, modbus::Rtu, {"--tcp", "0"}));
    if (!devsim.started()) {
        std::fprintf(stderr, "devsim: %s\n", devsim.error().c_str());
        return;
    }
    std::vector<std::pair<std::string, std::string>> ports = {
        {"pty", devsim.ptyPath()}, {"modbus tcp", "tcp://127.0.0.1:" + std::to_string(devsim.tcpPort())}};
    std::unique_ptr<Ser2netProcess> ser2net;
    if (Ser2netProcess::installed()) {
        ser2net = std::make_unique<Ser2netProcess>(devsim.ptyPath());
        if (ser2net->started()) {
            ports.push_back({"ser2net raw", ser2net->rawAddress()});
            ports.push_back({"ser2net rfc2217", ser2net->rfc2217Address()});
        } else {
            std::fprintf(stderr, "%s\n", ser2net->error().c_str());
        }
    }
    std::printf("\n%-16s %-22s %9s %9s\n", "port (115200)", "case", "ours", "wire");
    for (const auto& [name, port] : ports) {
        HeadlessUi ui;
        TModThread master(ui);
        HeadlessBus bus(master, ui);
        bus.SetProtocol(modbus::Rtu);
        bus.SetRtuTimeout(20);
        bus.SetSpeedIndex(speedIndexOf(baud));
        if (!bus.OpenDevice(port)) {
            std::fprintf(stderr, "open %s: %s\n", port.c_str(), master.OpenError().c_str());
            continue;
        }
        for (const Case& c : Cases) {
            std::vector<uint8_t> value(static_cast<size_t>(c.size), 0x31);
            const auto ms = timed(
                repeats,
                [&] {
                    return (c.write ? master.WriteValue(value.data(), 1, c.size, c.reg)
                                    : master.ReadValue(value.data(), 1, c.size, c.reg)) == 0;
                },
                c.name);
            const double wire = name == "modbus tcp"
                                    ? 0
                                    : wireMs(requestCharacters(c.write, c.size, modbus::Rtu) +
                                                 responseCharacters(c.write, c.size, modbus::Rtu),
                                             baud);
            std::printf("%-16s %-22s %9s %9.2f\n", name.c_str(), c.name, figure(ms).c_str(), wire);
        }
        master.ClosePort();
        // ser2net lets the device go in its own time after a client leaves.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::fflush(stdout);
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const int fullReads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Read failures would be logged next to the program; they go to a folder of their own.
    TempDir appDir;
    setenv("TESSALINE_APP_DIR", appDir.path().c_str(), 1);
    platform::setDataRoot(TESSALINE_DATA_DIR);
    std::printf("load average at start: %s\n", loadAverage().c_str());
    std::printf("medians in ms; wire = request + response at 10 bits a character\n\n");
    std::printf("%-7s %-6s %-22s %9s %10s %9s %10s %10s\n", "line", "frame", "case", "ours", "libmodbus",
                "wire", "ours/wire", "ours/libm");
    const bool networkOnly = argc > 3 && std::string(argv[3]) == "network";
    for (int baud : {9600, 115200}) {
        if (networkOnly)
            break;
        for (int protocol : {modbus::Rtu, modbus::Ascii}) {
            const Series series = measure(baud, protocol, repeats, fullReads);
            for (const Row& row : series.rows)
                std::printf("%-7d %-6s %-22s %9s %10s %9.2f %10s %10s\n", baud,
                            protocol == modbus::Rtu ? "rtu" : "ascii", row.name.c_str(),
                            figure(row.ours).c_str(), figure(row.peer).c_str(), row.wire,
                            ratio(row.ours, row.wire).c_str(), ratio(row.ours, row.peer).c_str());
            std::fflush(stdout);
        }
    }
    measureNetwork(repeats);
    std::printf("\nload average at end: %s\n", loadAverage().c_str());
    return 0;
}
