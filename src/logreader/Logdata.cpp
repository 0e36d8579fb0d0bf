/*
 * Runs the log-data dialog. On first show it lowers the component's tries to one and, from the
 * event loop, fills the list combo with the device's list names. "Read data" runs the LogReadout
 * for the picked list, whose observer calls feed the text, header, progress bar and register
 * panel. busy_ marks either run; a close during one only cancels and hides, and the run's end
 * calls close() again, which restores the tries and ends the dialog.
 */
#include "logreader/Logdata.h"

#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "logreader/RegisterReaderPanel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kReadCaption = "Read data";
const char* const kCancelCaption = "Cancel";
const char* const kNotSavedText = "You have not saved your data, would you like to do this now?";
const char* const kNotSavedCaption = "Data not exported";
const char* const kFileFilter = "Comma separated (*.csv);;Any file (*.*)";
const char* const kTableFilter = "Table for spreadsheets, UTF-8 (*.csv);;Any file (*.*)";

} // namespace

TLogdataForm::TLogdataForm(TModbus* modbus, QWidget* parent)
    : QDialog(parent), modbus_(modbus), readout_(*modbus, this), logPanel_(new QWidget(this)),
      cbLogLists_(new QComboBox(logPanel_)), btnReadData_(new QPushButton(kReadCaption, logPanel_)),
      btnSave_(new QPushButton("&Save log data", logPanel_)),
      btnSaveTable_(new QPushButton("Save as &table", logPanel_)), btnSpeed_(new QToolButton(logPanel_)),
      lblHeader_(new QLabel(logPanel_)), progress_(new QProgressBar(logPanel_)),
      memReadout_(new QPlainTextEdit(logPanel_)), registerPanel_(new RegisterReaderPanel(*modbus, this)) {
    setWindowTitle("Tessaline - Logdata");
    cbLogLists_->setEditable(true);
    // NoInsert keeps typed text out of the list, so currentIndex stays -1 until the user picks an
    // existing name.
    cbLogLists_->setInsertPolicy(QComboBox::NoInsert);
    cbLogLists_->setEditText(kNoSelection);
    cbLogLists_->setMinimumContentsLength(24);
    btnSpeed_->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    btnSpeed_->setToolTip("Show / Hide Modbus Setup");
    btnSpeed_->setAccessibleName("Show / Hide Modbus Setup");
    btnSaveTable_->setToolTip("Saves the records as a table for spreadsheets (UTF-8)");
    lblHeader_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A range of 0 to 1 at value 0 shows "0 / 1" before any readout; recordsRead widens it.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat("%v / %m");
    memReadout_->setReadOnly(true);
    memReadout_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memReadout_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memReadout_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    registerPanel_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbLogLists_, 1);
    buttons->addWidget(btnReadData_);
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnSaveTable_);
    buttons->addWidget(btnSpeed_);
    auto* layout = new QVBoxLayout(logPanel_);
    layout->addLayout(buttons);
    layout->addWidget(lblHeader_);
    layout->addWidget(progress_);
    layout->addWidget(memReadout_, 1);

    connect(btnReadData_, &QPushButton::clicked, this, &TLogdataForm::btnReadDataClick);
    connect(btnSave_, &QPushButton::clicked, this, &TLogdataForm::btnSaveClick);
    connect(btnSaveTable_, &QPushButton::clicked, this, &TLogdataForm::btnSaveTableClick);
    connect(btnSpeed_, &QToolButton::clicked, this, &TLogdataForm::btnSpeedClick);
    resize(kLogPanelWidth, 520);
}

TLogdataForm::~TLogdataForm() = default;

// The log panel keeps its width; the register reader lies to its right.
void TLogdataForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    logPanel_->setGeometry(0, 0, kLogPanelWidth, height());
    registerPanel_->setGeometry(kLogPanelWidth, 0, kRegisterPanelWidth, height());
}

void TLogdataForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown; FormShow runs only on the first, so the
    // tries are saved once.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

// The list names are read once the window is on the screen, so it paints while they come.
void TLogdataForm::FormShow() {
    resize(kLogPanelWidth, height());
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The tries are kept so that FormClose can give them back; until then each transaction is one
    // attempt.
    shownTries_ = modbus_->Tries();
    modbus_->SetTries(1);
    // A zero-delay timer lets the show finish and paint before the blocking name reads start.
    QTimer::singleShot(0, this, &TLogdataForm::readListNames);
}

void TLogdataForm::readListNames() {
    busy_ = true;
    for (const std::string& name : readout_.listNames())
        cbLogLists_->addItem(latin1Text(name));
    // After filling, no item is selected and the edit shows the placeholder, so a read needs an
    // explicit pick.
    cbLogLists_->setCurrentIndex(-1);
    cbLogLists_->setEditText(kNoSelection);
    busy_ = false;
    if (closePending_)
        close();
}

void TLogdataForm::btnReadDataClick() {
    MessageBoxes& boxes = MessageBoxes::instance();
    if (cbLogLists_->currentIndex() < 0) {
        boxes.ask("Please select a list to read.", "Please select a list", MessageBoxes::Ok,
                  MessageBoxes::NoIcon);
        return;
    }
    // A click during a readout arrives through the events the transactions let through; it offers
    // to cancel rather than start another run.
    if (readout_.reading()) {
        if (boxes.ask("Still reading log data, would you like to abort?", "Still reading",
                      MessageBoxes::Yes | MessageBoxes::No, MessageBoxes::Error) == MessageBoxes::Yes)
            readout_.requestCancel();
        return;
    }
    // busy_ without reading means the list names are still coming; the click is dropped.
    if (busy_)
        return;
    if (!memReadout_->document()->isEmpty() && notSaved_) {
        if (boxes.ask(kNotSavedText, kNotSavedCaption, MessageBoxes::Yes | MessageBoxes::No,
                      MessageBoxes::Error) == MessageBoxes::Yes) {
            // After saving, the click ends; the user clicks again to read, so a failed save is
            // never followed by overwriting the text.
            btnSaveClick();
            return;
        }
    }
    runReadout();
}

void TLogdataForm::runReadout() {
    busy_ = true;
    btnReadData_->setText(kCancelCaption);
    const int index = cbLogLists_->currentIndex();
    // run returns only when the readout has finished or been cancelled; the picked name is passed
    // as Latin-1 bytes together with its index.
    const DeviceResult result = readout_.run(cbLogLists_->itemText(index).toLatin1().toStdString(), index);
    notSaved_ = true;
    // The readout's own lines say that it failed; only this says that the port is gone.
    if (result.kind() == DeviceResult::PortFailed)
        MessageBoxes::instance().ask(latin1Text(result.message()), "Communication error", MessageBoxes::Ok,
                                     MessageBoxes::Error);
    const QString folder = QFileInfo(saveFileName_).path();
    // Only the file name changes: the folder of the last save is kept. At first saveFileName_ is
    // "*.csv", whose folder is ".".
    saveFileName_ = QDir(folder).filePath(latin1Text(readout_.proposedFileName()));
    btnReadData_->setText(kReadCaption);
    busy_ = false;
    if (closePending_)
        close();
}

void TLogdataForm::btnSaveClick() {
    saveReadout();
}

void TLogdataForm::btnSaveTableClick() {
    saveReadout(LogReadout::Format::Table);
}

bool TLogdataForm::saveReadout(LogReadout::Format format) {
    MessageBoxes& boxes = MessageBoxes::instance();
    const bool table = format == LogReadout::Format::Table;
    const QString path = boxes.saveFile(
        {"Logdata - save to file...", table ? kTableFilter : kFileFilter, "csv", saveFileName_});
    // An empty path means the dialog was cancelled; that returns true so a closing window still
    // goes.
    if (path.isEmpty())
        return true;
    std::string error;
    if (!readout_.save(path.toStdString(), error, format)) {
        boxes.ask("Unable to save log data.\r\n" + QString::fromStdString(error), "Logdata - save to file...",
                  MessageBoxes::Ok, MessageBoxes::Error);
        return false;
    }
    saveFileName_ = path;
    notSaved_ = false;
    boxes.ask("Log data saved to " + path + ".", "Logdata - save to file...", MessageBoxes::Ok,
              MessageBoxes::Information);
    return true;
}

void TLogdataForm::btnSpeedClick() {
    TModConfigForm* setup = modbus_->ConfigForm();
    if (!setup)
        return;
    setup->setVisible(!setup->isVisible());
}

void TLogdataForm::reject() {
    close();
}

// A close while the device is being read stops the readout first; the window goes when it has
// stopped, so that nothing of it is destroyed under the readout.
void TLogdataForm::closeEvent(QCloseEvent* event) {
    // The event stays ignored on every early return, so the window only goes through the accept at
    // the end.
    event->ignore();
    if (closePending_ && busy_)
        return;
    if (!closePending_ && !FormCloseQuery())
        return;
    // Example: closed during a readout and confirmed, the readout is asked to stop and the window
    // hides; runReadout's close() then comes back here with busy_ false and closePending_ true,
    // skipping the question.
    if (busy_) {
        readout_.requestCancel();
        closePending_ = true;
        hide();
        return;
    }
    closePending_ = false;
    FormClose();
    event->accept();
    done(QDialog::Rejected);
}

bool TLogdataForm::FormCloseQuery() {
    MessageBoxes& boxes = MessageBoxes::instance();
    if (readout_.reading())
        return boxes.ask("This will cancel the reading operation. Do you wish to proceed?", "Cancel reading",
                         MessageBoxes::Yes | MessageBoxes::No, MessageBoxes::Question) == MessageBoxes::Yes;
    // A readout whose save failed would be gone with the window.
    return busy_ || !notSaved_ || askToSave();
}

bool TLogdataForm::askToSave() {
    // Answering No returns true and the window closes without saving; Yes returns whether the save
    // succeeded.
    return MessageBoxes::instance().ask(kNotSavedText, kNotSavedCaption, MessageBoxes::Yes | MessageBoxes::No,
                                        MessageBoxes::Error) != MessageBoxes::Yes ||
           saveReadout();
}

void TLogdataForm::FormClose() {
    // Tries are restored only when FormShow stored them, so a window never shown leaves the
    // component's tries alone.
    if (shown_)
        modbus_->SetTries(shownTries_);
}

void TLogdataForm::textCleared() {
    memReadout_->clear();
    progress_->setRange(0, 1);
    progress_->setValue(0);
}

void TLogdataForm::lineAdded(const std::string& line) {
    memReadout_->appendPlainText(latin1Text(line));
}

void TLogdataForm::headerRead(const std::string& line) {
    lblHeader_->setText(latin1Text(line));
}

void TLogdataForm::recordsRead(int records, int recordCount) {
    // At least 1 keeps the range from being 0 to 0, which a QProgressBar shows as a busy
    // indicator; 12 records of 10 shows 10 / 10.
    progress_->setRange(0, std::max(recordCount, 1));
    progress_->setValue(std::min(records, std::max(recordCount, 1)));
}

void TLogdataForm::registerRead(int reg, int length, const RegisterReading& reading) {
    registerPanel_->showReading(reg, length, reading);
}
