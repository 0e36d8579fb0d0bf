#include "engine/Datacontrollerclass.h"

#include "model/Stringhelperclass.h"
#include "platform/DataFiles.h"

#include <algorithm>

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
