/*
 * Holds one parameter's definition and current value in a type whose kind is fixed at
 * construction. The session sets value and unit texts, which displayText joins. valueStorage
 * exposes the raw bytes of whichever value field matches the kind, for register reads and writes.
 */
#include "model/Parameterclass.h"

#include <bit>
#include <utility>

// Register images are little-endian byte runs taken straight from the value's memory.
static_assert(std::endian::native == std::endian::little, "value storage assumes a little-endian host");

Parameter::Parameter(std::string name, int32_t registerAddress, int32_t byteSize, int32_t page,
                     int64_t defaultValue, std::vector<std::string> listEntries, int32_t access, bool isFloat,
                     int32_t position, int32_t maxLength, bool isText, std::string defaultText)
    : name_(std::move(name)), registerAddress_(registerAddress), byteSize_(byteSize), page_(page),
      access_(access), position_(position), maxLength_(maxLength), isFloat_(isFloat), isText_(isText) {
    if (isFloat_) {
        floatValue_ = defaultFloat_ = static_cast<float>(defaultValue);
    } else if (isText_) {
        textValue_ = defaultText_ = std::move(defaultText);
    } else {
        intValue_ = defaultValue;
        // intValue keeps all 64 bits, while defaultInt keeps only the low 32: 4294967297 gives
        // intValue 4294967297 and defaultInt 1.
        defaultInt_ = static_cast<int32_t>(defaultValue);
    }
    // An empty list leaves hasList false and listEntries empty.
    hasList_ = !listEntries.empty();
    if (hasList_)
        listEntries_ = std::move(listEntries);
}

void Parameter::setValueText(const std::string& text) {
    valueText_ = text;
    // The flag records that a text was set even when it is empty; displayText still skips empty
    // texts.
    hasValueText_ = true;
}

void Parameter::setUnitText(const std::string& text) {
    unitText_ = text;
    hasUnitText_ = true;
}

void Parameter::setTexts(const std::string& valueText, const std::string& unitText) {
    valueText_ = valueText;
    unitText_ = unitText;
}

std::string Parameter::displayText() const {
    std::string text;
    if (hasValueText_ && !valueText_.empty())
        text = valueText_;
    // Value "12.5" and unit "bar" give "12.5 bar"; a unit alone gives "bar" with no leading blank.
    if (hasUnitText_ && !unitText_.empty()) {
        if (!text.empty())
            text += ' ';
        text += unitText_;
    }
    return text;
}

std::span<uint8_t> Parameter::valueStorage() {
    // Kinds are tested float first, so a parameter flagged as both float and text exposes the
    // float's 4 bytes.
    if (isFloatKind())
        return {reinterpret_cast<uint8_t*>(&floatValue_), sizeof floatValue_};
    if (isTextKind())
        return {reinterpret_cast<uint8_t*>(textValue_.data()), textValue_.size()};
    return {reinterpret_cast<uint8_t*>(&intValue_), sizeof intValue_};
}

std::span<const uint8_t> Parameter::valueStorage() const {
    // The const overload reuses the non-const one; nothing is written through it.
    return const_cast<Parameter*>(this)->valueStorage();
}
