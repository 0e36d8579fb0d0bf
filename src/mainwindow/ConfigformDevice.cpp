// The main window's device workflows: connect and release, read, write with read-back, restart,
// factory defaults, port setup and the log data.

#include "mainwindow/Configform.h"

#include "engine/LimitCheck.h"
#include "engine/SessionJournal.h"
#include "gui/ConnectProgress.h"
#include "gui/Latin1.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "mainwindow/Saveform.h"
#include "mainwindow/Selectunitform.h"
#include "mainwindow/WindowDisabled.h"
#include "mainwindow/WriteConfirmation.h"
#include "pages/Tabviewclass.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The first text goes to status slot 0 and the second to slot 1, as the calls below use them.
const char* const NoDeviceConnected = " Current Device: no device connected";
const char* const NoDeviceStatus = " Status: no device connected";

// What the user can look at when no device answered or the line itself failed.
const QString LineAdvice = "\r\n\r\nCheck the cable, the device's power and the port chosen in Port Setup.";

// Appends LineAdvice only for PortFailed and NoDevice results; other failures come back unchanged.
// For example, a NoDevice result with text "X" gives "X", two line breaks, then the advice.
QString withLineAdvice(const QString& text, const DeviceResult& result) {
    const bool lineFault =
        result.kind() == DeviceResult::PortFailed || result.kind() == DeviceResult::NoDevice;
    return lineFault ? text + LineAdvice : text;
}

} // namespace

// One button both connects and releases. A serial below 1 (no device -1, offline 0) connects with
// the window disabled. Otherwise the device is released after mayDropChanges agrees.
void TEConfigForm::btnConnectDeviceClick() {
    if (session_.device.serialNumber() < 1) {
        WindowDisabled disabled(this);
        connectDevice();
        return;
    }
    if (!mayDropChanges("Releasing the device drops the changes.", "Release device"))
        return;
    // Pages go first, then the parameters and the session. The serial ends at -1, the value the
    // other workflows test for "no device".
    destroyPages();
    setSessionState(0);
    session_.ReleaseParameters();
    freshSession();
    setSessionState(0);
    session_.device.setSerialNumber(-1);
    unsavedChanges_ = false;
    refreshTicks_ = 0;
    configFromCommandLine_ = false;
    state_.reset();
    ModelBox->setCurrentIndex(-1);
    updateControls();
}

// Returns true only when a device was identified and a model was loaded for it, either its own
// model or one the user picked.
bool TEConfigForm::connectDevice() {
    setStatus(1, " Status: connecting device...");
    DeviceResult identity;
    bool cancelled = false;
    {
        ConnectProgress progress(this, *modbus);
        identity = session_.IdentifyDevice();
        cancelled = progress.cancelled();
    }
    // An identity cut short by Cancel is no device found, however far it got.
    if (cancelled && identity.succeeded())
        identity = DeviceResult(DeviceResult::NoDevice, "No device found.");
    bool identified = identity.succeeded();
    // State 2 is what this window sets for a connected device, 1 for offline and 0 for none.
    int state = identified ? 2 : 0;
    bool picked = false;
    bool answeredNo = false;
    Device& d = session_.device;
    // Reads the device's fields when called, not when defined.
    const auto deviceLines = [&d] {
        return "\r\nSerialnumber:\t" + latin1Text(d.serialNumberText()) + "\r\nModel:\t\t" +
               latin1Text(d.modelCode()) + "\r\nVersion:\t\t" + latin1Text(d.firmwareVersionText());
    };

    // A failed identity resets the session, shows "no device" in both status slots and returns
    // false.
    if (!identified) {
        session_.ReleaseParameters();
        freshSession();
        setStatus(0, NoDeviceConnected);
        setStatus(1, NoDeviceStatus);
        // The user who cancelled knows nothing was found.
        if (!cancelled)
            ask(latin1Text(identity.message()) + LineAdvice, "Connect Device", MessageBoxes::Ok,
                MessageBoxes::Error);
        btnConnectDevice->setFocus();
        updateControls();
        return identified;
    }

    session_.sessionMode = state;
    // findText gives -1 for a model the box does not list, which clears the box's selection.
    ModelBox->setCurrentIndex(ModelBox->findText(latin1Text(d.modelCode())));
    QString foundText;
    if (identified) {
        // A false selectModel means the device's own model code could not be loaded, so the user
        // is asked what to do.
        if (selectModel(2, d.modelCode())) {
            updateControls();
            setStatus(0, " Current device: " + latin1Text(d.serialNumberText()) + "/" +
                             latin1Text(d.modelCode()) + "/" + latin1Text(d.firmwareVersionText()));
            setStatus(1, " Status: values need to be read from or written to the device");
            foundText =
                "Found a device!\r\n" + deviceLines() + "\r\n\r\nRead current configuration from device?";
        } else {
            const auto answer =
                ask("A device with an invalid modelnumber was detected.\r\n" + deviceLines() +
                        "\r\n\r\nDo you want to select the correct model?",
                    "Connect Device", MessageBoxes::Yes | MessageBoxes::No, MessageBoxes::Error);
            // Turning the device down sets answeredNo, and the last message then leaves out the
            // line advice.
            if (answer == MessageBoxes::No) {
                identified = false;
                state = 0;
                answeredNo = true;
            } else {
                // An empty choice (the dialog closed without a pick) leaves the model code as it
                // was. picked is still set, so selectPickedModel tries that code again.
                QString choice;
                TformSelectUnit select(this, modelFileList_, choice);
                select.exec();
                if (!choice.isEmpty())
                    d.setModelCode(choice.toLatin1().toStdString());
                picked = true;
                identified = false;
            }
        }
    }

    // There are three outcomes: an identified device is offered a read, a picked model is loaded
    // through selectPickedModel, and anything else ends as no device.
    if (identified) {
        setSessionState(state);
        if (ask(foundText, "Connect Device", MessageBoxes::Yes | MessageBoxes::No,
                MessageBoxes::Information) == MessageBoxes::Yes) {
            // Yes reads all values, which builds the pages. No builds them from what the session
            // holds.
            btnReadFromDeviceClick();
        } else {
            buildPages();
            focusIfEnabled(btnReadFromDevice);
        }
    } else if (picked && !answeredNo) {
        identified = selectPickedModel();
    } else {
        // A non-zero session state keeps the window offline with serial 0 and state 1. Otherwise
        // it falls back to no device, with serial -1 and state 0.
        d.setSerialNumber(sessionState() != 0 ? 0 : -1);
        setSessionState(sessionState() != 0 ? 1 : 0);
        updateControls();
        setStatus(0, NoDeviceConnected);
        setStatus(1, NoDeviceStatus);
        // Unless the user turned down the device that did answer, nothing answered on the line.
        ask(answeredNo ? QString("There was no device found.") : "There was no device found." + LineAdvice,
            "Connect Device", MessageBoxes::Ok, MessageBoxes::Error);
        btnConnectDevice->setFocus();
    }
    updateControls();
    return identified;
}

// The model the user picked for a device whose own model could not be loaded. When it cannot be
// loaded either, the device is let go: no control of the connected state works without a model.
bool TEConfigForm::selectPickedModel() {
    // On success it goes straight on to read all values, as a connected session in state 2.
    if (selectModel(2, session_.device.modelCode())) {
        setSessionState(2);
        btnReadFromDeviceClick();
        return true;
    }
    setSessionState(0);
    session_.device.setSerialNumber(-1);
    focusIfEnabled(btnOfflineConfiguration);
    return false;
}

void TEConfigForm::btnReadFromDeviceClick() {
    // When another run such as a write holds state_, the hold fails and the click does nothing.
    // The hold is released when the method returns.
    SessionState::Hold reading(state_, SessionState::Run::ReadingAll);
    if (!reading.held())
        return;
    // Until a read succeeds the values are half read: the live refresh waits.
    state_.readStarted();
    WindowDisabled disabled(this);
    setStatus(1, " Status: reading values from the device...");
    // Taken before the read so the user comes back to the same tab once the pages are rebuilt.
    const int remembered = pcMainPageControl->currentIndex();
    if (session_.device.serialNumber() == -1) {
        ask("No device was found.", "Error", MessageBoxes::Ok, MessageBoxes::Error);
        return;
    }
    const DeviceResult result = session_.ReadAllValues(0);
    progressBar->setVisible(false);
    if (result.succeeded()) {
        setStatus(1, " Status: values were read correctly from the device.");
        ask("Read all values correctly.", "Read Device", MessageBoxes::Ok, MessageBoxes::Information);
    } else {
        ask(latin1Text(result.message()), "Communication error", MessageBoxes::Ok, MessageBoxes::Error);
        setStatus(1, " Status: " + latin1Text(result.message()));
    }
    // ranThrough, not succeeded, decides whether the read is kept and the pages rebuilt. A read
    // that failed without running through gets a second message and the HOME sheet.
    if (result.ranThrough()) {
        // The pages now hold the device's values.
        markKept();
        switchPage(pcMainPageControl->widget(remembered));
        focusIfEnabled(btnReadFromDevice);
        buildPages();
        // Ends the half-read state set by readStarted, so the live refresh can go on.
        state_.readSucceeded();
    } else {
        setStatus(1, " Status: values were not read correctly from the device. Please re-read the values.");
        ask(withLineAdvice("Error during communication. Please retry the operation.", result), "Read Device",
            MessageBoxes::Ok, MessageBoxes::Error);
        showHome();
    }
    // Runs on both paths so the page-change handling sees the page finally shown.
    pcMainPageControlChange();
}

// The confirmation is shown first. Only after Ok, with the window disabled until return, do the
// refresh, the limit check and the write run. Cancel does nothing.
void TEConfigForm::btnWriteToDeviceClick() {
    const WriteConfirmation confirmation(session_);
    const auto answer = MessageBoxes::instance().askWithDetails(
        confirmation.text(), confirmation.details(), "Write to device",
        MessageBoxes::Ok | MessageBoxes::Cancel, MessageBoxes::Question);
    WindowDisabled disabled(this);
    if (answer == MessageBoxes::Ok) {
        refreshPages();
        if (valuesWithinLimits())
            writeValues();
    }
}

namespace {

// Puts each violation on its own line from LimitCheck::ShortLine, each line led by a line break;
// two violations A and B give "\r\nA\r\nB".
QString limitLines(const std::vector<LimitViolation>& outside) {
    QString lines;
    for (const LimitViolation& v : outside)
        lines += "\r\n" + latin1Text(LimitCheck::ShortLine(v));
    return lines;
}

} // namespace

// A value no page would have taken (from a file, a default configuration or the device itself) is
// not written as it is: the user sees each and may have what the pages make of them written instead.
bool TEConfigForm::valuesWithinLimits() {
    // The same LimitCheck that finds the violations applies the limits below.
    LimitCheck limits(session_);
    const std::vector<LimitViolation> outside = limits.Violations();
    if (outside.empty())
        return true;
    const QString text = "These values are outside the limits the pages keep; nothing was written:\r\n" +
                         limitLines(outside) + "\r\n\r\n\"Apply limits\" writes what the pages make of them.";
    // Any answer but ApplyLimits, closing the box included, writes nothing and returns false.
    if (ask(text, "Write to device", MessageBoxes::ApplyLimits | MessageBoxes::Cancel,
            MessageBoxes::Warning) != MessageBoxes::ApplyLimits) {
        setStatus(1, " Status: nothing was written: values are outside their limits.");
        return false;
    }
    limits.Apply();
    return true;
}

// Names the values of a loaded file that no page would have taken, at once rather than at the write.
void TEConfigForm::warnOfLimits() {
    // Unlike valuesWithinLimits, this only warns; no value is changed here.
    const std::vector<LimitViolation> outside = LimitCheck(session_).Violations();
    if (outside.empty())
        return;
    ask("These values are outside the limits the pages keep; they are not written as they are:\r\n" +
            limitLines(outside),
        "Load Config.", MessageBoxes::Ok, MessageBoxes::Warning);
}

void TEConfigForm::journalFailed(const QString& failure) {
    setStatus(1, " Status: " + QString::fromStdString(SessionJournal::ComplaintText(failure.toStdString())));
}

// Returns whether the write succeeded. The read-back that follows a good write does not change
// that result.
bool TEConfigForm::writeValues() {
    setStatus(1, " Status: writing values to the device...");
    if (session_.device.serialNumber() == -1) {
        ask("No device was found.", "Error", MessageBoxes::Ok, MessageBoxes::Error);
        return false;
    }
    // The device is the truth: a journal that cannot be written is said at once, and the write goes on.
    SessionJournal journal(session_, Journal::OfUser(), [this](const std::string& failure) {
        journalFailed(QString::fromStdString(failure));
    });
    DeviceResult result;
    {
        // The write and its read-back hold the bus together: no live refresh reads in between.
        SessionState::Hold writing(state_, SessionState::Run::WritingAll);
        // A refused hold returns false with no message.
        if (!writing.held())
            return false;
        result = session_.WriteAllValues(0);
        progressBar->setVisible(false);
        if (result.succeeded()) {
            setStatus(1, " Status: values were written correctly to the device.");
            // The read-back's own result is not checked; journal.ReadBack runs after it.
            session_.ReadAllValues(0);
            journal.ReadBack();
            progressBar->setVisible(false);
        }
    }
    if (result.succeeded()) {
        ask("Written all values correctly.", "Write Device", MessageBoxes::Ok, MessageBoxes::Information);
        markKept();
    } else {
        ask(withLineAdvice(latin1Text(result.message()), result), "Communication error", MessageBoxes::Ok,
            MessageBoxes::Error);
        setStatus(1, " Status: " + latin1Text(result.message()));
    }
    if (!journal.Failure().empty())
        ask(QString::fromStdString(journal.FailureNotice()), "Write Device", MessageBoxes::Ok,
            MessageBoxes::Warning);
    // Cleared after every write attempt, good or failed.
    session_.device.setWriteLogClock(false);
    buildPages();
    pcMainPageControlChange();
    return result.succeeded();
}

void TEConfigForm::readDeviceClicked() {
    if (mayDropChanges("Reading the device replaces the changes.", "Read device"))
        btnReadFromDeviceClick();
}

// Returns true when no changes are at stake or on Discard. Cancel or closing the box returns
// false. The keep button is Save offline (serial 0) and Write when connected, and it returns what
// saveFirst or writeFirst returns.
bool TEConfigForm::mayDropChanges(const QString& consequence, const QString& caption) {
    if (!state_.changesAtStake())
        return true;
    const bool offline = session_.device.serialNumber() == 0;
    const QString text = (offline ? "The offline configuration was changed and not saved.\r\n"
                                  : "Values on the pages were changed and not written to the device.\r\n") +
                         consequence;
    const MessageBoxes::Button keep = offline ? MessageBoxes::Save : MessageBoxes::Write;
    const MessageBoxes::Button answer =
        ask(text, caption, keep | MessageBoxes::Discard | MessageBoxes::Cancel | MessageBoxes::NoByDefault,
            MessageBoxes::Warning);
    if (answer == MessageBoxes::Discard)
        return true;
    if (answer != keep)
        return false;
    return offline ? saveFirst() : writeFirst();
}

// "Write to device" without its confirmation: the user has just chosen to write.
bool TEConfigForm::writeFirst() {
    WindowDisabled disabled(this);
    refreshPages();
    // The && keeps writeValues from running when the user refused to apply the limits.
    return valuesWithinLimits() && writeValues();
}

// The save routine with a configuration file, as "Save Config." does it.
bool TEConfigForm::saveFirst() {
    // Returns true only when the save ran and left no changes at stake. A cancelled file dialog
    // makes SaveConfigButtonClick return false, so the caller's action stops.
    companyName_.clear();
    deviceLocation_.clear();
    TSaveExportForm::prepareConfigurationDialog(saveDialog_);
    return SaveConfigButtonClick() && !state_.changesAtStake();
}

void TEConfigForm::btnRestartDeviceClick() {
    if (!mayDropChanges("Restarting the device drops the changes.", "Restart device"))
        return;
    DeviceResult result;
    {
        // The scope enables the window again before the error box or the read, and the read
        // disables it again itself.
        WindowDisabled disabled(this);
        setStatus(1, " Status: restarting device...");
        result = session_.RestartDevice();
    }
    // A good restart is followed by a fresh read of all values, which rebuilds the pages.
    if (result.succeeded()) {
        btnReadFromDeviceClick();
        return;
    }
    ask(withLineAdvice(latin1Text(result.message()), result), "Communication error", MessageBoxes::Ok,
        MessageBoxes::Error);
    setStatus(1, " Status: Check connection.");
}

void TEConfigForm::btnFactoryResetClick() {
    // Only an explicit No stops here; any other answer goes on to the reset.
    if (ask("Are you sure you want to reset to factory default settings?\r\nYour current configuration will "
            "be "
            "lost.",
            "Factory defaults", MessageBoxes::Yes | MessageBoxes::No | MessageBoxes::NoByDefault,
            MessageBoxes::Warning) == MessageBoxes::No)
        return;
    DeviceResult result;
    {
        WindowDisabled disabled(this);
        result = session_.FactoryReset();
    }
    if (result.succeeded())
        btnReadFromDeviceClick();
    else
        ask(latin1Text(result.message()), "Communication error", MessageBoxes::Ok, MessageBoxes::Error);
}

void TEConfigForm::btnReadLogDataClick() {
    setStatus(1, " Status: reading logdata.");
    if (session_.device.serialNumber() == -1) {
        ask("No device found.", "Write Device", MessageBoxes::Ok, MessageBoxes::Error);
        return;
    }
    // Checks that the device answers before any log window is opened.
    const DeviceResult check = session_.CheckDevice();
    if (!check.succeeded()) {
        ask(latin1Text(check.message()), "Read data", MessageBoxes::Ok, MessageBoxes::Error);
        setStatus(1, " Status: " + latin1Text(check.message()));
        return;
    }
    // logWindowOpener_ may be empty, and then the user is told the reader is missing.
    if (logWindowOpener_) {
        WindowDisabled disabled(this);
        logWindowOpener_(*modbus, session_, this);
    } else {
        ask("The log reader is not part of this build.", "Read data", MessageBoxes::Ok, MessageBoxes::Error);
    }
    // Brings the main window forward again after the log window's work.
    activateWindow();
    updateStatus();
}

void TEConfigForm::btnModbusConfigClick() {
    // A null ConfigForm leaves the click without effect.
    if (TModConfigForm* form = modbus->ConfigForm()) {
        form->show();
        form->raise();
        form->activateWindow();
    }
}
