#pragma once

#include "engine/RegisterBus.h"
#include "model/Deviceclass.h"

#include <cstdint>
#include <optional>
#include <string>

// Who is on the bus: the identity registers of the device (serial number, unit type, firmware and,
// from firmware 3.3.9 on, the variant letter, internal id, model code and option texts).
class DeviceIdentification {
public:
    // Read by Identify only; a parameter at this register is no value of its own.
    static constexpr int32_t ModelCodeRegister = 4616;

    explicit DeviceIdentification(RegisterBus bus) : bus_(bus) {}

    // Reads the identity into the device, starting in the standard mode and following a device that
    // answers only in the alternative one. False with "No device found." (the device unchanged) when
    // one of the numbers cannot be read; missing identity texts stay empty.
    bool Identify(Device& device, std::string& errorText) const;
    // True when the device on the bus has the given device's serial number; otherwise false with a
    // message for the user.
    bool CheckSerialNumber(const Device& device, std::string& errorText) const;
    // The same, telling a device that does not answer from another device.
    enum class SerialCheck { Same, NoAnswer, Other };
    SerialCheck CheckSerial(const Device& device, std::string& errorText) const;

private:
    // The serial number, asked once more in the alternative mode when the device does not answer.
    std::optional<int32_t> ReadSerialNumber() const;

    RegisterBus bus_;
};
