#include "platform/PortCatalog.h"

#include "platform/PortMap.h"
#include "platform/UdevHandle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <libudev.h>
#include <map>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A tty device found by an enumeration.
struct Candidate {
    std::string devicePath;
    std::string description;
};

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const auto end = line.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// A serial device: a tty with a device behind it (virtual consoles and the console have none), and
// not a node of the legacy UART driver that found no chip there (its type reads 0, unknown).
bool isSerialDevice(const fs::path& sysPath) {
    std::error_code ec;
    return fs::exists(sysPath / "device", ec) && firstLine(sysPath / "type") != "0";
}

std::string joined(const std::string& vendor, const std::string& model) {
    if (vendor.empty() || model.empty())
        return vendor + model;
    return vendor + " " + model;
}

// Manufacturer and product of the USB device above a tty: the nearest folder up the device path
// with a "product" attribute.
std::string usbDescription(const fs::path& sysPath) {
    std::error_code ec;
    fs::path dir = fs::canonical(sysPath / "device", ec);
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (fs::exists(dir / "product", ec))
            return joined(firstLine(dir / "manufacturer"), firstLine(dir / "product"));
    }
    return {};
}

// The node the kernel names in the device's uevent attribute.
std::string sysfsDeviceNode(const fs::path& sysPath) {
    std::ifstream in(sysPath / "uevent");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("DEVNAME="))
            return "/dev/" + line.substr(8);
    }
    return "/dev/" + sysPath.filename().string();
}

std::vector<Candidate> sysfsCandidates(const fs::path& sysRoot) {
    std::vector<Candidate> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(sysRoot / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
        if (isSerialDevice(it->path()))
            candidates.push_back({sysfsDeviceNode(it->path()), usbDescription(it->path())});
    }
    return candidates;
}

// A udev property, the underscores that udev puts for blanks turned back into blanks.
std::string property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    std::string text = value ? value : "";
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string firstProperty(udev_device* device, const char* preferred, const char* fallback) {
    std::string value = property(device, preferred);
    return value.empty() ? property(device, fallback) : value;
}

// Vendor and model from the udev database; the database is empty where no udev daemon runs, and
// then the USB attributes stand in.
std::string udevDescription(udev_device* device, const fs::path& sysPath) {
    std::string description = joined(firstProperty(device, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR"),
                                     firstProperty(device, "ID_MODEL_FROM_DATABASE", "ID_MODEL"));
    return description.empty() ? usbDescription(sysPath) : description;
}

std::vector<Candidate> udevCandidates() {
    UdevHandle<udev> context(udev_new());
    if (!context)
        return sysfsCandidates("/sys");
    UdevHandle<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return sysfsCandidates("/sys");
    std::vector<Candidate> candidates;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        const fs::path sysPath = udev_list_entry_get_name(entry);
        if (!isSerialDevice(sysPath))
            continue;
        UdevHandle<udev_device> device(udev_device_new_from_syspath(context.get(), sysPath.c_str()));
        const char* node = device ? udev_device_get_devnode(device.get()) : nullptr;
        if (node)
            candidates.push_back({node, udevDescription(device.get(), sysPath)});
    }
    return candidates;
}

PortInfo makePort(int number, const std::string& devicePath, const std::string& description) {
    PortInfo port;
    port.number = number;
    port.name = "COM" + std::to_string(number);
    port.devicePath = devicePath;
    port.description = description.empty() ? devicePath : description;
    port.friendlyName = port.description + " (" + port.name + ")";
    return port;
}

std::vector<PortInfo> catalogOf(const std::vector<Candidate>& candidates) {
    std::map<int, PortInfo> ports;
    std::map<std::string, std::string> descriptions;
    for (const auto& candidate : candidates) {
        const std::string node = resolvedNode(candidate.devicePath);
        descriptions[node] = candidate.description;
        // A device whose number a link has taken over is out of the map's reach.
        const int number = portNumberOf(candidate.devicePath);
        if (number > 0 && resolvedNode(portDevicePath(number)) == node)
            ports.emplace(number, makePort(number, candidate.devicePath, candidate.description));
    }
    for (const auto& link : portLinks()) {
        const auto known = descriptions.find(link.target);
        ports.emplace(link.number, makePort(link.number, link.target,
                                            known == descriptions.end() ? std::string() : known->second));
    }
    std::vector<PortInfo> list;
    for (auto& [number, port] : ports)
        list.push_back(std::move(port));
    return list;
}

} // namespace

std::vector<PortInfo> PortCatalog::scan(Source source) {
    return catalogOf(source == Source::Udev ? udevCandidates() : sysfsCandidates("/sys"));
}

std::vector<PortInfo> PortCatalog::scanSysfs(const std::string& sysRoot) {
    return catalogOf(sysfsCandidates(sysRoot));
}

} // namespace platform
