/*
 * Checks a number entry when its edit is left. Check passes text parameters through untouched;
 * otherwise Clamp reads the entry as an integer, but only for identifiers that limitsOf names, and
 * rewrites it to its limits, recording each rewrite as a Correction. Then the pass-code padding
 * and the non-zero com address apply, CheckClash may refuse the entry, and for an integer
 * parameter the final text is read into the stored value. Limits depend on the session's other
 * parameters, looked up through the shared id map, and on the device's option and firmware.
 * ShownText and FloatDecimals go the other way, from a stored value to an edit's text.
 */
#include "engine/ExitChecks.h"

#include "engine/DisplayTexts.h"
#include "engine/EntryText.h"
#include "engine/PulseTable.h"

namespace {

// compare(0, n, prefix) limits the compared part to the text's length, so a text shorter than the
// prefix gives false instead of throwing.
bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Which of the limit checks name a parameter.
struct Limits {
    bool contractHour = false;
    bool signedRate = false;
    bool kFactor = false;
    bool pulseWidth = false;
    bool atLeastOne = false;
    bool address = false;
    bool delay = false;

    // When this is false Clamp never reads the entry, so a non-integer entry for such an
    // identifier gets no error there.
    bool any() const {
        return contractHour || signedRate || kFactor || pulseWidth || atLeastOne || address || delay;
    }
};

// FLOWRATECALC is in both the at-least-one and the delay set, and any COMADD... id, COMADDLEGACY
// included, gets the address limit. The pulse width drives the frequency only when the session has
// a PULSEFREQ parameter.
Limits limitsOf(const std::string& id, bool hasPulseFrequency) {
    Limits l;
    l.contractHour = id == "ZUCONTRACTHOUR" || id == "CONTRACTHOUR";
    l.signedRate = ExitChecks::IsSignedRate(id);
    l.kFactor = id == "KFACTTOTAL" || id == "KFACTFLOWRATE";
    l.pulseWidth = id == "PULSEWIDTH" && hasPulseFrequency;
    l.atLeastOne = id == "FLOWRATECUTOFF" || id == "ANALOGFILTER" || id == "PULSEAMOUNT" ||
                   id == "FLOWRATECALC" || beginsWith(id, "MFACT");
    l.address = beginsWith(id, "COMADD");
    l.delay = beginsWith(id, "COMDEL") || id == "FLOWRATECALC";
    return l;
}

} // namespace

const Parameter* ExitChecks::Find(const std::string& id) const {
    auto it = parametersById_.find(id);
    return it == parametersById_.end() ? nullptr : it->second;
}

// A missing parameter reads as 0, so an absent SIGN<id>, <id>DEC or FLOWRATEDEC counts as unset.
int64_t ExitChecks::IntValueOf(const std::string& id) const {
    const Parameter* p = Find(id);
    return p ? p->intValue() : 0;
}

bool ExitChecks::IsSignedRate(const std::string& id) {
    return id == "ANALOGRATEMIN" || id == "ANALOGRATEMAX";
}

// With option ZU the limit is 247, otherwise 255.
int32_t ExitChecks::AddressLimit(const Device& device) {
    return device.optionZU() ? 247 : 255;
}

// Firmware 30700 gives 255, 30701 with variant "K" gives 255, 30701 with another variant or 30800
// gives 999.
int32_t ExitChecks::DelayLimit(const Device& device) {
    int32_t version = device.firmwareVersion();
    if (version < 30701 || (version == 30701 && device.variantLetter() == "K"))
        return 255;
    return 999;
}

// Mirror of Check: ANALOGRATEMIN 50 with SIGNANALOGRATEMIN 1 shows "-50", which Check turns back
// into value 50 and sign 1.
std::string ExitChecks::ShownText(const Parameter& parameter) const {
    if (parameter.isTextKind())
        return parameter.textValue();
    if (parameter.isFloatKind())
        return DisplayTexts::FloatText(parameter.floatValue(), parameter.decimals());
    std::string text = std::to_string(parameter.intValue());
    if (IsSignedRate(parameter.id()) && IntValueOf("SIGN" + parameter.id()) > 0)
        text.insert(0, "-");
    return text;
}

int32_t ExitChecks::FloatDecimals(const Parameter& parameter) const {
    return beginsWith(parameter.id(), "ANALOGRATE") ? static_cast<int32_t>(IntValueOf("FLOWRATEDEC")) : 1;
}

ExitChecks::Outcome ExitChecks::Check(const Parameter& parameter, const std::string& text) const {
    Outcome outcome;
    outcome.text = text;
    if (parameter.isTextKind())
        return outcome;
    // An empty entry becomes "0" so that the integer reads below see a number.
    if (outcome.text.empty())
        outcome.text = "0";
    // False means a limit needed an integer and the entry is none: the outcome carries the error
    // and no value, and the later checks are skipped.
    if (!Clamp(parameter, outcome))
        return outcome;
    const std::string& id = parameter.id();
    // Left-pads with zeros to the maximum length: maxLength 4 turns "42" into "0042" with the
    // correction "padded to 4 digits". A text already that long is left unchanged.
    if (beginsWith(id, "PWD")) {
        const std::string entered = outcome.text;
        while (outcome.text.size() < static_cast<size_t>(parameter.maxLength()))
            outcome.text.insert(0, "0");
        if (outcome.text != entered)
            outcome.corrections.push_back(
                {"padded to " + std::to_string(parameter.maxLength()) + " digits", outcome.text});
    }
    std::string ignored;
    // Address 0 is the broadcast: a device set to it no longer answers at any address.
    if (id == "COMADDRESS" && EntryText::ReadInteger(outcome.text, ignored) == 0) {
        outcome.text = "1";
        outcome.corrections.push_back({"never 0", outcome.text});
    }
    // Runs after the address correction, so a corrected "1" is what gets compared with the other
    // address.
    CheckClash(id, outcome);
    // A float never gets a value here: only its possibly corrected text is returned.
    if (outcome.clash || parameter.isFloatKind())
        return outcome;
    // For a signed rate the sign is stripped so that the magnitude is stored: "-50" is read as 50,
    // and Clamp has already set sign 1.
    const std::string digits = IsSignedRate(id) ? EntryText::WithoutSign(outcome.text) : outcome.text;
    std::optional<int32_t> value = EntryText::ReadInteger(digits, outcome.error);
    if (value)
        outcome.value = *value;
    return outcome;
}

// Joins the rules with ", ": corrections "at least 1" and "never 0" give "at least 1, never 0"; no
// corrections give "".
std::string ExitChecks::RulesOf(const Outcome& outcome) {
    std::string rules;
    for (const Correction& c : outcome.corrections)
        rules += (rules.empty() ? "" : ", ") + c.rule;
    return rules;
}

// The checks that read the entry as an integer and correct it to its limits; false when it is none.
bool ExitChecks::Clamp(const Parameter& parameter, Outcome& outcome) const {
    const std::string& id = parameter.id();
    const Limits limits = limitsOf(id, Find("PULSEFREQ") != nullptr);
    if (!limits.any())
        return true;
    // A failed read leaves its message in outcome.error, which the caller shows.
    std::optional<int32_t> entered = EntryText::ReadInteger(outcome.text, outcome.error);
    if (!entered)
        return false;
    int64_t value = *entered;
    // Updates value as well as the text, so each later check sees the corrected number.
    auto rewrite = [&](int64_t corrected, const std::string& rule) {
        value = corrected;
        outcome.text = std::to_string(corrected);
        outcome.corrections.push_back({rule, outcome.text});
    };
    if (limits.contractHour && value > 23)
        rewrite(23, "at most 23");
    // With a SIGN<id> parameter the sign comes from a leading "-" and the negative value passes
    // on. Without one, a negative value becomes 0.
    if (limits.signedRate) {
        if (Find("SIGN" + id))
            outcome.sign = beginsWith(outcome.text, "-") ? 1 : 0;
        else if (value < 0)
            rewrite(0, "not below 0");
    }
    // The minimum applies only when <id>DEC is 6: KFACTTOTAL 5 with KFACTTOTALDEC 6 becomes 10,
    // with a message.
    if (limits.kFactor && IntValueOf(id + "DEC") == 6 && value < 10) {
        outcome.messages.push_back("Minimal K-factor is 0.000010");
        rewrite(10, "at least 10 (0.000010) with 6 decimals");
    }
    // The frequency is the table's choice for the width as it stands after the earlier checks.
    if (limits.pulseWidth)
        outcome.pulseFrequency = PulseTable::FrequencyOf(value);
    if (limits.atLeastOne && value < 1)
        rewrite(1, "at least 1");
    const int32_t addressLimit = AddressLimit(device_);
    if (limits.address && value > addressLimit)
        rewrite(addressLimit, "at most " + std::to_string(addressLimit));
    const int32_t delayLimit = DelayLimit(device_);
    if (limits.delay && value > delayLimit)
        rewrite(delayLimit, "at most " + std::to_string(delayLimit) + " on this firmware");
    return true;
}

// The com address and the legacy address must differ while legacy addressing is on.
void ExitChecks::CheckClash(const std::string& id, Outcome& outcome) const {
    // Nothing to check unless the device uses legacy addressing and the entry is one of the two
    // addresses.
    if (!device_.legacyAddressing() || (id != "COMADDRESS" && id != "COMADDLEGACY"))
        return;
    const std::string other = id == "COMADDRESS" ? "COMADDLEGACY" : "COMADDRESS";
    std::string ignored;
    std::optional<int32_t> entered = EntryText::ReadInteger(outcome.text, ignored);
    // No clash when the entry is no integer, the other address is not in the session, or the
    // values differ. COMADDRESS "5" against a held COMADDLEGACY 5 is refused with "must differ
    // from COMADDLEGACY", and Check returns it without a value.
    if (!entered || !Find(other) || *entered != IntValueOf(other))
        return;
    outcome.messages.push_back("Com Address and Legacy Address must have different values.");
    outcome.clash = true;
    outcome.refusal = "must differ from " + other;
}
