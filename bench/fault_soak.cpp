// Runs 10 000 Modbus transactions (reads and writes of 1 to 255 bytes, RTU and ASCII, three modes)
// against the simulated device while it injects faults into about one in ten, checks every result
// and value, and prints the counts. Exits 1 when anything that must hold broke.
//
//   fault_soak [TRANSACTIONS] [SEED] [FAULT_PERCENT] [PACED_BAUD]
//
// PACED_BAUD: the device's bytes take their wire time at that speed, as on a real line.

#include "support/FaultSoak.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    FaultSoak::Settings settings;
    settings.devsimPath = TESSALINE_DEVSIM_PATH;
    if (argc > 1)
        settings.transactions = std::max(6, std::atoi(argv[1]));
    if (argc > 2)
        settings.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc > 3)
        settings.faultPercent = std::atoi(argv[3]);
    if (argc > 4)
        settings.pacedBaud = std::atoi(argv[4]);
    const FaultSoak::Report report = FaultSoak(settings).run();
    std::printf("%s", report.text().c_str());
    return report.totalViolations() == 0 ? 0 : 1;
}
