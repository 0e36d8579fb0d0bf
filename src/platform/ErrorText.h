#pragma once

#include <string>

namespace platform {

// The system's text for an error number ("No such file or directory"), safe to call from any
// thread, unlike strerror. An unknown number gives the system's "Unknown error N".
std::string errorText(int errnum);

} // namespace platform
