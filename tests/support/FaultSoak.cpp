#include "support/FaultSoak.h"

#include "RegisterStore.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "support/DevsimProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
using Value = std::vector<uint8_t>; // little-endian, as the master holds it

constexpr int kFirstRegister = 20000;
constexpr int kLargestSize = 255;
constexpr uint8_t kFaultExceptionCode = 4;
// What the device answers a value of 255 bytes with: 128 registers do not fit one answer.
constexpr uint8_t kTooLongExceptionCode = 3;
constexpr size_t kExamples = 12;

// One value of the soak model, and what the device may hold there: one value once a read or a dump
// has told, several after a write whose answer was lost.
struct Slot {
    int reg = 0;
    int size = 0;
    std::vector<Value> candidates;
};

std::vector<Slot> soakSlots() {
    std::vector<Slot> slots;
    int reg = kFirstRegister;
    for (int size = 1; size <= kLargestSize; ++size) {
        slots.push_back(Slot{reg, size, {Value(static_cast<size_t>(size), 0)}});
        reg += (size + 1) / 2;
    }
    return slots;
}

std::string modelText(const std::vector<Slot>& slots) {
    std::string text = "VERSION=030700;\n10=Soak\n";
    for (const Slot& slot : slots)
        text += "V" + std::to_string(slot.size) + "=Value," + std::to_string(slot.reg) + "," +
                std::to_string(slot.size) + ",10,0,-,1,0," + std::to_string(slot.size) + ",0\n";
    return text;
}

std::string dumpText(const Value& littleEndian) {
    return sim::decimalText(sim::Bytes(littleEndian.rbegin(), littleEndian.rend()));
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// The result a fault on the last attempt leaves; -1 for none. A doubled reply is a good one followed
// by its copy, which must be taken for nothing.
int resultOfFault(const std::string& kind, bool write) {
    if (kind == "silent" || kind == "delay")
        return modbus::ResultResponseTimeout;
    if (kind == "bad-checksum" || kind == "truncated" || kind == "split" || kind == "garbage")
        return modbus::ResultStructureCorrupt;
    if (kind == "wrong-address")
        return modbus::ResultWrongSlave;
    if (kind == "exception")
        return write ? modbus::ResultWriteException : modbus::ResultReadException;
    return -1;
}

class Segment {
public:
    Segment(const FaultSoak::Settings& settings, int protocol, int mode, uint32_t seed,
            FaultSoak::Report& report)
        : settings_(settings), protocol_(protocol), mode_(mode), random_(seed), report_(report),
          slots_(soakSlots()) {
        folder_.write("lib/cfg/dev/S100SK_030700.cfg", modelText(slots_));
        exceptionSlot_ = 40;
    }

    void run(int transactions, uint32_t seed);

private:
    std::vector<std::string> devsimArguments(uint32_t seed) const;
    void transaction(TModThread& master, DevsimProcess& devsim);
    void takeEvents(DevsimProcess& devsim);
    void takeEvent(const std::string& line);
    bool answeredLate(DevsimProcess& devsim, long first);
    void judge(const Slot& slot, bool write, int returned, TModThread& master, bool late,
               DevsimProcess& devsim, long first);
    void compareDump(DevsimProcess& devsim);
    // "rtu mode 2 read 88 bytes at 20600", for the violations.
    std::string where(const Slot& slot, bool write) const;
    void violation(const std::string& what, const std::string& detail);

    const FaultSoak::Settings& settings_;
    int protocol_;
    int mode_;
    std::mt19937 random_;
    FaultSoak::Report& report_;
    TempDir folder_;
    std::vector<Slot> slots_;
    size_t exceptionSlot_;
    std::map<long, std::string> faultAt_; // request number -> fault kind
    std::set<long> lateAt_;               // requests the simulator answered late by itself
    long requestsSent_ = 0;
    Clock::time_point lastLateFault_{};
    bool copyMayFollow_ = false; // the last request was answered twice
    std::map<std::string, std::string> firstDump_;
};

std::vector<std::string> Segment::devsimArguments(uint32_t seed) const {
    const char* modes[] = {"standard", "alternative", "kx300"};
    std::vector<std::string> arguments = {"--cfg-dir",
            folder_.path().string(),
            "--model",
            "S100SK",
            "--version",
            "030700",
            "--protocol",
            protocol_ == modbus::Rtu ? "rtu" : "ascii",
            "--mode",
            modes[mode_],
            "--fault-rate",
            std::to_string(settings_.faultPercent),
            "--fault-seed",
            std::to_string(seed),
            "--fault-report",
            "--fault-silent",
            "--fault-bad-checksum",
            "--fault-wrong-address",
            "--fault-exception",
            std::to_string(slots_[exceptionSlot_].reg) + ":" + std::to_string(kFaultExceptionCode),
            "--fault-delay",
            std::to_string(settings_.delayMs),
            "--fault-truncated",
            "--fault-split",
            std::to_string(settings_.splitMs),
            "--fault-garbage",
            "--fault-double"};
    if (settings_.pacedBaud > 0)
        arguments.insert(arguments.end(), {"--pace", std::to_string(settings_.pacedBaud)});
    return arguments;
}

void Segment::violation(const std::string& what, const std::string& detail) {
    ++report_.violations[what];
    if (report_.examples.size() < kExamples)
        report_.examples.push_back(what + ": " + detail);
}

void Segment::run(int transactions, uint32_t seed) {
    DevsimProcess devsim(settings_.devsimPath, devsimArguments(seed));
    if (!devsim.started()) {
        violation("device did not start", devsim.error());
        return;
    }
    HeadlessUi ui;
    TModThread master(ui);
    master.SetProtocol(protocol_);
    master.SetCommMode(mode_);
    master.SetResponseTimeout(settings_.responseTimeoutMs);
    master.SetRtuTimeout(10);
    // Paced, the simulator's bytes take their wire time as a serial port's do.
    master.AssumeWireTime(settings_.pacedBaud > 0);
    if (!master.OpenDevice(devsim.ptyPath(), portsettings::Speed115200, 0, 0, 0)) {
        violation("port did not open", master.OpenError());
        return;
    }
    firstDump_ = devsim.dump();
    for (int i = 1; i <= transactions; ++i) {
        transaction(master, devsim);
        if (i % settings_.dumpEvery == 0 || i == transactions)
            compareDump(devsim);
    }
    master.ClosePort();
}

void Segment::takeEvents(DevsimProcess& devsim) {
    std::string line;
    while (devsim.readEvent(line, 0))
        takeEvent(line);
}

void Segment::takeEvent(const std::string& line) {
    std::istringstream in(line);
    std::string word, kind;
    long request = 0;
    if (!(in >> word >> request))
        return;
    if (word == "FAULT" && in >> kind) {
        faultAt_[request] = kind;
        ++report_.faultsByKind[kind];
    } else if (word == "LATE" && lateAt_.insert(request).second) {
        ++report_.simulatorLate;
    }
}

void Segment::transaction(TModThread& master, DevsimProcess& devsim) {
    // One in ten touches the register the exception fault waits on.
    const size_t index = random_() % 10 == 0 ? exceptionSlot_ : random_() % slots_.size();
    Slot& slot = slots_[index];
    const bool write = random_() % 2 == 0;
    const int tries = random_() % 2 == 0 ? 1 : 3;
    master.SetTries(tries);
    Value value(static_cast<size_t>(slot.size));
    for (uint8_t& byte : value)
        byte = static_cast<uint8_t>(random_());

    const auto start = Clock::now();
    bool late =
        start - lastLateFault_ < std::chrono::milliseconds(settings_.delayMs + settings_.splitMs + 150);
    const int returned = write
                             ? master.WriteValue(value.data(), 1, slot.size, static_cast<uint16_t>(slot.reg))
                             : master.ReadValue(value.data(), 1, slot.size, static_cast<uint16_t>(slot.reg));
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ++report_.transactions;
    report_.slowestMs = std::max(report_.slowestMs, elapsed);
    // Before a request that may meet a stale reply the master waits for a quiet line, and a late
    // reply still on its way stretches that wait by as much as it was held back.
    const int64_t bound =
        tries * (settings_.responseTimeoutMs + 150) + 100 + settings_.delayMs + settings_.splitMs;
    if (elapsed > bound)
        violation("transaction over its bound", std::to_string(elapsed) + " ms > " + std::to_string(bound));

    const long first = requestsSent_ + 1;
    // 256 data bytes do not fit the one-byte count of a write: an RTU device takes the frame for a
    // short one with a bad CRC and never counts it as a request.
    const bool unframed = write && slot.size == kLargestSize && protocol_ == modbus::Rtu;
    if (!unframed)
        requestsSent_ += master.TryCount();
    takeEvents(devsim);
    // The copy of a doubled reply keeps arriving after the reply has been taken: it lands in the
    // next attempt, or in the next transaction, as a stale reply would.
    late = late || copyMayFollow_;
    copyMayFollow_ = false;
    for (long r = first; r <= requestsSent_; ++r) {
        // A reply the simulator held up is as late as a delayed one, for this transaction and the next.
        if (lateAt_.count(r)) {
            lastLateFault_ = Clock::now();
            late = true;
        }
        if (faultAt_.count(r) && faultAt_[r] == "doubled") {
            late = late || r < requestsSent_;
            copyMayFollow_ = r == requestsSent_;
        }
        if (faultAt_.count(r) && (faultAt_[r] == "delay" || faultAt_[r] == "split")) {
            lastLateFault_ = Clock::now();
            // An earlier attempt's reply may have come in place of the last one's.
            late = late || r < requestsSent_;
        }
    }

    if (returned == BusInterface::TransferSuccess) {
        ++report_.successes;
        if (write) {
            slot.candidates = {value};
        } else if (std::find(slot.candidates.begin(), slot.candidates.end(), value) ==
                   slot.candidates.end()) {
            // A KX300 read reply's byte count is not checked: a copy or a late reply that began only
            // after this request had gone passes for its answer whatever its size. That limit of the
            // mode is counted, not judged; in the other modes the byte count refuses such a reply.
            if (mode_ == modbus::Kx300 && (copyMayFollow_ || late))
                ++report_.staleKx300Reads;
            else
                violation("read returned a value the device does not hold",
                          where(slot, write) +
                              (copyMayFollow_ || late ? " after a doubled or late reply" : ""));
        } else {
            slot.candidates = {value};
        }
    } else {
        ++report_.failuresByResult[master.LastResult()];
        // A write whose answer was lost may have been carried out.
        if (write &&
            std::find(slot.candidates.begin(), slot.candidates.end(), value) == slot.candidates.end())
            slot.candidates.push_back(value);
    }
    judge(slot, write, returned, master, late, devsim, first);
}

// Whether the simulator reported one of this transaction's answers as late. Its report comes when the
// answer finally leaves, which may be after the master gave up: it is waited for a while, which only
// a transaction that would otherwise count as a violation pays.
bool Segment::answeredLate(DevsimProcess& devsim, long first) {
    auto seen = [&] { return lateAt_.lower_bound(first) != lateAt_.end(); };
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::string line;
    while (!seen() && Clock::now() < deadline)
        if (devsim.readEvent(line, 50))
            takeEvent(line);
    if (!seen())
        return false;
    lastLateFault_ = Clock::now();
    return true;
}

std::string Segment::where(const Slot& slot, bool write) const {
    return std::string(protocol_ == modbus::Rtu ? "rtu" : "ascii") + " mode " + std::to_string(mode_) +
           (write ? " write " : " read ") + std::to_string(slot.size) + " bytes at " +
           std::to_string(slot.reg);
}

// The result must be the one the last attempt's fault gives, or success without one; while a late
// reply may still be on its way any result goes, though the values are checked all the same.
void Segment::judge(const Slot& slot, bool write, int returned, TModThread& master, bool late,
                    DevsimProcess& devsim, long first) {
    if (returned == BusInterface::TransferBusy) {
        violation("busy", "the worker was not idle between transactions");
        return;
    }
    const auto fault = faultAt_.find(requestsSent_);
    const std::string kind = fault == faultAt_.end() ? "" : fault->second;
    const int lastResult = master.LastResult();
    if (late)
        return;
    // The copy of a doubled reply can come in the same read as the reply itself: with two frames in
    // hand the master cannot tell which one answers, refuses both and drains the line before the next.
    if (kind == "doubled" && lastResult == modbus::ResultStructureCorrupt)
        return;
    int expected = resultOfFault(kind, write);
    uint8_t expectedCode = kind == "exception" ? kFaultExceptionCode : 0;
    if (write && slot.size == kLargestSize && protocol_ == modbus::Rtu) {
        expected = modbus::ResultResponseTimeout;
    } else if (expected < 0 && slot.size == kLargestSize) {
        expected = write ? modbus::ResultWriteException : modbus::ResultReadException;
        expectedCode = kTooLongExceptionCode;
    }
    const std::string where = this->where(slot, write);
    if (expected < 0) {
        if (returned != BusInterface::TransferSuccess && !answeredLate(devsim, first))
            violation("failed without a fault",
                      where + ": " + (kind.empty() ? "" : kind + ", ") + modbus::resultText(lastResult));
        return;
    }
    if (returned == BusInterface::TransferSuccess) {
        violation("succeeded despite a fault", where + ": " + kind);
        return;
    }
    if (lastResult != expected && !answeredLate(devsim, first))
        violation("wrong result code", where + ": fault " + (kind.empty() ? "none" : kind) + " gave " +
                                           modbus::resultText(lastResult) + ", not " +
                                           modbus::resultText(expected));
    else if (modbus::isExceptionResult(expected) && master.ExceptionCode() != expectedCode)
        violation("wrong exception code", where + ": " + std::to_string(master.ExceptionCode()));
}

// Every value must be one a write put there; every other register must be as it was at the start.
void Segment::compareDump(DevsimProcess& devsim) {
    std::map<std::string, std::string> now = devsim.dump();
    if (now.empty()) {
        violation("no dump", "the device did not write its registers");
        return;
    }
    std::set<std::string> ours;
    for (Slot& slot : slots_) {
        const std::string key = std::to_string(slot.reg);
        ours.insert(key);
        auto held = std::find_if(slot.candidates.begin(), slot.candidates.end(),
                                 [&](const Value& v) { return dumpText(v) == now[key]; });
        if (held == slot.candidates.end()) {
            violation("register holds a value no write put there", "register " + key + " = " + now[key]);
            continue;
        }
        slot.candidates = {*held};
    }
    for (const auto& [key, value] : firstDump_)
        if (!ours.count(key) && now[key] != value)
            violation("a register nobody wrote changed", key + ": " + value + " -> " + now[key]);
}

} // namespace

int FaultSoak::Report::totalViolations() const {
    int total = 0;
    for (const auto& [what, count] : violations)
        total += count;
    return total;
}

std::string FaultSoak::Report::text() const {
    std::ostringstream out;
    out << "transactions " << transactions << ", succeeded " << successes << ", slowest " << slowestMs
        << " ms\n";
    out << "faults injected:";
    for (const auto& [kind, count] : faultsByKind)
        out << " " << kind << " " << count;
    out << "\nanswers the simulator sent late by itself: " << simulatorLate;
    out << "\nKX300 reads that took a stale reply: " << staleKx300Reads;
    out << "\nfailures by result:";
    for (const auto& [result, count] : failuresByResult)
        out << " [" << (modbus::isExceptionResult(result) ? "exception answer" : modbus::resultText(result))
            << "] " << count;
    out << "\ndescriptors " << openDescriptorsBefore << " -> " << openDescriptorsAfter << ", resident "
        << residentKbBefore << " kB -> " << residentKbAfter << " kB\n";
    out << "violations " << totalViolations() << "\n";
    for (const auto& [what, count] : violations)
        out << "  " << what << ": " << count << "\n";
    for (const std::string& example : examples)
        out << "  e.g. " << example << "\n";
    return out.str();
}

FaultSoak::Report FaultSoak::run() {
    Report report;
    report.openDescriptorsBefore = openDescriptors();
    const int segments = 6;
    for (int s = 0; s < segments; ++s) {
        const int count = settings_.transactions / segments + (s < settings_.transactions % segments ? 1 : 0);
        const int protocol = s % 2 == 0 ? modbus::Rtu : modbus::Ascii;
        Segment segment(settings_, protocol, s / 2, settings_.seed + static_cast<uint32_t>(s), report);
        segment.run(count, settings_.seed * 7919u + static_cast<uint32_t>(s));
        if (s == 0)
            report.residentKbBefore = residentKb();
    }
    report.openDescriptorsAfter = openDescriptors();
    report.residentKbAfter = residentKb();
    if (report.openDescriptorsAfter > report.openDescriptorsBefore)
        ++report.violations["descriptors grew"];
    return report;
}
