#pragma once

#include "Faults.h"
#include "FrameAssembler.h"
#include "SimulatedDevice.h"

#include <vector>

namespace sim {

// An answer ready for the wire, and how long the device holds it back.
struct Reply {
    Bytes wire;
    int delayMs = 0;
};

// The device on its serial line: bytes in, answers out, in the framing the device uses at the moment
// and with the faults it was told to show.
class SlaveSession {
public:
    SlaveSession(SimulatedDevice& device, const Faults& faults);

    std::vector<Reply> receive(const uint8_t* data, size_t size);
    // Called once the line has been silent for silenceMs() after a partial frame.
    std::vector<Reply> lineSilent();
    bool hasPartial() const { return assembler_.hasPartial(); }
    // How long a silence ends a frame: 3.5 characters at the device's speed for RTU, but never below
    // kMinRtuGapMs, since a pseudo-terminal delivers bytes in bursts; one second for ASCII.
    int silenceMs() const;
    const FrameAssembler& assembler() const { return assembler_; }
    // True once the device should leave the line (the hang-up fault).
    bool hangsUp() const { return faults_.hangUpAfter > 0 && requestsSeen_ >= faults_.hangUpAfter; }

    static constexpr int kMinRtuGapMs = 20;
    static constexpr int kAsciiGapMs = 1000;

private:
    std::vector<Reply> answer(const std::vector<Bytes>& requests);
    bool faultApplies(const Bytes& request) const;
    bool touchesFaultRegister(const Bytes& request) const;
    static bool touches(const Bytes& request, int reg);
    bool losesUpAnswer(const Bytes& request);
    bool readsDeadList(const Bytes& request) const;

    SimulatedDevice& device_;
    Faults faults_;
    int faultsLeft_;
    int requestsSeen_ = 0;
    int upReads_ = 0;
    FrameAssembler assembler_;
};

} // namespace sim
