#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the tool knows of the device it configures, connected or chosen for offline configuration:
// identity, option flags, the captions of the model's pages and a few values the pages and the bulk
// write share. serialNumber -1 means no device identified, 0 offline configuration.
class Device {
public:
    Device();

    const std::string& companyName() const { return companyName_; }
    const std::string& deviceLocation() const { return deviceLocation_; }
    int32_t unitType() const { return unitType_; }
    const std::string& modelCode() const { return modelCode_; }
    const std::string& internalId() const { return internalId_; }
    const std::string& optionText() const { return optionText_; }
    const std::vector<std::string>& optionCodes() const { return optionCodes_; }
    int32_t firmwareVersion() const { return firmwareVersion_; }
    int32_t serialNumber() const { return serialNumber_; }
    bool optionEG() const { return optionEG_; }
    bool optionEL() const { return optionEL_; }
    bool optionTP() const { return optionTP_; }
    bool optionTA() const { return optionTA_; }
    bool optionZP() const { return optionZP_; }
    bool optionZL() const { return optionZL_; }
    bool optionZU() const { return optionZU_; }
    bool optionZR() const { return optionZR_; }
    bool optionZV() const { return optionZV_; }
    bool zuMode() const { return zuMode_; }
    bool legacyAddressing() const { return legacyAddressing_; }
    bool writeLogClock() const { return writeLogClock_; }
    int32_t autoKFactorUnit() const { return autoKFactorUnit_; }
    int32_t kFactorFlowmeter() const { return kFactorFlowmeter_; }
    int32_t errorWord() const { return errorWord_; }
    const std::string& variantLetter() const { return variantLetter_; }
    const std::map<int32_t, std::string>& pageNames() const { return pageNames_; }

    // modelCode + "_" + six-digit firmware version; built on first request when a model code is set.
    std::string modelVersionId() const;
    // "03:07:00" for 30700.
    std::string firmwareVersionText() const;
    // Seven digits; "0000000" without a device.
    std::string serialNumberText() const;
    // The flag of an option code ("EG" ... "ZV"); false for any other code.
    bool hasOption(const std::string& code) const;

    void setCompanyName(const std::string& text) { companyName_ = text; }
    void setDeviceLocation(const std::string& text) { deviceLocation_ = text; }
    // Unit type 119 always carries the ticket printer: it sets ZP (and never clears it).
    void setUnitType(int32_t unitType);
    void setModelCode(const std::string& code) { modelCode_ = code; }
    void setInternalId(const std::string& id) { internalId_ = id; }
    void setVariantLetter(const std::string& letter) { variantLetter_ = letter; }
    // Sets the version and rebuilds modelVersionId.
    void setFirmwareVersion(int32_t version);
    // "03:07:00" or "030700"; modelVersionId is not rebuilt.
    void setFirmwareVersionText(const std::string& text);
    // "-EG-ZL": stores the codes and sets their flags; never clears a flag. An empty text only clears
    // optionText.
    void setOptions(const std::string& text);
    void clearOption(const std::string& code);
    void setSerialNumber(int32_t serialNumber) { serialNumber_ = serialNumber; }
    void setZuMode(bool on) { zuMode_ = on; }
    // Nothing in the tool switches legacy addressing on yet; the pages follow it when it is.
    void setLegacyAddressing(bool on) { legacyAddressing_ = on; }
    void setWriteLogClock(bool on) { writeLogClock_ = on; }
    void setAutoKFactorUnit(int32_t value) { autoKFactorUnit_ = value; }
    void setKFactorFlowmeter(int32_t value) { kFactorFlowmeter_ = value; }
    void setErrorWord(int32_t value) { errorWord_ = value; }
    void setPageNames(const std::map<int32_t, std::string>& names) { pageNames_ = names; }

private:
    bool* optionFlag(const std::string& code);
    std::string builtModelVersionId() const;

    std::string companyName_;
    std::string deviceLocation_;
    int32_t unitType_ = 0;
    std::string modelCode_;
    std::string internalId_;
    mutable std::string modelVersionId_;
    std::string optionText_;
    std::vector<std::string> optionCodes_;
    int32_t firmwareVersion_ = 0;
    int32_t serialNumber_ = -1;
    bool optionEG_ = false;
    bool optionEL_ = false;
    bool optionTP_ = false;
    bool optionTA_ = false;
    bool optionZP_ = false;
    bool optionZL_ = false;
    bool optionZU_ = false;
    bool optionZR_ = false;
    bool optionZV_ = false;
    bool zuMode_ = false;
    bool legacyAddressing_ = false;
    bool writeLogClock_ = true;
    int32_t autoKFactorUnit_ = 1;
    int32_t kFactorFlowmeter_ = 0;
    int32_t errorWord_ = 0;
    std::string variantLetter_;
    std::map<int32_t, std::string> pageNames_;
};
