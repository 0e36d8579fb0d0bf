#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class Framing { Rtu, Ascii };

// Standard answers function codes 3 and 16; Alternative only 106 and 107; Kx300 answers 3 and 16 and
// sends an odd-sized value as exactly its own bytes, left-aligned in its registers.
enum class CommMode { Standard, Alternative, Kx300 };

// Who the device says it is.
struct DeviceIdentity {
    std::string modelCode;
    std::string internalId;
    std::string optionText;
    int32_t firmwareVersion = 0;
    uint32_t serialNumber = 1;
    int unitType = 0;
    char variantLetter = 0;
};

// The communication settings the device works with now.
struct LinkSettings {
    int address = 1;
    Framing framing = Framing::Rtu;
    CommMode mode = CommMode::Standard;
    // At start 0 takes the speed of the device's own speed value (9600 bit/s without one).
    int baud = 0;
    int dataBits = 8;
    char parity = 'N';
};

} // namespace sim
