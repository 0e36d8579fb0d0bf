#pragma once

#include "cli/StatsReport.h"
#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "engine/Datacontrollerclass.h"

#include <memory>
#include <optional>
#include <string>

class ConnectionOptions;

// The commands' configuration session on a device: the serial worker, the headless bus over it and
// the engine's session on that bus, torn down in that order's reverse.
class DeviceSession {
public:
    DeviceSession();
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Opens the port of the options and starts a fresh session on it; false with the message.
    bool connect(const ConnectionOptions& options, std::string& error);
    // Identifies the device on the bus: NoDevice ("No device found.", with what was asked of whom
    // when nothing answered) or PortFailed when no device was identified.
    DeviceResult identify();
    // Loads the definitions of the identified device, as the main window does for a connected one.
    bool loadModel(std::string& error);

    // The bus monitor's text of the last transaction.
    const std::string& lastTrace() const { return master_.TraceText(); }

    // Why the port itself failed during the session (a read or write the system refused, as when the
    // adapter is pulled out), as the system says it; empty while it has not.
    std::string portError() const;

    DataController& session() { return session_; }
    // The bus once connected, and the master under it.
    HeadlessBus& bus() { return *bus_; }
    TModThread& master() { return master_; }
    HeadlessUi& ui() { return ui_; }

private:
    HeadlessUi ui_;
    TModThread master_;
    // Printed before the master goes, once the port was opened.
    std::optional<StatsReport> statsReport_;
    std::unique_ptr<HeadlessBus> bus_;
    std::string portName_;
    DataController session_;
};
