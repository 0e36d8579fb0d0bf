#pragma once

#include "engine/Journal.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// "Journal": the lines of the journal of writes for one device, oldest first.
class TJournalView : public QDialog {
    Q_OBJECT
public:
    TJournalView(QWidget* owner, const std::vector<JournalEntry>& lines, const QString& device);

    QLabel* lblSummary = nullptr;
    QTableWidget* twJournal = nullptr;
};
