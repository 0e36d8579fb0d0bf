#pragma once

#include "engine/BusInterface.h"
#include "engine/DeviceResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The device's commands: factory reset, restart, shelf mode and clearing totals. Each goes only to
// the session's device and is followed by the pause in which the device carries it out.
class DeviceCommands {
public:
    // Whether the device on the bus is the session's; a failed check is the command's outcome.
    using DeviceCheck = std::function<DeviceResult()>;

    DeviceCommands(BusInterface* bus, DeviceCheck sessionDevice)
        : bus_(bus), sessionDevice_(std::move(sessionDevice)) {}

    // Each: Success, CommandFailed with the text for the user, or the failed device check.
    // The port follows the device back to its factory settings: 9600 bit/s, 8N1, RTU, address 1.
    DeviceResult FactoryReset() const;
    DeviceResult Restart() const;
    DeviceResult EnterShelfMode() const;
    // "GRANDTOTAL", "TOTALCOMP", "TOTALBCOMP" or "ALLTOTALS"; another id sends a code that clears
    // nothing.
    DeviceResult ClearTotal(const std::string& totalId) const;

private:
    DeviceResult Run(int32_t reg, int size, uint16_t value, const char* noPortText,
                     const char* failedText) const;

    BusInterface* bus_;
    DeviceCheck sessionDevice_;
};
