/*
 * Gives UdevHandle's deleter one overload per libudev handle type, each dropping one reference
 * with that type's matching unref call.
 */
#include "platform/UdevHandle.h"

#include <libudev.h>

namespace platform {

void UdevDeleter::operator()(udev* handle) const {
    udev_unref(handle);
}

void UdevDeleter::operator()(udev_device* handle) const {
    udev_device_unref(handle);
}

void UdevDeleter::operator()(udev_enumerate* handle) const {
    udev_enumerate_unref(handle);
}

void UdevDeleter::operator()(udev_monitor* handle) const {
    udev_monitor_unref(handle);
}

} // namespace platform
