/*
 * Builds Modbus request and answer PDUs (address, function, data, with no CRC) for feeding
 * SimulatedDevice::handle directly, plus a small model to serve. The byte layouts match the
 * register reads and writes the tests send.
 */
#pragma once

#include "RegisterDefinition.h"
#include "RegisterStore.h"

#include <cstdint>
#include <vector>

// Requests and a small model for driving the simulated device directly.
namespace simtest {

using sim::Bytes;

// The register and the count each go high byte first.
inline Bytes readRequest(uint8_t address, uint8_t function, int reg, int count) {
    return {address,
            function,
            static_cast<uint8_t>(reg >> 8),
            static_cast<uint8_t>(reg),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count)};
}

inline Bytes writeRequest(uint8_t address, uint8_t function, int reg, const std::vector<uint16_t>& words) {
    // The quantity's high byte is fixed at 0 and the byte count is a single byte, so this layout
    // holds for up to 127 words.
    Bytes frame = {address,
                   function,
                   static_cast<uint8_t>(reg >> 8),
                   static_cast<uint8_t>(reg),
                   0,
                   static_cast<uint8_t>(words.size()),
                   static_cast<uint8_t>(2 * words.size())};
    for (uint16_t w : words) {
        frame.push_back(static_cast<uint8_t>(w >> 8));
        frame.push_back(static_cast<uint8_t>(w));
    }
    return frame;
}

// The answer to a read of count registers holding these words.
inline Bytes readAnswer(uint8_t address, uint8_t function, const std::vector<uint16_t>& words) {
    Bytes frame = {address, function, static_cast<uint8_t>(2 * words.size())};
    for (uint16_t w : words) {
        frame.push_back(static_cast<uint8_t>(w >> 8));
        frame.push_back(static_cast<uint8_t>(w));
    }
    return frame;
}

inline Bytes exceptionAnswer(uint8_t address, uint8_t function, uint8_t code) {
    // Setting the high bit of the function marks an exception answer: 3 becomes 0x83.
    return {address, static_cast<uint8_t>(function | 0x80), code};
}

// A model with a value of every kind, the communication settings and two linearization points that
// share one register.
inline std::vector<sim::RegisterDefinition> fixtureDefinitions() {
    using sim::ValueKind;
    // Each entry gives the id, register, byte size, kind, default number, default text and
    // read-only flag, then a final number. FREQ0 and FREQ1 share register 500, MFACT0 and MFACT1
    // sit at register 0, and GRANDTOTAL and TOTALCOMP are read-only.
    return {
        {"COMADDRESS", 400, 1, ValueKind::Integer, 1, "", false, 1},
        {"COMMODE", 401, 1, ValueKind::Integer, 1, "", false, 2},
        {"COMSPEED", 402, 1, ValueKind::Integer, 3, "", false, 3},
        {"DECIMALS", 302, 1, ValueKind::Integer, 2, "", false, 1},
        {"FREQ0", 500, 6, ValueKind::Integer, 1000, "", false, 0},
        {"FREQ1", 500, 6, ValueKind::Integer, 2000, "", false, 1},
        {"GRANDTOTAL", 200, 8, ValueKind::Integer, 77, "", true, 1},
        {"KFACTOR", 300, 4, ValueKind::Float, 12, "", false, 1},
        {"MFACT0", 0, 3, ValueKind::Integer, 300, "", false, 0},
        {"MFACT1", 0, 3, ValueKind::Integer, 400, "", false, 1},
        {"OFFSET", 320, 3, ValueKind::Integer, -2, "", false, 1},
        {"TAG", 310, 5, ValueKind::Text, 0, "AB1", false, 1},
        {"TOTALCOMP", 204, 4, ValueKind::Integer, 5, "", true, 1},
        {"ZUMODE", 403, 1, ValueKind::Integer, 0, "", false, 1},
    };
}

} // namespace simtest
