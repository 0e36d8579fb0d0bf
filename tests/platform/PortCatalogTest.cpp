/*
 * Checks how the port catalog, the port map and the port monitor turn links in a ports folder, the
 * fixed device ranges and a sysfs tree into numbered COM entries. Each test points the
 * ports-folder environment variable at a temporary directory through ScopedEnv, so links made
 * there with std::filesystem are what the scan sees. A PseudoTerminal serves as a live device
 * node. A link whose target does not exist is expected to stay out of every list. The sysfs test
 * builds a made-up tree with addTty and passes its root to scanSysfs directly.
 */
#include "platform/PortCatalog.h"
#include "platform/PortMap.h"
#include "platform/PortMonitor.h"
#include "platform/PseudoTerminal.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using platform::PortCatalog;
using platform::PortChange;
using platform::PortInfo;
using platform::PortMonitor;
using platform::PseudoTerminal;
namespace fs = std::filesystem;

namespace {

// Returns a pointer into ports, or null when no entry carries the number. The first match wins,
// and the pointer is only valid while that vector lives.
const PortInfo* findPort(const std::vector<PortInfo>& ports, int number) {
    auto it = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.number == number; });
    return it == ports.end() ? nullptr : &*it;
}

// A tty entry of a made-up sysfs tree: the class entry, and when device is given a device link.
void addTty(const TempDir& sys, const std::string& name, const std::string& device, const std::string& type) {
    // The entry is a real directory. The device, when given, is a separate directory under the
    // tree root, linked back as entry/device in the way sysfs exposes a tty's parent.
    const fs::path entry = sys.path() / "class" / "tty" / name;
    fs::create_directories(entry);
    sys.write("class/tty/" + name + "/uevent", "MAJOR=4\nMINOR=64\nDEVNAME=" + name + "\n");
    // An empty type writes no type file at all, so the scan sees a tty with no type rather than an
    // empty one.
    if (!type.empty())
        sys.write("class/tty/" + name + "/type", type + "\n");
    if (!device.empty()) {
        fs::create_directories(sys.path() / device);
        fs::create_directory_symlink(sys.path() / device, entry / "device");
    }
}

} // namespace

// Runs the same expectations against both sources, so a link in the ports folder must show up the
// same whether the system list comes from udev or from sysfs.
TEST(PortCatalog, LinkedPseudoTerminalIsListedUnderItsNumberByBothSources) {
    TempDir folder;
    PseudoTerminal device;
    ASSERT_TRUE(device.ok());
    ScopedEnv ports("TESSALINE_PORTS_DIR", folder.path().string());
    fs::create_symlink(device.path(), folder.path() / "com200");
    // com201 points at a node that does not exist, so it must not be listed.
    fs::create_symlink("/dev/tessaline-gone", folder.path() / "com201");
    for (auto source : {PortCatalog::Source::Udev, PortCatalog::Source::Sysfs}) {
        const auto list = PortCatalog::scan(source);
        const PortInfo* port = findPort(list, 200);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->name, "COM200");
        EXPECT_EQ(port->devicePath, device.path());
        EXPECT_EQ(port->friendlyName, device.path() + " (COM200)");
        EXPECT_EQ(findPort(list, 201), nullptr);
        // Every entry of the real system list, not just the linked one, must agree with
        // portDevicePath and carry the description-plus-name friendly name. Numbers must rise
        // strictly, which also rules out duplicates.
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].devicePath, platform::portDevicePath(list[i].number)) << list[i].name;
            EXPECT_EQ(list[i].friendlyName, list[i].description + " (" + list[i].name + ")");
            if (i > 0) {
                EXPECT_LT(list[i - 1].number, list[i].number);
            }
        }
    }
}

// tty0 and console have no device link, ttyS1 has type 0, and ttyAMA0 lies outside every fixed
// range. Only ttyS0, ttyUSB2 and ttyACM0 are expected to remain, in COM order.
TEST(PortCatalog, SysfsListsSerialDevicesOnlyWithTheirUsbNames) {
    TempDir folder;
    TempDir sys;
    ScopedEnv ports("TESSALINE_PORTS_DIR", folder.path().string());
    addTty(sys, "tty0", "", "");
    addTty(sys, "console", "", "");
    addTty(sys, "ttyS0", "devices/pnp0/00:00", "4");
    addTty(sys, "ttyS1", "devices/platform/serial8250", "0");
    // The USB names sit in a parent directory of the linked device. For ttyUSB2, manufacturer and
    // product are joined by a space; ttyACM0 has only a product, which stands alone.
    addTty(sys, "ttyUSB2", "devices/pci0/usb1/1-1/1-1:1.0/ttyUSB2", "");
    sys.write("devices/pci0/usb1/1-1/manufacturer", "Northwind\n");
    sys.write("devices/pci0/usb1/1-1/product", "USB-RS485 Cable\n");
    addTty(sys, "ttyACM0", "devices/pci0/usb1/1-2/1-2:1.0", "");
    sys.write("devices/pci0/usb1/1-2/product", "Field Link\n");
    addTty(sys, "ttyAMA0", "devices/platform/uart", "");

    const auto list = PortCatalog::scanSysfs(sys.path().string());
    ASSERT_EQ(list.size(), 3u);
    // ttyS0 has no USB names, so its description falls back to the device path. ttyUSB2 is COM35
    // because ttyUSB0 is COM33, and ttyACM0 is COM65.
    EXPECT_EQ(list[0].friendlyName, "/dev/ttyS0 (COM1)");
    EXPECT_EQ(list[1].friendlyName, "Northwind USB-RS485 Cable (COM35)");
    EXPECT_EQ(list[1].devicePath, "/dev/ttyUSB2");
    EXPECT_EQ(list[2].friendlyName, "Field Link (COM65)");

    // A link over a fixed number takes the number away from the device behind it.
    PseudoTerminal device;
    ASSERT_TRUE(device.ok());
    // com1 now points at the pseudo-terminal, so the COM1 entry names it instead of /dev/ttyS0,
    // while the list still holds three entries.
    fs::create_symlink(device.path(), folder.path() / "com1");
    const auto linked = PortCatalog::scanSysfs(sys.path().string());
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_EQ(linked[0].devicePath, device.path());
    EXPECT_EQ(linked[0].name, "COM1");
}

// A Rescan monitor has no descriptor to poll, so fd() is -1 and changes are found only by calling
// check. Each check is expected to report every difference from the previous state once.
TEST(PortMonitor, RescanReportsArrivalAndRemovalOnce) {
    TempDir folder;
    ScopedEnv ports("TESSALINE_PORTS_DIR", folder.path().string());
    PortMonitor monitor(PortMonitor::Source::Rescan);
    EXPECT_EQ(monitor.fd(), -1);
    EXPECT_EQ(findPort(monitor.ports(), 210), nullptr);
    EXPECT_TRUE(monitor.check().empty());

    auto device = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(device->ok());
    const std::string node = device->path();
    fs::create_symlink(node, folder.path() / "com210");
    auto changes = monitor.check();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, PortChange::Kind::Arrived);
    EXPECT_EQ(changes[0].port.name, "COM210");
    EXPECT_EQ(changes[0].port.devicePath, node);
    ASSERT_NE(findPort(monitor.ports(), 210), nullptr);
    // A second check with nothing changed reports nothing, so an arrival is not reported twice.
    EXPECT_TRUE(monitor.check().empty());

    // The simulated device ends: its node goes, the link dangles.
    device.reset();
    // Destroying the pseudo-terminal removes its node, so the link dangles and the port counts as
    // removed, although the link itself stays in the folder.
    changes = monitor.check();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, PortChange::Kind::Removed);
    EXPECT_EQ(changes[0].port.name, "COM210");
    EXPECT_EQ(findPort(monitor.ports(), 210), nullptr);
}

// The default source has a pollable descriptor only when the udev control socket exists, and a
// fresh monitor reports no changes either way.
TEST(PortMonitor, AutomaticSourceWatchesUdevOnlyWhereItsDaemonRuns) {
    PortMonitor monitor;
    EXPECT_EQ(monitor.fd() >= 0, fs::exists("/run/udev/control"));
    EXPECT_TRUE(monitor.check().empty());
}
