#pragma once

#include "RegisterStore.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// The data logs of a device with option ZL, as the log registers present them: the lists are chosen
// by index, and a record pointer walks through the selected list. Reading "First", "Up", "Down" or
// "Last" moves the pointer and returns the record it then points at; past the last record the device
// answers "NO RECORD FOUND".
class LogBook {
public:
    struct LogList {
        std::string name; // the tool shows the text before the first ";"
        std::string header;
        std::vector<std::string> records;
    };
    struct Value {
        ValueKind kind;
        Bytes bytes;
    };

    static constexpr int kListCount = 8192;    // 1 byte
    static constexpr int kSelection = 8193;    // 1 byte, written to choose a list
    static constexpr int kRecordCount = 8194;  // 2 bytes
    static constexpr int kRecordNumber = 8196; // 2 bytes, the pointer counted from 1
    static constexpr int kName = 8198;         // 64-character texts from here on
    static constexpr int kHeader = 8208;
    static constexpr int kCurrent = 8214;
    static constexpr int kFirst = 8220;
    static constexpr int kUp = 8221;
    static constexpr int kDown = 8222;
    static constexpr int kLast = 8223;
    static constexpr int kTextSize = 64;
    static constexpr int kDefaultIntervalRecords = 24;
    static constexpr const char* kEndOfList = "NO RECORD FOUND";

    // Four lists: an interval log of intervalRecords hourly records, a daily log of seven, an event
    // log without records, and a batch log whose records hold bytes beyond ASCII: Latin-1 letters, a
    // line break, and old text after the zero byte that ends a record.
    explicit LogBook(int intervalRecords = kDefaultIntervalRecords);

    static bool covers(int reg) { return reg >= kListCount && reg <= kLast; }
    // What a read of the register gives, moving the pointer where the register does; none for a
    // register without content.
    std::optional<Value> read(int reg);
    // False for an index that is no list.
    bool select(uint64_t index);

    const std::vector<LogList>& lists() const { return lists_; }
    int selectedIndex() const { return selected_; }
    // "8193 <selected list>" and "8196 <record number>".
    std::vector<std::string> dumpLines() const;

private:
    const LogList& selected() const { return lists_[static_cast<size_t>(selected_)]; }
    Bytes recordText() const;

    std::vector<LogList> lists_;
    int selected_ = 0;
    size_t pointer_ = 0; // the records' size means past the last one
};

} // namespace sim
