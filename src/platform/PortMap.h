#pragma once

#include <string>
#include <vector>

// The port map: which device node stands for the port number COMn that the tool shows and stores.
namespace platform {

// The device node of port COMn: a link "comN" in the ports folder first (its target; empty when the
// target is gone), otherwise COM1-32 = /dev/ttyS0-31, COM33-64 = /dev/ttyUSB0-31,
// COM65-96 = /dev/ttyACM0-31. Empty for numbers without a node.
std::string portDevicePath(int number);
// The ports folder: $TESSALINE_PORTS_DIR, by default $XDG_CONFIG_HOME/tessaline/ports
// ($HOME/.config when XDG_CONFIG_HOME is unset).
std::string portsFolder();

// A link "comN" of the ports folder and the node it points at.
struct PortLink {
    int number = 0;
    std::string target;
};
// The links "comN" (N = 1..255) of the ports folder whose target exists, by ascending number.
std::vector<PortLink> portLinks();

// The number of a device node by the map: a link pointing at it first, then the fixed ranges; 0 when
// neither gives it one.
int portNumberOf(const std::string& devicePath);
// The node a path names through any links; the path itself when it does not resolve.
std::string resolvedNode(const std::string& path);

// The fixed number of a device node (/dev/ttyUSB2 gives 35); 0 for a node outside the fixed ranges.
int fixedPortNumber(const std::string& devicePath);

} // namespace platform
