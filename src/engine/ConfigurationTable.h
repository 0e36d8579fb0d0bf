#pragma once

#include <string>

class DataController;

// A configuration as one table for spreadsheets, beside the .csv and .txt exports: UTF-8 (device and
// definition texts are Latin-1), RFC 4180, a header row, then one row per value of every page in the
// order of the configuration file: page, identifier, caption, value as the page shows it, its unit,
// and the value as the configuration file holds it.
class ConfigurationTable {
public:
    // The session's display texts are brought up to date first.
    static std::string Text(DataController& session);
    // Replaces the file as a whole (AtomicFile); false, with the file and the reason in `why`.
    static bool Save(DataController& session, const std::string& fileName, std::string* why = nullptr);
};
