#pragma once

#include "RegisterDefinition.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// Modbus exception codes the device answers with.
enum ExceptionCode : uint8_t {
    kNoException = 0,
    kIllegalFunction = 1,
    kIllegalDataAddress = 2,
    kIllegalDataValue = 3,
    kSlaveDeviceFailure = 4,
};

// What a write to a read-only value does.
struct ReadOnlyWrites {
    enum class Action { Refuse, Ignore, Store };
    Action action = Action::Refuse;
    // The exception that refuses it.
    uint8_t exceptionCode = kIllegalDataAddress;
};

// The values the device serves, each addressed by its register number. A value of n bytes is read and
// written as (n + 1) / 2 registers at that number; the device addresses values, not words, so values at
// neighbouring numbers may be longer than one register (the identity texts at 4615, 4616 and 4617 are
// 32 bytes each). A request for fewer registers than the value has gets its first registers.
// Linearization points (ids beginning with "FREQ") that share a register keep one value per point
// number, and the point selector decides which one that register shows.
class RegisterStore {
public:
    // Adds a value with its default; false (and nothing added) when its register already holds a value
    // or the definition has no register or no size.
    bool add(const RegisterDefinition& definition);
    // Adds the values of a model's definitions. M-factors ("MFACT" ids) are no values of their own: their
    // defaults go into bits 24 to 47 of the linearization point they pair with. Returns the ids that
    // were left out because their registers were taken.
    std::vector<std::string> addAll(const std::vector<RegisterDefinition>& definitions);

    // Fills `words` with the first count registers of the value at address. Odd-sized numbers are
    // padded with a leading zero byte, or with a trailing one when padAtEnd is set (texts always end
    // with the pad). Answers the exception code for the request, kNoException on success.
    uint8_t read(int address, int count, bool padAtEnd, std::vector<uint16_t>& words) const;
    // Writes the first registers of the value at address; written receives its id when it changed.
    uint8_t write(int address, const std::vector<uint16_t>& words, bool padAtEnd,
                  const ReadOnlyWrites& readOnly, std::vector<std::string>& written);

    // The bytes of the value whose first register is address (a number big-endian, a text in order);
    // empty when no value starts there.
    Bytes valueBytes(int address) const;
    // A value's size in bytes, 0 when no value starts at address.
    int valueSize(int address) const;
    // The value with that id as an unsigned number, when there is one.
    std::optional<uint64_t> numberOf(const std::string& id) const;
    bool setNumber(const std::string& id, uint64_t number);
    bool contains(const std::string& id) const;

    void resetToDefaults();
    // Sets every value with one of these ids to zero.
    void clear(const std::vector<std::string>& ids);

    // The linearization point selector: false for a number that is no point. -1 while there are none.
    bool selectPoint(int point);
    int selectedPoint() const { return selectedPoint_; }
    // Back to the lowest point number.
    void resetSelector();

    // Every value as "register value": numbers in unsigned decimal (a float as its bit pattern), texts as
    // their characters up to the first zero byte; linearization points as "register:point value".
    std::vector<std::string> dumpLines() const;

private:
    struct StoredValue {
        std::string id;
        int address = 0;
        int size = 0;
        ValueKind kind = ValueKind::Integer;
        bool readOnly = false;
        bool isPoint = false;
        // By point number; the one entry of a value that is no linearization point has the key 0.
        std::map<int, Bytes> current;
        std::map<int, Bytes> defaults;
    };

    const StoredValue* valueAt(int address) const;
    const Bytes* selectedBytes(const StoredValue& value) const;
    bool insert(const RegisterDefinition& definition, std::optional<int> point, const Bytes& defaults);
    bool addPoint(const RegisterDefinition& definition);
    int registerCount(int size) const { return (size + 1) / 2; }
    Bytes bytesOf(const StoredValue& value, const std::vector<uint16_t>& words, bool padAtEnd) const;

    std::map<int, StoredValue> values_; // by register
    std::map<std::string, int> mFactors_;
    int selectedPoint_ = -1; // none while the model has no points
};

// The registers of a value: odd-sized numbers get a leading zero byte, or a trailing one with padAtEnd;
// texts always end with the pad.
std::vector<uint16_t> valueWords(ValueKind kind, const Bytes& bytes, bool padAtEnd);
// The default bytes of a definition in its kind.
Bytes defaultBytes(const RegisterDefinition& definition);
// n bytes as one unsigned big-endian number in decimal, of any length.
std::string decimalText(const Bytes& bigEndian);

} // namespace sim
