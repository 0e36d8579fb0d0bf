/*
 * Reads the device's identity registers over the register bus and fills a Device with them, or
 * compares the serial number on the bus with a known device. Every exchange starts with the serial
 * number, read by ReadSerialNumber, which switches the bus to the alternative mode when the first
 * attempt fails. Identify first sets the standard mode, so the alternative mode is used only for a
 * device that answered nothing in the standard one. The variant letter and the three identity
 * texts are read only above a firmware threshold, and their absence never fails identification.
 */
#include "engine/DeviceIdentification.h"

#include "engine/RegisterCodec.h"

#include <span>
#include <utility>
#include <vector>

namespace {

constexpr int32_t UnitTypeRegister = 160;
constexpr int32_t FirmwareVersionRegister = 162;
constexpr int32_t SerialNumberRegister = 165;
constexpr int32_t PresenceRegister = 173;
constexpr int32_t VariantLetterRegister = 4608;
constexpr int32_t InternalIdRegister = 4615;
constexpr int32_t OptionTextRegister = 4617;

// Sizes of the identity values, in bytes.
constexpr int SerialNumberSize = 4;
constexpr int PresenceSize = 1;
constexpr int UnitTypeSize = 2;
constexpr int FirmwareVersionSize = 4;
constexpr int VariantLetterSize = 1;
constexpr int IdentityTextSize = 32;
// Older firmware has no identity texts.
constexpr uint32_t TextIdentityAbove = 30308;
// Unit types of devices without identity texts, and the model codes they stand for.
constexpr int32_t Kt500UnitType = 1122;
constexpr int32_t M4700UnitType = 1121;

// The size comes from the array type, so a buffer is always decoded whole and no caller passes a
// length.
template <size_t N> uint64_t numberOf(const uint8_t (&image)[N]) {
    return RegisterCodec::NumberFromImage(std::span<const uint8_t>(image, N));
}

} // namespace

std::optional<int32_t> DeviceIdentification::ReadSerialNumber() const {
    uint8_t serial[SerialNumberSize] = {};
    bool ok = bus_.Read(serial, SerialNumberSize, SerialNumberRegister);
    // Nothing here switches the mode back, whether or not the second attempt succeeds.
    if (!ok) {
        bus_.SetCommMode(BusInterface::Alternative);
        ok = bus_.Read(serial, SerialNumberSize, SerialNumberRegister);
    }
    if (!ok)
        return std::nullopt;
    return static_cast<int32_t>(numberOf(serial));
}

bool DeviceIdentification::Identify(Device& device, std::string& errorText) const {
    if (!bus_.HasBus()) {
        errorText = "No device found.";
        return false;
    }
    bus_.SetCommMode(BusInterface::Standard);
    uint8_t presence[PresenceSize] = {}, unitType[UnitTypeSize] = {}, version[FirmwareVersionSize] = {};
    const std::optional<int32_t> serial = ReadSerialNumber();
    // The reads short-circuit: after the first failure the rest are skipped. The device is
    // untouched on failure because every setter comes later.
    const bool ok = serial && bus_.Read(presence, PresenceSize, PresenceRegister) &&
                    bus_.Read(unitType, UnitTypeSize, UnitTypeRegister) &&
                    bus_.Read(version, FirmwareVersionSize, FirmwareVersionRegister);
    if (!ok) {
        errorText = "No device found.";
        return false;
    }

    const auto firmware = static_cast<uint32_t>(numberOf(version));
    uint8_t letter[VariantLetterSize] = {};
    std::vector<uint8_t> internalId(IdentityTextSize), modelCode(IdentityTextSize), options(IdentityTextSize);
    // Missing identity texts are no error: they stay empty.
    if (firmware > TextIdentityAbove) {
        const std::pair<uint8_t*, int32_t> texts[] = {{internalId.data(), InternalIdRegister},
                                                      {modelCode.data(), ModelCodeRegister},
                                                      {options.data(), OptionTextRegister}};
        // The texts are read only after the letter was read. The first failed text read ends the
        // loop, so the texts after it are not read and keep their zeroed buffers.
        if (bus_.Read(letter, VariantLetterSize, VariantLetterRegister))
            for (const auto& [buffer, reg] : texts)
                if (!bus_.Read(buffer, IdentityTextSize, reg))
                    break;
    }
    const std::string internalIdText = RegisterCodec::TextFromImage(internalId);
    std::string modelCodeText = RegisterCodec::TextFromImage(modelCode);
    // Only the low 16 bits of the two-byte image count, so the unit type is never negative.
    const int32_t unitTypeNumber = static_cast<uint16_t>(numberOf(unitType));
    // Devices without identity texts are known by their unit type.
    if (internalIdText.empty() && unitTypeNumber == Kt500UnitType)
        modelCodeText = "KT500";
    else if (internalIdText.empty() && unitTypeNumber == M4700UnitType)
        modelCodeText = "M4700";

    device.setUnitType(unitTypeNumber);
    // serial holds a value here because ok required it.
    device.setSerialNumber(*serial);
    device.setFirmwareVersion(static_cast<int32_t>(firmware));
    // Firmware without the letter register leaves no letter rather than a zero character.
    device.setVariantLetter(letter[0] ? std::string(1, static_cast<char>(letter[0])) : std::string());
    device.setInternalId(internalIdText);
    device.setModelCode(modelCodeText);
    device.setOptions(RegisterCodec::TextFromImage(options));
    device.setFirmwareVersion(device.firmwareVersion());
    return true;
}

bool DeviceIdentification::CheckSerialNumber(const Device& device, std::string& errorText) const {
    return CheckSerial(device, errorText) == SerialCheck::Same;
}

DeviceIdentification::SerialCheck DeviceIdentification::CheckSerial(const Device& device,
                                                                    std::string& errorText) const {
    const std::optional<int32_t> found = ReadSerialNumber();
    if (!found) {
        errorText = "Unable to communicate with device.";
        return SerialCheck::NoAnswer;
    }
    if (*found == device.serialNumber())
        return SerialCheck::Same;
    // Adding 10000000 and dropping the first digit pads the number to seven digits. For example,
    // 1234 becomes "10001234", which is shown as "0001234". A number of eight or more digits shows
    // only the seven digits after its first.
    const std::string digits = std::to_string(int64_t{*found} + 10000000);
    errorText = "Found a device with a different serialnumber!\r\nExpected: " + device.serialNumberText() +
                " Found: " + digits.substr(1, 7) +
                "\r\nPlease go to the configuration page to identify this new device.";
    return SerialCheck::Other;
}
