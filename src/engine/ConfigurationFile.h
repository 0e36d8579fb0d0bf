#pragma once

#include "model/Deviceclass.h"
#include "model/Parameterclass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

// A configuration file of a session: a header (company, location, tool, date), a [MODEL] section with
// the model-version id, one section per page the device shows (its caption in upper case) with one
// "key = value" line per parameter, and an [OTHERS] section with the identity. Lines end in CR LF.
class ConfigurationFile {
public:
    // How a file's model-version id fits the session's.
    enum class ModelMatch { OtherModel, SameFirmware, OtherFirmware };

    // The session's device and parameters; loading writes values into both.
    ConfigurationFile(Device& device, const std::vector<Parameter*>& parameters)
        : device_(device), parameters_(parameters) {}

    // The text a save writes; the separator is "=", a tab or ";".
    std::string Text(const std::string& separator, const std::string& toolVersionText) const;
    // Writes Text to the file, replacing it as a whole or not at all.
    bool Save(const std::string& fileName, const std::string& separator,
              const std::string& toolVersionText) const;
    // Takes the values of the file's page sections (a value the file lacks or cannot read gives the
    // parameter its default) and, unless a model is loaded, the identity of [OTHERS]. False with
    // "Selected file is not valid for this model." for a file of another model, unless skipIdCheck;
    // otherwise errorText is the message of success, with a warning for other firmware or options.
    bool Load(const std::string& fileName, bool skipIdCheck, bool modelLoaded, std::string& errorText);

    // Compares a file's model-version id ("K115FC_030701") with the session's by the model key (the
    // code's first six characters) and the firmware. "_000000" stands for any firmware; a model with
    // an option suffix ("K115FC-ZL") is the model without it.
    static ModelMatch CheckModel(const std::string& fileId, const std::string& sessionId);
    // Whether a file's model names options ("K115FC-EG-ZL_030701") other than the session's option
    // text ("-EG-TP-ZL", in any order). A file without an option suffix names none and never differs.
    static bool OtherOptions(const std::string& fileId, const std::string& sessionOptions);

    // The text a file holds for a float: the six-digit general form where it reads back as the same
    // float, otherwise the shortest text that does.
    static std::string FloatText(float value);
    // A float of a file: plain decimals with "." or "," and the exponent form; nullopt for no number.
    static std::optional<float> FloatValue(const std::string& text);
    // A whole number of a file, signed 64 bits; numbers above that range up to the unsigned one keep
    // their bit pattern (totals are unsigned); nullopt for no number.
    static std::optional<int64_t> WholeNumber(const std::string& text);

private:
    void LoadPageValues(const platform::IniFile& file);

    Device& device_;
    const std::vector<Parameter*>& parameters_;
};
