/*
 * Holds the page rules keyed on parameter ids and page captions. Shows combines the K-factor and
 * totals helpers with per-page rules to decide whether a standard page gives a parameter a frame.
 * The pulse width table maps a frequency choice to a width and back, and a width to its maximum
 * frequency. The remaining functions decode choice labels, place choice buttons and frames, and
 * give the device-dependent entry limits and ZU names.
 */
#include "pages/PageRules.h"

#include "model/Deviceclass.h"

#include <array>

namespace {

// Index i is PULSEFREQ choice i: for example, choice 6 is width 8.
const std::array<int32_t, 12> PulseWidths = {0, 1, 2, 3, 4, 5, 8, 10, 50, 500, 1000, 5000};
constexpr int ButtonHeight = 17;

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The characters of an identifier from its third one on: "ZUCURDAILYTOT" holds "CURDAILYTOT" there.
bool fromThird(const std::string& id, const std::string& word) {
    // The size check keeps compare from throwing on ids shorter than two; an id of exactly two
    // characters compares an empty tail.
    return id.size() >= 2 && id.compare(2, word.size(), word) == 0;
}

bool isTotalBPage(const std::string& caption) {
    return caption == "Total B" || caption == "Flow Rate B";
}

bool hiddenByKFactorRules(const std::string& id, const PageRules::Switches& s, const std::string& caption) {
    bool kFactor = beginsWith(id, "KFACT");
    // While the automatic K-factor unit is on, K-factor parameters leave the Total and Flow Rate
    // pages, and while it is off they leave the Flowmeter page.
    if (kFactor && s.autoKFactorUnit != 0 && (caption == "Total" || caption == "Flow Rate"))
        return true;
    if (beginsWith(id, "KFACTFLOWMTRB") && s.kFactorFlowmeter == 0)
        return true;
    return kFactor && s.autoKFactorUnit == 0 && caption == "Flowmeter";
}

bool hiddenByTotalsRules(const std::string& id, const PageRules::Switches& s) {
    // Display totals value 2 hides the daily totals, and hides the contract hour as well unless
    // auto print is on.
    if (s.displayTotals == 2 && (fromThird(id, "CURDAILYTOT") || fromThird(id, "PREVDAILYTOT")))
        return true;
    bool contractHour = fromThird(id, "CONTRACTHOUR") || id == "CONTRACTHOUR";
    if (contractHour && s.displayTotals == 2 && s.printAutoPrint == 0)
        return true;
    return (id == "PRTDELIVNR" || id == "PRTACCTOT") && s.printDelivery == 0;
}

} // namespace

bool PageRules::Shows(const std::string& id, int32_t page, const Switches& s, const Context& c) {
    if (hiddenByKFactorRules(id, s, c.caption) || hiddenByTotalsRules(id, s))
        return false;
    // Unit type 18 keeps the analog rate page whole. On other units, with analog output off, only
    // ANALOGOUTPUT stays on that page.
    if (c.unitType != 18 && page == c.analogRatePage && s.analogOutput == 0 && id != "ANALOGOUTPUT")
        return false;
    // SIGN parameters never get a frame of their own; runExitChecks sets them from the entry's
    // sign.
    if (beginsWith(id, "SIGN"))
        return false;
    if (isTotalBPage(c.caption) && (s.autoKFactorUnit != 0 || s.kFactorFlowmeter == 0))
        return false;
    if (c.caption == "Pulse Output" && s.pulseMode == 4 && id != "PULSEMODE")
        return false;
    if (id == "ACCTOTALBCOMP" && s.showAccTotalAB != 2)
        return false;
    // PULSEFREQ is never a frame of its own: its choices go into the pulse width's frame.
    return id != "PULSEFREQ";
}

int32_t PageRules::PulseWidthOf(int32_t frequencyIndex) {
    if (frequencyIndex < 0 || frequencyIndex >= static_cast<int32_t>(PulseWidths.size()))
        return -1;
    return PulseWidths[static_cast<size_t>(frequencyIndex)];
}

int32_t PageRules::PulseFrequencyOf(int64_t width) {
    for (size_t i = 0; i < PulseWidths.size(); ++i)
        if (PulseWidths[i] == width)
            return static_cast<int32_t>(i);
    // For example, width 7 is not in the table and gives 12.
    return static_cast<int32_t>(PulseWidths.size());
}

float PageRules::MaximumFrequency(int64_t width) {
    // For example, width 8 gives 62.5 and width 5000 gives 0.1.
    return width == 0 ? 0.0f : static_cast<float>(500.0 / static_cast<double>(width));
}

PageRules::Choice PageRules::DecodeChoice(const std::string& label, int32_t autoKFactorUnit,
                                          const std::string& variantLetter) {
    Choice choice{label, true, true};
    // "h-Gallons" with autoKFactorUnit 1 becomes a disabled "Gallons". The same label with
    // autoKFactorUnit 0 stays enabled, and the prefix is dropped either way.
    if (label.size() >= 2 && label[1] == '-') {
        char code = label[0];
        if ((autoKFactorUnit == 1 && (code == 'h' || code == 'm')) ||
            (autoKFactorUnit == 2 && (code == 'h' || code == 'v')) || (code == 'n' && variantLetter == "N"))
            choice.enabled = false;
        choice.caption = label.substr(2);
    }
    // A caption of just "-" hides the button, while a leading "-" on a longer caption disables it:
    // "--Litres" becomes a disabled "-Litres".
    if (choice.caption == "-") {
        choice.visible = false;
    } else if (beginsWith(choice.caption, "-")) {
        choice.enabled = false;
        choice.caption.erase(0, 1);
    }
    return choice;
}

PageRules::Box PageRules::ChoiceButtonBox(const std::string& id, int i, int count) {
    // Widths of 102, 94 and 76 for fewer than 7 choices, 7 to 15, and more than 15.
    int width = count < 7 ? 102 : 94;
    if (count > 15)
        width = 76;
    int half = (count + 1) / 2;
    // Up to 8 choices fit in one row at y 20. For example, choice 3 of 5 sits at x 312.
    if (count <= 8 || (id != "PULSEFREQ" && i < half))
        return {i * width + 6, 20, width, ButtonHeight};
    if (id == "PULSEFREQ") {
        // PULSEFREQ uses rows of 6, 84 pixels wide, at y 20, 41 and 64. For example, choice 8 is
        // at x 174, y 41.
        int row = i < 6 ? 0 : (i < 12 ? 1 : 2);
        const int tops[] = {20, static_cast<int>(1.5 * ButtonHeight + 16),
                            static_cast<int>(2.85 * ButtonHeight + 16)};
        return {(i - row * 6) * 84 + 6, tops[row], 84, ButtonHeight};
    }
    // Other long lists split in half, with the second half on a row at y 41. For example, choice 7
    // of 10 has half 5 and sits at x 194.
    return {(i - half) * width + 6, static_cast<int>(1.5 * ButtonHeight + 16), width, ButtonHeight};
}

PageRules::Box PageRules::ChoiceFrameSize(int count) {
    if (count <= 4)
        return {0, 0, 375, 50};
    if (count <= 8)
        return {0, 0, 750, 50};
    return {0, 0, 750, 65};
}

int32_t PageRules::AddressLimit(const Device& device) {
    return device.optionZU() ? 247 : 255;
}

int32_t PageRules::DelayLimit(const Device& device) {
    int32_t version = device.firmwareVersion();
    // Below 30701, or exactly 30701 with variant "K", the limit is 255. For example, 30701 with
    // any other variant, or 30702, gives 999.
    if (version < 30701 || (version == 30701 && device.variantLetter() == "K"))
        return 255;
    return 999;
}

std::string PageRules::ZuName(const std::string& id, const Device& device) {
    return device.optionZU() ? "ZU" + id : id;
}
