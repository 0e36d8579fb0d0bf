/*
 * Wraps a BusInterface pointer that may be null. Read and Write first pass Fits, which needs a bus
 * and a size and register in range. They then make one transfer at the bus's own slave address and
 * report whether it returned TransferSuccess.
 */
#include "engine/RegisterBus.h"

bool RegisterBus::Fits(int size, int32_t reg) const {
    return bus_ && Carries(size, reg);
}

bool RegisterBus::Read(uint8_t* destination, int size, int32_t reg) const {
    if (!Fits(size, reg))
        return false;
    // The narrowing cast loses nothing, because Fits has kept reg within 0..65535.
    return bus_->ReadValue(destination, bus_->BusAddress(), size, static_cast<uint16_t>(reg)) ==
           BusInterface::TransferSuccess;
}

bool RegisterBus::Write(const uint8_t* source, int size, int32_t reg) const {
    if (!Fits(size, reg))
        return false;
    return bus_->WriteValue(source, bus_->BusAddress(), size, static_cast<uint16_t>(reg)) ==
           BusInterface::TransferSuccess;
}

void RegisterBus::SetCommMode(BusInterface::CommMode mode) const {
    if (bus_)
        bus_->SetCommMode(mode);
}
