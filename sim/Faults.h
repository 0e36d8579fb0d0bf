#pragma once

#include <cstdint>

namespace sim {

// Misbehaviour the simulated device can be told to show, so that every fault path of a master can be
// driven. A fault hits the requests addressed to the device; with a limit, only the first `limit` of
// them. Without a rate every fault set hits every such request at once; with a rate a request is hit
// only by that chance, and then by one of the faults set, picked at random.
struct Faults {
    bool silent = false;        // answers nothing (and carries nothing out)
    bool badChecksum = false;   // answers with a wrong CRC or LRC
    bool wrongAddress = false;  // answers from the next address
    int exceptionRegister = -1; // requests touching this register are answered with exceptionCode
    uint8_t exceptionCode = 0;
    // Log faults, regardless of the limit: the answer to this read of "Up" (counted from 1) is lost
    // after the device has moved its record pointer; reads of the records of this list fail with
    // exception 4.
    int lostUpRead = 0;
    int deadLogList = -1;
    int delayMs = 0;        // answers this much later
    bool truncated = false; // the answer loses its last third (at least one byte)
    int splitMs = 0;        // the answer leaves in two halves this far apart
    bool garbage = false;   // noise bytes go out before the answer
    int limit = 0;          // 0: every request
    int ratePercent = 0;    // 0: every request (within the limit)
    uint32_t seed = 1;      // of the random choices a rate makes
    bool report = false;    // every hit is reported as an event line "FAULT <request> <kind>"
};

// The faults one request can be hit by, as the event lines name them.
enum class FaultKind { Silent, BadChecksum, WrongAddress, Exception, Delay, Truncated, Split, Garbage };
inline const char* faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Silent:
        return "silent";
    case FaultKind::BadChecksum:
        return "bad-checksum";
    case FaultKind::WrongAddress:
        return "wrong-address";
    case FaultKind::Exception:
        return "exception";
    case FaultKind::Delay:
        return "delay";
    case FaultKind::Truncated:
        return "truncated";
    case FaultKind::Split:
        return "split";
    case FaultKind::Garbage:
        return "garbage";
    }
    return "?";
}

// The program's options that set them.
namespace fault {
inline constexpr const char* kSilent = "--fault-silent";
inline constexpr const char* kBadChecksum = "--fault-bad-checksum";
inline constexpr const char* kWrongAddress = "--fault-wrong-address";
// --fault-exception REGISTER:CODE
inline constexpr const char* kException = "--fault-exception";
// --fault-delay MILLISECONDS
inline constexpr const char* kDelay = "--fault-delay";
inline constexpr const char* kTruncated = "--fault-truncated";
// --fault-split MILLISECONDS
inline constexpr const char* kSplit = "--fault-split";
inline constexpr const char* kGarbage = "--fault-garbage";
// --fault-limit N: only the first N requests are hit
inline constexpr const char* kLimit = "--fault-limit";
// --fault-lost-up N: the answer to the N-th read of "Up" goes out with a wrong checksum
inline constexpr const char* kLostUp = "--fault-lost-up";
// --fault-dead-list INDEX: the records of that log list cannot be read
inline constexpr const char* kDeadList = "--fault-dead-list";
// --fault-rate PERCENT: a request is hit by that chance, by one of the faults set
inline constexpr const char* kRate = "--fault-rate";
// --fault-seed N: the seed of those random choices
inline constexpr const char* kSeed = "--fault-seed";
// --fault-report: an event line for every request hit
inline constexpr const char* kReport = "--fault-report";
} // namespace fault

} // namespace sim
