#pragma once

#include "cli/CliArgs.h"
#include "comm/PortSettings.h"
#include "platform/LineSettings.h"

#include <optional>
#include <set>
#include <string>

class TModThread;

// The connection of the commands that talk to a device: port (serial or network), line settings, framing,
// mode, slave address, tries and time-outs, with the defaults the desktop tool starts with. Commands that run
// the engine connect the worker, then put a HeadlessBus on it and give it address().
class ConnectionOptions {
public:
    // Reads --port --speed --data-bits --parity --stop-bits --protocol --mode --address --tries
    // --timeout --rtu-timeout --connect-timeout and the flags --trace and --stats; nullopt with a message on
    // a bad value.
    static std::optional<ConnectionOptions> fromArgs(const CliArgs& args, std::string& error);
    // The flags among the options, for CliArgs.
    static const std::set<std::string>& flags();
    // fromArgs, and a usage error for any option the command did not ask about (ask for the command's
    // own options first) or a count of positionals other than the one given; the message goes to
    // standard error, with the usage line of the command named so.
    static std::optional<ConnectionOptions> forCommand(const CliArgs& args, size_t positionals,
                                                       const std::string& command);

    // Applies the settings to the master and opens the port (without --port: the first that
    // opens). False with a message when no port opens.
    bool connect(TModThread& master, std::string& error) const;

    int address() const { return address_; }
    int speedIndex() const { return speedIndex_; }
    int protocol() const { return protocol_; }
    int tries() const { return tries_; }
    int timeout() const { return timeout_; }
    // The line settings the port is opened with.
    platform::LineSettings lineSettings() const;
    // The port as the user knows it: as given, or "COMn" for the one the master found by itself.
    std::string portName(const TModThread& master) const;
    bool trace() const { return trace_; }
    // The response-time statistics are printed at the end.
    bool stats() const { return stats_; }

private:
    std::string port_;
    int speedIndex_ = portsettings::DefaultSpeedIndex;
    int dataBitsIndex_ = portsettings::DataBits8;
    int parityIndex_ = portsettings::ParityNone;
    int stopBitsIndex_ = portsettings::StopBits1;
    int protocol_ = modbus::Rtu;
    int commMode_ = modbus::Standard;
    int address_ = 1;
    int tries_ = portsettings::DefaultTries;
    int timeout_ = portsettings::DefaultResponseTimeout;
    int rtuTimeout_ = 20;
    int connectTimeout_ = portsettings::DefaultConnectTimeout;
    bool trace_ = false;
    bool stats_ = false;
};
