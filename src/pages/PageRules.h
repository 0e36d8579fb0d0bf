#pragma once

#include <cstdint>
#include <string>

class Device;

// The rules by which the pages tie device parameters to one another: which parameters a standard page
// shows, the pulse width table, the placement of choice buttons and the limits of entries. They know
// parameters only by their identifiers and pages only by their captions.
class PageRules {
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

    // What the visibility rules look at besides the switches.
    struct Context {
        std::string caption;
        int32_t unitType = 0;
        // The page of ANALOGRATEMIN, -1 when the model has none.
        int32_t analogRatePage = -1;
    };

    // Whether a standard page gives the parameter a frame.
    static bool Shows(const std::string& id, int32_t page, const Switches& s, const Context& c);

    // The pulse width of a PULSEFREQ choice (0 to 11); -1 for the free width (12 and above).
    static int32_t PulseWidthOf(int32_t frequencyIndex);
    // The PULSEFREQ choice of a width; 12 when the table does not hold it.
    static int32_t PulseFrequencyOf(int64_t width);
    // 500 / width Hz, 0 for width 0.
    static float MaximumFrequency(int64_t width);

    // A choice label with its unit-system code and its "-" marks decoded.
    struct Choice {
        std::string caption;
        bool enabled = true;
        bool visible = true;
    };
    static Choice DecodeChoice(const std::string& label, int32_t autoKFactorUnit,
                               const std::string& variantLetter);

    struct Box {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    // Place of choice button i of count in its frame (height 17 as the buttons have).
    static Box ChoiceButtonBox(const std::string& id, int i, int count);
    // Size of a frame holding count choice buttons (left and top unused).
    static Box ChoiceFrameSize(int count);

    // Upper limit of an address (COMADD...) and of a response delay (COMDEL..., FLOWRATECALC).
    static int32_t AddressLimit(const Device& device);
    static int32_t DelayLimit(const Device& device);

    // The parameter a rule names, with "ZU" in front on a device with option ZU
    // (CURDAILYTOT, PREVDAILYTOT, CONTRACTHOUR, DISPTOTALS).
    static std::string ZuName(const std::string& id, const Device& device);
};
