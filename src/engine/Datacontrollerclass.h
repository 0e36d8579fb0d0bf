#pragma once

#include "engine/BusInterface.h"
#include "model/Deviceclass.h"
#include "model/Filemanagerclass.h"
#include "model/Parameterclass.h"
#include "model/Paramlabelclass.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The configuration session: the parameter set of one device model, its label records and value lists,
// the device in hand and the reader of the model's files.
//
// A plain value type. It does not delete its parameters itself: whoever replaces a session releases its
// parameters first (ReleaseParameters), then assigns a fresh session over it.
class DataController {
public:
    DataController() = default;
    explicit DataController(BusInterface* bus) : modbus(bus) {}

    // Deletes the parameters of a range (of `parameters`); the pointers are left dangling.
    static void ReleaseParameters(std::vector<Parameter*>::iterator first,
                                  std::vector<Parameter*>::iterator last);
    // Deletes every parameter of the session and empties `parameters` and `parametersById`.
    void ReleaseParameters();

    // Reads the model's files (see FileManager) and builds the parameters that the device's options
    // allow. The device's options, unit type and firmware version must be set before. False with the
    // reader's error text when the files could not be read; the session is then unchanged apart from
    // `fileManager`.
    bool LoadModel(std::string modelCode, std::string internalId, std::string firmwareVersion,
                   std::string& errorText);
    void RebuildIndex();
    // Recomputes every parameter's value text and unit text from the label records and current values.
    void ApplyLabels();
    std::vector<Parameter*> ParametersOfPage(int32_t page) const;

    // "Version: 3.4"; also kept in `toolVersion`.
    std::string ToolVersionText();

    // Model codes and model-version names offered by the definition folder, in listing order.
    static std::vector<std::string> ListModels();
    static std::vector<std::string> ListModelFiles();
    // Every version the VERSION lines of the model's files list, in file and line order.
    static std::vector<std::string> ListVersions(const std::string& model);

    static std::string FixedPointText(int64_t value, int decimals, bool asUnsigned);
    static std::string FloatText(float value, int decimals);

    std::map<std::string, Parameter*> parametersById; // not owning
    std::vector<Parameter*> parameters;               // owning, ascending byte order of ids
    std::vector<ParamLabel> labels;
    std::map<std::string, std::vector<std::string>> valueLists;
    Device device;
    std::string toolVersion;
    BusInterface* modbus = nullptr; // not owned
    bool logStarted = false;
    int32_t sessionMode = 0; // 0 no model, 1 offline configuration, 2 device connected
    FileManager fileManager;

private:
    struct SpecialPages {
        int32_t datalogging = 0;
        int32_t runtime = 0;
        int32_t pressure = 0;
        int32_t temperature = 0;
        int32_t formula = 0;
    };

    SpecialPages SelectPages();
    bool PassesOptionRules(const SpecialPages& pages, int32_t page, const std::string& id) const;
    Parameter* CreateParameter(const std::string& id, const std::vector<std::string>& fields) const;
    void LoadLabels();

    Parameter* Find(const std::string& id) const;
    std::string SelectedEntry(const std::string& selectorId) const;
    void ApplyValueLabel(const ParamLabel& label, Parameter& target);
    void ApplyErrorLabel(const ParamLabel& label, Parameter& target);
    void ApplyUnitLabel(const ParamLabel& label, Parameter& target);
    void ApplyErrorOverride(Parameter& target);
};
