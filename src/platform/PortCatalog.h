#pragma once

#include <string>
#include <vector>

namespace platform {

// One serial port of this computer under its COMn number.
struct PortInfo {
    int number = 0;
    // "COM" followed by the number.
    std::string name;
    std::string devicePath;
    // What the system knows of the device (vendor and model), or the device node.
    std::string description;
    // "<description> (COMn)".
    std::string friendlyName;

    bool operator==(const PortInfo&) const = default;
};

// The serial ports present now, by ascending number: every serial device of the tty subsystem that
// the port map gives a number (a legacy UART node without a chip behind it left out), and every
// link of the ports folder whose node exists (a simulated device linked as comN).
class PortCatalog {
public:
    enum class Source {
        Udev,  // libudev's enumeration, with the vendor and model the udev database knows
        Sysfs, // the tty class folder of sysfs, for systems without libudev
    };

    static std::vector<PortInfo> scan(Source source = Source::Udev);
    // The sysfs enumeration below another root than /sys (for tests).
    static std::vector<PortInfo> scanSysfs(const std::string& sysRoot);
};

} // namespace platform
