#include "engine/BusScan.h"

#include "engine/DeviceIdentification.h"
#include "engine/RegisterBus.h"

#include <set>

namespace {

std::optional<int> addressIn(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < BusInterface::FirstAddress || value > BusInterface::LastAddress)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<int>> BusScan::AddressesFromText(const std::string& text) {
    std::set<int> addresses;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-');
        const auto first = addressIn(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : addressIn(item.substr(dash + 1));
        if (!first || !last || *first > *last)
            return std::nullopt;
        for (int a = *first; a <= *last; ++a)
            addresses.insert(a);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return std::vector<int>(addresses.begin(), addresses.end());
}

void BusScan::setTransactionSettings(int tries, int responseTimeoutMs) {
    tries_ = tries;
    responseTimeoutMs_ = responseTimeoutMs;
}

BusScan::Outcome BusScan::run(const std::vector<int>& addresses, const std::vector<Line>& lines) {
    const uint8_t address = bus_.BusAddress();
    cancelRequested_ = false;
    devices_.clear();
    portFailure_.clear();
    Outcome outcome = Outcome::Finished;
    for (const Line& line : lines) {
        useLine(line);
        for (size_t i = 0; i < addresses.size() && outcome == Outcome::Finished; ++i) {
            if (observer_)
                observer_->asking(static_cast<int>(i + 1), static_cast<int>(addresses.size()), addresses[i],
                                  line);
            if (cancelRequested_) {
                outcome = Outcome::Cancelled;
                break;
            }
            if (!probe(addresses[i]))
                continue;
            Found found;
            found.address = addresses[i];
            found.line = line;
            identify(found);
            devices_.push_back(found);
            if (observer_)
                observer_->found(found);
        }
        // A port that failed (an adapter pulled out) fails every address after: nothing to find there.
        if (portFailure_.empty() && !bus_.PortFailure().empty())
            portFailure_ = bus_.PortFailure();
        if (!portFailure_.empty())
            outcome = Outcome::PortFailed;
        if (outcome != Outcome::Finished)
            break;
    }
    useFullTransactions();
    bus_.SetBusAddress(address);
    return outcome;
}

void BusScan::useLine(const Line& line) {
    bus_.SetSpeedIndex(line.speedIndex);
    bus_.SetProtocol(line.protocol);
    useShortReads(line);
}

// One attempt with the short wait: a silent address costs only that, and any reply at all, even a
// refusal, tells that a device is there.
void BusScan::useShortReads(const Line& line) {
    bus_.SetTries(1);
    bus_.SetResponseTimeout(line.waitMs);
}

void BusScan::useFullTransactions() {
    bus_.SetTries(tries_);
    bus_.SetResponseTimeout(responseTimeoutMs_);
}

bool BusScan::probe(int address) {
    bus_.SetBusAddress(static_cast<uint8_t>(address));
    bus_.SetCommMode(BusInterface::Standard);
    uint8_t presence = 0;
    if (bus_.ReadValue(&presence, static_cast<uint8_t>(address), 1, ProbeRegister) ==
        BusInterface::TransferSuccess)
        return true;
    if (!bus_.PortFailure().empty()) {
        portFailure_ = bus_.PortFailure();
        return false;
    }
    // Bytes came back, but not an answer that passed: a device is there all the same.
    const int result = bus_.LastResult();
    return result != BusInterface::ResultResponseTimeout && result != BusInterface::ResultSendingError &&
           result != BusInterface::ResultAborted;
}

// A device that passed the short read is identified with the full tries and time-out, as a connect
// would; one that did not keeps the short read's result as the reason.
void BusScan::identify(Found& found) {
    const int shortResult = bus_.LastResult();
    const int shortException = bus_.ExceptionCode();
    if (shortResult != BusInterface::ResultSuccess) {
        found.result = shortResult;
        found.exceptionCode = shortException;
        return;
    }
    useFullTransactions();
    std::string error;
    found.identified = DeviceIdentification(RegisterBus(&bus_)).Identify(found.device, error);
    if (!found.identified) {
        found.result = bus_.LastResult();
        found.exceptionCode = bus_.ExceptionCode();
    }
    bus_.SetCommMode(BusInterface::Standard);
    useShortReads(found.line);
}
