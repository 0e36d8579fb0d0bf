/*
 * Simulates a device's side of a serial line. Bytes come in through receive() or lineSilent(), the
 * frame assembler cuts them into requests, and answer() turns each request into zero, one or two
 * Replies. For each request, faultsFor() picks which of the configured faults hit it, and answer()
 * either builds an exception frame, stays silent or lets the device handle the request. shape()
 * then bends the encoded frame on its way out. State carries across calls: the request counter
 * stamped on Replies and fault events, the faults left under the limit, the count of up-log reads,
 * the seeded random generator, and the events that takeFaultEvents() drains.
 */
#include "SlaveSession.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

// faultsSet adds at most nine kinds, so a linear search is enough.
bool has(const std::vector<FaultKind>& hits, FaultKind kind) {
    return std::find(hits.begin(), hits.end(), kind) != hits.end();
}

} // namespace

// faultsLeft_ starts at the limit and counts down only when the limit is positive. random_ is
// seeded from faults.seed, so two runs with the same seed and the same requests pick the same
// faults.
SlaveSession::SlaveSession(SimulatedDevice& device, const Faults& faults)
    : device_(device), faults_(faults), faultsLeft_(faults.limit), assembler_(device.link().framing),
      random_(faults.seed) {}

std::vector<Reply> SlaveSession::receive(const uint8_t* data, size_t size) {
    return answer(assembler_.push(data, size));
}

std::vector<Reply> SlaveSession::lineSilent() {
    return answer(assembler_.lineSilent());
}

int SlaveSession::silenceMs() const {
    if (assembler_.framing() == Framing::Ascii)
        return kAsciiGapMs;
    // The speed is clamped to at least 1 so a zero baud cannot divide by zero.
    int baud = std::max(device_.link().baud, 1);
    // Rounds up 35 bit times (3.5 characters of 10 bits) in milliseconds. At 1200 baud, (35000 +
    // 1199) / 1200 = 30 ms. At 9600 baud it gives 4 ms, which the floor raises to 20.
    return std::max(kMinRtuGapMs, (35 * 1000 + baud - 1) / baud);
}

std::vector<std::string> SlaveSession::takeFaultEvents() {
    // Leaves events_ empty, so each event is handed out once.
    return std::exchange(events_, {});
}

bool SlaveSession::addressedHere(const Bytes& request) const {
    // A shelved device never counts as addressed here, so faultsFor gives none of its requests a
    // fault.
    return !device_.shelved() && request[0] == device_.link().address;
}

bool SlaveSession::touchesFaultRegister(const Bytes& request) const {
    return touches(request, faults_.exceptionRegister);
}

bool SlaveSession::touches(const Bytes& request, int reg) {
    // A negative register means the filter is unset. A request shorter than six bytes has no start
    // and count, so it touches nothing.
    if (reg < 0 || request.size() < 6)
        return false;
    int start = request[2] << 8 | request[3];
    int count = request[4] << 8 | request[5];
    // Start and count are big-endian in bytes 2 to 5. Start 100 with count 3 covers 100 to 102, so
    // register 103 is outside.
    return reg >= start && reg < start + count;
}

namespace {

// Matches only the start register of a read with either read code, not a register inside a longer
// range.
bool isLogRead(const Bytes& request, int reg) {
    return request.size() >= 6 &&
           (request[1] == SimulatedDevice::kRead || request[1] == SimulatedDevice::kReadAlternative) &&
           (request[2] << 8 | request[3]) == reg;
}

} // namespace

// Only the read whose running count equals lostUpRead loses its answer. With lostUpRead 2, the
// second read of the up register is lost and later reads are not. The count runs only on a device
// with logs.
bool SlaveSession::losesUpAnswer(const Bytes& request) {
    if (faults_.lostUpRead <= 0 || !device_.hasLogs() || !isLogRead(request, LogBook::kUp))
        return false;
    // A lost answer is still sent, but with the flag that encode takes for a bad checksum.
    return ++upReads_ == faults_.lostUpRead;
}

bool SlaveSession::readsDeadList(const Bytes& request) const {
    // When the device's selected log list is the dead one, a read starting at any of the five log
    // registers gets a slave-device-failure exception in answer(), whatever faults are set.
    if (faults_.deadLogList < 0 || device_.selectedLogList() != faults_.deadLogList)
        return false;
    for (int reg : {LogBook::kCurrent, LogBook::kFirst, LogBook::kUp, LogBook::kDown, LogBook::kLast})
        if (isLogRead(request, reg))
            return true;
    return false;
}

// The exception fault counts only for requests touching its register.
std::vector<FaultKind> SlaveSession::faultsSet(const Bytes& request) const {
    // The order of the adds sets the order of the hits, of their events and of the index the
    // random pick draws from.
    std::vector<FaultKind> set;
    auto add = [&set](bool on, FaultKind kind) {
        if (on)
            set.push_back(kind);
    };
    add(faults_.silent, FaultKind::Silent);
    add(faults_.badChecksum, FaultKind::BadChecksum);
    add(faults_.wrongAddress, FaultKind::WrongAddress);
    add(touchesFaultRegister(request), FaultKind::Exception);
    add(faults_.delayMs > 0, FaultKind::Delay);
    add(faults_.truncated, FaultKind::Truncated);
    add(faults_.splitMs > 0, FaultKind::Split);
    add(faults_.garbage, FaultKind::Garbage);
    add(faults_.doubled, FaultKind::Doubled);
    return set;
}

std::vector<FaultKind> SlaveSession::faultsFor(const Bytes& request) {
    // A limit of zero or less means no limit. The limit counts requests hit, not fault kinds.
    if (!addressedHere(request) || (faults_.limit > 0 && faultsLeft_ <= 0))
        return {};
    if (faults_.faultRegister >= 0 && !touches(request, faults_.faultRegister))
        return {};
    std::vector<FaultKind> hits = faultsSet(request);
    if (hits.empty())
        return {};
    // With a rate, a draw of 0 to 99 below the rate hits and one set kind is then picked
    // uniformly. For example, rate 25 hits on draws 0 to 24. Without a rate, every set kind hits.
    if (faults_.ratePercent > 0) {
        if (std::uniform_int_distribution<int>(0, 99)(random_) >= faults_.ratePercent)
            return {};
        const size_t pick = std::uniform_int_distribution<size_t>(0, hits.size() - 1)(random_);
        hits = {hits[pick]};
    }
    if (faults_.limit > 0)
        --faultsLeft_;
    if (faults_.report)
        for (FaultKind kind : hits)
            events_.push_back("FAULT " + std::to_string(requests_) + " " + faultName(kind));
    return hits;
}

std::vector<Reply> SlaveSession::answer(const std::vector<Bytes>& requests) {
    std::vector<Reply> replies;
    for (const Bytes& request : requests) {
        // Incremented first, so the first request is number 1 both in its Replies and in fault
        // events.
        ++requests_;
        // The answer leaves in the framing the request came in, even when the request changes it.
        Framing framing = device_.link().framing;
        const std::vector<FaultKind> hits = faultsFor(request);
        // Called for every request, so the up-read count advances even when silence or an
        // exception replaces the answer.
        const bool lost = losesUpAnswer(request);
        std::optional<Bytes> frame;
        // Precedence runs: dead log list, then silence, then the exception fault, then the device
        // itself. The dead-list check compares the address directly instead of using
        // addressedHere.
        if (request[0] == device_.link().address && readsDeadList(request))
            frame = Bytes{request[0], static_cast<uint8_t>(request[1] | 0x80), kSlaveDeviceFailure};
        else if (has(hits, FaultKind::Silent))
            frame = std::nullopt;
        else if (has(hits, FaultKind::Exception))
            frame = Bytes{request[0], static_cast<uint8_t>(request[1] | 0x80), faults_.exceptionCode};
        else
            frame = device_.handle(request);
        // No frame (silence, or the device gave none) means no Reply, so delay, noise and doubling
        // are skipped as well.
        if (!frame)
            continue;
        if (has(hits, FaultKind::WrongAddress))
            (*frame)[0] = static_cast<uint8_t>(request[0] % 255 + 1);
        shape(hits, FrameAssembler::encode(framing, *frame, has(hits, FaultKind::BadChecksum) || lost),
              replies);
    }
    // Checked after the whole batch, so every request in it was cut and answered in the old
    // framing. Bytes that come later are cut in the new one.
    if (device_.link().framing != assembler_.framing())
        assembler_ = FrameAssembler(device_.link().framing);
    return replies;
}

// The faults that bend an answer on its way out: delayed, cut short, split in two, after noise.
void SlaveSession::shape(const std::vector<FaultKind>& hits, Bytes wire, std::vector<Reply>& replies) const {
    // Only the first part of an answer waits for the delay. A split's second half waits splitMs
    // more.
    const int delay = has(hits, FaultKind::Delay) ? faults_.delayMs : 0;
    if (has(hits, FaultKind::Truncated))
        wire.resize(wire.size() - std::max<size_t>(1, wire.size() / 3));
    if (has(hits, FaultKind::Garbage))
        wire.insert(wire.begin(), std::begin(kNoise), std::end(kNoise));
    if (has(hits, FaultKind::Split) && wire.size() > 1) {
        // Seven bytes split into 3 and 4. A split answer returns here and is never doubled, while
        // a one-byte wire is not split and can still be doubled.
        const auto half = wire.begin() + static_cast<long>(wire.size() / 2);
        replies.push_back(Reply{Bytes(wire.begin(), half), delay, requests_});
        replies.push_back(Reply{Bytes(half, wire.end()), delay + faults_.splitMs, requests_});
        return;
    }
    replies.push_back(Reply{wire, delay, requests_});
    // The copy leaves as soon as the answer has: the server never overlaps two answers.
    if (has(hits, FaultKind::Doubled))
        replies.push_back(Reply{std::move(wire), 0, requests_});
}

} // namespace sim
