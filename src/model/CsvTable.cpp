/*
 * Writes and reads comma-separated tables. Field and Row quote and join values for output. Parse
 * walks the text one character at a time and switches between quoted and unquoted mode.
 */
#include "model/CsvTable.h"

std::string CsvTable::Field(const std::string& text) {
    // A field is quoted only when needed; a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvTable::Row(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i)
        row += (i == 0 ? "" : ",") + Field(fields[i]);
    return row + "\r\n";
}

std::vector<std::vector<std::string>> CsvTable::Parse(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool rowStarted = false;
    // Pushes the field even when it is empty, so the line "a," gives two fields.
    auto endRow = [&] {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
        row.clear();
        field.clear();
        rowStarted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes, commas and line breaks are kept. A doubled quote gives one quote; a
        // single quote ends the quoted part.
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
            continue;
        }
        // Any character outside quotes marks the row as begun, so a last row without a line break
        // is kept and an empty text gives no rows.
        rowStarted = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            endRow();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (rowStarted || quoted)
        endRow();
    return rows;
}
