#pragma once

#include <string>

namespace platform {

// The group that owns a device node (for example "dialout"), so a refused open can tell the user
// which group to join; empty when the node or its group is unknown.
std::string deviceGroup(const std::string& devicePath);

} // namespace platform
