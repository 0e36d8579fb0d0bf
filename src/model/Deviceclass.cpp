/*
 * Holds what is known of the device: identity texts, option flags, a cached model-version id and
 * page captions. Option codes arrive as one dash-separated text. They are stored and mapped onto
 * flag members through a single table of member pointers, which hasOption and clearOption also
 * use. Setting the firmware version as a number rebuilds the model-version id; otherwise the id is
 * built on first request.
 */
#include "model/Deviceclass.h"

#include "model/Stringhelperclass.h"

#include <algorithm>

// Default page captions keyed by page number; setPageNames replaces them all.
Device::Device()
    : pageNames_{{10, "Operator"}, {11, "Setup"},         {12, "Logging"}, {13, "Configurator"},
                 {14, "Debug"},    {15, "Communication"}, {25, "Secrets"}} {}

std::string Device::modelVersionId() const {
    // Built only while the cache is empty and a model code exists; an id already built is returned
    // as is.
    if (!modelCode_.empty() && modelVersionId_.empty())
        modelVersionId_ = builtModelVersionId();
    return modelVersionId_;
}

std::string Device::builtModelVersionId() const {
    // Zero or a negative version gives the model code followed by "_000000".
    if (firmwareVersion_ <= 0)
        return modelCode_ + "_000000";
    return modelCode_ + "_" + StringHelper::SixDigitVersionText(firmwareVersion_);
}

std::string Device::firmwareVersionText() const {
    return StringHelper::FirmwareVersionText(firmwareVersion_);
}

std::string Device::serialNumberText() const {
    return StringHelper::SerialNumberText(serialNumber_);
}

bool Device::hasOption(const std::string& code) const {
    // optionFlag is non-const because it hands out a writable pointer; here the flag is only read.
    const bool* flag = const_cast<Device*>(this)->optionFlag(code);
    return flag && *flag;
}

void Device::setUnitType(int32_t unitType) {
    unitType_ = unitType;
    if (unitType == 119)
        optionZP_ = true;
}

void Device::setFirmwareVersion(int32_t version) {
    firmwareVersion_ = version;
    // Unlike setFirmwareVersionText, this keeps the cached id in step with the version.
    modelVersionId_ = builtModelVersionId();
}

void Device::setFirmwareVersionText(const std::string& text) {
    std::string digits = text;
    // Colons are removed first, so "03:07:00" and "030700" both reach ReadInt as "030700".
    digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
    firmwareVersion_ = StringHelper::ReadInt(digits);
}

void Device::setOptions(const std::string& text) {
    optionText_ = text;
    if (text.empty())
        return;
    optionCodes_.clear();
    // The search starts at index 1, so the first character never belongs to a code. Dashes are
    // skipped before each code: "-EG-ZL" gives "EG" (from 1 to 3) and then "ZL" (from 4 to the
    // end).
    size_t start = text.find_first_not_of('-', 1);
    while (start != std::string::npos) {
        size_t end = text.find('-', start);
        optionCodes_.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of('-', end);
    }
    // Codes missing from optionFlag's table stay in optionCodes only.
    for (const auto& code : optionCodes_)
        if (bool* flag = optionFlag(code))
            *flag = true;
}

void Device::clearOption(const std::string& code) {
    if (bool* flag = optionFlag(code))
        *flag = false;
}

// Looks up a code in a static table of pointers to flag members; nullptr for any code not in the
// table, so callers must test the result.
bool* Device::optionFlag(const std::string& code) {
    static const std::pair<const char*, bool Device::*> flags[] = {
        {"EG", &Device::optionEG_}, {"EL", &Device::optionEL_}, {"TP", &Device::optionTP_},
        {"TA", &Device::optionTA_}, {"ZP", &Device::optionZP_}, {"ZL", &Device::optionZL_},
        {"ZU", &Device::optionZU_}, {"ZR", &Device::optionZR_}, {"ZV", &Device::optionZV_}};
    for (const auto& [name, member] : flags)
        if (code == name)
            return &(this->*member);
    return nullptr;
}
