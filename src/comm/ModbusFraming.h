#pragma once

#include <cstddef>
#include <cstdint>

// Checksums of the two Modbus serial framings.
namespace modbus {

// CRC-16 of RTU frames: start 0xFFFF, reflected polynomial 0xA001, no final inversion. The low byte
// goes on the wire first; the CRC over a whole frame including its CRC bytes is 0.
uint16_t crc16(const uint8_t* data, size_t size);

// LRC of ASCII frames: the two's complement of the 8-bit sum of the bytes.
uint8_t lrc(const uint8_t* data, size_t size);

} // namespace modbus
