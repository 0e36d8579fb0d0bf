/*
 * Notes each transaction before forwarding it, then fills in its result and elapsed milliseconds.
 * A failing call still leaves its record.
 */
#include "TimedBus.h"

#include <chrono>

namespace {

// Times only the forwarded call and stores its result in the record given.
template <typename Call> int timed(TimedBus::Transaction& transaction, Call call) {
    const auto start = std::chrono::steady_clock::now();
    transaction.result = call();
    transaction.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return transaction.result;
}

} // namespace

int TimedBus::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    // The reference from emplace_back is the new record, which timed fills once the inner call
    // returns.
    Transaction& t =
        transactions_.emplace_back(Transaction{false, slave, reg, std::vector<uint8_t>(size > 0 ? size : 0)});
    return timed(t, [&] { return inner_.ReadValue(destination, slave, size, reg); });
}

int TimedBus::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    Transaction& t = transactions_.emplace_back(
        Transaction{true, slave, reg, std::vector<uint8_t>(source, source + (size > 0 ? size : 0))});
    return timed(t, [&] { return inner_.WriteValue(source, slave, size, reg); });
}
