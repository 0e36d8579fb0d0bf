#pragma once

#include "Faults.h"
#include "FrameAssembler.h"
#include "SimulatedDevice.h"

#include <random>
#include <string>
#include <vector>

namespace sim {

// An answer ready for the wire, and how long the device holds it back.
struct Reply {
    Bytes wire;
    int delayMs = 0;
    long request = 0; // the number of the request it answers, counted from 1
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
    const SimulatedDevice& device() const { return device_; }
    // "FAULT <request> <kind>" for each request hit since the last call, when faults are reported;
    // requests are counted from 1 in the order they came.
    std::vector<std::string> takeFaultEvents();
    // True once the device should leave the line (the hang-up fault).
    bool hangsUp() const { return faults_.hangUpAfter > 0 && requests_ >= faults_.hangUpAfter; }

    static constexpr int kMinRtuGapMs = 20;
    static constexpr int kAsciiGapMs = 1000;
    // What the garbage fault sends before an answer: no frame starts with it in either framing.
    static constexpr uint8_t kNoise[] = {0xFF, 0x00, 0x7E};

private:
    std::vector<Reply> answer(const std::vector<Bytes>& requests);
    bool addressedHere(const Bytes& request) const;
    // The faults that hit this request: none, every one set, or with a rate one picked at random.
    std::vector<FaultKind> faultsFor(const Bytes& request);
    std::vector<FaultKind> faultsSet(const Bytes& request) const;
    bool touchesFaultRegister(const Bytes& request) const;
    static bool touches(const Bytes& request, int reg);
    bool losesUpAnswer(const Bytes& request);
    bool readsDeadList(const Bytes& request) const;
    void shape(const std::vector<FaultKind>& hits, Bytes wire, std::vector<Reply>& replies) const;

    SimulatedDevice& device_;
    Faults faults_;
    int faultsLeft_;
    int upReads_ = 0;
    FrameAssembler assembler_;
    std::mt19937 random_;
    long requests_ = 0;
    std::vector<std::string> events_;
};

} // namespace sim
