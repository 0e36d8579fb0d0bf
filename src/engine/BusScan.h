#pragma once

#include "engine/BusInterface.h"
#include "model/Deviceclass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A search of the bus for the devices on it: at each line setting asked, every address gets one short
// read with a short wait, and each device that answers is identified as a connect identifies it. A
// device that answers but cannot be identified (an exception, a wrong checksum) is found too, with
// the result of the transaction that failed. Front ends follow the scan through an observer and word
// the results themselves.
class BusScan {
public:
    // One line setting to scan at, and how long the short read waits for its reply there.
    struct Line {
        int speedIndex = BusInterface::Speed9600;
        int protocol = BusInterface::Rtu;
        int waitMs = 50;
    };
    // A device that answered.
    struct Found {
        int address = 0;
        Line line;
        bool identified = false;
        Device device; // who it is, when identified
        // Why it was not identified: the failing transaction's result and exception code.
        int result = 0;
        int exceptionCode = 0;
    };
    // What a front end follows; every call comes on the scanning thread, between transactions.
    class Observer {
    public:
        virtual ~Observer() = default;
        // Before the n-th of total addresses at this line setting is asked.
        virtual void asking(int /*n*/, int /*total*/, int /*address*/, const Line& /*line*/) {}
        virtual void found(const Found& /*device*/) {}
    };
    enum class Outcome { Finished, Cancelled, PortFailed };

    // The register of the short read: the presence register, which the identification reads too.
    static constexpr uint16_t ProbeRegister = 173;
    // What the devices of the maker take at most between a request and their reply, in ms.
    static constexpr int DefaultReplyDelayMs = 5;
    // The addresses a Modbus device may have; 248 and up are reserved.
    static constexpr const char* DefaultAddresses = "1-247";

    // "1-247" or "1,5,10-20": the addresses (1..255) in rising order, each once; nullopt for any other
    // text.
    static std::optional<std::vector<int>> AddressesFromText(const std::string& text);

    // The bus (and the observer, when given) must outlive the scan.
    explicit BusScan(BusInterface& bus, Observer* observer = nullptr) : bus_(bus), observer_(observer) {}

    // The tries and response time-out of the identification; the bus has them again after the scan.
    void setTransactionSettings(int tries, int responseTimeoutMs);

    // Asks every address at every line setting, in that order. The bus keeps the last line setting and
    // gets its slave address back.
    Outcome run(const std::vector<int>& addresses, const std::vector<Line>& lines);
    // Asked while a scan runs (from the observer, or a handler the transactions let through): it stops
    // before the next address.
    void requestCancel() { cancelRequested_ = true; }
    const std::vector<Found>& devices() const { return devices_; }
    // Why the port failed when the outcome is PortFailed.
    const std::string& portFailure() const { return portFailure_; }

private:
    void useLine(const Line& line);
    bool probe(int address);
    void identify(Found& found);
    void useShortReads(const Line& line);
    void useFullTransactions();

    BusInterface& bus_;
    Observer* observer_;
    int tries_ = 3;
    int responseTimeoutMs_ = 500;
    bool cancelRequested_ = false;
    std::vector<Found> devices_;
    std::string portFailure_;
};
