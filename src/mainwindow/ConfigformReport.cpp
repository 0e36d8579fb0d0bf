// The main window's commissioning report and journal of the connected device.

#include "mainwindow/Configform.h"

#include "engine/Journal.h"
#include "gui/Latin1.h"
#include "mainwindow/JournalView.h"
#include "mainwindow/ReportExport.h"
#include "platform/AppPaths.h"

void TEConfigForm::btnReportClick() {
    saveReport();
}

bool TEConfigForm::saveReport() {
    // The session may have gone since the save-or-export dialog opened.
    if (session_.device.serialNumber() < 1 || session_.parameters.empty())
        return true;
    // The report shows what the device holds, never the pages' unsent edits or defaults.
    if (!session_.KnowsDeviceValues() || unsavedChanges_) {
        ask("The report shows the device's values: read them first (\"Read device\").", "Report",
            MessageBoxes::Ok, MessageBoxes::Information);
        return true;
    }
    return ReportExport::run(session_, lastFolder_);
}

void TEConfigForm::btnJournalClick() {
    const Device& d = session_.device;
    if (d.serialNumber() < 1)
        return;
    std::string why;
    const auto journal = Journal::Read(platform::journalFile(), &why);
    if (!journal) {
        ask("The journal cannot be read: " + QString::fromStdString(why) + ".", "Journal", MessageBoxes::Ok,
            MessageBoxes::Error);
        return;
    }
    std::vector<JournalEntry> lines;
    for (const JournalEntry& e : *journal)
        if (Journal::SameSerial(e.serial, d.serialNumber()))
            lines.push_back(e);
    TJournalView view(this, lines, latin1Text(d.serialNumberText()));
    view.exec();
}
