/*
 * A Qt window that takes the worker's frames into its own BusTraffic ring and shows them in a
 * table. The constructor hands the ring to the worker, and a timer calls refresh every RefreshMs.
 * refresh adds only the frames recorded since shown_ and trims the table to the ring's capacity.
 * Changing a filter or clearing rebuilds the whole table from the ring, and saving writes the
 * filtered ring as CSV. The destructor takes the ring back from the worker before the ring itself
 * is destroyed.
 */
#include "gui/BusMonitor.h"

#include "comm/Modthread.h"
#include "gui/MessageBoxes.h"
#include "platform/AtomicFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Negative values show as an empty cell.
QString number(int value) {
    return value < 0 ? QString() : QString::number(value);
}

QString millis(int64_t micros) {
    return micros < 0 ? QString() : QString::number(static_cast<double>(micros) / 1000.0, 'f', 1);
}

QString valuesText(const MonitorFrame& frame) {
    QStringList words;
    for (uint16_t value : frame.values)
        words.append(QString::number(value));
    return words.join(' ');
}

// A filter field: empty lets everything through, otherwise the one number it holds.
int filterValue(const QLineEdit* field) {
    // An empty or non-numeric field fails toInt and yields -1, which passes() treats as no filter;
    // the validator limits typed values to 0..255.
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

TBusMonitorForm::TBusMonitorForm(TModThread& worker, QWidget* parent)
    : QWidget(parent, Qt::Window), worker_(worker) {
    setObjectName("BusMonitor");
    setWindowTitle("Bus monitor");
    buildControls();
    worker_.SetTraffic(&traffic_);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &TBusMonitorForm::refresh);
    timer_->start(RefreshMs);
    // The first refresh fills the table at once instead of after the first tick.
    refresh();
}

TBusMonitorForm::~TBusMonitorForm() {
    // Without this the worker would keep recording into traffic_ after the member is gone.
    worker_.SetTraffic(nullptr);
}

void TBusMonitorForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    auto addFilter = [&](const char* caption, const char* name, QLineEdit*& field) {
        auto* label = new QLabel(caption, this);
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaximumWidth(60);
        field->setAccessibleName(QString(caption).remove('&').remove(':'));
        label->setBuddy(field);
        filters->addWidget(label);
        filters->addWidget(field);
        connect(field, &QLineEdit::textChanged, this, &TBusMonitorForm::filterChanged);
    };
    addFilter("&Address:", "tfAddress", tfAddress);
    addFilter("&Function:", "tfFunction", tfFunction);
    cbPause = new QCheckBox("&Pause", this);
    cbPause->setObjectName("cbPause");
    btnClear = new QPushButton("C&lear", this);
    btnClear->setObjectName("btnClear");
    btnSaveCsv = new QPushButton("Save as &CSV...", this);
    btnSaveCsv->setObjectName("btnSaveCsv");
    filters->addWidget(cbPause);
    filters->addStretch();
    filters->addWidget(btnClear);
    filters->addWidget(btnSaveCsv);
    layout->addLayout(filters);

    tvFrames = new QTableWidget(0, ColumnCount, this);
    tvFrames->setObjectName("tvFrames");
    tvFrames->setAccessibleName("Frames");
    tvFrames->setHorizontalHeaderLabels({"Time", "Direction", "Address", "Function", "Register", "Count",
                                         "Values", "Check", "Exception", "Gap (ms)", "Response (ms)"});
    tvFrames->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFrames->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvFrames->verticalHeader()->setVisible(false);
    tvFrames->horizontalHeader()->setStretchLastSection(true);
    tvFrames->horizontalHeader()->setDefaultSectionSize(70);
    tvFrames->setColumnWidth(ColTime, 95);
    tvFrames->setColumnWidth(ColValues, 130);
    tvFrames->setColumnWidth(ColException, 150);
    layout->addWidget(tvFrames);

    lblStats = new QLabel(this);
    lblStats->setObjectName("lblStats");
    lblStats->setWordWrap(true);
    layout->addWidget(lblStats);

    // Unchecking Pause refreshes at once, catching up with what was recorded while paused.
    connect(cbPause, &QCheckBox::toggled, this, &TBusMonitorForm::refresh);
    connect(btnClear, &QPushButton::clicked, this, &TBusMonitorForm::btnClearClick);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TBusMonitorForm::btnSaveCsvClick);
    resize(900, 420);
}

bool TBusMonitorForm::passes(const MonitorFrame& frame) const {
    const int address = filterValue(tfAddress);
    const int function = filterValue(tfFunction);
    // An exception reply carries its request's function code with the exception bit set.
    return (address < 0 || frame.address == address) &&
           (function < 0 || (frame.function & ~modbus::ExceptionBit) == function);
}

void TBusMonitorForm::addRow(const MonitorFrame& frame) {
    // The texts follow the Column order, which must match the header labels set in buildControls.
    const QString texts[ColumnCount] = {
        QString::fromStdString(BusTraffic::timeText(frame)),
        frame.request ? "request" : "reply",
        number(frame.address),
        number(frame.function),
        number(frame.reg),
        number(frame.count),
        valuesText(frame),
        QString::fromStdString(frame.check),
        QString::fromStdString(frame.exception),
        millis(frame.gapMicros),
        millis(frame.responseMicros),
    };
    const int row = tvFrames->rowCount();
    tvFrames->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column)
        tvFrames->setItem(row, column, new QTableWidgetItem(texts[column]));
}

void TBusMonitorForm::refresh() {
    lblStats->setText(QString::fromStdString(worker_.Stats().summaryText()));
    if (cbPause->isChecked() || shown_ == traffic_.recorded())
        return;
    const auto& frames = traffic_.frames();
    // Frames that came and went out of the ring while the table was paused are gone for it too.
    const uint64_t fresh = std::min<uint64_t>(traffic_.recorded() - shown_, frames.size());
    for (size_t i = frames.size() - fresh; i < frames.size(); ++i)
        if (passes(frames[i]))
            addRow(frames[i]);
    shown_ = traffic_.recorded();
    // Rows beyond the ring's capacity are dropped from the top, so the table never holds more rows
    // than the ring can.
    const int surplus = tvFrames->rowCount() - static_cast<int>(BusTraffic::Capacity);
    for (int i = 0; i < surplus; ++i)
        tvFrames->removeRow(0);
    tvFrames->scrollToBottom();
}

void TBusMonitorForm::rebuildTable() {
    // Runs even while paused, so a filter change shows the new selection from the ring at once.
    tvFrames->setRowCount(0);
    for (const MonitorFrame& frame : traffic_.frames())
        if (passes(frame))
            addRow(frame);
    shown_ = traffic_.recorded();
}

void TBusMonitorForm::filterChanged() {
    rebuildTable();
}

void TBusMonitorForm::btnClearClick() {
    // shown_ is taken from recorded() after the clear, so the next refresh counts new frames from
    // there.
    traffic_.clear();
    rebuildTable();
}

// What the table shows (the filter applies), oldest first.
void TBusMonitorForm::btnSaveCsvClick() {
    const QString path = MessageBoxes::instance().saveFile(
        {"Save bus traffic", "CSV file (*.csv);;All files (*)", "csv", "BusTraffic.csv"});
    if (path.isEmpty())
        return;
    // Lines end in CR LF; AtomicFile writes the whole text, and a failure shows its error text in
    // a warning.
    std::string text = BusTraffic::csvHeader() + "\r\n";
    for (const MonitorFrame& frame : traffic_.frames())
        if (passes(frame))
            text += BusTraffic::csvRow(frame) + "\r\n";
    platform::AtomicFile file(path.toStdString());
    if (!file.write(text))
        MessageBoxes::instance().ask(QString::fromStdString(file.errorText()), "Save bus traffic",
                                     MessageBoxes::Ok, MessageBoxes::Warning);
}
