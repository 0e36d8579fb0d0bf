#pragma once

#include <string>

namespace platform {

// The group that owns a device node (for example "dialout"), so a refused open can tell the user
// which group to join; empty when the node or its group is unknown.
std::string deviceGroup(const std::string& devicePath);

// What a user whom the system refused a serial device ("Permission denied") can do about it: join
// the group that owns the device ("dialout" on Debian) and log in again. One sentence or two, for
// the window's message and the command line's alike.
std::string accessAdvice(const std::string& devicePath);

// True for the error numbers of a refused open (EACCES, EPERM).
bool accessRefused(int errorNumber);

} // namespace platform
