// The register commands: one Modbus transaction each, on the connection the options describe.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ConnectionOptions.h"
#include "cli/StatsReport.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"

#include <iostream>
#include <optional>

namespace {

// Needs "0x" or "0X" followed by at least one character, so "0x" alone is not hex; whole() then
// rejects it because of its "x".
bool isHex(const std::string& text) {
    return text.size() > 2 && (text[1] == 'x' || text[1] == 'X') && text[0] == '0';
}

// A decimal or 0x hexadecimal number within low..high.
std::optional<long> whole(const std::string& text, long low, long high) {
    const bool hex = isHex(text);
    const std::string digits = hex ? text.substr(2) : text;
    // Only digits are accepted (no sign, so "-1" fails), at most 8 of them, before conversion. The
    // range check then decides: REG "0x10000" converts to 65536 and is refused.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return std::nullopt;
    const long value = std::stol(digits, nullptr, hex ? 16 : 10);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// VALUE as size bytes, little-endian: decimal (up to 64 bits) or 0x hexadecimal (any length that fits).
std::optional<std::vector<uint8_t>> valueBytes(const std::string& text, int size) {
    // The bytes start at zero, so the high bytes that a short value does not reach stay zero.
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    if (isHex(text)) {
        std::string digits = text.substr(2);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        // Leading zeros are dropped before the length check, so "0x000012" fits in one byte. An
        // all-zero text erases to nothing and leaves every byte zero.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() > 2 * static_cast<size_t>(size))
            return std::nullopt;
        // The i-th digit from the left is nibble (count-1-i) from the right. Even nibbles fill the
        // low half of byte nibble/2 and odd ones its high half: "0x1A2" gives {0xA2, 0x01}.
        for (size_t i = 0; i < digits.size(); ++i) {
            const size_t nibble = digits.size() - 1 - i;
            const int digit = modbus::hexDigit(static_cast<uint8_t>(digits[i]));
            bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | digit << (4 * (nibble % 2)));
        }
        return bytes;
    }
    // 20 digits is the length of the largest unsigned 64-bit number; a longer-valued text such as
    // 99999999999999999999 makes stoull throw out_of_range, which is refused below.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    unsigned long long value = 0;
    try {
        value = std::stoull(text);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    // Little-endian: byte i takes bits 8i to 8i+7. When SIZE exceeds 8, the bytes past the eighth
    // stay zero.
    for (size_t i = 0; i < bytes.size() && i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    // For sizes under 8, any bits above the size mean the value does not fit: 256 with SIZE 1
    // leaves 1 after the shift and is refused.
    if (size < 8 && (value >> (8 * size)) != 0)
        return std::nullopt;
    return bytes;
}

std::string hexText(const std::vector<uint8_t>& value) {
    std::string text = "0x";
    // Walks from the last byte to the first, so the most significant byte of the little-endian
    // value comes first.
    for (auto it = value.rbegin(); it != value.rend(); ++it)
        modbus::appendHex(text, *it);
    return text;
}

// Decimal and hexadecimal, tab-separated; a value too long for a 64-bit number is hexadecimal in both.
std::string valueLine(const std::vector<uint8_t>& value) {
    // Up to 8 bytes are assembled little-endian into one number: {0x34, 0x12} gives 4660.
    if (value.size() > 8)
        return hexText(value) + "\t" + hexText(value);
    unsigned long long number = 0;
    for (size_t i = 0; i < value.size(); ++i)
        number |= static_cast<unsigned long long>(value[i]) << (8 * i);
    return std::to_string(number) + "\t" + hexText(value);
}

struct Target {
    uint16_t reg = 0;
    int size = 0;
};

// REG and SIZE of the command named so; nullopt after a usage error.
std::optional<Target> target(const CliArgs& args, const std::string& command) {
    // Both numbers are parsed first, but only one error is reported, REG's before SIZE's.
    const auto reg = whole(args.positionals()[0], 0, 65535);
    const auto size = whole(args.positionals()[1], 1, 255);
    if (!reg) {
        reportUsageError(
            "REG must be a register number from 0 to 65535, not \"" + args.positionals()[0] + "\".", command);
        return std::nullopt;
    }
    if (!size) {
        reportUsageError(
            "SIZE must be a number of bytes from 1 to 255, not \"" + args.positionals()[1] + "\".", command);
        return std::nullopt;
    }
    // The range checks above make both casts lossless.
    return Target{static_cast<uint16_t>(*reg), static_cast<int>(*size)};
}

// Runs one transaction on a fresh connection and reports its outcome; the exit code.
template <typename Transaction> int transact(const ConnectionOptions& options, Transaction transaction) {
    HeadlessUi ui;
    // Errors raised through the UI go to standard error as "title: text".
    ui.setErrorHandler([](const std::string& title, const std::string& text) {
        std::cerr << title << ": " << text << "\n";
    });
    TModThread master(ui);
    std::string error;
    // A failed connection returns before the statistics report exists, so no summary is printed
    // for it.
    if (!options.connect(master, error)) {
        std::cerr << error << "\n";
        return ExitFailure;
    }
    // Built after the connection, so its destructor prints the summary on every return below.
    const StatsReport stats(master, options.stats());
    const int returned = transaction(master);
    // The trace is printed whatever the transaction's outcome.
    if (options.trace())
        std::cerr << master.TraceText() << "\n";
    if (returned == BusInterface::TransferSuccess)
        return ExitOk;
    // A busy return is reported with the busy result text instead of the master's last result and
    // exception code.
    if (returned == BusInterface::TransferBusy) {
        std::cerr << modbus::resultText(modbus::ResultBusy) << "\n";
        return ExitFailure;
    }
    std::cerr << modbus::resultTextWithCode(master.LastResult(), master.ExceptionCode()) << "\n";
    return ExitFailure;
}

} // namespace

int runReadRegister(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 2, "read-register");
    if (!options)
        return ExitUsage;
    const auto where = target(args, "read-register");
    if (!where)
        return ExitUsage;
    // The buffer is SIZE bytes long and is printed only when the read succeeds, so a failed read
    // writes nothing to standard output.
    std::vector<uint8_t> value(static_cast<size_t>(where->size), 0);
    const int exit = transact(*options, [&](TModThread& master) {
        return master.ReadValue(value.data(), static_cast<uint8_t>(options->address()), where->size,
                                where->reg);
    });
    if (exit == ExitOk)
        std::cout << valueLine(value) << "\n";
    return exit;
}

int runWriteRegister(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, ConnectionOptions::flags());
    const auto options = ConnectionOptions::forCommand(args, 3, "write-register");
    if (!options)
        return ExitUsage;
    const auto where = target(args, "write-register");
    if (!where)
        return ExitUsage;
    // VALUE is checked before transact, so a bad value exits with ExitUsage without opening a
    // connection.
    const auto value = valueBytes(args.positionals()[2], where->size);
    if (!value) {
        reportUsageError("VALUE must be a decimal or 0x hexadecimal number that fits in " +
                             std::to_string(where->size) + " bytes, not \"" + args.positionals()[2] + "\".",
                         "write-register");
        return ExitUsage;
    }
    return transact(*options, [&](TModThread& master) {
        return master.WriteValue(value->data(), static_cast<uint8_t>(options->address()), where->size,
                                 where->reg);
    });
}
