/*
 * Asks the user for a target file, then builds a CommissioningReport from the session, that
 * device's recent journal lines and the local time. It writes the file either as HTML through the
 * report or as a PDF through QPdfWriter, choosing by the file extension, and reports the outcome
 * in a message box.
 */
#include "mainwindow/ReportExport.h"

#include "engine/CommissioningReport.h"
#include "engine/Datacontrollerclass.h"
#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"
#include "platform/AppPaths.h"

#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

const char* const ReportExport::Filter = "Web page (*.html);;PDF document (*.pdf);;Any file (*)";

namespace {

// The page printed by Qt's own text engine; false when the file did not come about.
bool savePdf(const std::string& html, const QString& file) {
    {
        // The writer lives in its own block, so its destructor finishes and closes the file before
        // the size check below reads it.
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle("Commissioning report");
        QTextDocument document;
        // A smaller type than the screen's gives the journal's six columns room on a portrait page.
        QFont font = document.defaultFont();
        font.setPointSizeF(8);
        document.setDefaultFont(font);
        document.setHtml(QString::fromStdString(html));
        document.print(&writer);
    }
    const QFileInfo written(file);
    // Counts both a missing file and a zero-byte file as failure.
    return written.exists() && written.size() > 0;
}

std::vector<JournalEntry> recentJournal(const Device& device) {
    const auto journal = Journal::Read(platform::journalFile());
    // An unreadable journal yields no lines, and the report is still produced without them; no
    // reason is asked for here.
    if (!journal)
        return {};
    return CommissioningReport::RecentLines(*journal, device.serialNumber(), platform::epochNow());
}

} // namespace

bool ReportExport::run(DataController& session, QString& lastFolder) {
    MessageBoxes::FileDialog dialog{"Save commissioning report...", Filter, "html",
                                    "report-s-n" + latin1Text(session.device.serialNumberText()), lastFolder};
    const QString file = MessageBoxes::instance().saveFile(dialog);
    if (file.isEmpty())
        return false;
    lastFolder = QFileInfo(file).absolutePath();
    const CommissioningReport report(session, recentJournal(session.device),
                                     Journal::TimeText(platform::localNow()));
    std::string why;
    // ".pdf" matches in any case, so "REPORT.PDF" also becomes a PDF; every other name is saved as
    // HTML. Only the HTML path fills why, so a failed PDF ends its message with a plain ".".
    const bool saved = file.endsWith(".pdf", Qt::CaseInsensitive) ? savePdf(report.Html(), file)
                                                                   : report.Save(file.toStdString(), &why);
    if (saved)
        MessageBoxes::instance().ask("Saved the report.", "Report", MessageBoxes::Ok, MessageBoxes::Information);
    else
        MessageBoxes::instance().ask("Unable to save the report to " + file +
                                         (why.empty() ? QString(".") : ": " + QString::fromStdString(why) + "."),
                                     "Report", MessageBoxes::Ok, MessageBoxes::Error);
    // Returns true after both success and failure, because the user has already been told the
    // outcome; only a cancel returns false.
    return true;
}
