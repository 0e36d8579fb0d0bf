/*
 * Runs the spreadsheet export: asks for a file, remembers its folder, saves the session's table
 * there and reports the result in a message box. The return value only tells whether a file was
 * chosen.
 */
#include "mainwindow/TableExport.h"

#include "engine/ConfigurationTable.h"
#include "engine/Datacontrollerclass.h"
#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"

#include <QFileInfo>

const char* const TableExport::Filter = "Table for spreadsheets, UTF-8 (*.csv);;Any file (*)";

bool TableExport::run(DataController& session, QString& lastFolder) {
    MessageBoxes::FileDialog dialog{"Save Unit Values to file...", Filter, "csv", "*.csv", lastFolder};
    // Only a device with a positive serial number proposes a name, "s-n" followed by its serial
    // number text; offline configuration (0) and no device (-1) leave the name empty.
    if (session.device.serialNumber() > 0)
        dialog.fileName = "s-n" + latin1Text(session.device.serialNumberText());
    const QString file = MessageBoxes::instance().saveFile(dialog);
    if (file.isEmpty())
        return false;
    lastFolder = QFileInfo(file).absolutePath();
    std::string why;
    if (ConfigurationTable::Save(session, file.toStdString(), &why))
        MessageBoxes::instance().ask("Saved the table.", "Save Config.", MessageBoxes::Ok,
                                     MessageBoxes::Information);
    else
        MessageBoxes::instance().ask("Unable to save the table: " + QString::fromStdString(why) + ".",
                                     "Save Config.", MessageBoxes::Ok, MessageBoxes::Error);
    // True even when saving failed, since the failure was already shown.
    return true;
}
