#pragma once

#include "engine/BusInterface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The device's commands: factory reset, restart, shelf mode and clearing totals. Each goes only to
// the session's device and is followed by the pause in which the device carries it out.
class DeviceCommands {
public:
    // Whether the device on the bus is the session's; false with the message for the user.
    using DeviceCheck = std::function<bool(std::string& message)>;

    DeviceCommands(BusInterface* bus, DeviceCheck sessionDevice)
        : bus_(bus), sessionDevice_(std::move(sessionDevice)) {}

    // The port follows the device back to its factory settings: 9600 bit/s, 8N1, RTU, address 1.
    bool FactoryReset(std::string& message) const;
    bool Restart(std::string& message) const;
    bool EnterShelfMode(std::string& message) const;
    // "GRANDTOTAL", "TOTALCOMP", "TOTALBCOMP" or "ALLTOTALS"; another id sends a code that clears
    // nothing.
    bool ClearTotal(const std::string& totalId, std::string& message) const;

private:
    bool Run(int32_t reg, int size, uint16_t value, const char* noPortText, const char* failedText,
             std::string& message) const;

    BusInterface* bus_;
    DeviceCheck sessionDevice_;
};
