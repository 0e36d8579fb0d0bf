#include "engine/Datacontrollerclass.h"

#include "comm/PortSettings.h"
#include "engine/ConfigurationFile.h"
#include "engine/DisplayTexts.h"
#include "engine/OptionRules.h"
#include "engine/RegisterCodec.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/DataFiles.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

using Helper = StringHelper;

// The fields of a parameter's definition line, in order; the text flag is optional.
enum DefinitionField : size_t {
    NameField,
    RegisterField,
    ByteSizeField,
    PageField,
    DefaultField,
    ListField,
    AccessField,
    FloatFlagField,
    PositionField,
    MaxLengthField,
    TextFlagField,
    RequiredDefinitionFields = TextFlagField
};
// The fields of a label line: kind, number, then the items (a "0" is no item).
enum LabelField : size_t { KindField, NumberField, FirstItemField, RequiredLabelFields };

// The definition reader leaves the caller's text as it is on success; the callers start with an empty
// or one-character text, and the reader's messages are longer.
bool readerFailed(const std::string& errorText) {
    return errorText.size() > 1;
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
    if (readerFailed(errorText))
        return false;

    for (auto& [name, entries] : FileManager::readLists())
        valueLists.emplace(name, std::move(entries));
    valueLists.emplace("fill", std::vector<std::string>{});

    const std::string& letterSource = internalId.empty() ? modelCode : internalId;
    device.setVariantLetter(letterSource.substr(0, 1));

    OptionRules rules(device);
    device.setPageNames(rules.SelectPages(fileManager.pageLines()));
    for (const auto& [id, fields] : fileManager.definitionLines()) {
        if (fields.size() < RequiredDefinitionFields)
            continue;
        if (!rules.KeepsParameter(Helper::ReadInt(fields[PageField]), id))
            continue;
        parameters.push_back(CreateParameter(id, fields));
    }
    LoadLabels();
    RebuildIndex();
    ApplyLabels();
    return true;
}

Parameter* DataController::CreateParameter(const std::string& id,
                                           const std::vector<std::string>& fields) const {
    auto list = valueLists.find(fields[ListField]);
    auto number = [&fields](DefinitionField field) { return Helper::ReadInt(fields[field]); };
    const bool isText = fields.size() > TextFlagField && number(TextFlagField) != 0;
    auto* parameter = new Parameter(fields[NameField], number(RegisterField), number(ByteSizeField),
                                    number(PageField), int64_t{number(DefaultField)},
                                    list == valueLists.end() ? std::vector<std::string>{} : list->second,
                                    number(AccessField), number(FloatFlagField) != 0, number(PositionField),
                                    number(MaxLengthField), isText, fields[DefaultField]);
    parameter->setId(id);
    return parameter;
}

void DataController::LoadLabels() {
    for (const auto& [id, fields] : fileManager.labelLines()) {
        if (fields.size() < RequiredLabelFields)
            continue;
        std::vector<std::string> items;
        std::copy_if(fields.begin() + FirstItemField, fields.end(), std::back_inserter(items),
                     [](const std::string& field) { return field != "0"; });
        labels.emplace_back(id, fields[KindField], std::move(items), Helper::ReadInt(fields[NumberField]));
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
    return DisplayTexts::FixedPointText(value, decimals, asUnsigned);
}

std::string DataController::FloatText(float value, int decimals) {
    return DisplayTexts::FloatText(value, decimals);
}

Parameter* DataController::Find(const std::string& id) const {
    auto it = parametersById.find(id);
    return it == parametersById.end() ? nullptr : it->second;
}

void DataController::ApplyLabels() {
    DisplayTexts(parametersById, device).Apply(labels);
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
// Register 0 in a definition marks a parameter that is not on the device.
constexpr int32_t NoRegister = 0;
constexpr int32_t LastRegister = 0xFFFF;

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

constexpr uint16_t FactoryResetCommand = 32694;
constexpr uint16_t RestartCommand = 24801;
constexpr uint16_t EnterShelfModeCommand = 1;
// Clear-total codes: the totals to clear, by bit.
constexpr uint16_t ClearGrandTotal = 257;
constexpr uint16_t ClearTotalA = 258;
constexpr uint16_t ClearTotalB = 260;
constexpr uint16_t ClearAllTotals = 511;
constexpr uint16_t ClearNothing = 0;
constexpr int32_t ServicePassCode = 592614;
constexpr int CommandPauseMs = 4000;
// Commands are 16-bit values; the shelf-mode switch is a single byte.
constexpr int CommandSize = 2;
constexpr int ShelfModeCommandSize = 1;
// Linearization points: "FREQ1" ... with their M-factors "MFACT1" ...; the point number (one byte)
// goes to the selector register, the point's value has up to 8 bytes.
constexpr const char* PointPrefix = "FREQ";
constexpr int PointNumberSize = 1;
constexpr int PointImageSize = 8;
// ReadAll and WriteAll handle every parameter for page 0.
constexpr int32_t AllPages = 0;
// The bus's port number while no port is selected.
constexpr int NoPort = 0;
// The factory address of every device.
constexpr uint8_t FactoryAddress = 1;

// What the bus answers and accepts (the bus interface's codes and limits).
constexpr int BusSuccess = 0;
constexpr int MaxValueSize = 255;
constexpr int StandardMode = 0;
constexpr int AlternativeMode = 1;
constexpr int ProtocolAscii = 0;
constexpr int ProtocolRtu = 1;

// Values of the device's COMMODE and PRTCOMMODE lists (0 is "Off" or "Printer only").
constexpr int64_t LinkModbusRtu = 1;
constexpr int64_t LinkModbusAscii = 2;
constexpr int64_t LinkModbusRtuAndPrinter = 3;
// The device's COMSPEED list has 14400 bit/s at this index; the port is set to 9600 for it.
constexpr int64_t DeviceSpeed14400 = 4;

// The access code of a parameter the tool may write.
constexpr int32_t WritableAccess = 1;

// No exception answer came (a silent device or a broken frame).
constexpr int NoException = 0;

// Modbus exception codes the error log explains.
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
    return id.starts_with("COM") || id.starts_with("PRTCOM") || id.starts_with("ZCOM");
}

template <size_t N> uint64_t numberOf(const uint8_t (&image)[N]) {
    return RegisterCodec::NumberFromImage(std::span<const uint8_t>(image, N));
}

} // namespace

DataController::DataController(BusInterface* bus) : modbus(bus) {
    if (modbus)
        modbus->SetCommMode(StandardMode);
}

uint8_t DataController::Slave() const {
    return modbus ? modbus->BusAddress() : 0;
}

bool DataController::ReadBytes(uint8_t* destination, int size, int32_t reg) {
    if (!modbus || size < 1 || size > MaxValueSize || reg < 0 || reg > LastRegister)
        return false;
    return modbus->ReadValue(destination, Slave(), size, static_cast<uint16_t>(reg)) == BusSuccess;
}

bool DataController::WriteBytes(const uint8_t* source, int size, int32_t reg) {
    if (!modbus || size < 1 || size > MaxValueSize || reg < 0 || reg > LastRegister)
        return false;
    return modbus->WriteValue(source, Slave(), size, static_cast<uint16_t>(reg)) == BusSuccess;
}

bool DataController::ReadTextParameter(Parameter* parameter) {
    std::vector<uint8_t> image(
        static_cast<size_t>(std::max(RegisterCodec::TextImageSize(parameter->byteSize()), 0)));
    if (!ReadBytes(image.data(), static_cast<int>(image.size()), parameter->registerAddress()))
        return false;
    parameter->setTextValue(RegisterCodec::TextValueFromImage(image));
    return true;
}

bool DataController::WriteTextParameter(Parameter* parameter) {
    const std::vector<uint8_t> image =
        RegisterCodec::TextImage(parameter->textValue(), parameter->byteSize());
    return WriteBytes(image.data(), static_cast<int>(image.size()), parameter->registerAddress());
}

bool DataController::ReadNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    std::vector<uint8_t> image(static_cast<size_t>(std::max(size, 0)));
    if (!ReadBytes(image.data(), size, parameter->registerAddress()))
        return false;
    RegisterCodec::StoreNumber(image, parameter->valueStorage());
    return true;
}

bool DataController::WriteNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    const std::vector<uint8_t> image =
        RegisterCodec::NumberImage(std::as_const(*parameter).valueStorage(), size);
    return WriteBytes(image.data(), size, parameter->registerAddress());
}

// --- Identification

bool DataController::Identify(std::string& errorText) {
    logStarted = false;
    if (!modbus) {
        errorText = "No device found.";
        return false;
    }
    modbus->SetCommMode(StandardMode);
    uint8_t serial[SerialNumberSize] = {}, presence[PresenceSize] = {}, unitType[UnitTypeSize] = {},
            version[FirmwareVersionSize] = {};
    bool ok = ReadBytes(serial, SerialNumberSize, SerialNumberRegister);
    if (!ok) {
        modbus->SetCommMode(AlternativeMode);
        ok = ReadBytes(serial, SerialNumberSize, SerialNumberRegister);
    }
    ok = ok && ReadBytes(presence, PresenceSize, PresenceRegister) &&
         ReadBytes(unitType, UnitTypeSize, UnitTypeRegister) &&
         ReadBytes(version, FirmwareVersionSize, FirmwareVersionRegister);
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
        if (ReadBytes(letter, VariantLetterSize, VariantLetterRegister))
            for (const auto& [buffer, reg] : texts)
                if (!ReadBytes(buffer, IdentityTextSize, reg))
                    break;
    }
    const std::string internalIdText = RegisterCodec::TextFromImage(internalId);
    std::string modelCodeText = RegisterCodec::TextFromImage(modelCode);
    const int32_t unitTypeNumber = static_cast<uint16_t>(numberOf(unitType));
    // Devices without identity texts are known by their unit type.
    if (internalIdText.empty() && unitTypeNumber == Kt500UnitType)
        modelCodeText = "KT500";
    else if (internalIdText.empty() && unitTypeNumber == M4700UnitType)
        modelCodeText = "M4700";

    device.setUnitType(unitTypeNumber);
    device.setSerialNumber(static_cast<int32_t>(numberOf(serial)));
    device.setFirmwareVersion(static_cast<int32_t>(firmware));
    // Firmware without the letter register leaves no letter rather than a zero character.
    device.setVariantLetter(letter[0] ? std::string(1, static_cast<char>(letter[0])) : std::string());
    device.setInternalId(internalIdText);
    device.setModelCode(modelCodeText);
    device.setOptions(RegisterCodec::TextFromImage(options));
    device.setFirmwareVersion(device.firmwareVersion());
    return true;
}

bool DataController::CheckSerialNumber(std::string& errorText) {
    logStarted = false;
    uint8_t serial[SerialNumberSize] = {};
    bool ok = ReadBytes(serial, SerialNumberSize, SerialNumberRegister);
    if (!ok && modbus) {
        modbus->SetCommMode(AlternativeMode);
        ok = ReadBytes(serial, SerialNumberSize, SerialNumberRegister);
    }
    if (!ok) {
        errorText = "Unable to communicate with device.";
        return false;
    }
    const auto found = static_cast<int32_t>(numberOf(serial));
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
    FileManager::appendLog(logPath, name, lowestByte,
                           exceptionText(modbus ? modbus->ExceptionCode() : NoException));
}

// The point number goes to the selector register before each point's value.
bool DataController::SelectPoint(const Parameter& point) {
    const uint8_t number = static_cast<uint8_t>(point.position());
    return WriteBytes(&number, PointNumberSize, PointSelectorRegister);
}

// "FREQ3" pairs with "MFACT3".
Parameter* DataController::MFactorOf(const std::vector<Parameter*>& work, const std::string& pointId) const {
    const size_t digit = std::string_view(PointPrefix).size();
    if (pointId.size() <= digit)
        return nullptr;
    const std::string id = "MFACT" + pointId.substr(digit, 1);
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
    const std::vector<Parameter*> work = page != AllPages ? ParametersOfPage(page) : parameters;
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
    if (reg == NoRegister || reg == ModelCodeRegister)
        return true;
    if (parameter.isTextKind())
        return ReadTextParameter(&parameter);
    if (id.starts_with(PointPrefix)) {
        if (!SelectPoint(parameter))
            return false;
        uint8_t packed[PointImageSize] = {};
        if (!ReadBytes(packed, std::min(parameter.byteSize(), PointImageSize), reg))
            return false;
        const RegisterCodec::LinearizationPoint point = RegisterCodec::PointFromImage(packed);
        parameter.setIntValue(point.frequency);
        if (Parameter* mFactor = MFactorOf(work, id))
            mFactor->setIntValue(point.mFactor);
        return true;
    }
    if (id.starts_with("MFACT") || id == "PULSEFREQ")
        return true;
    if (!ReadNumberParameter(&parameter))
        return false;
    if (id == "ZUMODE")
        FollowCommMode(parameter);
    else if (id == "ERRORS")
        device.setErrorWord(RegisterCodec::Low32(parameter.intValue()));
    return true;
}

bool DataController::WriteAll(std::string& errorText, int32_t page) {
    logStarted = false;
    if (!CheckSerialNumber(errorText))
        return false;
    const std::vector<Parameter*> work = page != AllPages ? ParametersOfPage(page) : parameters;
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
    auto begins = [&id](const char* prefix) { return id.starts_with(prefix); };
    if (begins("MFACT"))
        return false;
    if (begins(PointPrefix))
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
    if (parameter.access() != WritableAccess || parameter.registerAddress() == NoRegister)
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
    else if (id.starts_with(PointPrefix))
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
    const int size = std::min(point.byteSize(), PointImageSize);
    uint8_t packed[PointImageSize] = {};
    RegisterCodec::PointToImage({point.intValue(), mFactor ? mFactor->intValue() : 0},
                                std::span<uint8_t>(packed, static_cast<size_t>(std::max(size, 0))));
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
        modbus->SetSpeedIndex(value == DeviceSpeed14400 ? portsettings::Speed9600 : static_cast<int>(value));
    } else if (id == "COMADDRESS") {
        if (value >= portsettings::AddressRange.low && value <= portsettings::AddressRange.high)
            modbus->SetBusAddress(static_cast<uint8_t>(value));
    } else if (id == "COMMODE" || id == "PRTCOMMODE") {
        if (value == LinkModbusRtu || value == LinkModbusRtuAndPrinter)
            modbus->SetProtocol(ProtocolRtu);
        else if (value == LinkModbusAscii)
            modbus->SetProtocol(ProtocolAscii);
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
        device.setAutoKFactorUnit(RegisterCodec::Low32(unit->intValue()));
    if (const Parameter* flowmeters = Find("KFACTFLOWMTR"))
        device.setKFactorFlowmeter(RegisterCodec::Low32(flowmeters->intValue()));
}

// --- Device commands

bool DataController::RunCommand(int32_t reg, int size, uint16_t value, const char* noPortText,
                                const char* failedText, std::string& message) {
    if (!modbus || modbus->PortNumber() == NoPort) {
        message = noPortText;
        return false;
    }
    if (!CheckSerialNumber(message))
        return false;
    uint8_t bytes[CommandSize] = {};
    RegisterCodec::NumberToImage(value, bytes);
    if (!WriteBytes(bytes, size, reg)) {
        message = failedText;
        return false;
    }
    // The device carries the command out within this time; it may not answer meanwhile.
    modbus->WaitPumping(CommandPauseMs);
    return true;
}

bool DataController::FactoryReset(std::string& message) {
    if (!RunCommand(CommandRegister, CommandSize, FactoryResetCommand, "No com port.",
                    "Unable to send reset command to device. Check if device is connected.", message))
        return false;
    // The device is back at its factory communication settings: 9600 bit/s, 8N1, RTU, address 1.
    modbus->SetSpeedIndex(portsettings::Speed9600);
    modbus->SetDataBitsIndex(portsettings::DataBits8);
    modbus->SetParityIndex(portsettings::ParityNone);
    modbus->SetStopBitsIndex(portsettings::StopBits1);
    modbus->SetProtocol(ProtocolRtu);
    modbus->SetBusAddress(FactoryAddress);
    return true;
}

bool DataController::RestartDevice(std::string& message) {
    return RunCommand(CommandRegister, CommandSize, RestartCommand,
                      "No com port. Check if device is connected.",
                      "Unable to send restart command to device. Check if device is connected.", message);
}

bool DataController::EnterShelfMode(std::string& message) {
    return RunCommand(ShelfModeRegister, ShelfModeCommandSize, EnterShelfModeCommand,
                      "No com port. Check if device is connected.",
                      "Unable to enter Shelf Mode. Check if device is connected.", message);
}

bool DataController::ClearTotal(std::string totalId, std::string& message) {
    uint16_t code = ClearNothing;
    if (totalId == "GRANDTOTAL")
        code = ClearGrandTotal;
    else if (totalId == "TOTALCOMP")
        code = ClearTotalA;
    else if (totalId == "TOTALBCOMP")
        code = ClearTotalB;
    else if (totalId == "ALLTOTALS")
        code = ClearAllTotals;
    return RunCommand(ClearTotalsRegister, CommandSize, code, "No com port. Check if device is connected.",
                      "Unable to send clear total command to device. Check if device is connected.", message);
}

// --- Configuration files

std::string DataController::ConfigurationFloatText(float value) {
    return ConfigurationFile::FloatText(value);
}

std::optional<float> DataController::ConfigurationFloatValue(const std::string& text) {
    return ConfigurationFile::FloatValue(text);
}

bool DataController::SaveConfiguration(const std::string& fileName, const std::string& separator) {
    return ConfigurationFile(device, parameters).Save(fileName, separator, ToolVersionText());
}

bool DataController::LoadConfiguration(const std::string& fileName, bool skipIdCheck, bool modelLoaded,
                                       std::string& errorText) {
    return ConfigurationFile(device, parameters).Load(fileName, skipIdCheck, modelLoaded, errorText);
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
