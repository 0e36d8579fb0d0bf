#pragma once

#include "engine/Journal.h"

#include <cstdint>
#include <string>
#include <vector>

class DataController;

// The commissioning report of a device: one self-contained HTML page (UTF-8, no outside files) with
// the device's identity, the date, every page as the pages show it (the same visibility rules), the
// device's error word, and the device's journal lines of the last 24 hours.
class CommissioningReport {
public:
    // The session holds the values read from the device; its display texts are brought up to date.
    // `date` is the report's time as the journal writes it.
    CommissioningReport(DataController& session, std::vector<JournalEntry> journal, std::string date);

    std::string Html() const;
    // Writes the page as a whole (AtomicFile); false, with the file and the reason in `why`.
    bool Save(const std::string& fileName, std::string* why = nullptr) const;

    // The lines of the device with this serial number from `now` less 24 hours on.
    static std::vector<JournalEntry> RecentLines(const std::vector<JournalEntry>& journal, int64_t serial,
                                                 int64_t now);
    // Text for HTML: "&", "<", ">" and quotes as references; Latin-1 bytes are converted first.
    static std::string Escaped(const std::string& latin1);

private:
    std::string Identity() const;
    std::string ErrorWord() const;
    std::string Pages() const;
    std::string JournalLines() const;

    DataController& session_;
    std::vector<JournalEntry> journal_;
    std::string date_;
};
