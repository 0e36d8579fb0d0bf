#pragma once

#include "comm/ModbusFraming.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One frame on the bus, decoded for the bus monitor.
struct MonitorFrame {
    std::chrono::system_clock::time_point time;
    bool request = true;
    // -1 where the frame is too short to tell.
    int address = -1;
    int function = -1;
    int reg = -1;                 // the register a request names (a write reply echoes it)
    int count = -1;               // registers asked or written; a read reply's byte count
    std::vector<uint16_t> values; // the registers a write carries or a read reply brings
    std::string check;            // "CRC ok", "CRC bad", "LRC ok", "LRC bad", "MBAP ok", "MBAP bad"
    std::string exception;        // the exception's name, for an exception reply
    int64_t gapMicros = -1;       // since the previous frame; -1 for the first
    int64_t responseMicros = -1;  // a reply: since its request was handed to the port
    std::string bytes;            // as the trace shows them
};

// The master's traffic for the bus monitor: every request it sends and every reply it takes, decoded,
// the last Capacity of them kept. Fed by the transaction procedure, read on the same thread.
class BusTraffic {
public:
    static constexpr size_t Capacity = 10000;

    void requestSent(const modbus::Bytes& frame, int framing);
    void replyReceived(const uint8_t* data, size_t size, int framing, int64_t responseMicros);

    // Oldest first.
    const std::deque<MonitorFrame>& frames() const { return frames_; }
    // Every frame recorded since the start, the ones dropped from the ring included: a view that has
    // shown n of them knows which are new.
    uint64_t recorded() const { return recorded_; }
    void clear();

    static MonitorFrame decode(const uint8_t* data, size_t size, int framing, bool request);
    // "time;direction;address;function;register;count;values;check;exception;gap ms;response ms".
    static std::string csvHeader();
    static std::string csvRow(const MonitorFrame& frame);
    // The frame's time of day as "HH:MM:SS.mmm".
    static std::string timeText(const MonitorFrame& frame);

private:
    void add(MonitorFrame frame);

    std::deque<MonitorFrame> frames_;
    uint64_t recorded_ = 0;
    std::chrono::steady_clock::time_point lastFrame_;
};
