// The bus as a whole: how long a scan of 247 silent addresses takes at 9600 and 115200 bit/s RTU (the
// goals are 15 s and 5 s), with the short read's wait the command-line tool derives from the speed
// and its default reply delay; and what keeping the response-time statistics costs a transaction: the
// cost of one record, measured alone, next to a transaction's own time against the simulated device;
// and what the bus monitor's record of every frame adds to a transaction.
//
//   bus_bench [TRANSACTIONS]

#include "BenchSupport.h"

#include "comm/BusTraffic.h"
#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/ModbusFraming.h"
#include "comm/Modthread.h"
#include "comm/ResponseStats.h"
#include "engine/BusScan.h"
#include "support/DevsimProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;
using Clock = std::chrono::steady_clock;

// As the command-line tool's scan: its default reply delay and the connection it opens.
constexpr int ReplyDelayMs = 5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The master as the command-line tool sets it up, on the simulator's pseudo-terminal.
struct Master {
    HeadlessUi ui;
    TModThread master{ui};
    HeadlessBus bus{master, ui};

    bool open(const std::string& path, int baud) {
        bus.SetProtocol(modbus::Rtu);
        bus.SetRtuTimeout(20);
        bus.SetSpeedIndex(speedIndexOf(baud));
        if (bus.OpenDevice(path))
            return true;
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), master.OpenError().c_str());
        return false;
    }
};

void scanSilentBus(int baud, double goalSeconds) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(baud, modbus::Rtu, {"--fault-silent"}));
    Master m;
    if (!devsim.started() || !m.open(devsim.ptyPath(), baud))
        return;
    platform::LineSettings line;
    line.baud = baud;
    const BusScan::Line scanLine{speedIndexOf(baud), modbus::Rtu,
                                 modbus::shortReadWaitMs(line, modbus::Rtu, ReplyDelayMs, false)};
    std::vector<int> addresses(247);
    std::iota(addresses.begin(), addresses.end(), 1);
    BusScan scan(m.bus);
    const auto start = Clock::now();
    scan.run(addresses, {scanLine});
    const double seconds = msSince(start) / 1000;
    std::printf("%6d bit/s  wait %3d ms  %6.2f s  (%.1f ms an address; goal %.0f s)  %s  found %zu\n", baud,
                scanLine.waitMs, seconds, seconds * 1000 / 247, goalSeconds,
                seconds <= goalSeconds ? "met" : "MISSED", scan.devices().size());
}

// One record alone, over many, in ns.
double recordCostNs() {
    constexpr int Records = 2000000;
    ResponseStats stats;
    const auto start = Clock::now();
    for (int i = 0; i < Records; ++i) {
        stats.transactionStarted();
        stats.answered(std::chrono::microseconds(1000 + i % 9000), false);
    }
    const double ns = msSince(start) * 1e6 / Records;
    // Read, so the records are not optimised away.
    if (stats.answers() != Records)
        std::fprintf(stderr, "lost records\n");
    return ns;
}

// The median time of a 4-byte read over many; nothing when one fails.
std::optional<double> readTime(Master& m, int transactions) {
    std::vector<double> times;
    uint8_t value[4] = {};
    for (int i = 0; i < transactions; ++i) {
        const auto start = Clock::now();
        if (m.master.ReadValue(value, 1, 4, 165) != 0) {
            std::fprintf(stderr, "read failed: %d\n", m.master.LastResult());
            return std::nullopt;
        }
        times.push_back(msSince(start));
    }
    return median(times);
}

// The same reads with and without the bus monitor's traffic attached, in turns, so that a change of
// the machine's load falls on both.
void monitorCost(int transactions) {
    const int baud = 115200;
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(baud, modbus::Rtu));
    Master m;
    if (!devsim.started() || !m.open(devsim.ptyPath(), baud))
        return;
    BusTraffic traffic;
    std::vector<double> without, with;
    for (int round = 0; round < 5; ++round) {
        m.master.SetTraffic(nullptr);
        if (const auto ms = readTime(m, transactions / 5))
            without.push_back(*ms);
        m.master.SetTraffic(&traffic);
        if (const auto ms = readTime(m, transactions / 5))
            with.push_back(*ms);
    }
    m.master.SetTraffic(nullptr);
    if (without.empty() || with.empty())
        return;
    modbus::Bytes reply;
    modbus::encodeFrame({1, 3, 4, 0, 0, 0x10, 0xE1}, modbus::Rtu, reply);
    constexpr int Records = 200000;
    const auto start = Clock::now();
    for (int i = 0; i < Records; ++i)
        traffic.replyReceived(reply.data(), reply.size(), modbus::Rtu, 1000);
    const double recordUs = msSince(start) * 1000 / Records;
    std::printf(
        "bus monitor: a 4-byte read at %d bit/s %.3f ms without, %.3f ms with; one frame recorded %.2f us; "
        "%zu frames kept\n",
        baud, median(without), median(with), recordUs, traffic.frames().size());
}

void statsCost(int transactions) {
    const int baud = 115200;
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(baud, modbus::Rtu));
    Master m;
    if (!devsim.started() || !m.open(devsim.ptyPath(), baud))
        return;
    std::vector<double> times;
    uint8_t value[4] = {};
    for (int i = 0; i < transactions; ++i) {
        const auto start = Clock::now();
        if (m.master.ReadValue(value, 1, 4, 165) != 0) {
            std::fprintf(stderr, "read failed: %d\n", m.master.LastResult());
            return;
        }
        times.push_back(msSince(start));
    }
    const double record = recordCostNs();
    const double transaction = median(times);
    std::printf("statistics: one record %.1f ns; a 4-byte read at %d bit/s %.3f ms; share %.5f %%\n", record,
                baud, transaction, record / (transaction * 1e6) * 100);
    std::printf("            %s\n", m.master.Stats().summaryText().c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int transactions = argc > 1 ? std::atoi(argv[1]) : 500;
    std::printf("scan of 247 silent addresses, RTU, reply delay %d ms\n", ReplyDelayMs);
    scanSilentBus(9600, 15);
    scanSilentBus(115200, 5);
    statsCost(transactions);
    monitorCost(transactions);
    return 0;
}
