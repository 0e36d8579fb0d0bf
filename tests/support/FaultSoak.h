#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Runs Modbus transactions of every kind (reads and writes of 1 to 255 bytes, three modes, RTU and
// ASCII) against tessaline-devsim while it injects faults at random, and checks what must hold:
// every transaction ends within its bound, every failure carries the result code of the fault that
// caused it, a successful read returns what the device holds, no write reaches a register it was not
// addressed to, and neither the descriptors nor (roughly) the memory of the process grow.
class FaultSoak {
public:
    struct Settings {
        std::string devsimPath;
        int transactions = 10000; // spread over the six framing and mode combinations
        int faultPercent = 10;
        uint32_t seed = 1;
        int responseTimeoutMs = 150;
        int delayMs = 260;   // beyond the time-out: the reply arrives during what comes next
        int splitMs = 60;    // beyond the interval time-out: the reply arrives in two pieces
        int dumpEvery = 400; // transactions between comparisons of all registers
        // The device's bytes take their wire time at this speed, as on a real line (0: they pass at
        // once, as a pseudo-terminal passes them). A doubled reply's copy then trails its reply.
        int pacedBaud = 0;
    };

    struct Report {
        int transactions = 0;
        int successes = 0;
        std::map<int, int> failuresByResult;     // LastResult -> count
        std::map<std::string, int> faultsByKind; // as the device reported them
        int simulatorLate = 0;                   // answers the simulator itself sent late
        // KX300 reads that took a copy or late reply meant for another request.
        int staleKx300Reads = 0;
        std::map<std::string, int> violations; // what broke -> count
        std::vector<std::string> examples;     // the first few violations in detail
        int64_t slowestMs = 0;
        int openDescriptorsBefore = 0, openDescriptorsAfter = 0;
        long residentKbBefore = 0, residentKbAfter = 0;
        int totalViolations() const;
        std::string text() const;
    };

    explicit FaultSoak(Settings settings) : settings_(std::move(settings)) {}
    Report run();

private:
    Settings settings_;
};
