#pragma once

#include <string>
#include <vector>

// Tables for spreadsheets (RFC 4180): fields parted by commas, a field quoted when it holds a comma,
// a quote or a line break (a quote inside doubled), each row ended by CR LF.
class CsvTable {
public:
    static std::string Field(const std::string& text);
    static std::string Row(const std::vector<std::string>& fields);
    // The rows of a table; a line break inside quotes belongs to its field. A last row without its
    // line break is kept.
    static std::vector<std::vector<std::string>> Parse(const std::string& text);
};
