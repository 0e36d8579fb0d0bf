/*
 * Keeps parameters that depend on other parameters in step with them. ReadSwitches fills a cache
 * of switch values, and Follow rereads each one and compares it with the cache. When a switch
 * changed and the shown page's caption matches, Follow updates the device, the dependent
 * parameters' values or hidden flags, and the message list. It also flags whether the page must be
 * rebuilt. The pulse frequency and pulse width are looked up against each other through PulseTable
 * in both directions.
 */
#include "engine/DependentValues.h"

#include "engine/PulseTable.h"

// Gives null for an unknown id, and every caller checks for that.
Parameter* DependentValues::Find(const std::string& id) const {
    auto it = parametersById_.find(id);
    return it == parametersById_.end() ? nullptr : it->second;
}

// A parameter the model lacks reads as 0, so its switch counts as off.
VisibilityRules::Switches DependentValues::ReadSwitches() const {
    auto valueOf = [this](const std::string& id) {
        const Parameter* p = Find(id);
        return p ? static_cast<int32_t>(p->intValue()) : 0;
    };
    VisibilityRules::Switches s;
    s.autoKFactorUnit = valueOf("FLOWMTRAUTOKUNIT");
    s.kFactorFlowmeter = valueOf("KFACTFLOWMTR");
    s.analogOutput = valueOf("ANALOGOUTPUT");
    s.showAccTotalAB = valueOf("SHOWACCTOTALAB");
    s.displayTotals = valueOf(VisibilityRules::ZuName("DISPTOTALS", device_));
    s.printDelivery = valueOf("PRTDELIVERY");
    s.printAutoPrint = valueOf("PRTAUTOPRN");
    s.pulseMode = valueOf("PULSEMODE");
    return s;
}

// Gives true only when the value changed, and the cache then holds the new value. An unknown id
// leaves the cache alone and counts as unchanged.
bool DependentValues::Reread(const std::string& id, int32_t& cached) const {
    const Parameter* p = Find(id);
    if (!p)
        return false;
    const int32_t old = cached;
    cached = static_cast<int32_t>(p->intValue());
    return cached != old;
}

// Reread runs before the caption test, so the cache takes a change made on another page without
// acting on it there. KFACTFLOWMTR is reread only for unit type 115.
DependentValues::Change DependentValues::Follow(const std::string& caption, VisibilityRules::Switches& s) {
    Change change;
    if (Reread("FLOWMTRAUTOKUNIT", s.autoKFactorUnit) && caption == "Flowmeter")
        FollowAutoKFactorUnit(s.autoKFactorUnit, change);
    // Only the flow computer with two flowmeters has a second set of K-factors.
    if (device_.unitType() == 115 && Reread("KFACTFLOWMTR", s.kFactorFlowmeter) && caption == "Flowmeter") {
        device_.setKFactorFlowmeter(s.kFactorFlowmeter);
        if (s.kFactorFlowmeter == 1 && s.autoKFactorUnit == 0)
            change.messages.push_back(
                "Please remember to check your Total B and Flow Rate B K-Factors when changing to 'dual'.");
        change.rebuild = true;
    }
    const int32_t oldPulseMode = s.pulseMode;
    // Only a move into or out of mode 4 rebuilds the page: 2 to 4 does, 2 to 3 does not.
    if (Reread("PULSEMODE", s.pulseMode) && caption == "Pulse Output" &&
        (oldPulseMode == 4 || s.pulseMode == 4))
        change.rebuild = true;
    if (Reread("ANALOGOUTPUT", s.analogOutput) && caption == "Analog Output")
        change.rebuild = true;
    bool totalsChanged = Reread(VisibilityRules::ZuName("DISPTOTALS", device_), s.displayTotals);
    // Reread comes first in the || so that it always runs and updates the PRTAUTOPRN cache even
    // when DISPTOTALS already changed.
    totalsChanged = Reread("PRTAUTOPRN", s.printAutoPrint) || totalsChanged;
    if (totalsChanged) {
        FollowTotalsDisplay(s);
        change.rebuild = true;
    }
    if (Reread("PRTDELIVERY", s.printDelivery)) {
        FollowDeliveryPrinting(s.printDelivery);
        change.rebuild = true;
    }
    Reread("SHOWACCTOTALAB", s.showAccTotalAB);
    return change;
}

// Units of total, flow rate and flowmeter K-factor for the automatic unit 1 (volume) and 2 (mass).
void DependentValues::FollowAutoKFactorUnit(int32_t unit, Change& change) {
    device_.setAutoKFactorUnit(unit);
    change.messages.push_back("Please remember to check your Total and Flow Rate units after changing the "
                              "Automatic K-Factor unit, your settings may have changed.");
    // Row unit−1 holds TOTALUNIT, FLOWRATEUNIT and KFACTFLOWMTRUNIT; unit 2 sets 7, 13, 7. Any
    // other unit changes no value but still gives the message and the rebuild.
    const int32_t units[2][3] = {{1, 2, 1}, {7, 13, 7}};
    if (unit == 1 || unit == 2) {
        const int32_t* chosen = units[unit - 1];
        const char* ids[] = {"TOTALUNIT", "FLOWRATEUNIT", "KFACTFLOWMTRUNIT"};
        for (int i = 0; i < 3; ++i)
            if (Parameter* p = Find(ids[i]))
                p->setIntValue(chosen[i]);
    }
    change.rebuild = true;
}

void DependentValues::FollowTotalsDisplay(const VisibilityRules::Switches& s) {
    const bool daily = s.displayTotals == 2;
    // The contract hour is hidden only when the daily totals are hidden and PRTAUTOPRN is 0.
    const bool contract = daily && s.printAutoPrint == 0;
    const std::pair<const char*, bool> rules[] = {
        {"CURDAILYTOT", daily}, {"PREVDAILYTOT", daily}, {"CONTRACTHOUR", contract}};
    for (const auto& [id, hidden] : rules)
        if (Parameter* p = Find(VisibilityRules::ZuName(id, device_)))
            p->setHidden(hidden);
}

void DependentValues::FollowDeliveryPrinting(int32_t printDelivery) {
    for (const char* id : {"PRTDELIVNR", "PRTACCTOT"})
        if (Parameter* p = Find(id))
            p->setHidden(printDelivery == 0);
}

void DependentValues::ChoosePulseFrequency(int32_t index) {
    const int32_t width = PulseTable::WidthOf(index);
    // A negative width from PulseTable leaves PULSEWIDTH unchanged, while PULSEFREQ still takes
    // the index.
    if (Parameter* p = Find("PULSEWIDTH"); p && width >= 0)
        p->setIntValue(width);
    if (Parameter* frequency = Find("PULSEFREQ"))
        frequency->setIntValue(index);
}

void DependentValues::EnterPulseWidth(int64_t width) {
    // The frequency index is derived from the width the user entered, so both stay paired.
    if (Parameter* frequency = Find("PULSEFREQ"))
        frequency->setIntValue(PulseTable::FrequencyOf(width));
    if (Parameter* p = Find("PULSEWIDTH"))
        p->setIntValue(width);
}
