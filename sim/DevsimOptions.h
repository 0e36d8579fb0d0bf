#pragma once

#include "DeviceSettings.h"
#include "Faults.h"
#include "LogBook.h"
#include "RegisterStore.h"

#include <string>
#include <vector>

namespace sim {

// One device on the simulated bus: who it is, which definitions it serves and its slave address.
struct BusDevice {
    DeviceIdentity identity;
    std::string versionText;
    int address = 1;
};

// What the command line of tessaline-devsim asks for.
struct DevsimOptions {
    // The first device of the bus (the only one unless --address lists several).
    DeviceIdentity identity;
    // The six-digit version text that names the definition file.
    std::string versionText;
    LinkSettings link;
    int comPort = 0;  // 0: no link in the ports folder
    int paceBaud = 0; // 0: answers leave at once
    int tcpPort = -1; // -1: no Modbus TCP server; 0: a port the system chooses
    std::string dumpFile;
    std::string cfgDir;
    Faults faults;
    ReadOnlyWrites readOnlyWrites;
    int logRecords = LogBook::kDefaultIntervalRecords;
    // Answers only while the master's port runs at the device's own speed.
    bool checkSpeed = false;
    bool help = false;
    // Every device on the line, the first one first; each listens to every frame and answers its own.
    std::vector<BusDevice> devices;
};

// Reads the arguments (without the program name); false with a message for anything it cannot use.
bool parseDevsimOptions(const std::vector<std::string>& args, DevsimOptions& options, std::string& error);

std::string devsimUsage();

} // namespace sim
