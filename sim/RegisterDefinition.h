#pragma once

#include <cstdint>
#include <string>

namespace sim {

// How a value's bytes are laid out in its registers.
enum class ValueKind {
    Integer, // two's complement, big-endian, the first register most significant
    Float,   // the IEEE-754 single-precision bit pattern as a big-endian number
    Text,    // the characters in order, the first one in the first register's high byte
};

// One value the device serves: what a definition line of the model says about it, or one of the
// fixed registers every device has.
struct RegisterDefinition {
    std::string id;
    int registerAddress = 0;
    int byteSize = 0;
    ValueKind kind = ValueKind::Integer;
    // The default of an integer or float value (a float's default is a whole number).
    int64_t defaultNumber = 0;
    // The default of a text value.
    std::string defaultText;
    bool readOnly = false;
    // The point number of a linearization point; its row on the page otherwise.
    int position = 0;
};

} // namespace sim
