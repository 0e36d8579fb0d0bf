// The file commands: a model's default configuration without a device, and a configuration file in
// another of the formats.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/OfflineSession.h"
#include "engine/ConfigurationTable.h"
#include "engine/Datacontrollerclass.h"
#include "engine/OptionRules.h"
#include "model/Stringhelperclass.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <set>

namespace {

// "030701" or "03:07:01".
bool isVersionText(const std::string& text) {
    static const std::regex pattern("[0-9]{6}|[0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_match(text, pattern);
}

// The option text the offline configuration builds from its option boxes: the chosen codes in the
// boxes' order, of which EG and EL, and TA and TP, exclude each other. Nullopt with a message for a
// code that has no box or a pair that excludes itself. The text has the form (-XX)*.
std::optional<std::string> offlineOptionText(const std::string& given, std::string& error) {
    const std::vector<std::string>& boxes = OptionRules::OfflineOptions();
    const std::string text = StringHelper::UpperCase(given);
    std::set<std::string> chosen;
    for (size_t dash = 0; dash + 3 <= text.size(); dash += 3) {
        const std::string code = text.substr(dash + 1, 2);
        if (std::find(boxes.begin(), boxes.end(), code) == boxes.end()) {
            error = "No option " + code + " in offline configuration (EG, EL, TA, TP, ZL, ZP, ZU).";
            return std::nullopt;
        }
        chosen.insert(code);
    }
    for (const std::string& code : chosen)
        if (chosen.count(OptionRules::ExcludedBy(code))) {
            error = "Options EG and EL, and TA and TP, exclude each other.";
            return std::nullopt;
        }
    return OptionRules::OptionText(chosen);
}

// A key of the lines above the first section ("Company name", "Device location"); the INI reader
// does not see them.
std::string headerValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[')
            break;
        const size_t separator = line.find('=');
        if (first == std::string::npos || separator == std::string::npos ||
            line.substr(first, separator - first) != key)
            continue;
        const size_t value = line.find_first_not_of(" \t", separator + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// Sections of the file that are no page of the loaded model: their values did not arrive.
std::vector<std::string> sectionsLeftOut(const DataController& session, const platform::IniFile& file) {
    std::vector<std::string> pages = {"MODEL", "OTHERS"};
    for (const auto& [number, caption] : session.device.pageNames())
        pages.push_back(StringHelper::UpperCase(caption));
    std::vector<std::string> left;
    for (const std::string& section : file.sectionNames())
        if (std::find(pages.begin(), pages.end(), StringHelper::UpperCase(section)) == pages.end())
            left.push_back(section);
    return left;
}

bool saveTable(DataController& session, const std::string& path) {
    std::string why;
    if (!ConfigurationTable::Save(session, path, &why)) {
        std::cerr << unableToSave(path, why, "the table") << "\n";
        return false;
    }
    std::cout << "Saved the table.\n";
    return true;
}

} // namespace

int runOffline(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, {});
    const std::string model = args.option("--model", "");
    const std::string version = args.option("--version", "");
    const std::string options = args.option("--options", "");
    if (reportUnexpected(args, 1, "offline"))
        return ExitUsage;
    if (model.empty() || !isVersionText(version) || !isOptionText(options)) {
        reportUsageError(
            "offline needs --model CODE, --version with six digits and option codes like -EG-ZL.", "offline");
        return ExitUsage;
    }
    std::string error;
    const auto optionText = offlineOptionText(options, error);
    if (!optionText) {
        reportUsageError(error, "offline");
        return ExitUsage;
    }

    OfflineSession offline;
    DataController& session = offline.session();
    session.device.setFirmwareVersionText(version);
    session.device.setOptions(*optionText);
    bool saved = false;
    if (loadOfflineModel(session, model + *optionText)) {
        session.LoadDefaults();
        saved = saveConfiguration(session, args.positionals()[0]);
    } else if (auto versions = DataController::ListVersions(model); !versions.empty()) {
        std::cerr << "Versions of " << model << ":";
        for (const auto& v : versions)
            std::cerr << " " << v;
        std::cerr << "\n";
    }
    return saved ? ExitOk : ExitFailure;
}

int runConvert(const std::vector<std::string>& arguments) {
    const CliArgs args(arguments, {"--table"});
    const bool table = args.flag("--table");
    const std::string extraOptions = args.option("--options", "");
    if (reportUnexpected(args, 2, "convert"))
        return ExitUsage;
    if (!isOptionText(extraOptions)) {
        reportUsageError("Option codes look like -EG-ZL.", "convert");
        return ExitUsage;
    }
    const std::string& in = args.positionals()[0];
    if (!readableFile(in))
        return ExitFailure;

    OfflineSession offline;
    DataController& session = offline.session();
    if (!loadConfigurationFile(session, in, StringHelper::UpperCase(extraOptions)))
        return ExitFailure;
    const bool allValid = reportLoadedValues(session, false);
    // A warning only: the file converts as it is, and a write of it names them again.
    session.MirrorKFactorSettings();
    reportLimits(session);
    const platform::IniFile file(in);
    session.device.setSerialNumber(StringHelper::ReadInt(file.readString("OTHERS", "SERIAL", "0")));
    session.device.setCompanyName(headerValue(in, "Company name"));
    session.device.setDeviceLocation(headerValue(in, "Device location"));

    const bool saved =
        table ? saveTable(session, args.positionals()[1]) : saveConfiguration(session, args.positionals()[1]);
    const auto leftOut = sectionsLeftOut(session, file);
    for (const std::string& section : leftOut)
        std::cerr << "Section [" << section << "] is no page of " << session.device.modelVersionId()
                  << " with options \"" << session.device.optionText()
                  << "\": its values are left out (name the model's options with --options).\n";
    return saved && leftOut.empty() && allValid ? ExitOk : ExitFailure;
}
