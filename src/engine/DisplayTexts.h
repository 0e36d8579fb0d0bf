#pragma once

#include "model/Deviceclass.h"
#include "model/Parameterclass.h"
#include "model/Paramlabelclass.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The display texts of a session's parameters: the value text (a number with the decimals a "VAL"
// label gives) and the unit text (units composed from other parameters' selections by a "UNIT" label,
// or the decoded error word), computed from the model's label records.
class DisplayTexts {
public:
    // The parameters are the session's, found by id; the device gives the model and the error word.
    DisplayTexts(const std::map<std::string, Parameter*>& parametersById, const Device& device)
        : parametersById_(parametersById), device_(device) {}

    // Recomputes the texts of every parameter a label record targets, in record order.
    void Apply(const std::vector<ParamLabel>& labels) const;

    // What the Device Info page shows for a field of the device's identity: the model, the firmware
    // version and the serial number as the device was identified, whatever its parameter holds (a
    // read does not fill them); none for any other parameter.
    static std::optional<std::string> IdentityText(const Device& device, const std::string& id);

    static std::string FixedPointText(int64_t value, int decimals, bool asUnsigned);
    static std::string FloatText(float value, int decimals);

private:
    Parameter* Find(const std::string& id) const;
    std::string SelectedEntry(const std::string& selectorId) const;
    void ApplyValueLabel(const ParamLabel& label, Parameter& target) const;
    void ApplyErrorLabel(const ParamLabel& label, Parameter& target) const;
    void ApplyUnitLabel(const ParamLabel& label, Parameter& target) const;
    void ApplyErrorOverride(Parameter& target) const;

    const std::map<std::string, Parameter*>& parametersById_;
    const Device& device_;
};
