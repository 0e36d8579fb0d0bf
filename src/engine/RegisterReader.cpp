/*
 * Reads a run of holding registers through the bus and turns the bytes into every form a reading
 * shows. ReadRegisters parses both fields with fieldNumber and passes them to read. read refuses a
 * bad slave, register or length before touching the bus. It then collects the wire bytes with
 * readWire and derives the number, its texts and the dump from them.
 */
#include "engine/RegisterReader.h"

#include "engine/BusInterface.h"

#include <algorithm>
#include <cstdio>

namespace {

// With no zero byte the whole vector becomes the text.
std::string textUpToZero(const std::vector<uint8_t>& bytes) {
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

// Swaps bytes 0 and 1, 2 and 3, and so on; an odd last byte stays where it is.
std::vector<uint8_t> swappedPairs(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

RegisterReading refused(const char* message) {
    RegisterReading reading;
    reading.message = message;
    return reading;
}

} // namespace

// Nine digits at most keep stoi within int, and the modulo then wraps, so "65536" gives 0 and
// "65537" gives 1.
int RegisterReader::fieldNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return kInvalidRegister;
    return std::stoi(text) % 65536;
}

RegisterReading RegisterReader::ReadRegisters(const std::string& registerText,
                                              const std::string& lengthText) {
    return read(fieldNumber(registerText), fieldNumber(lengthText));
}

// The bus delivers each transfer as one little-endian number; reversed, its bytes are back in the
// order they came on the wire.
bool RegisterReader::readWire(int reg, int length, std::vector<uint8_t>& wire) {
    // Each pass asks for the next part at register reg plus offset: for length 200 that is 127
    // registers at reg, then 73 at reg + 127. Each part is reversed on its own and appended after
    // the ones before it.
    int offset = 0;
    do {
        const int count = std::min(length - offset, kRegistersPerRead);
        // A part that would start past the last register address fails the whole read.
        if (reg + offset > 65535)
            return false;
        std::vector<uint8_t> part(2 * static_cast<size_t>(std::max(count, 0)));
        if (bus_.ReadValue(part.data(), bus_.BusAddress(), 2 * count, static_cast<uint16_t>(reg + offset)) !=
            BusInterface::TransferSuccess)
            return false;
        wire.insert(wire.end(), part.rbegin(), part.rend());
        offset += count;
    } while (offset < length);
    return true;
}

RegisterReading RegisterReader::read(int reg, int length) {
    if (bus_.BusAddress() == kInvalidSlave)
        return refused("Invalid slave address.");
    if (reg == kInvalidRegister)
        return refused("Invalid register.");
    if (length > kMaxLength)
        return refused("Invalid length.");

    RegisterReading reading;
    if (!readWire(reg, length, reading.bytes)) {
        reading.bytes.clear();
        reading.decimalText = "ERROR!";
        return reading;
    }
    reading.ok = true;
    reading.dump = dumpText(reading.bytes);
    uint64_t number = 0;
    // The first eight bytes form one big-endian number: bytes 01 02 give 258, shown as
    // "0x00000102", and eight bytes with the top bit set give a negative value.
    for (size_t i = 0; i < reading.bytes.size() && i < 8; ++i)
        number = number << 8 | reading.bytes[i];
    reading.value = static_cast<int64_t>(number);
    reading.decimalText = std::to_string(reading.value);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(number));
    reading.hexText = hex;
    reading.text = textUpToZero(reading.bytes);
    reading.swappedText = textUpToZero(swappedPairs(reading.bytes));
    return reading;
}

std::string RegisterReader::dumpText(const std::vector<uint8_t>& bytes) {
    std::string dump;
    char item[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 16 == 0)
            dump += "\r\n";
        if (bytes[i] < 32)
            std::snprintf(item, sizeof item, "\\%02X ", bytes[i]);
        else
            std::snprintf(item, sizeof item, "'%c' ", bytes[i]);
        dump += item;
    }
    return dump;
}
