#pragma once

#include <string>
#include <vector>

// Each command gets the arguments after the program name, less the command word, and returns the
// exit code (CliExit).
using CommandFunction = int (*)(const std::vector<std::string>& arguments);

// Model definitions (ModelCommands.cpp).
int runModels(const std::vector<std::string>& arguments);
int runVersions(const std::vector<std::string>& arguments);
int runDescribe(const std::vector<std::string>& arguments);

// Register access over a serial connection (RegisterCommands.cpp).
int runReadRegister(const std::vector<std::string>& arguments);
int runWriteRegister(const std::vector<std::string>& arguments);

// A device on the bus: identification, its configuration to and from files, its commands
// (DeviceCommands.cpp).
int runIdentify(const std::vector<std::string>& arguments);
int runRead(const std::vector<std::string>& arguments);
int runWrite(const std::vector<std::string>& arguments);
int runRestart(const std::vector<std::string>& arguments);
int runFactoryReset(const std::vector<std::string>& arguments);
int runShelf(const std::vector<std::string>& arguments);
int runClearTotal(const std::vector<std::string>& arguments);

// The bus as a whole: the scan for its devices (BusCommands.cpp).
int runScan(const std::vector<std::string>& arguments);

// A device or a file compared with a file (CompareCommands.cpp).
int runDiff(const std::vector<std::string>& arguments);

// The journal of every write (JournalCommands.cpp).
int runJournal(const std::vector<std::string>& arguments);

// The commissioning report of a device (ReportCommands.cpp).
int runReport(const std::vector<std::string>& arguments);

// The device's data logs (LogCommands.cpp).
int runLogs(const std::vector<std::string>& arguments);

// Configuration files without a device (FileCommands.cpp).
int runOffline(const std::vector<std::string>& arguments);
int runConvert(const std::vector<std::string>& arguments);
