/*
 * Builds a dialog that lists each value Compare finds different between the pages and the other
 * data set, and each missing value, grouped under one expanded item per page caption. Every row
 * carries its page number and id, so a double-click hands them to openAt and closes the dialog.
 * The summary above the tree counts the rows.
 */
#include "mainwindow/CompareView.h"

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "gui/Latin1.h"

#include <QLabel>
#include <QMap>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item's page number and parameter id, for the double-click.
constexpr int PageRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;

int32_t pageOf(const DataController& session, const std::string& id) {
    auto found = session.parametersById.find(id);
    // An id not among the session's parameters gives page 0.
    return found == session.parametersById.end() ? 0 : found->second->page();
}

} // namespace

TCompareView::TCompareView(QWidget* owner, const DataController& pages, const DataController& other,
                           const QString& otherName, const std::vector<std::string>& lacking, OpenAt openAt)
    : QDialog(owner), openAt_(std::move(openAt)) {
    setWindowTitle("Compare");
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    twDifferences = new QTreeWidget(this);
    twDifferences->setAccessibleName("Differences");
    twDifferences->setHeaderLabels({"Value", otherName, "Pages", "Identifier"});
    layout->addWidget(twDifferences);

    Compare compare(other, pages);
    compare.SetLacking(lacking, {});
    QMap<QString, QTreeWidgetItem*> pageItems;
    auto pageItem = [&](const std::string& caption) {
        // operator[] inserts a null pointer for a new caption, so the first row of a page creates
        // its group item and later rows reuse it.
        QTreeWidgetItem*& item = pageItems[latin1Text(caption)];
        if (!item) {
            item = new QTreeWidgetItem(twDifferences, {latin1Text(caption)});
            item->setExpanded(true);
        }
        return item;
    };
    auto add = [&](const std::string& page, const std::string& id, const QStringList& columns) {
        auto* item = new QTreeWidgetItem(pageItem(page), columns);
        // Page and id ride on the caption column in user roles, read back by itemDoubleClicked.
        item->setData(CaptionColumn, PageRole, pageOf(pages, id));
        item->setData(CaptionColumn, IdRole, latin1Text(id));
    };
    const auto differences = compare.Differences();
    for (const ValueDifference& d : differences)
        add(d.page, d.id, {latin1Text(d.caption), latin1Text(d.oldText), latin1Text(d.newText), latin1Text(d.id)});
    const auto missing = compare.Missing();
    for (const MissingValue& m : missing)
        add(m.page, m.id, {latin1Text(m.caption), "missing", "", latin1Text(m.id)});
    for (QTreeWidgetItem* item : pageItems)
        item->setExpanded(true);
    fitColumns();
    const size_t count = differences.size() + missing.size();
    const QString side = otherName.toLower();
    // Example: with otherName "Device" and 3 rows the summary reads "3 values differ from the
    // device. Double-click a value to open its page."
    lblSummary->setText(count == 0   ? "The pages hold the same values as the " + side + "."
                        : count == 1 ? "1 value differs from the " + side + ". Double-click it to open its page."
                                     : QString::number(count) + " values differ from the " + side +
                                           ". Double-click a value to open its page.");
    connect(twDifferences, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { itemDoubleClicked(item); });
}

// Each column as wide as its widest text and a gap, so that a caption and the value beside it do not
// run together; the user may still widen a column.
void TCompareView::fitColumns() {
    const int gap = fontMetrics().horizontalAdvance("MM");
    for (int column = 0; column < twDifferences->columnCount(); ++column) {
        twDifferences->resizeColumnToContents(column);
        twDifferences->setColumnWidth(column, twDifferences->columnWidth(column) + gap);
    }
}

void TCompareView::itemDoubleClicked(QTreeWidgetItem* item) {
    const QString id = item->data(CaptionColumn, IdRole).toString();
    // Group rows carry no id, so double-clicking a page caption does nothing.
    if (id.isEmpty() || !openAt_)
        return;
    openAt_(item->data(CaptionColumn, PageRole).toInt(), id);
    accept();
}
