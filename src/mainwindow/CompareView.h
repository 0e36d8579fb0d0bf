#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class DataController;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// "Compare": the values the pages hold otherwise than the other side (the device as last read, or a
// configuration file), listed by page with their captions and both values as the pages show them.
// Double-clicking a value opens its page at its control.
class TCompareView : public QDialog {
    Q_OBJECT
public:
    using OpenAt = std::function<void(int32_t page, const QString& id)>;

    // `other` is the side compared against, named `otherName` ("Device", "File"); both sessions hold
    // the same model with their display texts computed. `lacking` are the ids the other side lacks.
    TCompareView(QWidget* owner, const DataController& pages, const DataController& other, const QString& otherName,
                 const std::vector<std::string>& lacking, OpenAt openAt);

    QLabel* lblSummary = nullptr;
    QTreeWidget* twDifferences = nullptr;

    // Columns of the list.
    enum Column { CaptionColumn, OtherColumn, PagesColumn, IdColumn };

private:
    void fitColumns();
    void itemDoubleClicked(QTreeWidgetItem* item);

    OpenAt openAt_;
};
