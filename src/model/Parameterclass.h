#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One device value: its definition (from one line of the model's definition file) and its current
// value, with the display texts the session computes for it. Exactly one kind, fixed at construction:
// float (isFloat), else text (isText), else integer.
class Parameter {
public:
    // A temporary record: empty texts, zero numbers, decimals -1, all flags false.
    Parameter() = default;
    // A float default is the whole number `defaultValue`; an integer default keeps its low 32 bits in
    // defaultInt; a text default is `defaultText` unchanged.
    Parameter(std::string name, int32_t registerAddress, int32_t byteSize, int32_t page, int64_t defaultValue,
              std::vector<std::string> listEntries, int32_t access, bool isFloat, int32_t position,
              int32_t maxLength, bool isText, std::string defaultText);

    const std::string& name() const { return name_; }
    const std::string& id() const { return id_; }
    int32_t registerAddress() const { return registerAddress_; }
    int32_t byteSize() const { return byteSize_; }
    int32_t page() const { return page_; }
    int64_t intValue() const { return intValue_; }
    int32_t defaultInt() const { return defaultInt_; }
    float floatValue() const { return floatValue_; }
    float defaultFloat() const { return defaultFloat_; }
    const std::string& textValue() const { return textValue_; }
    const std::string& defaultText() const { return defaultText_; }
    int32_t access() const { return access_; }
    int32_t position() const { return position_; }
    int32_t maxLength() const { return maxLength_; }
    int32_t decimals() const { return decimals_; }
    bool hasValueText() const { return hasValueText_; }
    bool hasUnitText() const { return hasUnitText_; }
    bool isFloat() const { return isFloat_; }
    bool isText() const { return isText_; }
    bool hasList() const { return hasList_; }
    bool hidden() const { return hidden_; }
    const std::vector<std::string>& listEntries() const { return listEntries_; }
    const std::string& valueText() const { return valueText_; }
    const std::string& unitText() const { return unitText_; }

    // Kind of the value: float takes precedence over text.
    bool isFloatKind() const { return isFloat_; }
    bool isTextKind() const { return isText_ && !isFloat_; }
    bool isIntegerKind() const { return !isFloat_ && !isText_; }

    void setId(const std::string& id) { id_ = id; }
    void setIntValue(int64_t value) { intValue_ = value; }
    void setFloatValue(float value) { floatValue_ = value; }
    void setTextValue(const std::string& text) { textValue_ = text; }
    void setDecimals(int32_t decimals) { decimals_ = decimals; }
    void setValueText(const std::string& text);
    void setUnitText(const std::string& text);
    // Replaces both texts and leaves hasValueText and hasUnitText as they are.
    void setTexts(const std::string& valueText, const std::string& unitText);
    void setHidden(bool hidden) { hidden_ = hidden; }

    bool hasTexts() const { return hasValueText_ || hasUnitText_; }
    // Value text and unit text, each only when set and not empty, joined by one blank.
    std::string displayText() const;

    // The bytes of the current value, lowest byte first: the 4 bytes of floatValue for a float, the
    // characters of textValue for a text, otherwise the 8 bytes of intValue. Register contents are read
    // into and written from here.
    std::span<uint8_t> valueStorage();
    std::span<const uint8_t> valueStorage() const;

private:
    std::string name_;
    std::string id_;
    int32_t registerAddress_ = 0;
    int32_t byteSize_ = 0;
    int32_t page_ = 0;
    int64_t intValue_ = 0;
    int32_t defaultInt_ = 0;
    float floatValue_ = 0;
    float defaultFloat_ = 0;
    std::string textValue_;
    std::string defaultText_;
    int32_t access_ = 0;
    int32_t position_ = 0;
    int32_t maxLength_ = 0;
    int32_t decimals_ = -1;
    bool hasValueText_ = false;
    bool hasUnitText_ = false;
    bool isFloat_ = false;
    bool isText_ = false;
    bool hasList_ = false;
    bool hidden_ = false;
    std::vector<std::string> listEntries_;
    std::string valueText_;
    std::string unitText_;
};
