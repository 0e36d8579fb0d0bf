#include "platform/ErrorText.h"

#include <cstring>

namespace platform {
namespace {

// strerror_r comes in two forms: the GNU one returns the text (which may not be in the buffer), the
// POSIX one fills the buffer and returns a status. Overloading takes whichever the C library has.
[[maybe_unused]] const char* textOf(const char* result, const char*) {
    return result;
}

[[maybe_unused]] const char* textOf(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

} // namespace

std::string errorText(int errnum) {
    char buffer[256] = {};
    return textOf(::strerror_r(errnum, buffer, sizeof buffer), buffer);
}

} // namespace platform
