#pragma once

#include <cstdint>
#include <string>

class Device;

// Which parameters a standard page shows, and which choices of a choice parameter are offered, from
// the values of a few switch parameters. The rules know parameters only by their identifiers and pages
// only by their captions.
class VisibilityRules {
public:
    // The switch values a page takes when it is built and updates when one of them changes.
    struct Switches {
        int32_t autoKFactorUnit = 0;
        int32_t kFactorFlowmeter = 0;
        int32_t pulseMode = 0;
        int32_t analogOutput = 0;
        int32_t showAccTotalAB = 0;
        int32_t displayTotals = 0;
        int32_t printAutoPrint = 0;
        int32_t printDelivery = 0;
    };

    // What the rules look at besides the switches.
    struct Context {
        std::string caption;
        int32_t unitType = 0;
        // The page of ANALOGRATEMIN, -1 when the model has none.
        int32_t analogRatePage = -1;
    };

    // Whether a standard page gives the parameter a frame.
    static bool Shows(const std::string& id, int32_t page, const Switches& s, const Context& c);

    // A choice label with its unit-system code ("h-", "m-", "v-", "n-") and its "-" marks decoded.
    struct Choice {
        std::string caption;
        bool enabled = true;
        bool visible = true;
    };
    static Choice DecodeChoice(const std::string& label, int32_t autoKFactorUnit,
                               const std::string& variantLetter);

    // The parameter a rule names, with "ZU" in front on a device with option ZU
    // (CURDAILYTOT, PREVDAILYTOT, CONTRACTHOUR, DISPTOTALS).
    static std::string ZuName(const std::string& id, const Device& device);
};
