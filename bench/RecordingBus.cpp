/*
 * Notes each read or write, then forwards it to the inner bus. A read notes size zeroed bytes, a
 * write the given bytes, and a negative size notes none.
 */
#include "RecordingBus.h"

int RecordingBus::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    transactions_.push_back(Transaction{false, slave, reg, std::vector<uint8_t>(size > 0 ? size : 0)});
    return inner_.ReadValue(destination, slave, size, reg);
}

int RecordingBus::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    transactions_.push_back(
        Transaction{true, slave, reg, std::vector<uint8_t>(source, source + (size > 0 ? size : 0))});
    return inner_.WriteValue(source, slave, size, reg);
}
