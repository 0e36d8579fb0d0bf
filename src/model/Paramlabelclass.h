#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of a model's label file. The first item names the parameter the entry applies to; kind
// "VAL" gives it a value text, "UNIT" a unit text (or, for "ERRORS", the error description).
class ParamLabel {
public:
    ParamLabel() = default;
    ParamLabel(std::string id, std::string kind, std::vector<std::string> items, int32_t number);

    const std::string& id() const { return id_; }
    const std::string& kind() const { return kind_; }
    const std::vector<std::string>& items() const { return items_; }
    int32_t number() const { return number_; }

private:
    std::string id_;
    std::string kind_;
    std::vector<std::string> items_;
    int32_t number_ = 0;
};
