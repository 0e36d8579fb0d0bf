/*
 * Fills a read-only six-column table with the journal lines it is given and puts a summary label
 * above it; the caller chooses which lines, here those of one device. Each entry becomes one row,
 * in the order given, with one column per field.
 */
#include "mainwindow/JournalView.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TJournalView::TJournalView(QWidget* owner, const std::vector<JournalEntry>& lines, const QString& device)
    : QDialog(owner) {
    setWindowTitle("Journal");
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    layout->addWidget(lblSummary);
    // The row count is fixed from lines.size() up front, so setItem can fill every cell; an empty
    // vector gives a table with headers and no rows.
    twJournal = new QTableWidget(static_cast<int>(lines.size()), 6, this);
    twJournal->setAccessibleName("Journal");
    twJournal->setHorizontalHeaderLabels({"Time", "Identifier", "Caption", "Old value", "New value", "Result"});
    twJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twJournal->verticalHeader()->setVisible(false);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const JournalEntry& e = lines[static_cast<size_t>(row)];
        // The journal is UTF-8.
        const std::string fields[] = {e.time, e.id, e.caption, e.oldValue, e.newValue, e.result};
        for (int column = 0; column < 6; ++column)
            twJournal->setItem(row, column, new QTableWidgetItem(QString::fromStdString(fields[column])));
    }
    twJournal->resizeColumnsToContents();
    layout->addWidget(twJournal);
    // The wording depends only on whether any lines were passed: none gives the "Nothing was
    // written" sentence, otherwise the heading for the table.
    lblSummary->setText(lines.empty() ? "Nothing was written to the device " + device + " yet."
                                      : "Every value written to the device " + device + ":");
}
