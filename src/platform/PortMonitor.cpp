/*
 * Keeps the last known port list and reports the difference at each check(). A udev netlink
 * monitor for the tty subsystem is set up only in Automatic mode, and only when the daemon's
 * control file exists. If any step of that setup fails, fd() returns -1 and the monitor falls back
 * to rescanning. The constructor takes the first snapshot, so the first check() reports only
 * changes made since construction.
 */
#include "platform/PortMonitor.h"

#include <algorithm>
#include <libudev.h>
#include <unistd.h>

namespace platform {
namespace {

// Without a running daemon the udev netlink group stays silent.
bool udevDaemonRuns() {
    return ::access("/run/udev/control", F_OK) == 0;
}

bool contains(const std::vector<PortInfo>& ports, const PortInfo& port) {
    return std::find_if(ports.begin(), ports.end(), [&](const PortInfo& other) {
               return other.number == port.number && other.devicePath == port.devicePath;
           }) != ports.end();
}

} // namespace

PortMonitor::PortMonitor(Source source) {
    if (source == Source::Automatic && udevDaemonRuns())
        context_.reset(udev_new());
    if (context_)
        monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
    // If the filter or receiving cannot be enabled, the monitor is dropped rather than left half
    // set up.
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "tty", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_.get()) < 0))
        monitor_.reset();
    ports_ = PortCatalog::scan();
}

int PortMonitor::fd() const {
    return monitor_ ? udev_monitor_get_fd(monitor_.get()) : -1;
}

std::vector<PortChange> PortMonitor::check() {
    if (monitor_) {
        // The notices only wake the caller; the rescan below says what they mean.
        while (UdevHandle<udev_device>(udev_monitor_receive_device(monitor_.get()))) {
        }
    }
    std::vector<PortInfo> now = PortCatalog::scan();
    std::vector<PortChange> changes;
    // A port is identified by its number and node together: if COM35 moves from /dev/ttyUSB2 to a
    // linked node, it is reported as removed and then as arrived. A change of description alone is
    // not reported.
    for (const auto& port : ports_) {
        if (!contains(now, port))
            changes.push_back({PortChange::Kind::Removed, port});
    }
    for (const auto& port : now) {
        if (!contains(ports_, port))
            changes.push_back({PortChange::Kind::Arrived, port});
    }
    ports_ = std::move(now);
    return changes;
}

} // namespace platform
