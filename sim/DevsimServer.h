#pragma once

#include "SlaveSession.h"

#include <chrono>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PseudoTerminal;
class SignalChannel;
} // namespace platform

namespace sim {

class ModbusTcpServer;

// Runs the simulated devices of one line on a pseudo-terminal: an event loop on the terminal and the
// signals that blocks until input, a signal, the end of a frame or the next byte to send is due. Every
// device hears every frame, as on a multi-drop line, and answers those addressed to it.
class DevsimServer {
public:
    // paceBaud 0 sends answers at once; otherwise every byte takes its wire time (10 bits a character)
    // at the first device's speed, starting with paceBaud: an answer starts once the request would
    // have arrived whole, and its bytes leave one by one. The dump is the first device's.
    DevsimServer(const std::vector<SimulatedDevice*>& devices, const Faults& faults, int paceBaud,
                 std::string dumpFile);
    // A device hears the line only while the master's port runs at the device's own speed.
    void setCheckSpeed(bool on) { checkSpeed_ = on; }

    // Serves until SIGTERM, SIGINT or SIGHUP; SIGUSR1 writes the dump and reports "DUMP <file>" on
    // `events` ("ERROR <why>" when it cannot). The dump is written at the end too. Returns the exit status.
    // When faults are reported, an answer that leaves more than kLateMs after it was due (the
    // simulator itself held up, as under a sanitizer or on a starved machine) is reported too, as
    // "LATE <request> <ms>" before it leaves: a master that missed it was not at fault.
    int run(platform::PseudoTerminal& pty, platform::SignalChannel& signals, std::ostream& events);
    // Serves the device over Modbus TCP too, in the same loop; the server must outlive run().
    void serveTcp(ModbusTcpServer* server) { tcp_ = server; }

    // Writes every served register as "register value" lines; replaces the file in one step, so a
    // reader never sees half of it.
    bool writeDump(std::string& error) const;

    static constexpr int kLateMs = 20;

private:
    using Clock = std::chrono::steady_clock;

    struct Outgoing {
        Bytes wire;
        Clock::time_point start; // when its first byte may begin
        long request = 0;
        size_t sent = 0;
    };

    void queue(const std::vector<Reply>& replies, Clock::time_point now);
    bool sendDue(platform::PseudoTerminal& pty, Clock::time_point now, std::ostream& events);
    void reportIfLate(const Outgoing& reply, Clock::time_point now, std::ostream& events);
    std::chrono::nanoseconds characterTime() const;
    Clock::time_point nextSend() const;
    void receive(const std::string& bytes, int lineBaud, Clock::time_point now);
    std::optional<Clock::time_point> frameEnd() const;
    void endFramesAfterSilence(Clock::time_point now);
    bool hangsUp() const;

    SimulatedDevice& device_;
    std::vector<SlaveSession> sessions_;
    bool checkSpeed_ = false;
    int paceBaud_;
    std::string dumpFile_;
    bool reportLate_;
    long lastLateRequest_ = 0;
    std::deque<Outgoing> outgoing_;
    ModbusTcpServer* tcp_ = nullptr;
    Clock::time_point lastReceived_;
    // When the last byte received would have arrived on the paced line.
    Clock::time_point receivedUntil_;
};

} // namespace sim
