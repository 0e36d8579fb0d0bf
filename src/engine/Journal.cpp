/*
 * Writes and reads the journal as a CSV table. Append turns an entry into one row in the column
 * order of Columns and hands it, with the header row, to the append-only file. Read parses the
 * whole file and keeps only rows with exactly those nine fields and a time that Moment accepts.
 * TimeText formats times; parseTime parses them for both Moment (journal times, offset required)
 * and SinceMoment (user dates, read as local time when no offset is given). Moments are seconds
 * since 1970-01-01 UTC, computed from the calendar date by daysFromCivil.
 */
#include "engine/Journal.h"

#include "model/CsvTable.h"
#include "platform/AppPaths.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Append builds its row in this order and Read copies fields by the same positions, row[0] being
// the time.
const std::vector<std::string> Columns = {"time",       "serial number", "model",     "firmware version",
                                          "identifier", "caption",       "old value", "new value",
                                          "result"};

// Zero-pads to at least two digits: 7 gives "07".
std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Digits at [at, at + count) of text as a number; nullopt when any is not a digit.
std::optional<int> number(const std::string& text, size_t at, size_t count) {
    // The range check keeps from_chars inside the text: "2026-1" has no month at positions 5 and
    // 6.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    const char* first = text.data() + at;
    auto [end, error] = std::from_chars(first, first + count, value);
    // All count characters must be consumed, so "1a" gives nullopt rather than 1.
    if (error != std::errc() || end != first + count)
        return std::nullopt;
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March so the leap day ends the year. For 1970-01-01: year 1969, era
    // 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
    year -= month <= 2;
    // Subtracting 399 first makes the division round down for negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct ParsedTime {
    platform::LocalTime time;
    bool hasOffset = false;
};

// "yyyy-MM-dd", then optionally "THH:mm", ":ss" and "+hh:mm", "-hh:mm" or "Z".
std::optional<ParsedTime> parseTime(const std::string& text) {
    ParsedTime parsed;
    auto& t = parsed.time;
    const auto year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31)
        return std::nullopt;
    t.year = *year, t.month = *month, t.day = *day;
    size_t at = 10;
    if (at < text.size()) {
        const auto hour = number(text, at + 1, 2), minute = number(text, at + 4, 2);
        // The time may follow a "T" or a space; hours run 0–23 and minutes 0–59.
        if ((text[at] != 'T' && text[at] != ' ') || !hour || !minute || text[at + 3] != ':' || *hour > 23 ||
            *minute > 59)
            return std::nullopt;
        t.hour = *hour, t.minute = *minute;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            const auto second = number(text, at + 1, 2);
            // 60 is accepted for a leap second.
            if (!second || *second > 60)
                return std::nullopt;
            t.second = *second;
            at += 3;
        }
    }
    // A text without an offset keeps hasOffset false, which Moment refuses and SinceMoment reads
    // as local time.
    if (at == text.size())
        return parsed;
    parsed.hasOffset = true;
    // "Z" must end the text; it marks an offset but takes no offset value from the text.
    if (text[at] == 'Z' && at + 1 == text.size())
        return parsed;
    const auto hours = number(text, at + 1, 2), minutes = number(text, at + 4, 2);
    if ((text[at] != '+' && text[at] != '-') || !hours || !minutes || text[at + 3] != ':' ||
        at + 6 != text.size())
        return std::nullopt;
    // "-04:30" gives −16200 seconds; the long literals make the product a long.
    t.utcOffset = (text[at] == '-' ? -1 : 1) * (*hours * 3600L + *minutes * 60L);
    return parsed;
}

int64_t momentWithOffset(const platform::LocalTime& t) {
    // Local time minus its offset is UTC: "1970-01-01T01:00:00+01:00" gives 3600 − 3600 = 0.
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second -
           t.utcOffset;
}

} // namespace

Journal Journal::OfUser() {
    return Journal(platform::journalFile());
}

bool Journal::Append(const JournalEntry& e) {
    return file_.append(CsvTable::Row({e.time, e.serial, e.model, e.firmware, e.id, e.caption, e.oldValue,
                                       e.newValue, e.result}),
                        CsvTable::Row(Columns));
}

std::optional<std::vector<JournalEntry>> Journal::Read(const std::filesystem::path& file, std::string* why) {
    std::error_code ec;
    // exists with an error code returns false when it cannot tell, so that case also gives an
    // empty list.
    if (!std::filesystem::exists(file, ec))
        return std::vector<JournalEntry>{};
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that exists but cannot be opened leaves the stream failed without end-of-file, and
    // that gives nullopt.
    if (!in && !in.eof()) {
        if (why)
            *why = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    for (auto& row : CsvTable::Parse(text)) {
        // The header, and a line a kill cut short, are no entries.
        if (row.size() != Columns.size() || row == Columns || !Moment(row[0]))
            continue;
        entries.push_back({row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]});
    }
    return entries;
}

std::string Journal::TimeText(const platform::LocalTime& t) {
    // The sign is written separately from the offset's size: −16200 seconds is 270 minutes and
    // gives "-04:30", and 0 gives "+00:00".
    const long offsetMinutes = (t.utcOffset < 0 ? -t.utcOffset : t.utcOffset) / 60;
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" +
           twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second) +
           (t.utcOffset < 0 ? "-" : "+") + twoDigits(static_cast<int>(offsetMinutes / 60)) + ":" +
           twoDigits(static_cast<int>(offsetMinutes % 60));
}

std::optional<int64_t> Journal::Moment(const std::string& time) {
    const auto parsed = parseTime(time);
    // An offset and at least 19 characters are required, so a date alone or a local time is no
    // journal time.
    if (!parsed || !parsed->hasOffset || time.size() < 19)
        return std::nullopt;
    return momentWithOffset(parsed->time);
}

std::optional<int64_t> Journal::SinceMoment(const std::string& text) {
    const auto parsed = parseTime(text);
    if (!parsed)
        return std::nullopt;
    if (parsed->hasOffset)
        return momentWithOffset(parsed->time);
    // Without an offset the text is local time, converted by the platform.
    return platform::epochOfLocal(parsed->time);
}

bool Journal::SameSerial(const std::string& serialText, int64_t serial) {
    int64_t value = -1;
    // The whole text must be digits of one number: "0012345" matches 12345, while "12345 " and ""
    // do not.
    auto [end, error] = std::from_chars(serialText.data(), serialText.data() + serialText.size(), value);
    return error == std::errc() && end == serialText.data() + serialText.size() && value == serial;
}
