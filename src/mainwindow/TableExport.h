#pragma once

#include <QString>

class DataController;

// The save-or-export dialog's table for spreadsheets: asks for the file, saves the session's table
// (ConfigurationTable) and says how it went.
class TableExport {
public:
    // False when the user cancelled the file dialog; lastFolder is where the dialog opens and is set
    // to the folder chosen.
    static bool run(DataController& session, QString& lastFolder);

    static const char* const Filter;
};
