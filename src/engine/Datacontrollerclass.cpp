#include "engine/Datacontrollerclass.h"

#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DataFiles.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using Helper = StringHelper;

// Totals the device counts in 64 bits without sign.
bool isUnsignedTotal(const std::string& id) {
    return id == "TOTALCOMP" || id == "ACCTOTALCOMP" || id == "GRANDACCTOTAL" || id == "ACCTOTALCOMPB";
}

const char* const UnitWords[] = {"pulses", "pulse",  "seconds", "%",
                                 "mult",   "Kelvin", "/16",     "ms (default 15 ms)"};

bool isUnitWord(const std::string& item) {
    return std::find(std::begin(UnitWords), std::end(UnitWords), item) != std::end(UnitWords);
}

// Texts of the error word's bits 0..12; the first seven carry their own " / " separator.
const char* const ErrorBitTexts[] = {"PCF error / ",
                                     "EEPROM error / ",
                                     "Initialization error / ",
                                     "EEPROM log error / ",
                                     "IO expander base error / ",
                                     "IO expander interface error / ",
                                     "Linearization error / ",
                                     "K-Factor conversion error",
                                     "PT100 ADC error",
                                     "Total S-factor calculation error",
                                     "TPC calculation error",
                                     "Temperature sensor out of range error",
                                     "Temperature sensor out of range error"};

int32_t low32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void appendPart(std::string& text, size_t itemPosition, const std::string& part) {
    if (itemPosition == 1)
        text = part;
    else
        text += " / " + part;
}

} // namespace

void DataController::ReleaseParameters(std::vector<Parameter*>::iterator first,
                                       std::vector<Parameter*>::iterator last) {
    for (; first != last; ++first)
        delete *first;
}

void DataController::ReleaseParameters() {
    ReleaseParameters(parameters.begin(), parameters.end());
    parameters.clear();
    parametersById.clear();
}

bool DataController::LoadModel(std::string modelCode, std::string internalId, std::string firmwareVersion,
                               std::string& errorText) {
    fileManager = FileManager(modelCode, internalId, firmwareVersion, errorText);
    if (errorText.size() > 1)
        return false;

    for (auto& [name, entries] : FileManager::readLists())
        valueLists.emplace(name, std::move(entries));
    valueLists.emplace("fill", std::vector<std::string>{});

    const std::string& letterSource = internalId.empty() ? modelCode : internalId;
    device.setVariantLetter(letterSource.substr(0, 1));

    const SpecialPages pages = SelectPages();
    for (const auto& [id, fields] : fileManager.definitionLines()) {
        if (fields.size() < 10)
            continue;
        if (!PassesOptionRules(pages, Helper::ReadInt(fields[3]), id))
            continue;
        parameters.push_back(CreateParameter(id, fields));
    }
    LoadLabels();
    RebuildIndex();
    ApplyLabels();
    return true;
}

DataController::SpecialPages DataController::SelectPages() {
    SpecialPages pages;
    std::map<int32_t, std::string> kept;
    for (const auto& [number, fields] : fileManager.pageLines()) {
        const std::string caption = fields.empty() ? std::string() : fields[0];
        bool keep = true;
        if (caption == "Datalogging") {
            keep = device.optionZL();
            if (!keep)
                pages.datalogging = number;
        } else if (caption == "Ticket") {
            keep = device.optionZP();
        } else if (caption == "Runtime") {
            pages.runtime = number;
        } else if (caption == "Pressure") {
            keep = device.optionEG();
            pages.pressure = number;
        } else if (caption == "Temperature") {
            keep = device.optionTP() || device.optionTA();
            pages.temperature = number;
        } else if (caption == "Formula") {
            keep = device.optionEG() || device.optionEL();
            pages.formula = number;
        }
        if (keep)
            kept[number] = caption;
    }
    device.setPageNames(kept);
    return pages;
}

bool DataController::PassesOptionRules(const SpecialPages& pages, int32_t page, const std::string& id) const {
    const Device& d = device;
    auto begins = [&id](const char* prefix) { return Helper::BeginsWith(id, prefix); };

    if (page == pages.datalogging && !d.optionZL())
        return false;
    if (page == pages.pressure) {
        if (!d.optionEG())
            return false;
    } else if (page == pages.formula) {
        if (d.optionEL() ? !begins("EL") : d.optionEG() ? !begins("EG") : true)
            return false;
    } else if (page == pages.temperature) {
        if (d.optionTA() ? !begins("TA") : d.optionTP() ? !begins("TP") : true)
            return false;
    }
    if (page == pages.runtime) {
        if (begins("TP") || begins("TA")) {
            if (d.optionTA() ? begins("TP") : d.optionTP() ? begins("TA") : true)
                return false;
        }
        if (begins("EL") || begins("EG")) {
            if (d.optionEG() ? begins("EL") : d.optionEL() ? begins("EG") : true)
                return false;
        }
    }
    if (!d.optionZU()) {
        // From firmware 3.7.1 on, only the mode switch itself needs the option.
        if (d.firmwareVersion() >= 30701 ? id == "ZUMODE" : begins("ZU"))
            return false;
    }
    if (d.optionZL() && begins("NZL"))
        return false;
    if (d.optionZP() || d.unitType() == 119)
        return id != "COMMODE";
    return !begins("PRT");
}

Parameter* DataController::CreateParameter(const std::string& id,
                                           const std::vector<std::string>& fields) const {
    auto list = valueLists.find(fields[5]);
    const bool isText = fields.size() > 10 && Helper::ReadInt(fields[10]) != 0;
    auto* parameter =
        new Parameter(fields[0], Helper::ReadInt(fields[1]), Helper::ReadInt(fields[2]),
                      Helper::ReadInt(fields[3]), int64_t{Helper::ReadInt(fields[4])},
                      list == valueLists.end() ? std::vector<std::string>{} : list->second,
                      Helper::ReadInt(fields[6]), Helper::ReadInt(fields[7]) != 0, Helper::ReadInt(fields[8]),
                      Helper::ReadInt(fields[9]), isText, fields[4]);
    parameter->setId(id);
    return parameter;
}

void DataController::LoadLabels() {
    for (const auto& [id, fields] : fileManager.labelLines()) {
        if (fields.size() < 3)
            continue;
        std::vector<std::string> items;
        std::copy_if(fields.begin() + 2, fields.end(), std::back_inserter(items),
                     [](const std::string& field) { return field != "0"; });
        labels.emplace_back(id, fields[0], std::move(items), Helper::ReadInt(fields[1]));
    }
}

void DataController::RebuildIndex() {
    parametersById.clear();
    for (Parameter* parameter : parameters)
        parametersById[parameter->id()] = parameter;
}

std::vector<Parameter*> DataController::ParametersOfPage(int32_t page) const {
    std::vector<Parameter*> result;
    std::copy_if(parameters.begin(), parameters.end(), std::back_inserter(result),
                 [page](const Parameter* parameter) { return parameter->page() == page; });
    return result;
}

std::string DataController::ToolVersionText() {
    toolVersion = "Version: " + std::to_string(3) + "." + std::to_string(4);
    return toolVersion;
}

namespace {

std::vector<std::string> distinctPrefixes(char separator) {
    std::vector<std::string> result;
    for (const auto& name : FileManager::listDefinitionFolder()) {
        std::string prefix = name.substr(0, name.find(separator));
        if (prefix.empty() || prefix == "lbl" || prefix[0] == '.')
            continue;
        if (std::find(result.begin(), result.end(), prefix) == result.end())
            result.push_back(prefix);
    }
    return result;
}

} // namespace

std::vector<std::string> DataController::ListModels() {
    return distinctPrefixes('_');
}

std::vector<std::string> DataController::ListModelFiles() {
    return distinctPrefixes('.');
}

std::vector<std::string> DataController::ListVersions(const std::string& model) {
    std::vector<std::string> versions;
    for (const auto& name : FileManager::listDefinitionFolder()) {
        if (name.substr(0, name.find('_')) != model)
            continue;
        auto lines = platform::readCfgLines("dev/" + name);
        if (!lines)
            continue;
        for (const auto& line : *lines) {
            if (!Helper::IsVersionLine(line))
                continue;
            auto listed = Helper::VersionList(line);
            versions.insert(versions.end(), listed.begin(), listed.end());
        }
    }
    return versions;
}

std::string DataController::FixedPointText(int64_t value, int decimals, bool asUnsigned) {
    return Helper::FixedPointText(value, decimals, asUnsigned);
}

std::string DataController::FloatText(float value, int decimals) {
    return Helper::FloatText(value, decimals);
}

Parameter* DataController::Find(const std::string& id) const {
    auto it = parametersById.find(id);
    return it == parametersById.end() ? nullptr : it->second;
}

// The list entry a selector parameter currently selects, without its unit-system code ("h-gal" is
// shown as "gal"); empty for an unknown selector or a value outside its list.
std::string DataController::SelectedEntry(const std::string& selectorId) const {
    const Parameter* selector = Find(selectorId);
    if (!selector)
        return {};
    const int32_t index = low32(selector->intValue());
    const auto& entries = selector->listEntries();
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return {};
    const std::string& entry = entries[index];
    return entry.size() >= 2 && entry[1] == '-' ? entry.substr(2) : entry;
}

void DataController::ApplyLabels() {
    for (const ParamLabel& label : labels) {
        if (label.items().empty())
            continue;
        Parameter* target = Find(label.items()[0]);
        if (!target)
            continue;
        if (label.kind() == "VAL")
            ApplyValueLabel(label, *target);
        else if (label.kind() == "UNIT" && target->id() == "ERRORS")
            ApplyErrorLabel(label, *target);
        else if (label.kind() == "UNIT")
            ApplyUnitLabel(label, *target);
        ApplyErrorOverride(*target);
    }
}

void DataController::ApplyValueLabel(const ParamLabel& label, Parameter& target) {
    const auto& items = label.items();
    int32_t decimals = label.number();
    if (items.size() >= 2) {
        const Parameter* source = Find(items[1]);
        if (!source)
            return;
        decimals = low32(source->intValue());
    }
    const std::string& id = target.id();
    if (Helper::BeginsWith(id, "PRTHEADER")) {
        target.setValueText(FixedPointText(static_cast<int64_t>(target.textValue().size()), decimals, false));
    } else if (target.isFloatKind()) {
        target.setValueText(FloatText(target.floatValue(), decimals));
    } else if (isUnsignedTotal(id)) {
        target.setValueText(FixedPointText(target.intValue(), decimals, true));
    } else {
        int64_t value = low32(target.intValue());
        // These models keep the sign of the analog output range in a separate parameter.
        if (Helper::BeginsWith(id, "ANALOGRATE") && Helper::BeginsWith(device.modelVersionId(), "K327") &&
            items.size() >= 3) {
            const Parameter* sign = Find(items[2]);
            if (sign && low32(sign->intValue()) > 0)
                value = -value;
        }
        target.setValueText(FixedPointText(value, decimals, false));
    }
}

void DataController::ApplyErrorLabel(const ParamLabel& label, Parameter& target) {
    const int32_t errors = low32(target.intValue());
    std::string text = std::to_string(errors) + " - ";
    if (label.items().size() >= 2) {
        for (int bit = 0; bit <= 12; ++bit)
            if (errors & (1 << bit))
                text += ErrorBitTexts[bit];
        size_t slash = text.rfind('/');
        if (slash != std::string::npos && slash + 2 >= text.size() && slash > 0)
            text.resize(slash - 1);
        if (errors == 0)
            text += "No errors";
        else if (text.size() < 8)
            text += "Unknown error";
    }
    target.setUnitText(text);
}

void DataController::ApplyUnitLabel(const ParamLabel& label, Parameter& target) {
    const auto& items = label.items();
    std::string text;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item == "mult") {
            if (i + 1 < items.size() && Find(items[i + 1])) {
                std::string entry = SelectedEntry(items[i + 1]);
                if (!entry.empty())
                    text += " " + entry;
            }
            if (!text.empty())
                target.setUnitText(text);
            return;
        }
        if (isUnitWord(item)) {
            appendPart(text, i, item);
        } else {
            std::string entry = SelectedEntry(item);
            if (!entry.empty())
                appendPart(text, i, entry);
        }
        if (!text.empty())
            target.setUnitText(text);
    }
}

// A broken temperature or pressure sensor makes the device report nonsense for these values.
void DataController::ApplyErrorOverride(Parameter& target) {
    const int32_t errorWord = device.errorWord();
    const std::string& id = target.id();
    const bool temperatureFault = errorWord == 2048 || errorWord == 6144;
    const bool pressureFault = errorWord == 4096 || errorWord == 6144;
    if ((temperatureFault && (id == "TARUNTEMP" || id == "TPRUNTEMP")) ||
        (pressureFault && id == "EGRUNPRESS"))
        target.setTexts("", "Error");
}

// ---------------------------------------------------------------------------------------------------
// Device operations

namespace {

// Fixed registers of every device.
constexpr int32_t PointSelectorRegister = 13;
constexpr int32_t CommandRegister = 25;
constexpr int32_t ShelfModeRegister = 81;
constexpr int32_t UnitTypeRegister = 160;
constexpr int32_t FirmwareVersionRegister = 162;
constexpr int32_t SerialNumberRegister = 165;
constexpr int32_t PresenceRegister = 173;
constexpr int32_t VariantLetterRegister = 4608;
constexpr int32_t InternalIdRegister = 4615;
constexpr int32_t ModelCodeRegister = 4616;
constexpr int32_t OptionTextRegister = 4617;
constexpr int32_t ClearTotalsRegister = 4640;
constexpr int IdentityTextSize = 32;
// Older firmware has no identity texts.
constexpr uint32_t TextIdentityAbove = 30308;

constexpr uint16_t FactoryResetCommand = 32694;
constexpr uint16_t RestartCommand = 24801;
constexpr int32_t ServicePassCode = 592614;
constexpr int CommandPauseMs = 4000;

constexpr int StandardMode = 0;
constexpr int AlternativeMode = 1;

template <typename T> T fromLittleEndian(const uint8_t* bytes, int size) {
    uint64_t value = 0;
    for (int i = std::min(size, 8) - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return static_cast<T>(value);
}

void toLittleEndian(uint64_t value, uint8_t* bytes, int size) {
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

// A value delivered little-endian holds the registers' bytes in reverse transmission order.
std::string textFromRegisters(const std::vector<uint8_t>& littleEndian) {
    std::string text;
    for (auto it = littleEndian.rbegin(); it != littleEndian.rend(); ++it)
        if (*it != 0)
            text += static_cast<char>(*it);
    return text;
}

// A text occupies whole registers; the bytes of an odd-sized one are padded at the end, so the first
// character stays in the first register's high byte.
int textTransferSize(int32_t byteSize) {
    return (byteSize + 1) / 2 * 2;
}

std::string exceptionText(int code) {
    switch (code) {
    case 1:
        return "1, Illegal function";
    case 2:
        return "2, Illegal data address";
    case 3:
        return "3, Illegal data value";
    case 4:
        return "4, Failure in associated device";
    case 6:
        return "6, Device in write protect mode";
    default:
        return {};
    }
}

bool isDateOrTime(const std::string& id) {
    return id == "LOGTIME" || id == "LOGDATE" || id == "NZLTIME" || id == "NZLDATE" || id == "PULSEFREQ";
}

bool isLinkSetting(const std::string& id) {
    return Helper::BeginsWith(id, "COM") || Helper::BeginsWith(id, "PRTCOM") ||
           Helper::BeginsWith(id, "ZCOM");
}

constexpr uint64_t Low24 = 0xFFFFFF;

} // namespace

DataController::DataController(BusInterface* bus) : modbus(bus) {
    if (modbus)
        modbus->SetCommMode(StandardMode);
}

uint8_t DataController::Slave() const {
    return modbus ? modbus->BusAddress() : 0;
}

bool DataController::ReadBytes(uint8_t* destination, int size, int32_t reg) {
    if (!modbus || size < 1 || size > 255 || reg < 0 || reg > 0xFFFF)
        return false;
    return modbus->ReadValue(destination, Slave(), size, static_cast<uint16_t>(reg)) == 0;
}

bool DataController::WriteBytes(const uint8_t* source, int size, int32_t reg) {
    if (!modbus || size < 1 || size > 255 || reg < 0 || reg > 0xFFFF)
        return false;
    return modbus->WriteValue(source, Slave(), size, static_cast<uint16_t>(reg)) == 0;
}

bool DataController::ReadTextParameter(Parameter* parameter) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(textTransferSize(parameter->byteSize()), 0)));
    if (!ReadBytes(buffer.data(), static_cast<int>(buffer.size()), parameter->registerAddress()))
        return false;
    std::string text = textFromRegisters(buffer);
    text.erase(text.find_last_not_of(" \n\r\t") + 1);
    parameter->setTextValue(text);
    return true;
}

bool DataController::WriteTextParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    std::string text = parameter->textValue();
    if (text.size() < static_cast<size_t>(std::max(size, 0)))
        text.append(static_cast<size_t>(size) - text.size(), ' ');
    // Of a longer text the device receives the last byteSize characters.
    const std::string sent = text.substr(text.size() - static_cast<size_t>(std::max(size, 0)));
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(textTransferSize(size), 0)), 0);
    std::copy(sent.rbegin(), sent.rend(), buffer.end() - static_cast<long>(sent.size()));
    return WriteBytes(buffer.data(), static_cast<int>(buffer.size()), parameter->registerAddress());
}

// Reads byteSize bytes; the storage takes as many of them as it holds, its higher bytes stay.
bool DataController::ReadNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, 0)));
    if (!ReadBytes(buffer.data(), size, parameter->registerAddress()))
        return false;
    auto storage = parameter->valueStorage();
    std::copy_n(buffer.begin(), std::min(buffer.size(), storage.size()), storage.begin());
    return true;
}

bool DataController::WriteNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, 0)), 0);
    auto storage = std::as_const(*parameter).valueStorage();
    std::copy_n(storage.begin(), std::min(buffer.size(), storage.size()), buffer.begin());
    return WriteBytes(buffer.data(), size, parameter->registerAddress());
}

// --- Identification

bool DataController::Identify(std::string& errorText) {
    logStarted = false;
    if (!modbus) {
        errorText = "No device found.";
        return false;
    }
    modbus->SetCommMode(StandardMode);
    uint8_t serial[4] = {}, presence[1] = {}, unitType[2] = {}, version[4] = {};
    bool ok = ReadBytes(serial, 4, SerialNumberRegister);
    if (!ok) {
        modbus->SetCommMode(AlternativeMode);
        ok = ReadBytes(serial, 4, SerialNumberRegister);
    }
    ok = ok && ReadBytes(presence, 1, PresenceRegister) && ReadBytes(unitType, 2, UnitTypeRegister) &&
         ReadBytes(version, 4, FirmwareVersionRegister);
    if (!ok) {
        errorText = "No device found.";
        return false;
    }

    const uint32_t firmware = fromLittleEndian<uint32_t>(version, 4);
    uint8_t letter[1] = {};
    std::vector<uint8_t> internalId(IdentityTextSize), modelCode(IdentityTextSize), options(IdentityTextSize);
    // Missing identity texts are no error: they stay empty.
    if (firmware > TextIdentityAbove) {
        const std::pair<uint8_t*, int32_t> texts[] = {{internalId.data(), InternalIdRegister},
                                                      {modelCode.data(), ModelCodeRegister},
                                                      {options.data(), OptionTextRegister}};
        if (ReadBytes(letter, 1, VariantLetterRegister))
            for (const auto& [buffer, reg] : texts)
                if (!ReadBytes(buffer, IdentityTextSize, reg))
                    break;
    }
    const std::string internalIdText = textFromRegisters(internalId);
    std::string modelCodeText = textFromRegisters(modelCode);
    const int32_t unitTypeNumber = fromLittleEndian<uint16_t>(unitType, 2);
    // Devices without identity texts are known by their unit type.
    if (internalIdText.empty() && unitTypeNumber == 1122)
        modelCodeText = "KT500";
    else if (internalIdText.empty() && unitTypeNumber == 1121)
        modelCodeText = "M4700";

    device.setUnitType(unitTypeNumber);
    device.setSerialNumber(fromLittleEndian<int32_t>(serial, 4));
    device.setFirmwareVersion(static_cast<int32_t>(firmware));
    // Firmware without the letter register leaves no letter rather than a zero character.
    device.setVariantLetter(letter[0] ? std::string(1, static_cast<char>(letter[0])) : std::string());
    device.setInternalId(internalIdText);
    device.setModelCode(modelCodeText);
    device.setOptions(textFromRegisters(options));
    device.setFirmwareVersion(device.firmwareVersion());
    return true;
}

bool DataController::CheckSerialNumber(std::string& errorText) {
    logStarted = false;
    uint8_t serial[4] = {};
    bool ok = ReadBytes(serial, 4, SerialNumberRegister);
    if (!ok && modbus) {
        modbus->SetCommMode(AlternativeMode);
        ok = ReadBytes(serial, 4, SerialNumberRegister);
    }
    if (!ok) {
        errorText = "Unable to communicate with device.";
        return false;
    }
    const int32_t found = fromLittleEndian<int32_t>(serial, 4);
    if (found == device.serialNumber())
        return true;
    const std::string digits = std::to_string(int64_t{found} + 10000000);
    errorText = "Found a device with a different serialnumber!\r\nExpected: " + device.serialNumberText() +
                " Found: " + digits.substr(1, 7) +
                "\r\nPlease go to the configuration page to identify this new device.";
    return false;
}

void DataController::SetPassCode(int32_t code) {
    if (code != ServicePassCode)
        return;
    if (Parameter* passCode = Find("passCode"))
        passCode->setIntValue(code);
}

// --- Read all and write all

std::string DataController::ErrorLogPath(const char* logName) {
    return (platform::appDataDir() / (std::string(logName) + Helper::FileStampText() + ".txt")).string();
}

void DataController::FinishParameter(bool ok, const std::string& logPath, const Parameter& parameter,
                                     std::string& errorText) {
    if (ok)
        return;
    LogError(logPath, parameter.name(), parameter.valueStorage());
    errorText = "Please check the error log: " + logPath + " .";
}

void DataController::LogError(const std::string& logPath, const std::string& name,
                              std::span<const uint8_t> value) {
    if (!logStarted) {
        logStarted = true;
        FileManager::createLog(logPath, device.modelVersionId(), toolVersion);
    }
    const int lowestByte = value.empty() ? 0 : static_cast<int8_t>(value[0]);
    FileManager::appendLog(logPath, name, lowestByte, exceptionText(modbus ? modbus->ExceptionCode() : 0));
}

// The point number goes to the selector register before each point's value.
bool DataController::SelectPoint(const Parameter& point) {
    const uint8_t number = static_cast<uint8_t>(point.position());
    return WriteBytes(&number, 1, PointSelectorRegister);
}

// "FREQ3" pairs with "MFACT3".
Parameter* DataController::MFactorOf(const std::vector<Parameter*>& work, const std::string& pointId) const {
    if (pointId.size() < 5)
        return nullptr;
    const std::string id = "MFACT" + pointId.substr(4, 1);
    auto found = std::find_if(work.begin(), work.end(), [&id](const Parameter* p) { return p->id() == id; });
    return found == work.end() ? nullptr : *found;
}

void DataController::FollowCommMode(const Parameter& zuMode) {
    device.setZuMode(zuMode.intValue() != 0);
    if (modbus)
        modbus->SetCommMode(device.zuMode() ? AlternativeMode : StandardMode);
}

bool DataController::ReadAll(std::string& errorText, int32_t page) {
    logStarted = false;
    if (!CheckSerialNumber(errorText))
        return false;
    const std::vector<Parameter*> work = page != 0 ? ParametersOfPage(page) : parameters;
    const std::string logPath = ErrorLogPath("ReadLog");
    for (size_t done = 0; done < work.size(); ++done) {
        FinishParameter(ReadOne(*work[done], work), logPath, *work[done], errorText);
        if (progress)
            progress(done + 1, work.size());
    }
    return true;
}

bool DataController::ReadOne(Parameter& parameter, const std::vector<Parameter*>& work) {
    const std::string& id = parameter.id();
    const int32_t reg = parameter.registerAddress();
    // Register 0 is no register; the model code is read by Identify only.
    if (reg == 0 || reg == ModelCodeRegister)
        return true;
    if (parameter.isTextKind())
        return ReadTextParameter(&parameter);
    if (Helper::BeginsWith(id, "FREQ")) {
        if (!SelectPoint(parameter))
            return false;
        uint8_t packed[8] = {};
        if (!ReadBytes(packed, std::min(parameter.byteSize(), 8), reg))
            return false;
        const uint64_t value = fromLittleEndian<uint64_t>(packed, 8);
        parameter.setIntValue(static_cast<int64_t>(value & Low24));
        if (Parameter* mFactor = MFactorOf(work, id))
            mFactor->setIntValue(static_cast<int64_t>(value >> 24 & Low24));
        return true;
    }
    if (Helper::BeginsWith(id, "MFACT") || id == "PULSEFREQ")
        return true;
    if (!ReadNumberParameter(&parameter))
        return false;
    if (id == "ZUMODE")
        FollowCommMode(parameter);
    else if (id == "ERRORS")
        device.setErrorWord(low32(parameter.intValue()));
    return true;
}

bool DataController::WriteAll(std::string& errorText, int32_t page) {
    logStarted = false;
    if (!CheckSerialNumber(errorText))
        return false;
    const std::vector<Parameter*> work = page != 0 ? ParametersOfPage(page) : parameters;
    const std::string logPath = ErrorLogPath("WriteLog");
    for (size_t done = 0; done < work.size(); ++done) {
        FinishParameter(WriteOne(*work[done], work), logPath, *work[done], errorText);
        if (progress)
            progress(done + 1, work.size());
    }
    return true;
}

// The K-factor and linearization settings that the automatic K-factor unit and the second flowmeter
// make irrelevant are left alone on the device.
bool DataController::TakesPartInWriteAll(const std::string& id) const {
    auto begins = [&id](const char* prefix) { return Helper::BeginsWith(id, prefix); };
    if (begins("MFACT"))
        return false;
    if (begins("FREQ"))
        return device.kFactorFlowmeter() == 0;
    if (begins("KFACTFLOWMTRB"))
        return device.kFactorFlowmeter() != 0;
    if (begins("KFACTFLOWMTR"))
        return device.autoKFactorUnit() != 0;
    if (begins("KFACTTOTAL") || begins("KFACTFLOWR"))
        return device.autoKFactorUnit() == 0;
    return true;
}

bool DataController::SentByWriteAll(const Parameter& parameter) const {
    const std::string& id = parameter.id();
    if (parameter.access() != 1 || parameter.registerAddress() == 0)
        return false;
    if (parameter.isTextKind())
        return true;
    // The log clock is set once per session; the device clock has buttons of its own.
    if (isDateOrTime(id))
        return device.writeLogClock() && (id == "LOGTIME" || id == "LOGDATE");
    return TakesPartInWriteAll(id);
}

bool DataController::WriteOne(Parameter& parameter, const std::vector<Parameter*>& work) {
    if (!SentByWriteAll(parameter))
        return true;
    const std::string& id = parameter.id();
    bool ok;
    if (parameter.isTextKind())
        ok = WriteTextParameter(&parameter);
    else if (Helper::BeginsWith(id, "FREQ"))
        ok = WriteLinearizationPoint(parameter, work);
    else
        ok = WriteNumberParameter(&parameter);
    // The device answers in its new mode from the next request on.
    if (ok && id == "ZUMODE" && !parameter.isTextKind())
        FollowCommMode(parameter);
    if (ok && isLinkSetting(id))
        FollowLinkSetting(parameter);
    return ok;
}

bool DataController::WriteLinearizationPoint(Parameter& point, const std::vector<Parameter*>& work) {
    if (!SelectPoint(point))
        return false;
    const Parameter* mFactor = MFactorOf(work, point.id());
    const uint64_t m = mFactor ? static_cast<uint64_t>(mFactor->intValue()) & Low24 : 0;
    const uint64_t f = static_cast<uint64_t>(point.intValue()) & Low24;
    const int size = std::min(point.byteSize(), 8);
    uint8_t packed[8] = {};
    toLittleEndian(m << 24 | f, packed, size);
    return WriteBytes(packed, size, point.registerAddress());
}

// The device answers with its new settings from the next request on; the port follows it (the port
// setup ignores the line settings while they are locked, the address never is).
void DataController::FollowLinkSetting(const Parameter& parameter) {
    if (!modbus)
        return;
    const std::string& id = parameter.id();
    const int64_t value = parameter.intValue();
    if (id == "COMSPEED") {
        modbus->SetSpeedIndex(value == 4 ? 3 : static_cast<int>(value));
    } else if (id == "COMADDRESS") {
        if (value >= 1 && value <= 255)
            modbus->SetBusAddress(static_cast<uint8_t>(value));
    } else if (id == "COMMODE" || id == "PRTCOMMODE") {
        if (value == 1 || value == 3)
            modbus->SetProtocol(1);
        else if (value == 2)
            modbus->SetProtocol(0);
    } else if (id == "ZCOMDATABITS" || id == "COMDATABITS") {
        modbus->SetDataBitsIndex(static_cast<int>(value));
    } else if (id == "COMPARITY") {
        modbus->SetParityIndex(static_cast<int>(value));
    }
}

bool DataController::WriteParameter(Parameter* parameter) {
    logStarted = false;
    return WriteNumberParameter(parameter);
}

void DataController::MirrorKFactorSettings() {
    if (const Parameter* unit = Find("FLOWMTRAUTOKUNIT"))
        device.setAutoKFactorUnit(low32(unit->intValue()));
    if (const Parameter* flowmeters = Find("KFACTFLOWMTR"))
        device.setKFactorFlowmeter(low32(flowmeters->intValue()));
}

// --- Device commands

bool DataController::RunCommand(int32_t reg, int size, uint16_t value, const char* noPortText,
                                const char* failedText, std::string& message) {
    if (!modbus || modbus->PortNumber() == 0) {
        message = noPortText;
        return false;
    }
    if (!CheckSerialNumber(message))
        return false;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (!WriteBytes(bytes, size, reg)) {
        message = failedText;
        return false;
    }
    // The device carries the command out within this time; it may not answer meanwhile.
    modbus->WaitPumping(CommandPauseMs);
    return true;
}

bool DataController::FactoryReset(std::string& message) {
    if (!RunCommand(CommandRegister, 2, FactoryResetCommand, "No com port.",
                    "Unable to send reset command to device. Check if device is connected.", message))
        return false;
    // The device is back at its factory communication settings: 9600 bit/s, 8N1, RTU, address 1.
    modbus->SetSpeedIndex(3);
    modbus->SetDataBitsIndex(0);
    modbus->SetParityIndex(0);
    modbus->SetStopBitsIndex(0);
    modbus->SetProtocol(1);
    modbus->SetBusAddress(1);
    return true;
}

bool DataController::RestartDevice(std::string& message) {
    return RunCommand(CommandRegister, 2, RestartCommand, "No com port. Check if device is connected.",
                      "Unable to send restart command to device. Check if device is connected.", message);
}

bool DataController::EnterShelfMode(std::string& message) {
    return RunCommand(ShelfModeRegister, 1, 1, "No com port. Check if device is connected.",
                      "Unable to enter Shelf Mode. Check if device is connected.", message);
}

bool DataController::ClearTotal(std::string totalId, std::string& message) {
    uint16_t code = 0;
    if (totalId == "GRANDTOTAL")
        code = 257;
    else if (totalId == "TOTALCOMP")
        code = 258;
    else if (totalId == "TOTALBCOMP")
        code = 260;
    else if (totalId == "ALLTOTALS")
        code = 511;
    return RunCommand(ClearTotalsRegister, 2, code, "No com port. Check if device is connected.",
                      "Unable to send clear total command to device. Check if device is connected.", message);
}

// --- Configuration files

namespace {

// The key right-aligned in 20 characters (a longer key in full), the separator, a blank, the value.
std::string keyLine(const std::string& key, const std::string& separator, const std::string& value) {
    const std::string padding(key.size() < 20 ? 20 - key.size() : 0, ' ');
    return padding + key + separator + " " + value + "\r\n";
}

std::string upperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The reading of the original files: the first "." (else ",") removed, the rest a 32-bit integer,
// divided by ten for every digit that followed the separator.
std::optional<float> plainDecimalValue(std::string text) {
    size_t separator = text.find('.');
    if (separator == std::string::npos)
        separator = text.find(',');
    size_t decimals = 0;
    if (separator != std::string::npos) {
        decimals = text.size() - separator - 1;
        text.erase(separator, 1);
    }
    int32_t whole = 0;
    const char* first = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(first, text.data() + text.size(), whole);
    if (error != std::errc() || end != text.data() + text.size() || first == end)
        return std::nullopt;
    return static_cast<float>(whole / std::pow(10.0, static_cast<double>(decimals)));
}

// A signed 64-bit decimal number filling the whole text; numbers above the signed range up to the
// unsigned one keep their bit pattern (totals are unsigned).
std::optional<int64_t> wholeNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last && first != last)
        return value;
    uint64_t unsignedValue = 0;
    auto [uend, uerror] = std::from_chars(first, last, unsignedValue);
    if (uerror == std::errc() && uend == last && first != last)
        return static_cast<int64_t>(unsignedValue);
    return std::nullopt;
}

} // namespace

std::optional<float> DataController::ConfigurationFloatValue(const std::string& text) {
    if (auto plain = plainDecimalValue(text))
        return plain;
    // What the writer puts in exponent form or with more digits than 32 bits hold.
    std::string normalized = text;
    if (normalized.find('.') == std::string::npos) {
        const size_t comma = normalized.find(',');
        if (comma != std::string::npos)
            normalized[comma] = '.';
    }
    const char* first = normalized.data() + (normalized.size() > 1 && normalized[0] == '+' ? 1 : 0);
    const char* last = normalized.data() + normalized.size();
    float value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

std::string DataController::ConfigurationFloatText(float value) {
    std::string text = Helper::ConfigFloatText(value);
    auto readBack = ConfigurationFloatValue(text);
    if (readBack && sameFloat(*readBack, value))
        return text;
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : text;
}

bool DataController::SaveConfiguration(const std::string& fileName, const std::string& separator) {
    std::string text;
    text += keyLine("Company name", separator, device.companyName());
    text += keyLine("Device location", separator, device.deviceLocation());
    text += keyLine("Tool", separator, ToolVersionText());
    text += keyLine("Date", separator, Helper::DateTimeText());
    text += "\r\n[MODEL]\r\n";
    text += keyLine("ID", separator, device.modelVersionId());
    text += "\r\n";
    for (const auto& [page, caption] : device.pageNames()) {
        text += "[" + upperCase(caption) + "]\r\n";
        for (const Parameter* parameter : ParametersOfPage(page)) {
            std::string value;
            if (parameter->isTextKind())
                value = parameter->textValue();
            else if (parameter->isFloatKind())
                value = ConfigurationFloatText(parameter->floatValue());
            else
                value = std::to_string(parameter->intValue());
            text += keyLine(parameter->id(), separator, value);
        }
        text += "\r\n";
    }
    text += "[OTHERS]\r\n";
    text += keyLine("MODEL", separator, device.modelCode());
    text += keyLine("INTERNALID", separator, device.internalId());
    text += keyLine("VERSION", separator, device.firmwareVersionText());
    text += keyLine("SERIAL", separator, device.serialNumberText());
    text += "\r\n";
    return platform::writeFileAtomically(fileName, text, nullptr);
}

namespace {

// "K115FC-EG-ZL" gives "K115FC": the option suffix starts at the first "-" after the code's first
// character.
std::string withoutOptionSuffix(const std::string& model) {
    const auto dash = model.find('-', 1);
    return dash == std::string::npos ? model : model.substr(0, dash);
}

// The firmware part of a model-version id: the text after its first "_", empty when there is none.
std::string versionPart(const std::string& modelVersionId) {
    const auto underscore = modelVersionId.find('_');
    return underscore == std::string::npos ? std::string() : modelVersionId.substr(underscore + 1);
}

} // namespace

bool DataController::LoadConfiguration(const std::string& fileName, bool skipIdCheck, bool modelLoaded,
                                       std::string& errorText) {
    const platform::IniFile file(fileName);
    const std::string sessionId = device.modelVersionId();
    const std::string sessionModel = sessionId.substr(0, sessionId.find('_'));
    const std::string fileId = file.readString("MODEL", "ID", "");

    bool otherFirmware = false;
    if (!skipIdCheck && fileId != sessionId && fileId != sessionModel + "_000000") {
        const std::string fileModel = fileId.substr(0, fileId.find('_'));
        if (fileModel != sessionModel) {
            // An offline configuration names its model with the option suffix (K115FC-ZL), a device
            // does not: the same model with other options is still the same model.
            if (withoutOptionSuffix(fileModel) != withoutOptionSuffix(sessionModel)) {
                errorText = "Selected file is not valid for this model.";
                return false;
            }
        }
        otherFirmware = versionPart(fileId) != versionPart(sessionId) && versionPart(fileId) != "000000";
    }
    errorText = "Loaded configuration from " + fileName + ".";
    if (otherFirmware)
        errorText += " Configuration is valid for a different firmware version. Please check loaded values.";

    LoadPageValues(file);
    // The identity in the file names the model to load: it is taken only while no model is loaded, so
    // neither a connected device nor an offline model of the user's choice is renamed by a file.
    if (!modelLoaded) {
        device.setModelCode(file.readString("OTHERS", "MODEL", ""));
        device.setInternalId(file.readString("OTHERS", "INTERNALID", ""));
        device.setFirmwareVersionText(file.readString("OTHERS", "VERSION", ""));
    }
    return true;
}

void DataController::LoadPageValues(const platform::IniFile& file) {
    for (const auto& [page, caption] : device.pageNames()) {
        const std::string section = upperCase(caption);
        for (Parameter* parameter : ParametersOfPage(page)) {
            const std::string& id = parameter->id();
            if (parameter->isTextKind()) {
                parameter->setTextValue(file.readString(section, id, parameter->defaultText()));
            } else if (parameter->isFloatKind()) {
                const std::string text =
                    file.readString(section, id, ConfigurationFloatText(parameter->defaultFloat()));
                parameter->setFloatValue(ConfigurationFloatValue(text).value_or(0.0f));
            } else {
                const std::string text =
                    file.readString(section, id, std::to_string(parameter->defaultInt()));
                parameter->setIntValue(wholeNumber(text).value_or(parameter->defaultInt()));
            }
        }
    }
}

void DataController::LoadDefaults() {
    for (const auto& [id, parameter] : parametersById) {
        if (id == "PASSCODE")
            continue;
        if (parameter->isTextKind())
            parameter->setTextValue(parameter->defaultText());
        else if (parameter->isFloatKind())
            parameter->setFloatValue(parameter->defaultFloat());
        else
            parameter->setIntValue(parameter->defaultInt());
    }
    ApplyLabels();
}
