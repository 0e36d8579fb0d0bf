#pragma once

#include "engine/VisibilityRules.h"
#include "model/Deviceclass.h"
#include "model/Parameterclass.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The values that follow others: the units that follow the automatic K-factor unit, the device's copies
// of the K-factor switches, the daily totals and delivery numbers hidden by the display and print
// switches, and the pulse width and pulse frequency, which choose each other through the pulse table.
class DependentValues {
public:
    // The parameters are the session's, found by id; the device keeps the copies of the switches.
    DependentValues(const std::map<std::string, Parameter*>& parametersById, Device& device)
        : parametersById_(parametersById), device_(device) {}

    // The switches as the parameters hold them; a switch the model lacks reads 0.
    VisibilityRules::Switches ReadSwitches() const;
    // Takes the switch parameter's value into cached; true when it changed. A switch the model lacks
    // leaves cached as it was.
    bool Reread(const std::string& id, int32_t& cached) const;

    // What a change of a value on the page with this caption set off.
    struct Change {
        // Reminders to show, in order.
        std::vector<std::string> messages;
        // The page shows other parameters now.
        bool rebuild = false;
    };
    // Rereads every switch into switches and applies the rules of those that changed.
    Change Follow(const std::string& caption, VisibilityRules::Switches& switches);

    // A PULSEFREQ choice: the table's width for it (a choice of the free width keeps the width).
    void ChoosePulseFrequency(int32_t index);
    // A pulse width entered: PULSEFREQ takes the table's choice for it.
    void EnterPulseWidth(int64_t width);

private:
    Parameter* Find(const std::string& id) const;
    void FollowAutoKFactorUnit(int32_t unit, Change& change);
    void FollowTotalsDisplay(const VisibilityRules::Switches& switches);
    void FollowDeliveryPrinting(int32_t printDelivery);

    const std::map<std::string, Parameter*>& parametersById_;
    Device& device_;
};
