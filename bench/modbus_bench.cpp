// Times Modbus transactions against the simulated device, its replies paced at the line speed, and
// sets the median time of each next to the wire time of its request and response. A pseudo-terminal
// hands the request over at once; only the reply takes its wire time. The rest is the worker's wait
// after sending (character time + 10 ms) and the silence that ends the reply (interval time-out).
//
//   modbus_bench [REPEATS]

#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "support/DevsimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    bool write;
    uint16_t reg;
    int size;
};

// Registers of the K115FC demo model.
const std::vector<Case> Cases = {
    {"read serial (4 B)", false, 2, 4},      {"read decimals (1 B)", false, 1101, 1},
    {"read total (8 B)", false, 1304, 8},    {"read header (16 B)", false, 1220, 16},
    {"write decimals (1 B)", true, 1101, 1}, {"write header (16 B)", true, 1220, 16},
};

// Characters on the wire for a value of size bytes; each character is 10 bits (8N1).
int requestCharacters(const Case& c, int protocol) {
    const int registers = (c.size + 1) / 2;
    const int binary = c.write ? 7 + 2 * registers : 6;
    return protocol == modbus::Rtu ? binary + 2 : 2 * (binary + 1) + 3;
}

int responseCharacters(const Case& c, int protocol) {
    const int registers = (c.size + 1) / 2;
    const int binary = c.write ? 6 : 3 + 2 * registers;
    return protocol == modbus::Rtu ? binary + 2 : 2 * (binary + 1) + 3;
}

double wireMs(int characters, int baud) {
    return characters * 10 * 1000.0 / baud;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int speedIndex(int baud) {
    return baud == 9600 ? 3 : 8;
}

void runSeries(int baud, int protocol, int rtuTimeout, int repeats) {
    const char* protocolName = protocol == modbus::Rtu ? "rtu" : "ascii";
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701",
                          "--protocol", protocolName, "--pace", std::to_string(baud)});
    if (!devsim.started()) {
        std::fprintf(stderr, "devsim: %s\n", devsim.error().c_str());
        return;
    }
    HeadlessUi ui;
    TModThread master(ui);
    master.SetProtocol(protocol);
    master.SetRtuTimeout(rtuTimeout);
    if (!master.OpenDevice(devsim.ptyPath(), speedIndex(baud), 0, 0, 0)) {
        std::fprintf(stderr, "open: %s\n", master.OpenError().c_str());
        return;
    }
    std::printf("\n%d bit/s, %s, interval time-out %d ms\n", baud, protocolName, master.IntervalTimeout());
    std::printf("%-22s %9s %9s %9s %9s %9s\n", "case", "median", "request", "response", "wire", "rest");
    for (const Case& c : Cases) {
        std::vector<uint8_t> value(static_cast<size_t>(c.size), 0x31);
        std::vector<double> times;
        for (int i = 0; i < repeats; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int returned = c.write ? master.WriteValue(value.data(), 1, c.size, c.reg)
                                         : master.ReadValue(value.data(), 1, c.size, c.reg);
            const auto end = std::chrono::steady_clock::now();
            if (returned != 0) {
                std::fprintf(stderr, "%s: %s\n", c.name, modbus::resultText(master.LastResult()).c_str());
                continue;
            }
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        if (times.empty())
            continue;
        const double request = wireMs(requestCharacters(c, protocol), baud);
        const double response = wireMs(responseCharacters(c, protocol), baud);
        const double total = median(times);
        std::printf("%-22s %7.1fms %7.1fms %7.1fms %7.1fms %7.1fms\n", c.name, total, request, response,
                    request + response, total - request - response);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    for (int baud : {9600, 115200})
        for (int protocol : {modbus::Rtu, modbus::Ascii})
            for (int rtuTimeout : {20, 0})
                runSeries(baud, protocol, rtuTimeout, repeats);
    return 0;
}
