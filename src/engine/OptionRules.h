#pragma once

#include "model/Deviceclass.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Which pages and parameters of a model's definition the device's options keep. A few pages hold the
// settings of one option or of one of two alternative options (pressure, temperature, formula); the
// runtime page shows the values of whichever alternative the device has.
class OptionRules {
public:
    explicit OptionRules(const Device& device) : device_(device) {}

    // The captions of the pages the options keep, by page number, from the page lines of the model's
    // files (number, then the caption as first field). Remembers the numbers of the special pages.
    std::map<int32_t, std::string> SelectPages(const std::map<int32_t, std::vector<std::string>>& pageLines);
    // Whether a parameter of the given page is kept. SelectPages comes first.
    bool KeepsParameter(int32_t page, const std::string& id) const;

    // The option codes a model's definitions make a difference for: those of the option pages it has
    // (Pressure EG, Formula EG and EL, Temperature TP and TA), and ZL, ZP and ZU, which reach beyond
    // the pages (log reading, the printer link, the ZU parameters and mode).
    static std::set<std::string> OptionsUsed(const std::map<int32_t, std::vector<std::string>>& pageLines);

    // The options offline configuration offers, in the order of its boxes and of an option text.
    static const std::vector<std::string>& OfflineOptions();
    // The option that cannot go with this one (EG and EL, TA and TP exclude each other: a device has
    // one of each pair); empty for none.
    static std::string ExcludedBy(const std::string& code);
    // "-EG-TP": the chosen codes, each after a "-", in the order of OfflineOptions.
    static std::string OptionText(const std::set<std::string>& chosen);

private:
    bool KeepsOnSpecialPage(int32_t page, const std::string& id) const;
    bool KeepsOnRuntimePage(const std::string& id) const;

    const Device& device_;
    // Page numbers; 0 where the model has no such page (the datalogging page only counts when dropped).
    int32_t datalogging_ = 0;
    int32_t runtime_ = 0;
    int32_t pressure_ = 0;
    int32_t temperature_ = 0;
    int32_t formula_ = 0;
};
