#pragma once

#include <QString>

class DataController;

// The commissioning report from the window: asks for the file, writes the HTML page, or a PDF of it
// through Qt's own PDF writer, and says how it went.
class ReportExport {
public:
    // False when the user cancelled the file dialog; lastFolder is where the dialog opens and is set
    // to the folder chosen. The session holds the device's values as last read.
    static bool run(DataController& session, QString& lastFolder);

    static const char* const Filter;
};
