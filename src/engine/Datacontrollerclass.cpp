#include "engine/Datacontrollerclass.h"

#include "engine/ConfigurationFile.h"
#include "engine/DeviceCommands.h"
#include "engine/DeviceIdentification.h"
#include "engine/DisplayTexts.h"
#include "engine/LimitCheck.h"
#include "engine/OptionRules.h"
#include "engine/RegisterBus.h"
#include "engine/RegisterCodec.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/DataFiles.h"

#include <algorithm>
#include <bit>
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

// A definition file without a single parameter line (empty, or not a definition file at all) is no
// model: loaded, it would offer nothing to read and report every read a success.
bool describesParameters(const FileManager& files) {
    const auto& lines = files.definitionLines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const auto& line) { return line.second.size() >= RequiredDefinitionFields; });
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
    if (!describesParameters(fileManager)) {
        errorText = "Unit-File holds no parameters.";
        return false;
    }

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
    // The numbers come from the build, so the package, --version and the About text agree.
    toolVersion =
        "Version: " + std::to_string(TESSALINE_VERSION_MAJOR) + "." + std::to_string(TESSALINE_VERSION_MINOR);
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

constexpr int32_t PointSelectorRegister = 13;
// Register 0 in a definition marks a parameter that is not on the device.
constexpr int32_t NoRegister = 0;
constexpr int32_t ServicePassCode = 592614;
// Linearization points: "FREQ1" ... with their M-factors "MFACT1" ...; the point number (one byte)
// goes to the selector register, the point's value has up to 8 bytes.
constexpr const char* PointPrefix = "FREQ";
constexpr int PointNumberSize = 1;
constexpr int PointImageSize = 8;
// ReadAll and WriteAll handle every parameter for page 0.
constexpr int32_t AllPages = 0;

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

} // namespace

DataController::DataController(BusInterface* bus) : modbus(bus) {
    RegisterBus(modbus).SetCommMode(BusInterface::Standard);
}

bool DataController::ReadBytes(uint8_t* destination, int size, int32_t reg) {
    return RegisterBus(modbus).Read(destination, size, reg);
}

bool DataController::WriteBytes(const uint8_t* source, int size, int32_t reg) {
    return RegisterBus(modbus).Write(source, size, reg);
}

// A parameter whose definition gives a size or register the bus cannot carry is never transferred,
// and no image of its size (up to 2 GB from a broken file) is ever built.
static bool Transferable(const Parameter& parameter, int size) {
    return RegisterBus::Carries(size, parameter.registerAddress());
}

bool DataController::ReadTextParameter(Parameter* parameter) {
    if (!Transferable(*parameter, RegisterCodec::TextImageSize(parameter->byteSize())))
        return false;
    std::vector<uint8_t> image(
        static_cast<size_t>(std::max(RegisterCodec::TextImageSize(parameter->byteSize()), 0)));
    if (!ReadBytes(image.data(), static_cast<int>(image.size()), parameter->registerAddress()))
        return false;
    parameter->setTextValue(RegisterCodec::TextValueFromImage(image));
    return true;
}

bool DataController::WriteTextParameter(Parameter* parameter) {
    if (!Transferable(*parameter, RegisterCodec::TextImageSize(parameter->byteSize())))
        return false;
    const std::vector<uint8_t> image =
        RegisterCodec::TextImage(parameter->textValue(), parameter->byteSize());
    return WriteBytes(image.data(), static_cast<int>(image.size()), parameter->registerAddress());
}

bool DataController::ReadNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    if (!Transferable(*parameter, size))
        return false;
    std::vector<uint8_t> image(static_cast<size_t>(std::max(size, 0)));
    if (!ReadBytes(image.data(), size, parameter->registerAddress()))
        return false;
    RegisterCodec::StoreNumber(image, parameter->valueStorage());
    return true;
}

bool DataController::WriteNumberParameter(Parameter* parameter) {
    const int size = parameter->byteSize();
    if (!Transferable(*parameter, size))
        return false;
    const std::vector<uint8_t> image =
        RegisterCodec::NumberImage(std::as_const(*parameter).valueStorage(), size);
    return WriteBytes(image.data(), size, parameter->registerAddress());
}

// --- Identification

DeviceResult DataController::IdentifyDevice() {
    logStarted = false;
    std::string text;
    const bool identified = DeviceIdentification(RegisterBus(modbus)).Identify(device, text);
    // Identity texts a device lacks stay empty, but a port that failed while they were read leaves an
    // identity cut short: a model of nothing, options of nothing. That is no device identified, and
    // the port's own reason says more than "No device found.".
    if (const std::string failure = modbus ? modbus->PortFailure() : std::string(); !failure.empty())
        return {DeviceResult::PortFailed, failure + "."};
    if (!identified)
        return {DeviceResult::NoDevice, text};
    return {};
}

DeviceResult DataController::CheckDevice() {
    logStarted = false;
    std::string text;
    using Check = DeviceIdentification::SerialCheck;
    switch (DeviceIdentification(RegisterBus(modbus)).CheckSerial(device, text)) {
    case Check::Same:
        return {};
    case Check::Other:
        return {DeviceResult::WrongDevice, text};
    case Check::NoAnswer:
        break;
    }
    const bool portFailed = modbus && !modbus->PortFailure().empty();
    return {portFailed ? DeviceResult::PortFailed : DeviceResult::NoDevice, text};
}

void DataController::SetPassCode(int32_t code) {
    if (code != ServicePassCode)
        return;
    if (Parameter* passCode = Find("passCode"))
        passCode->setIntValue(code);
}

// --- Read all and write all

std::string DataController::ErrorLogPath(const char* logName) {
    return (platform::errorLogDir() / (std::string(logName) + Helper::FileStampText() + ".txt")).string();
}

void DataController::FinishParameter(bool ok, const std::string& logPath, const Parameter& parameter,
                                     std::string& errorText) {
    if (ok)
        return;
    LogError(logPath, parameter.name(), parameter.valueStorage());
    errorText = ErrorLogHint(logPath);
}

std::string DataController::ErrorLogHint(const std::string& logPath) const {
    // Pointing at a log that was never written would send the user looking for nothing.
    if (!logFailure.empty())
        return "The error log could not be written: " + logFailure + ".";
    return "Please check the error log: " + logPath + " .";
}

void DataController::LogError(const std::string& logPath, const std::string& name,
                              std::span<const uint8_t> value) {
    auto keepFirstFailure = [this](std::string failure) {
        if (logFailure.empty())
            logFailure = std::move(failure);
    };
    if (!logStarted) {
        logStarted = true;
        logFailure.clear();
        keepFirstFailure(FileManager::createLog(logPath, device.modelVersionId(), ToolVersionText()));
    }
    const int lowestByte = value.empty() ? 0 : static_cast<int8_t>(value[0]);
    const std::string portFailure = modbus ? modbus->PortFailure() : std::string();
    keepFirstFailure(FileManager::appendLog(
        logPath, name, lowestByte,
        portFailure.empty() ? exceptionText(modbus ? modbus->ExceptionCode() : NoException) : portFailure));
}

std::string DataController::TransferFailure() const {
    if (!modbus)
        return "no port";
    if (std::string failure = modbus->PortFailure(); !failure.empty())
        return failure;
    if (std::string exception = exceptionText(modbus->ExceptionCode()); !exception.empty())
        return "exception " + exception;
    return "no valid answer";
}

// A port that failed (an adapter pulled out, the device gone) fails every value after it: the run
// ends there with the system's reason rather than trying each of them.
DeviceResult DataController::PortFailure(const std::string& logPath) const {
    const std::string failure = modbus ? modbus->PortFailure() : std::string();
    if (failure.empty())
        return {};
    return {DeviceResult::PortFailed, failure + ". " + ErrorLogHint(logPath), logPath};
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
    RegisterBus(modbus).SetCommMode(device.zuMode() ? BusInterface::Alternative : BusInterface::Standard);
}

DeviceResult DataController::ReadAllValues(int32_t page) {
    return ReadValues(page != AllPages ? ParametersOfPage(page) : parameters);
}

DeviceResult DataController::ReadValues(const std::vector<Parameter*>& work) {
    return TransferValues(work, "ReadLog", &DataController::ReadOne);
}

// One run over the work: each value through `transfer`, a value that failed into the run's error log,
// and the run ended as soon as the port itself fails.
DeviceResult DataController::TransferValues(const std::vector<Parameter*>& work, const char* logName,
                                            Transfer transfer) {
    if (DeviceResult check = CheckDevice(); !check.succeeded())
        return check;
    const std::string logPath = ErrorLogPath(logName);
    std::string failedText;
    for (size_t done = 0; done < work.size(); ++done) {
        FinishParameter((this->*transfer)(*work[done], work), logPath, *work[done], failedText);
        if (progress)
            progress(done + 1, work.size());
        if (DeviceResult lost = PortFailure(logPath); !lost.succeeded())
            return lost;
    }
    if (!failedText.empty())
        return {DeviceResult::ValuesFailed, failedText, logPath};
    TakeHeldValues(work);
    return {};
}

DeviceResult DataController::RefreshValues(int32_t page) {
    std::vector<std::pair<Parameter*, HeldValue>> kept;
    for (Parameter* p : ParametersOfPage(page))
        if (Edited(*p))
            kept.push_back({p, {p->intValue(), p->floatValue(), p->textValue()}});
    const DeviceResult result = ReadAllValues(page);
    for (auto& [p, value] : kept) {
        p->setIntValue(value.intValue);
        p->setFloatValue(value.floatValue);
        p->setTextValue(value.textValue);
    }
    return result;
}

void DataController::TakeHeldValues(const std::vector<Parameter*>& work) {
    for (const Parameter* p : work)
        heldValues[p->id()] = {p->intValue(), p->floatValue(), p->textValue()};
}

bool DataController::Edited(const Parameter& parameter) const {
    // Live values and totals are the device's own: no page edits them.
    auto held = heldValues.find(parameter.id());
    if (parameter.access() == 0 || held == heldValues.end())
        return false;
    const HeldValue& h = held->second;
    // Floats by their bits: a value that is no number equals itself here.
    return h.intValue != parameter.intValue() || h.textValue != parameter.textValue() ||
           std::bit_cast<uint32_t>(h.floatValue) != std::bit_cast<uint32_t>(parameter.floatValue());
}

void DataController::TakeDeviceValues() {
    for (Parameter* p : parameters) {
        auto held = heldValues.find(p->id());
        if (held == heldValues.end())
            continue;
        p->setIntValue(held->second.intValue);
        p->setFloatValue(held->second.floatValue);
        p->setTextValue(held->second.textValue);
    }
    MirrorKFactorSettings();
    ApplyLabels();
}

bool DataController::ReadOne(Parameter& parameter, const std::vector<Parameter*>& work) {
    const std::string& id = parameter.id();
    const int32_t reg = parameter.registerAddress();
    // Register 0 is no register; the model code is read by Identify only.
    if (reg == NoRegister || reg == DeviceIdentification::ModelCodeRegister)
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

DeviceResult DataController::WriteAllValues(int32_t page) {
    if (std::string outside = WithinLimits(page); !outside.empty())
        return {DeviceResult::OutsideLimits, outside};
    return TransferValues(page != AllPages ? ParametersOfPage(page) : parameters, "WriteLog",
                          &DataController::WriteOne);
}

DeviceResult DataController::WriteValues(const std::vector<Parameter*>& work) {
    if (std::string outside = WithinLimits(AllPages); !outside.empty())
        return {DeviceResult::OutsideLimits, outside};
    return TransferValues(work, "WriteLog", &DataController::WriteOne);
}

// Empty while every value write all would send is within its limits; otherwise the message naming them.
std::string DataController::WithinLimits(int32_t page) {
    const std::vector<LimitViolation> outside = LimitCheck(*this).Violations(page);
    if (outside.empty())
        return {};
    std::string text = "Nothing was written: values are outside the limits of the pages:";
    for (const LimitViolation& v : outside)
        text += "\r\n" + LimitCheck::ShortLine(v);
    return text;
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
    if (written)
        written(parameter, ok ? std::string() : TransferFailure());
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
        modbus->SetSpeedIndex(value == DeviceSpeed14400 ? BusInterface::Speed9600 : static_cast<int>(value));
    } else if (id == "COMADDRESS") {
        if (value >= BusInterface::FirstAddress && value <= BusInterface::LastAddress)
            modbus->SetBusAddress(static_cast<uint8_t>(value));
    } else if (id == "COMMODE" || id == "PRTCOMMODE") {
        if (value == LinkModbusRtu || value == LinkModbusRtuAndPrinter)
            modbus->SetProtocol(BusInterface::Rtu);
        else if (value == LinkModbusAscii)
            modbus->SetProtocol(BusInterface::Ascii);
    } else if (id == "ZCOMDATABITS" || id == "COMDATABITS") {
        modbus->SetDataBitsIndex(static_cast<int>(value));
    } else if (id == "COMPARITY") {
        modbus->SetParityIndex(static_cast<int>(value));
    }
}

bool DataController::ReadChangedParameter(Parameter* parameter) {
    const bool ok = ReadNumberParameter(parameter);
    if (!written)
        return ok;
    // The journal has the value as the pages show it, with its decimals and unit.
    ApplyLabels();
    written(*parameter, ok ? std::string() : TransferFailure());
    return ok;
}

bool DataController::WriteParameter(Parameter* parameter) {
    logStarted = false;
    const bool ok = WriteNumberParameter(parameter);
    if (written)
        written(*parameter, ok ? std::string() : TransferFailure());
    return ok;
}

void DataController::MirrorKFactorSettings() {
    if (const Parameter* unit = Find("FLOWMTRAUTOKUNIT"))
        device.setAutoKFactorUnit(RegisterCodec::Low32(unit->intValue()));
    if (const Parameter* flowmeters = Find("KFACTFLOWMTR"))
        device.setKFactorFlowmeter(RegisterCodec::Low32(flowmeters->intValue()));
}

bool DataController::LoadDeviceModel(std::string& errorText) {
    std::string version = device.firmwareVersionText();
    std::erase(version, ':');
    return LoadModel(device.modelCode(), device.internalId(), version, errorText);
}

bool DataController::LoadOfflineModel(const std::string& modelCode, std::string& errorText) {
    device.setModelCode(modelCode);
    device.setUnitType(StringHelper::ReadInt(modelCode.size() > 1 ? modelCode.substr(1, 3) : std::string()));
    return LoadDeviceModel(errorText);
}

void DataController::SetLogClockToNow(bool withDate) {
    if (Parameter* time = Find("LOGTIME"))
        time->setIntValue(StringHelper::ClockTimeNumber());
    if (Parameter* date = withDate ? Find("LOGDATE") : nullptr)
        date->setIntValue(StringHelper::ClockDateNumber());
}

// --- Device commands

DeviceCommands DataController::Commands() {
    return DeviceCommands(modbus, [this] { return CheckDevice(); });
}

DeviceResult DataController::FactoryReset() {
    return Commands().FactoryReset();
}

DeviceResult DataController::RestartDevice() {
    return Commands().Restart();
}

DeviceResult DataController::EnterShelfMode() {
    return Commands().EnterShelfMode();
}

DeviceResult DataController::ClearTotal(const std::string& totalId) {
    return Commands().ClearTotal(totalId);
}

// --- Configuration files

std::string DataController::ConfigurationFloatText(float value) {
    return ConfigurationFile::FloatText(value);
}

std::optional<float> DataController::ConfigurationFloatValue(const std::string& text) {
    return ConfigurationFile::FloatValue(text);
}

bool DataController::SaveConfiguration(const std::string& fileName, const std::string& separator,
                                       std::string* why) {
    return ConfigurationFile(device, parameters).Save(fileName, separator, ToolVersionText(), why);
}

bool DataController::LoadConfiguration(const std::string& fileName, bool skipIdCheck, bool modelLoaded,
                                       std::string& errorText) {
    ConfigurationFile file(device, parameters);
    const bool loaded = file.Load(fileName, skipIdCheck, modelLoaded, errorText);
    invalidValues = file.invalidValues();
    missingValues = file.missingValues();
    return loaded;
}

std::set<std::string> DataController::OptionsOfModel(const std::string& modelCode,
                                                     const std::string& firmwareVersion) {
    std::string error;
    const FileManager files(modelCode, "", firmwareVersion, error);
    if (files.pageLines().empty())
        return {};
    return OptionRules::OptionsUsed(files.pageLines());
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
