#include "engine/ConfigurationFile.h"

#include "engine/RegisterCodec.h"
#include "model/Stringhelperclass.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace {

// The exports the save dialog writes beside configurations: tables for people, not for loading.
bool exportName(const std::string& fileName) {
    const std::string extension = StringHelper::UpperCase(std::filesystem::path(fileName).extension().string());
    return extension == ".CSV" || extension == ".TXT";
}

// Keys are right-aligned in this many characters; a longer key is written in full.
constexpr size_t KeyWidth = 20;
// The firmware part of an id that fits any firmware.
const std::string AnyFirmware = "000000";

// A control character in a value (a device text may hold CR LF) becomes a space: one value stays
// one line, so a file can never gain a section or a key from a value.
std::string oneLine(std::string value) {
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return value;
}

// The key right-aligned, the separator, a blank, the value.
std::string keyLine(const std::string& key, const std::string& separator, const std::string& value) {
    const std::string padding(key.size() < KeyWidth ? KeyWidth - key.size() : 0, ' ');
    return padding + key + separator + " " + oneLine(value) + "\r\n";
}

// Whether the parameter's register holds the value as it is: a linearization point and its M-factor
// share one register in 24-bit fields.
bool registerHolds(const Parameter& parameter, int64_t value) {
    const std::string& id = parameter.id();
    if (id.starts_with("FREQ") || id.starts_with("MFACT"))
        return RegisterCodec::HoldsPointField(value);
    return RegisterCodec::HoldsNumber(value, parameter.byteSize());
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

std::string modelPart(const std::string& modelVersionId) {
    return modelVersionId.substr(0, modelVersionId.find('_'));
}

// The key that names a model's definition files: the first six characters of its code. An offline
// configuration puts its options behind it (K115FC-EG-ZL); a "-" inside the key is part of it.
constexpr size_t ModelKeySize = 6;

std::string modelKey(const std::string& modelVersionId) {
    return modelPart(modelVersionId).substr(0, ModelKeySize);
}

// The option codes of an option text, in order of their names.
std::vector<std::string> sortedOptionCodes(const std::string& optionText) {
    Device parsed;
    parsed.setOptions(optionText.starts_with("-") ? optionText : "-" + optionText);
    std::vector<std::string> codes = parsed.optionCodes();
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The firmware part of a model-version id: the text after its first "_", empty when there is none.
std::string versionPart(const std::string& modelVersionId) {
    const auto underscore = modelVersionId.find('_');
    return underscore == std::string::npos ? std::string() : modelVersionId.substr(underscore + 1);
}

} // namespace

std::optional<float> ConfigurationFile::FloatValue(const std::string& text) {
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
    // "nan" and "inf" read as floats, but no device value is meant by them.
    if (error != std::errc() || end != last || first == last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string ConfigurationFile::FloatText(float value) {
    std::string text = StringHelper::ConfigFloatText(value);
    auto readBack = FloatValue(text);
    if (readBack && StringHelper::SameFloat(*readBack, value))
        return text;
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : text;
}

std::optional<int64_t> ConfigurationFile::WholeNumber(const std::string& text) {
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

std::string ConfigurationFile::Text(const std::string& separator, const std::string& toolVersionText) const {
    std::string text;
    text += keyLine("Company name", separator, device_.companyName());
    text += keyLine("Device location", separator, device_.deviceLocation());
    text += keyLine("Tool", separator, toolVersionText);
    text += keyLine("Date", separator, StringHelper::DateTimeText());
    text += "\r\n[MODEL]\r\n";
    text += keyLine("ID", separator, device_.modelVersionId());
    text += "\r\n";
    for (const auto& [page, caption] : device_.pageNames()) {
        text += "[" + StringHelper::UpperCase(caption) + "]\r\n";
        for (const Parameter* parameter : parameters_) {
            if (parameter->page() != page)
                continue;
            std::string value;
            if (parameter->isTextKind())
                value = parameter->textValue();
            else if (parameter->isFloatKind())
                value = FloatText(parameter->floatValue());
            else
                value = std::to_string(parameter->intValue());
            text += keyLine(parameter->id(), separator, value);
        }
        text += "\r\n";
    }
    text += "[OTHERS]\r\n";
    text += keyLine("MODEL", separator, device_.modelCode());
    text += keyLine("INTERNALID", separator, device_.internalId());
    text += keyLine("VERSION", separator, device_.firmwareVersionText());
    text += keyLine("SERIAL", separator, device_.serialNumberText());
    text += "\r\n";
    return text;
}

bool ConfigurationFile::Save(const std::string& fileName, const std::string& separator,
                             const std::string& toolVersionText, std::string* why) const {
    return platform::writeFileAtomically(fileName, Text(separator, toolVersionText), why);
}

ConfigurationFile::ModelMatch ConfigurationFile::CheckModel(const std::string& fileId,
                                                            const std::string& sessionId) {
    const std::string sessionModel = modelPart(sessionId);
    if (fileId == sessionId || fileId == sessionModel + "_" + AnyFirmware)
        return ModelMatch::SameFirmware;
    // An offline configuration names its model with the option suffix (K115FC-ZL), a device does not:
    // the same model with other options is still the same model.
    if (modelKey(fileId) != modelKey(sessionId))
        return ModelMatch::OtherModel;
    const std::string fileVersion = versionPart(fileId);
    return fileVersion != versionPart(sessionId) && fileVersion != AnyFirmware ? ModelMatch::OtherFirmware
                                                                               : ModelMatch::SameFirmware;
}

bool ConfigurationFile::OtherOptions(const std::string& fileId, const std::string& sessionOptions) {
    const std::string fileOptions =
        modelPart(fileId).substr(std::min(ModelKeySize, modelPart(fileId).size()));
    return !fileOptions.empty() && sortedOptionCodes(fileOptions) != sortedOptionCodes(sessionOptions);
}

bool ConfigurationFile::Load(const std::string& fileName, bool skipIdCheck, bool modelLoaded,
                             std::string& errorText) {
    const platform::IniFile file(fileName);
    const std::string fileId = file.readString("MODEL", "ID", "");
    if (!skipIdCheck && fileId.empty() && exportName(fileName)) {
        errorText = "Selected file is an export (.csv or .txt), not a configuration: configurations are "
                    "saved and loaded as .kxc files.";
        return false;
    }
    const ModelMatch match =
        skipIdCheck ? ModelMatch::SameFirmware : CheckModel(fileId, device_.modelVersionId());
    if (match == ModelMatch::OtherModel) {
        errorText = "Selected file is not valid for this model.";
        return false;
    }
    errorText = "Loaded configuration from " + fileName + ".";
    // Pages of the one may be missing in the other: their values are then the definition defaults.
    const bool otherOptions = !skipIdCheck && OtherOptions(fileId, device_.optionText());
    if (match == ModelMatch::OtherFirmware || otherOptions) {
        errorText += " Configuration is valid for ";
        if (match == ModelMatch::OtherFirmware)
            errorText += otherOptions ? "a different firmware version and " : "a different firmware version";
        if (otherOptions)
            errorText += "different device options";
        errorText += ". Please check loaded values.";
    }

    LoadPageValues(file);
    // The identity in the file names the model to load: it is taken only while no model is loaded, so
    // neither a connected device nor an offline model of the user's choice is renamed by a file.
    if (!modelLoaded) {
        device_.setModelCode(file.readString("OTHERS", "MODEL", ""));
        device_.setInternalId(file.readString("OTHERS", "INTERNALID", ""));
        device_.setFirmwareVersionText(file.readString("OTHERS", "VERSION", ""));
    }
    return true;
}

void ConfigurationFile::LoadPageValues(const platform::IniFile& file) {
    invalidValues_.clear();
    missingValues_.clear();
    for (const auto& [page, caption] : device_.pageNames()) {
        const std::string section = StringHelper::UpperCase(caption);
        for (Parameter* parameter : parameters_) {
            if (parameter->page() != page)
                continue;
            const std::string& id = parameter->id();
            const bool present = file.hasKey(section, id);
            if (!present)
                missingValues_.push_back(id);
            if (parameter->isTextKind()) {
                // A text is held as the file can hold it: a control character (a lone CR inside a
                // line) loads as the space it would be saved as, and blanks that gives at an end go
                // as a reader drops them.
                const std::string text = oneLine(file.readString(section, id, parameter->defaultText()));
                parameter->setTextValue(std::string(platform::IniFile::trimmed(text)));
            } else if (parameter->isFloatKind()) {
                const std::string text = file.readString(section, id, FloatText(parameter->defaultFloat()));
                const auto value = FloatValue(text);
                if (!value && present)
                    invalidValues_.emplace_back(id, text);
                parameter->setFloatValue(value.value_or(0.0f));
            } else {
                const std::string text =
                    file.readString(section, id, std::to_string(parameter->defaultInt()));
                auto value = WholeNumber(text);
                if (present && value && !registerHolds(*parameter, *value))
                    value.reset();
                if (!value && present)
                    invalidValues_.emplace_back(id, text);
                parameter->setIntValue(value.value_or(parameter->defaultInt()));
            }
        }
    }
}
