#pragma once

#include "model/Deviceclass.h"
#include "model/Parameterclass.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The checks made on a number entry when the user leaves its edit: limits by identifier (the contract
// hour, the K-factor minimum, values of at least 1, address and delay limits that depend on the
// firmware), the sign of the analog range, the pulse table, the pass-code padding and the address clash.
// The pages run them on every edit they leave; write all runs them on every value it would send, so a
// value no page would have taken never reaches the device.
class ExitChecks {
public:
    // The parameters are the session's, found by id; the device gives the options and the firmware.
    ExitChecks(const std::map<std::string, Parameter*>& parametersById, const Device& device)
        : parametersById_(parametersById), device_(device) {}

    // One rewrite of the entry, named by the rule that made it.
    struct Correction {
        std::string rule;
        std::string text;
    };

    // What leaving the edit makes of the entry.
    struct Outcome {
        // What the edit shows afterwards.
        std::string text;
        // The integer stored from it (the magnitude for a signed analog rate); none for a float, a
        // refused entry or an entry that is no integer.
        std::optional<int64_t> value;
        // The entry is no integer where a check needs one: the user sees this and nothing is stored.
        std::string error;
        // Messages to show, in order.
        std::vector<std::string> messages;
        // Every rewrite of the text, in order.
        std::vector<Correction> corrections;
        // SIGN<id> takes this value.
        std::optional<int32_t> sign;
        // PULSEFREQ takes the table's choice for the entered width.
        std::optional<int32_t> pulseFrequency;
        // The entry is refused: the com address and the legacy address must differ.
        bool clash = false;
        // The rule that refused it.
        std::string refusal;
    };

    // The checks on the text of a number parameter's edit; an empty text counts as "0". Text parameters
    // have no checks: their outcome is the text as it is.
    Outcome Check(const Parameter& parameter, const std::string& text) const;

    // The rules that rewrote an entry, in order: "at most 255 on this firmware, ...".
    static std::string RulesOf(const Outcome& outcome);

    // The text a number edit shows for the parameter's value: the float with its decimals, the integer,
    // with the "-" of a signed analog rate whose sign is set.
    std::string ShownText(const Parameter& parameter) const;
    // The decimals a float's edit shows: the flow rate's decimals for an analog rate, one for any
    // other float.
    int32_t FloatDecimals(const Parameter& parameter) const;

    // Upper limit of an address (COMADD...) and of a response delay (COMDEL..., FLOWRATECALC).
    static int32_t AddressLimit(const Device& device);
    static int32_t DelayLimit(const Device& device);
    // ANALOGRATEMIN and ANALOGRATEMAX: the device keeps the magnitude, the sign in SIGN<id>.
    static bool IsSignedRate(const std::string& id);

private:
    const Parameter* Find(const std::string& id) const;
    int64_t IntValueOf(const std::string& id) const;
    bool Clamp(const Parameter& parameter, Outcome& outcome) const;
    void CheckClash(const std::string& id, Outcome& outcome) const;

    const std::map<std::string, Parameter*>& parametersById_;
    const Device& device_;
};
