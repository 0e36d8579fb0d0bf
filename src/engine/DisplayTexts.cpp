/*
 * Fills each labelled parameter's value text and unit text from the model's label records. Apply
 * walks the records in order, finds the target by the record's first item and dispatches on the
 * record's kind. A VAL record formats the value with decimals taken from the record or from
 * another parameter. A UNIT record either decodes the error word or joins the units that selector
 * parameters currently select. After any record with a found target, that target's texts are
 * overwritten with an error marker when the device's error word reports a broken sensor for that
 * value.
 */
#include "engine/DisplayTexts.h"

#include "engine/RegisterCodec.h"
#include "model/Stringhelperclass.h"

#include <algorithm>
#include <iterator>

namespace {

// Totals the device counts in 64 bits without sign.
bool isUnsignedTotal(const std::string& id) {
    return id == "TOTALCOMP" || id == "ACCTOTALCOMP" || id == "GRANDACCTOTAL" || id == "ACCTOTALCOMPB";
}

// Items of a UNIT record that are shown as they are; any other item names a selector parameter.
const char* const UnitWords[] = {"pulses", "pulse",  "seconds", "%",
                                 "mult",   "Kelvin", "/16",     "ms (default 15 ms)"};

bool isUnitWord(const std::string& item) {
    return std::find(std::begin(UnitWords), std::end(UnitWords), item) != std::end(UnitWords);
}

// Texts of the error word's bits 0..12; the first seven carry their own " / " separator.
const char* const ErrorBitTexts[] = {"PCF error / ",
                                     "EEPROM error / ",
                                     "Initialization error / ",
                                     "EEPROM log error / ",
                                     "IO expander base error / ",
                                     "IO expander interface error / ",
                                     "Linearization error / ",
                                     "K-Factor conversion error",
                                     "PT100 ADC error",
                                     "Total S-factor calculation error",
                                     "TPC calculation error",
                                     "Temperature sensor out of range error",
                                     "Temperature sensor out of range error"};
constexpr int ErrorBitCount = static_cast<int>(std::size(ErrorBitTexts));
// A decoded error text shorter than this names no error bit ("5 - " and the like).
constexpr size_t NamedErrorMinSize = 8;

// Error words of a broken temperature sensor (bit 11), a broken pressure sensor (bit 12) and both.
constexpr int32_t TemperatureSensorFault = 1 << 11;
constexpr int32_t PressureSensorFault = 1 << 12;
constexpr int32_t BothSensorsFault = TemperatureSensorFault | PressureSensorFault;

// Unit-system codes of list entries ("h-gal") that the unit text leaves out.
constexpr size_t UnitSystemCodeSize = 2;

// Whether a part starts the text or is joined with " / " depends on the item's position, not on
// whether the text is still empty. An item at position 1 replaces whatever the text held.
void appendPart(std::string& text, size_t itemPosition, const std::string& part) {
    if (itemPosition == 1)
        text = part;
    else
        text += " / " + part;
}

} // namespace

std::string DisplayTexts::FixedPointText(int64_t value, int decimals, bool asUnsigned) {
    return StringHelper::FixedPointText(value, decimals, asUnsigned);
}

std::string DisplayTexts::FloatText(float value, int decimals) {
    return StringHelper::FloatText(value, decimals);
}

Parameter* DisplayTexts::Find(const std::string& id) const {
    auto it = parametersById_.find(id);
    return it == parametersById_.end() ? nullptr : it->second;
}

// The list entry a selector parameter currently selects, without its unit-system code ("h-gal" is
// shown as "gal"); empty for an unknown selector or a value outside its list.
std::string DisplayTexts::SelectedEntry(const std::string& selectorId) const {
    const Parameter* selector = Find(selectorId);
    if (!selector)
        return {};
    // The selector's low 32 bits are the index; a negative index or one past the end gives an
    // empty entry.
    const int32_t index = RegisterCodec::Low32(selector->intValue());
    const auto& entries = selector->listEntries();
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return {};
    const std::string& entry = entries[index];
    // Only the second character is tested: "h-gal" becomes "gal", while an entry without a dash in
    // that place is kept whole.
    return entry.size() >= UnitSystemCodeSize && entry[1] == '-' ? entry.substr(UnitSystemCodeSize) : entry;
}

std::optional<std::string> DisplayTexts::IdentityText(const Device& device, const std::string& id) {
    if (id == "UNITTYPE")
        return device.modelCode();
    if (id == "SWVERSION")
        return device.firmwareVersionText();
    if (id == "SERIALNO")
        return device.serialNumberText();
    return std::nullopt;
}

void DisplayTexts::Apply(const std::vector<ParamLabel>& labels) const {
    for (const ParamLabel& label : labels) {
        // A record without items names no target and is skipped, as is a record whose target the
        // session lacks; neither kind of record gets the error override.
        if (label.items().empty())
            continue;
        Parameter* target = Find(label.items()[0]);
        if (!target)
            continue;
        if (label.kind() == "VAL")
            ApplyValueLabel(label, *target);
        else if (label.kind() == "UNIT" && target->id() == "ERRORS")
            ApplyErrorLabel(label, *target);
        else if (label.kind() == "UNIT")
            ApplyUnitLabel(label, *target);
        // The override runs after every record for a found target, whatever the record's kind, so
        // it has the last word on the texts.
        ApplyErrorOverride(*target);
    }
}

void DisplayTexts::ApplyValueLabel(const ParamLabel& label, Parameter& target) const {
    const auto& items = label.items();
    // The record's own number gives the decimals unless a second item names a parameter that holds
    // them. If that parameter is missing, the target is left unchanged.
    int decimals = StringHelper::CappedDecimals(label.number());
    if (items.size() >= 2) {
        const Parameter* source = Find(items[1]);
        if (!source)
            return;
        decimals = StringHelper::CappedDecimals(RegisterCodec::Low32(source->intValue()));
    }
    const std::string& id = target.id();
    // For these parameters the shown value is the length of their text, not a stored number.
    if (id.starts_with("PRTHEADER")) {
        target.setValueText(FixedPointText(static_cast<int64_t>(target.textValue().size()), decimals, false));
    } else if (target.isFloatKind()) {
        target.setValueText(FloatText(target.floatValue(), decimals));
    } else if (isUnsignedTotal(id)) {
        target.setValueText(FixedPointText(target.intValue(), decimals, true));
    } else {
        int64_t value = RegisterCodec::Low32(target.intValue());
        // These models keep the sign of the analog output range in a separate parameter.
        if (id.starts_with("ANALOGRATE") && device_.modelVersionId().starts_with("K327") &&
            items.size() >= 3) {
            const Parameter* sign = Find(items[2]);
            if (sign && RegisterCodec::Low32(sign->intValue()) > 0)
                value = -value;
        }
        target.setValueText(FixedPointText(value, decimals, false));
    }
}

void DisplayTexts::ApplyErrorLabel(const ParamLabel& label, Parameter& target) const {
    const int32_t errors = RegisterCodec::Low32(target.intValue());
    std::string text = std::to_string(errors) + " - ";
    // A record with only the target item yields just the number and " - ".
    if (label.items().size() >= 2) {
        // Bits are appended from low to high. A word with bits 0 and 1 set gives "3 - PCF error /
        // EEPROM error / ".
        for (int bit = 0; bit < ErrorBitCount; ++bit)
            if (errors & (1 << bit))
                text += ErrorBitTexts[bit];
        // A trailing separator is cut. A '/' within two characters of the end is removed together
        // with the space before it, so the example above ends at "EEPROM error". The slash > 0
        // test keeps slash - 1 from wrapping around.
        size_t slash = text.rfind('/');
        if (slash != std::string::npos && slash + 2 >= text.size() && slash > 0)
            text.resize(slash - 1);
        if (errors == 0)
            text += "No errors";
        else if (text.size() < NamedErrorMinSize)
            text += "Unknown error";
    }
    target.setUnitText(text);
}

void DisplayTexts::ApplyUnitLabel(const ParamLabel& label, Parameter& target) const {
    const auto& items = label.items();
    std::string text;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string& item = items[i];
        // "mult" ends the record. Only the item after it is read, as a selector whose entry is
        // added after a plain space, and the text is written even when nothing was added.
        if (item == "mult") {
            if (i + 1 < items.size() && Find(items[i + 1])) {
                std::string entry = SelectedEntry(items[i + 1]);
                if (!entry.empty())
                    text += " " + entry;
            }
            // Even empty: the page builds the label that later updates show in.
            target.setUnitText(text);
            return;
        }
        if (isUnitWord(item)) {
            appendPart(text, i, item);
        } else {
            std::string entry = SelectedEntry(item);
            if (!entry.empty())
                appendPart(text, i, entry);
        }
        // The unit text is rewritten after each item that leaves it nonempty. A record that never
        // produces text leaves the target's unit text as it was.
        if (!text.empty())
            target.setUnitText(text);
    }
}

// A broken temperature or pressure sensor makes the device report nonsense for these values.
void DisplayTexts::ApplyErrorOverride(Parameter& target) const {
    // Only these exact words count; a word with any other bit set as well changes nothing.
    const int32_t errorWord = device_.errorWord();
    const std::string& id = target.id();
    const bool temperatureFault = errorWord == TemperatureSensorFault || errorWord == BothSensorsFault;
    const bool pressureFault = errorWord == PressureSensorFault || errorWord == BothSensorsFault;
    if ((temperatureFault && (id == "TARUNTEMP" || id == "TPRUNTEMP")) ||
        (pressureFault && id == "EGRUNPRESS"))
        target.setTexts("", "Error");
}
