#pragma once

#include <memory>

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_monitor;

namespace platform {

// Drops the reference that a libudev handle holds.
struct UdevDeleter {
    void operator()(udev* handle) const;
    void operator()(udev_device* handle) const;
    void operator()(udev_enumerate* handle) const;
    void operator()(udev_monitor* handle) const;
};

template <typename Handle> using UdevHandle = std::unique_ptr<Handle, UdevDeleter>;

} // namespace platform
