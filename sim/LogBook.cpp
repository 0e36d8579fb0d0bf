/*
 * Builds four log lists and serves them through the log registers. read answers counts, names and
 * headers directly; the navigation registers move the record pointer first and then answer the
 * record it lands on. select changes the list and puts the pointer back on its first record. Every
 * text goes out as kTextSize bytes and every count as a big-endian number of its register's width.
 */
#include "LogBook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {

namespace {

// Longer values are cut to kTextSize - 1 bytes and shorter ones padded with zeros. The whole
// string is copied, including any zero byte inside it and what follows that byte.
Bytes text(const std::string& value) {
    Bytes bytes(LogBook::kTextSize, 0);
    // The last byte stays zero: the device ends every text with one.
    std::copy_n(value.begin(), std::min<size_t>(value.size(), LogBook::kTextSize - 1), bytes.begin());
    return bytes;
}

// Big-endian, lowest byte last; bits above size bytes are lost: 300 in one byte gives 44.
Bytes number(uint64_t value, int size) {
    Bytes bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(size - 1 - i)] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// snprintf cuts the result at kTextSize - 1 characters and ignores arguments the format does not
// use, so callers with fewer fields pass 0.
std::string formatted(const char* format, int a, int b, int c) {
    char line[LogBook::kTextSize];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

// The interval log starts on 2026-01-15 and runs on for as many days as it has records.
std::string dateText(int daysLater) {
    using namespace std::chrono;
    const year_month_day date{sys_days{year{2026} / January / 15} + days{daysLater}};
    return formatted("%04d-%02d-%02d", static_cast<int>(date.year()),
                     static_cast<int>(unsigned{date.month()}), static_cast<int>(unsigned{date.day()}));
}

} // namespace

LogBook::LogBook(int intervalRecords) {
    LogList interval{"Interval log;60 min", "Date;Time;Total;Flow rate", {}};
    for (int i = 0; i < intervalRecords; ++i)
        interval.records.push_back(dateText(i / 24) +
                                   formatted(";%02d:00:00;%d;12.5", i % 24, 1000 + 25 * i, 0));
    LogList daily{"Daily log   ;24 h", "Date;Day total;Grand total", {}};
    for (int day = 1; day <= 7; ++day)
        daily.records.push_back(formatted("2026-01-%02d;%d;%d", day, 600 + day, 90000 + 600 * day));
    using namespace std::string_literals;
    // The "s" suffix makes the third record a std::string that keeps its embedded zero byte and
    // the text after it; a plain literal would end at the zero.
    LogList batch{"Batch log;per ticket",
                  "Batch;Product;Volume;Temperature",
                  {"1;Diesel;1500.0;21.5\xB0"
                   "C",
                   "2;Heiz\xF6l;980.5;19.0\xB0"
                   "C",
                   "3;Water;12.0;4.0\xB0"
                   "C\0;stale 9.9"s,
                   "4;Glycol\r\n50%;300.0;-5.0\xB0"
                   "C"}};
    // This order gives the index select takes: interval 0, daily 1, event 2, batch 3.
    lists_ = {interval, daily, LogList{"Event log;on change", "Date;Time;Event", {}}, batch};
}

Bytes LogBook::recordText() const {
    const auto& records = selected().records;
    // A pointer at or past the end answers kEndOfList.
    return text(pointer_ < records.size() ? records[pointer_] : kEndOfList);
}

std::optional<LogBook::Value> LogBook::read(int reg) {
    size_t count = selected().records.size();
    switch (reg) {
    case kListCount:
        return Value{ValueKind::Integer, number(lists_.size(), 1)};
    case kSelection:
        return Value{ValueKind::Integer, number(static_cast<uint64_t>(selected_), 1)};
    case kRecordCount:
        return Value{ValueKind::Integer, number(count, 2)};
    case kRecordNumber:
        // A pointer past the last record reports count + 1, e.g. 8 for a list of seven.
        return Value{ValueKind::Integer, number(std::min(pointer_, count) + 1, 2)};
    case kName:
        return Value{ValueKind::Text, text(selected().name)};
    case kHeader:
        return Value{ValueKind::Text, text(selected().header)};
    case kCurrent:
        break;
    case kFirst:
        pointer_ = 0;
        break;
    case kUp:
        // Up stops at count, one past the last record, so further reads keep answering kEndOfList.
        pointer_ = std::min(pointer_ + 1, count);
        break;
    case kDown:
        pointer_ = pointer_ > 0 ? pointer_ - 1 : 0;
        break;
    case kLast:
        // On an empty list Last leaves the pointer at 0, which equals the count, so the end text
        // comes back.
        pointer_ = count > 0 ? count - 1 : 0;
        break;
    default:
        // Registers between the named ones, such as 8195, have no content.
        return std::nullopt;
    }
    return Value{ValueKind::Text, recordText()};
}

bool LogBook::select(uint64_t index) {
    if (index >= lists_.size())
        return false;
    selected_ = static_cast<int>(index);
    // A newly selected list always starts at its first record.
    pointer_ = 0;
    return true;
}

std::vector<std::string> LogBook::dumpLines() const {
    size_t count = selected().records.size();
    return {std::to_string(kSelection) + " " + std::to_string(selected_),
            std::to_string(kRecordNumber) + " " + std::to_string(std::min(pointer_, count) + 1)};
}

} // namespace sim
