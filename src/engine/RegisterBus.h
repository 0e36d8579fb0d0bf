#pragma once

#include "engine/BusInterface.h"

#include <cstdint>

// The session's access to the device's registers over the bus: values of 1..255 bytes at registers
// 0..65535 of the slave the bus addresses. Holds the bus's codes the engine uses.
class RegisterBus {
public:
    static constexpr int MaxValueSize = 255;
    static constexpr int32_t LastRegister = 0xFFFF;

    // A bus of nullptr makes every transfer fail.
    explicit RegisterBus(BusInterface* bus) : bus_(bus) {}

    bool HasBus() const { return bus_ != nullptr; }
    // Whether a value of size bytes at reg is one the bus carries; a size from a definition file is
    // checked before anything is allocated for it.
    static bool Carries(int64_t size, int32_t reg) {
        return size >= 1 && size <= MaxValueSize && reg >= 0 && reg <= LastRegister;
    }
    // False without a bus, for a size or register out of range and when the transfer fails.
    bool Read(uint8_t* destination, int size, int32_t reg) const;
    bool Write(const uint8_t* source, int size, int32_t reg) const;
    // Nothing happens without a bus.
    void SetCommMode(BusInterface::CommMode mode) const;

private:
    bool Fits(int size, int32_t reg) const;

    BusInterface* bus_;
};
