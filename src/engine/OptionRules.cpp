/*
 * Decides which pages and parameters a model definition keeps for a given Device. SelectPages
 * walks the page lines once, judges each page by its caption and the device's options, and stores
 * the page numbers of the datalogging, runtime, pressure, temperature and formula pages in
 * members. KeepsParameter then checks a parameter against those numbers, using KeepsOnSpecialPage
 * and KeepsOnRuntimePage, before it applies the ZU, ZL and printer rules that hold on every page.
 * The static functions read no device and serve offline configuration.
 */
#include "engine/OptionRules.h"

namespace {

// A unit type that has the ticket printer's link settings, with or without option ZP.
constexpr int32_t PrinterUnitType = 119;
// From this firmware (3.7.1) on, only the mode switch needs option ZU.
constexpr int32_t ZuModeOnlyFrom = 30701;

} // namespace

std::map<int32_t, std::string>
OptionRules::SelectPages(const std::map<int32_t, std::vector<std::string>>& pageLines) {
    const Device& d = device_;
    std::map<int32_t, std::string> kept;
    for (const auto& [number, fields] : pageLines) {
        // A line with no fields gets an empty caption, which matches no special page, so that page
        // is kept.
        const std::string caption = fields.empty() ? std::string() : fields[0];
        bool keep = true;
        if (caption == "Datalogging") {
            // The datalogging page number is stored only when the page is dropped; with ZL,
            // datalogging_ stays 0.
            keep = d.optionZL();
            if (!keep)
                datalogging_ = number;
        } else if (caption == "Ticket") {
            keep = d.optionZP();
        } else if (caption == "Runtime") {
            // The runtime page is always kept; only its number is stored, so its parameters can be
            // filtered later.
            runtime_ = number;
        } else if (caption == "Pressure") {
            keep = d.optionEG();
            pressure_ = number;
        } else if (caption == "Temperature") {
            keep = d.optionTP() || d.optionTA();
            temperature_ = number;
        } else if (caption == "Formula") {
            keep = d.optionEG() || d.optionEL();
            formula_ = number;
        }
        // Pages with any other caption are kept. Keys are page numbers, so each number occurs
        // once.
        if (keep)
            kept[number] = caption;
    }
    return kept;
}

bool OptionRules::KeepsParameter(int32_t page, const std::string& id) const {
    const Device& d = device_;
    if (page == datalogging_ && !d.optionZL())
        return false;
    // The page checks come first: a parameter dropped by its page is never kept by the printer
    // rule below.
    if (!KeepsOnSpecialPage(page, id))
        return false;
    if (page == runtime_ && !KeepsOnRuntimePage(id))
        return false;
    if (!d.optionZU()) {
        // Firmware at ZuModeOnlyFrom or later without ZU drops only "ZUMODE". Older firmware
        // without ZU drops every id that starts with "ZU".
        if (d.firmwareVersion() >= ZuModeOnlyFrom ? id == "ZUMODE" : id.starts_with("ZU"))
            return false;
    }
    // Only a device with ZL drops the "NZL" ids.
    if (d.optionZL() && id.starts_with("NZL"))
        return false;
    // With ZP or the printer unit type, every id but "COMMODE" is kept here, "PRT" ids included.
    // Otherwise "COMMODE" stays and every "PRT" id is dropped.
    if (d.optionZP() || d.unitType() == PrinterUnitType)
        return id != "COMMODE";
    return !id.starts_with("PRT");
}

// The pressure page needs option EG; the formula and temperature pages keep the parameters of the
// alternative the device has (EL before EG, TA before TP).
bool OptionRules::KeepsOnSpecialPage(int32_t page, const std::string& id) const {
    const Device& d = device_;
    if (page == pressure_)
        return d.optionEG();
    // A device with both EL and EG keeps only the "EL" ids here. On this page, any id without the
    // chosen prefix is dropped, and a device with neither option keeps nothing.
    if (page == formula_)
        return d.optionEL() ? id.starts_with("EL") : d.optionEG() && id.starts_with("EG");
    if (page == temperature_)
        return d.optionTA() ? id.starts_with("TA") : d.optionTP() && id.starts_with("TP");
    return true;
}

// The runtime page drops the values of the alternative the device lacks, and both when it has neither.
bool OptionRules::KeepsOnRuntimePage(const std::string& id) const {
    const Device& d = device_;
    if (id.starts_with("TP") || id.starts_with("TA")) {
        // A device with TA drops the "TP" ids, one with only TP drops the "TA" ids, and one with
        // neither drops both. Ids with neither prefix pass.
        if (d.optionTA() ? id.starts_with("TP") : d.optionTP() ? id.starts_with("TA") : true)
            return false;
    }
    if (id.starts_with("EL") || id.starts_with("EG")) {
        // Here EG wins over EL, the reverse of the formula page: a device with both options drops
        // the "EL" ids.
        if (d.optionEG() ? id.starts_with("EL") : d.optionEL() ? id.starts_with("EG") : true)
            return false;
    }
    return true;
}

std::set<std::string> OptionRules::OptionsUsed(const std::map<int32_t, std::vector<std::string>>& pageLines) {
    static const std::map<std::string, std::vector<std::string>> PageOptions = {
        {"Pressure", {"EG"}}, {"Formula", {"EG", "EL"}}, {"Temperature", {"TP", "TA"}}};
    // ZL, ZP and ZU count for every model, whatever pages it has.
    std::set<std::string> used = {"ZL", "ZP", "ZU"};
    for (const auto& [number, fields] : pageLines) {
        // Only a page's caption, its first field, is looked up. A line with no fields adds
        // nothing.
        const auto options = fields.empty() ? PageOptions.end() : PageOptions.find(fields[0]);
        if (options != PageOptions.end())
            used.insert(options->second.begin(), options->second.end());
    }
    return used;
}

const std::vector<std::string>& OptionRules::OfflineOptions() {
    // This order fixes the order of OptionText.
    static const std::vector<std::string> options = {"EG", "EL", "TA", "TP", "ZL", "ZP", "ZU"};
    return options;
}

std::string OptionRules::ExcludedBy(const std::string& code) {
    static const std::map<std::string, std::string> pairs = {
        {"EG", "EL"}, {"EL", "EG"}, {"TA", "TP"}, {"TP", "TA"}};
    const auto found = pairs.find(code);
    // Codes outside the two pairs, such as ZL, give an empty string.
    return found == pairs.end() ? std::string() : found->second;
}

std::string OptionRules::OptionText(const std::set<std::string>& chosen) {
    std::string text;
    // For example, {"ZU", "EL"} gives "-EL-ZU". Chosen codes that are not in OfflineOptions are
    // left out.
    for (const std::string& code : OfflineOptions())
        if (chosen.count(code))
            text += "-" + code;
    return text;
}
