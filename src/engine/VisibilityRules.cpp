/*
 * Decides from identifiers, page captions and switch values whether a standard page shows a
 * parameter, and decodes choice labels into caption, enabled and visible. Shows runs the hiding
 * rules in turn and returns false at the first one that applies. DecodeChoice first strips a
 * one-letter code with its dash, then reads the dash marks of what is left.
 */
#include "engine/VisibilityRules.h"

#include "model/Deviceclass.h"

namespace {

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The characters of an identifier from its third one on: "ZUCURDAILYTOT" holds "CURDAILYTOT" there.
bool fromThird(const std::string& id, const std::string& word) {
    // The size check keeps compare from throwing on a one-character identifier.
    return id.size() >= 2 && id.compare(2, word.size(), word) == 0;
}

bool isTotalBPage(const std::string& caption) {
    return caption == "Total B" || caption == "Flow Rate B";
}

bool hiddenByKFactorRules(const std::string& id, const VisibilityRules::Switches& s,
                          const std::string& caption) {
    bool kFactor = beginsWith(id, "KFACT");
    // With an automatic K-factor unit, the K-factor parameters leave the Total and Flow Rate
    // pages; without one, they leave the Flowmeter page.
    if (kFactor && s.autoKFactorUnit != 0 && (caption == "Total" || caption == "Flow Rate"))
        return true;
    if (beginsWith(id, "KFACTFLOWMTRB") && s.kFactorFlowmeter == 0)
        return true;
    return kFactor && s.autoKFactorUnit == 0 && caption == "Flowmeter";
}

bool hiddenByTotalsRules(const std::string& id, const VisibilityRules::Switches& s) {
    if (s.displayTotals == 2 && (fromThird(id, "CURDAILYTOT") || fromThird(id, "PREVDAILYTOT")))
        return true;
    bool contractHour = fromThird(id, "CONTRACTHOUR") || id == "CONTRACTHOUR";
    if (contractHour && s.displayTotals == 2 && s.printAutoPrint == 0)
        return true;
    return (id == "PRTDELIVNR" || id == "PRTACCTOT") && s.printDelivery == 0;
}

} // namespace

bool VisibilityRules::Shows(const std::string& id, int32_t page, const Switches& s, const Context& c) {
    if (hiddenByKFactorRules(id, s, c.caption) || hiddenByTotalsRules(id, s))
        return false;
    // Unit type 18 keeps the analog rate page's parameters even with analog output off.
    if (c.unitType != 18 && page == c.analogRatePage && s.analogOutput == 0 && id != "ANALOGOUTPUT")
        return false;
    // A sign shows in the edit of its value, never on its own.
    if (beginsWith(id, "SIGN"))
        return false;
    if (isTotalBPage(c.caption) && (s.autoKFactorUnit != 0 || s.kFactorFlowmeter == 0))
        return false;
    if (c.caption == "Pulse Output" && s.pulseMode == 4 && id != "PULSEMODE")
        return false;
    if (id == "ACCTOTALBCOMP" && s.showAccTotalAB != 2)
        return false;
    // The frequencies are part of the pulse width's box.
    return id != "PULSEFREQ";
}

VisibilityRules::Choice VisibilityRules::DecodeChoice(const std::string& label, int32_t autoKFactorUnit,
                                                      const std::string& variantLetter) {
    Choice choice{label, true, true};
    // Any character followed by a dash is stripped, but only h, m, v and n can disable:
    // "h-Gallons" with autoKFactorUnit 1 becomes a disabled "Gallons".
    if (label.size() >= 2 && label[1] == '-') {
        char code = label[0];
        if ((autoKFactorUnit == 1 && (code == 'h' || code == 'm')) ||
            (autoKFactorUnit == 2 && (code == 'h' || code == 'v')) || (code == 'n' && variantLetter == "N"))
            choice.enabled = false;
        choice.caption = label.substr(2);
    }
    // A caption of just "-" hides the choice, while a leading dash disables it and is dropped, so
    // "-Litres" shows disabled as "Litres".
    if (choice.caption == "-") {
        choice.visible = false;
    } else if (beginsWith(choice.caption, "-")) {
        choice.enabled = false;
        choice.caption.erase(0, 1);
    }
    return choice;
}

std::string VisibilityRules::ZuName(const std::string& id, const Device& device) {
    return device.optionZU() ? "ZU" + id : id;
}
