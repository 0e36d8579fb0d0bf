#pragma once

#include "platform/AppendFile.h"
#include "platform/LocalClock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One value a write sent to a device, or found different when it read the value back.
struct JournalEntry {
    // ISO 8601, local time with its offset: "2026-12-13T15:04:05+01:00".
    std::string time;
    // The device: its serial number (seven digits), model and firmware version ("03:07:01").
    std::string serial;
    std::string model;
    std::string firmware;
    std::string id;
    std::string caption;
    // As the page shows them; the old value is empty when the device's values were not read before.
    std::string oldValue;
    std::string newValue;
    // Written, ReadBackDifferent, or FailedPrefix and the reason.
    std::string result;
};

// The journal of every write to a device: a table (UTF-8, RFC 4180, a header row) that only grows,
// one line per value. Window and command line append to the same file, the user's.
class Journal {
public:
    static constexpr const char* Written = "written";
    static constexpr const char* ReadBackDifferent = "read back different";
    static constexpr const char* FailedPrefix = "failed: ";

    explicit Journal(std::filesystem::path file) : file_(std::move(file)) {}
    // The user's journal ($XDG_DATA_HOME/tessaline/journal.csv, or beside a portable tool).
    static Journal OfUser();

    // Appends one line and has it on the disk before returning. False with Failure() set.
    bool Append(const JournalEntry& entry);
    // "<file>: <reason>" of the last failed append; empty after a success.
    const std::string& Failure() const { return file_.errorText(); }
    const std::filesystem::path& Path() const { return file_.path(); }

    // The lines of a journal file, oldest first; a line cut short (a kill during its write) is left
    // out. Empty for a journal not yet written; nullopt, with the reason, when it cannot be read.
    static std::optional<std::vector<JournalEntry>> Read(const std::filesystem::path& file,
                                                         std::string* why = nullptr);

    static std::string TimeText(const platform::LocalTime& time);
    // The moment of a journal time (with its offset); nullopt for another text.
    static std::optional<int64_t> Moment(const std::string& time);
    // The moment a --since DATE names: "2026-12-13" (local midnight), "2026-12-13T15:04" or
    // "2026-12-13T15:04:05" (local time, or with an offset as the journal writes it). A space may
    // stand for the "T".
    static std::optional<int64_t> SinceMoment(const std::string& text);
    // The journal's serial number text and a number given by the user name the same device.
    static bool SameSerial(const std::string& serialText, int64_t serial);

private:
    platform::AppendFile file_;
};
