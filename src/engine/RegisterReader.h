#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BusInterface;

// What one read of a run of holding registers shows: the value as a signed decimal and as hexadecimal,
// the data as text and as byte-swapped text, and a byte dump. After a failed read the decimal text is
// "ERROR!" and the rest is empty; a refused request carries its message instead.
struct RegisterReading {
    bool ok = false;
    std::string message; // "Invalid slave address.", "Invalid register.", "Invalid length." or empty
    int64_t value = 0;
    std::string decimalText;
    std::string hexText;
    std::string text; // the bytes as they came on the wire, up to the first zero byte
    std::string swappedText;
    std::string dump;
    std::vector<uint8_t> bytes; // in wire order, high byte of each register first
};

// Reads a run of holding registers at the bus's slave address and shows it the ways the register
// reader panel does. A run longer than one transaction carries (127 registers) is read in parts.
class RegisterReader {
public:
    explicit RegisterReader(BusInterface& bus) : bus_(bus) {}

    static constexpr int kMaxLength = 1025;
    static constexpr int kRegistersPerRead = 127; // 254 bytes: the most one value transfer holds
    static constexpr uint8_t kInvalidSlave = 255;
    static constexpr int kInvalidRegister = 65535;

    // A field's text as the reader takes it: a decimal number modulo 65536, 65535 when it is none.
    static int fieldNumber(const std::string& text);

    // The read of the panel's fields.
    RegisterReading ReadRegisters(const std::string& registerText, const std::string& lengthText);
    RegisterReading read(int reg, int length);

    // The bytes below 32 as "\XX ", the others as "'c' ", a CR LF before every 17th, 33rd, ... item.
    static std::string dumpText(const std::vector<uint8_t>& bytes);

private:
    bool readWire(int reg, int length, std::vector<uint8_t>& wire);

    BusInterface& bus_;
};
