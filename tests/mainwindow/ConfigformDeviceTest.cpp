// The device workflows of the main window against a simulated flow computer linked as a COM port:
// connect with its outcomes, read, edit, write with read-back, release, restart, factory defaults and
// the live refresh of the operator page.

#include "PageFixture.h"
#include "WindowFixture.h"

#include "comm/Modthread.h"
#include "gui/Modbus.h"
#include "mainwindow/Selectunitform.h"
#include "pages/Tabviewclass.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>

namespace {

// The port number the simulator is linked as and the window connects on in every test here.
constexpr int Com = 41;
const std::vector<std::string> DeviceIdentity = {"--options", "-EG-TP-ZL", "--serial", "1234"};

// The found-device question, with CRLF line breaks and tabs; serial 1234 shows as 0001234 and
// version 030701 as 03:07:01.
const QString FoundText =
    "Found a device!\r\n\r\nSerialnumber:\t0001234\r\nModel:\t\tK115FC\r\nVersion:\t\t03:07:01"
    "\r\n\r\nRead current configuration from device?";

// A data root whose only flow computer is K115XX: a device reporting K115FC has no definition files.
std::filesystem::path rootWithoutTheDevicesModel(const TempDir& root) {
    // Copies the model's definition files under the name K115XX, so the data root has a loadable
    // model but none for the code the device reports; connecting then finds no unit file.
    const auto data = std::filesystem::path(TESSALINE_DATA_DIR) / "lib" / "cfg";
    const auto cfg = root.path() / "lib" / "cfg";
    std::filesystem::create_directories(cfg / "dev" / "lbl");
    std::filesystem::copy_file(data / "lists.ini", cfg / "lists.ini");
    std::filesystem::copy_file(data / "dev" / "K115FC_030701.cfg", cfg / "dev" / "K115XX_030701.cfg");
    std::filesystem::copy_file(data / "dev" / "lbl" / "K115FC_030701_lbls.cfg",
                               cfg / "dev" / "lbl" / "K115XX_030701_lbls.cfg");
    return root.path();
}

// Answers the "Select Device" dialog once it is open: picks the entry (or cancels when empty).
void answerSelectDevice(const QString& entry) {
    // Polls every 50 ms until the Select Device dialog is the active modal widget, then acts once;
    // there is no limit, so a dialog that never opens keeps it polling.
    QTimer::singleShot(50, [entry] {
        auto* dialog = qobject_cast<TformSelectUnit*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerSelectDevice(entry);
            return;
        }
        if (entry.isEmpty()) {
            dialog->btnCancel->click();
            return;
        }
        // findText gives -1 for an entry not in the list, which leaves no selection before
        // Connect.
        dialog->ddDevice->setCurrentIndex(dialog->ddDevice->findText(entry));
        dialog->btnConnect->click();
    });
}

// The configuration file with the values of some keys replaced.
void editFile(const QString& path, const QMap<QString, QString>& values) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read and written back as Latin-1, so bytes above 127 survive unchanged.
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // MultilineOption lets ^ and $ match at each line; the key goes into the pattern
        // unescaped, so it must hold no regex characters.
        const QRegularExpression line("^(\\s*" + it.key() + "= ).*$", QRegularExpression::MultilineOption);
        // A key missing from the file fails here instead of leaving the file unchanged.
        QVERIFY2(text.contains(line), qPrintable(it.key()));
        // \1 keeps the indentation, the key and "= "; the .* also takes the \r of a CRLF line end,
        // so the replacement adds it back.
        text.replace(line, "\\1" + it.value() + "\r");
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toLatin1());
}

} // namespace

class ConfigformDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void connectReadEditWriteRelease();
    void connectWithoutDevice();
    void connectingToASilentDeviceIsCancelled();
    void unknownModelPickedInTheDialog();
    void unknownModelDialogCancelled();
    void unknownModelNotSelected();
    void answeringNoKeepsTheDefaults();
    void restartAndFactoryDefaults();
    void liveRefreshEveryTenthTick();
    void valuesOutsideTheLimitsAreNotWritten();
    void analogRangeKeepsItsSign();
    void liveRefreshKeepsUnsentEdits();
    void theWholeWorkflowWithoutTheMouse();
    void theReadBackHoldsOffTheLiveRefresh();
    void releaseDuringALiveRefreshWaitsForIt();
    void aFailedReadFromAPageEndsOnHomeWithItsStatus();
    void unsentChangesAreDroppedOnlyWhenTheUserSaysSo();
};

void ConfigformDeviceTest::connectReadEditWriteRelease() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));

    QString statusWhileConfirming;
    // onShown runs while the box is up, so this records the status during the confirmation, not
    // after it.
    fixture.boxes.onShown = [&](const ScriptedMessageBoxes::Box& box) {
        if (box.text == "Read all values correctly.")
            statusWhileConfirming = w->statusText(1);
    };
    // While the read runs the window takes no input but keeps painting its progress.
    QStringList progressSeen;
    bool disabledSeen = false;
    QTimer sampler;
    // Every 5 ms while the read's transactions keep events flowing, this records whether the
    // window was disabled and what the progress bar said.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        disabledSeen = disabledSeen || !w->isEnabled();
        if (w->progressBar->isVisible())
            progressSeen.append(w->progressBar->text());
    });
    sampler.start(5);
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    sampler.stop();
    QVERIFY(disabledSeen);
    QVERIFY(!progressSeen.isEmpty());
    // The last progress text sampled must read "parameter N of M".
    QVERIFY2(progressSeen.last().contains(QRegularExpression("^parameter \\d+ of \\d+$")),
             qPrintable(progressSeen.last()));
    QVERIFY(!w->progressBar->isVisible());
    QCOMPARE(fixture.boxes.texts(), (QStringList{FoundText, "Read all values correctly."}));
    QCOMPARE(fixture.boxes.shown[0].caption, QString("Connect Device"));
    QCOMPARE(statusWhileConfirming, QString(" Status: values were read correctly from the device."));
    QCOMPARE(w->statusText(0), QString(" Current device: 0001234/K115FC/03:07:01"));
    QCOMPARE(w->statusText(1), QString(" Status: connected"));
    // An empty difference means every control is in the state the connected window requires.
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
    QCOMPARE(w->btnReadLogData->text(), QString("Read log data"));
    QVERIFY(w->btnReadLogData->isEnabled());
    QVERIFY(w->isEnabled());
    QVERIFY(tabCaptions(*w).contains("Analog Output"));
    saveShot(w.get(), "connected");

    // An edit on a page is an unsaved change until it is written.
    TabView* analog = pageView(*w, 17);
    w->pcMainPageControl->setCurrentWidget(analog);
    // Page 17 holds the analog filter; typing 9 and leaving commits it to the session only.
    typeAndLeave(editOf(analog, "ANALOGFILTER"), "9");
    QVERIFY(w->unsavedChanges());
    QCOMPARE(w->statusText(1), QString(" Status: values need to be read from or written to the device"));
    QCOMPARE(w->statusText(0), QString(" Current device: 0001234/K115FC-EG-TP-ZL/03:07:01"));
    saveShot(w.get(), "edited");

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    // The question lists the change the write makes.
    QCOMPARE(fixture.boxes.texts(), (QStringList{"This will change the configuration in the device.\r\n"
                                                 "\r\nThe write changes:\r\nAnalog filter: 4 /16 " +
                                                     QString(QChar(0x2192)) + " 9 /16",
                                                 "Written all values correctly."}));
    // Key 1167 now holds the written 9, and the session no longer counts it as unsaved.
    QCOMPARE(device->dump()["1167"], std::string("9"));
    QVERIFY(!w->unsavedChanges());
    QCOMPARE(w->statusText(1), QString(" Status: connected"));
    QVERIFY(!w->session().device.writeLogClock());
    QCOMPARE(editOf(pageView(*w, 17), "ANALOGFILTER")->text(), QString("9"));

    // Clicked while connected, the same button releases the device: serial -1, no model selected
    // and only HOME left.
    w->btnConnectDevice->click();
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QCOMPARE(w->session().device.serialNumber(), -1);
    QCOMPARE(w->ModelBox->currentIndex(), -1);
    QCOMPARE(tabCaptions(*w), QStringList{"HOME"});
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
}

void ConfigformDeviceTest::connectWithoutDevice() {
    WindowFixture fixture;
    // The silent simulator answers nothing, so the connect ends in an error box.
    auto device = startLinkedDevice(Com, {"--fault-silent"});
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    w->btnConnectDevice->click();
    // Exactly one box, the error; no found-device question comes first.
    QCOMPARE(fixture.boxes.shown.size(), qsizetype(1));
    QCOMPARE(fixture.boxes.shown[0].caption, QString("Connect Device"));
    QCOMPARE(fixture.boxes.shown[0].icon, MessageBoxes::Error);
    QVERIFY(fixture.boxes.shown[0].text.endsWith("Check the cable, the device's power and the port chosen in "
                                                 "Port Setup."));
    QCOMPARE(w->statusText(0), QString(" Current device: No device connected."));
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QVERIFY(w->isEnabled());
}

// The search for a silent device says what it does and takes Cancel; cancelled, it ends at once without
// an error box, and the next connect asks the bus again.
void ConfigformDeviceTest::connectingToASilentDeviceIsCancelled() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, {"--fault-silent"});
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    // A 3 s response timeout keeps the first attempt running while the cancel lands, and a cancel
    // that waited for the timeout would fail the elapsed check below.
    w->modbus->ModThread()->SetResponseTimeout(3000);
    QString shownText;
    QElapsedTimer sinceCancel;
    // Polls every 50 ms for a visible progress dialog whose description already names an attempt,
    // then clicks its button; of several visible dialogs the last one found is used.
    std::function<void()> cancelWhenShown = [&] {
        QProgressDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QProgressDialog*>(top); found && found->isVisible())
                dialog = found;
        auto* button = dialog ? dialog->findChild<QPushButton*>() : nullptr;
        if (!button || !dialog->accessibleDescription().contains("Attempt")) {
            QTimer::singleShot(50, cancelWhenShown);
            return;
        }
        shownText = dialog->accessibleDescription();
        sinceCancel.start();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    QTimer::singleShot(0, cancelWhenShown);
    w->btnConnectDevice->click();
    QVERIFY(sinceCancel.isValid());
    // Cancel took effect in under a second, well inside the 3 s the running attempt could still
    // wait.
    QVERIFY2(sinceCancel.elapsed() < 1000, qPrintable(QString::number(sinceCancel.elapsed())));
    QCOMPARE(shownText, QString("Looking for the device on COM%1...\nAttempt 1 of 3").arg(Com));
    // No box at all: a cancelled search is not reported as an error.
    QVERIFY(fixture.boxes.shown.isEmpty());
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QVERIFY(w->isEnabled());
    // No progress dialog stays visible after the cancel.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog*>(top) || !top->isVisible());

    // With a 100 ms timeout the next connect runs every attempt quickly and ends in "No device
    // found.", showing that the bus is asked again.
    w->modbus->ModThread()->SetResponseTimeout(100);
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.shown.size(), qsizetype(1));
    QVERIFY(fixture.boxes.shown[0].text.startsWith("No device found."));
}

void ConfigformDeviceTest::unknownModelPickedInTheDialog() {
    TempDir root;
    WindowFixture fixture(rootWithoutTheDevicesModel(root));
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    // Ok to the missing unit file, Yes to choosing the model, Ok to the read of the chosen model.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Yes, MessageBoxes::Ok};
    // Armed before the click, since the dialog is modal and the click only returns when it closes.
    answerSelectDevice("K115XX_030701");
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.texts().value(0), QString("Unit-File not found."));
    QVERIFY(
        fixture.boxes.texts().value(1).startsWith("A device with an invalid modelnumber was detected.\r\n"));
    QVERIFY(fixture.boxes.texts().value(1).endsWith("\r\n\r\nDo you want to select the correct model?"));
    QCOMPARE(fixture.boxes.texts().value(2), QString("Read all values correctly."));
    QCOMPARE(w->sessionState(), 2);
    // The session takes the model code picked in the dialog, not the one the device reported.
    QCOMPARE(w->session().device.modelCode(), std::string("K115XX_030701"));
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
    QVERIFY(w->pageViews().size() > 10);
}

// A cancelled dialog keeps the model code, so loading fails again; the device is then let go, and no
// control of the connected state stays enabled without a model.
void ConfigformDeviceTest::unknownModelDialogCancelled() {
    TempDir root;
    WindowFixture fixture(rootWithoutTheDevicesModel(root));
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Yes, MessageBoxes::Ok};
    // An empty entry cancels the dialog.
    answerSelectDevice({});
    w->btnConnectDevice->click();
    // Three boxes: the missing file, the question, and the same missing file again after the
    // cancelled dialog.
    QCOMPARE(fixture.boxes.texts().size(), qsizetype(3));
    QCOMPARE(fixture.boxes.texts().value(2), QString("Unit-File not found."));
    QCOMPARE(w->sessionState(), 0);
    QCOMPARE(w->session().device.serialNumber(), -1);
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
}

void ConfigformDeviceTest::unknownModelNotSelected() {
    TempDir root;
    WindowFixture fixture(rootWithoutTheDevicesModel(root));
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    // No to choosing a model ends with the no-device box and the window back in its empty state.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::No, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.texts().value(2), QString("There was no device found."));
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
}

void ConfigformDeviceTest::answeringNoKeepsTheDefaults() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, {"--options", "-EG-TP", "--serial", "1234"});
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    // No to reading: the pages keep the model's defaults, stored as a _dft.ini file in the app
    // directory, and the status asks for a read or a write.
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QCOMPARE(w->statusText(1), QString(" Status: values need to be read from or written to the device"));
    QVERIFY(std::filesystem::exists(fixture.appDir() / "K115FC_030701_dft.ini"));
    QVERIFY(w->pageViews().size() > 10);
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
    // Without option ZL, on firmware above 12676, the log button offers the daily totals.
    QCOMPARE(w->btnReadLogData->text(), QString("Read daily totals"));
    QVERIFY(w->btnReadLogData->isEnabled());
}

void ConfigformDeviceTest::restartAndFactoryDefaults() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    // Set on the session directly, not through the page, then written so key 1167 holds 11.
    w->session().parametersById.at("ANALOGFILTER")->setIntValue(11);
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(device->dump()["1167"], std::string("11"));

    fixture.boxes.shown.clear();
    // Nothing is unsent, so restart asks nothing; the only box is the read that follows it.
    w->btnRestartDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{"Read all values correctly."});
    QCOMPARE(w->statusText(1), QString(" Status: connected"));

    fixture.boxes.shown.clear();
    // No to the factory question leaves key 1167 at 11.
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnFactoryReset->click();
    QCOMPARE(device->dump()["1167"], std::string("11"));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnFactoryReset->click();
    QCOMPARE(fixture.boxes.shown.last().text, QString("Read all values correctly."));
    // shown[0] is the question answered No, shown[1] the one answered Yes.
    QCOMPARE(fixture.boxes.shown[1].caption, QString("Factory defaults"));
    // Enter alone does not reset the device.
    QVERIFY(fixture.boxes.shown[1].buttons & MessageBoxes::NoByDefault);
    // The reset brought key 1167 back to 4, and the read after it put 4 on the session.
    QCOMPARE(device->dump()["1167"], std::string("4"));
    QCOMPARE(w->session().parametersById.at("ANALOGFILTER")->intValue(), int64_t{4});
}

// The operator page re-reads pages 10 to 12 on every tenth tick; entering the page runs one tick that
// does not count. The test is the clock: it runs the ticks itself.
void ConfigformDeviceTest::liveRefreshEveryTenthTick() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QVERIFY(w->liveUpdate());
    Parameter* total = w->session().parametersById.at("TOTALCOMP");
    const int64_t deviceTotal = total->intValue();

    w->pcMainPageControl->setCurrentIndex(1);
    QVERIFY(w->debugSheetTimer.isActive());
    // The real timer is stopped so the test drives every tick and the count starts from 0.
    w->debugSheetTimer.stop();
    QCOMPARE(w->refreshTicks(), 0);
    for (int round = 0; round < 2; ++round) {
        // Zeroed on the session, the total comes back only through a re-read from the device.
        total->setIntValue(0);
        // LiveRefreshTicks minus one ticks leave the total at 0; the next tick re-reads it. Two
        // rounds show the count restarts after each refresh.
        for (int tick = 1; tick < TEConfigForm::LiveRefreshTicks; ++tick)
            w->debugSheetTimerTimer();
        QCOMPARE(total->intValue(), int64_t{0});
        w->debugSheetTimerTimer();
        QCOMPARE(total->intValue(), deviceTotal);
    }
    // Leaving and entering the page again starts the count anew.
    for (int tick = 0; tick < 5; ++tick)
        w->debugSheetTimerTimer();
    w->pcMainPageControl->setCurrentIndex(0);
    QVERIFY(!w->debugSheetTimer.isActive());
    w->pcMainPageControl->setCurrentIndex(1);
    w->debugSheetTimer.stop();
    total->setIntValue(0);
    for (int tick = 1; tick < TEConfigForm::LiveRefreshTicks; ++tick)
        w->debugSheetTimerTimer();
    QCOMPARE(total->intValue(), int64_t{0});
    w->debugSheetTimerTimer();
    QCOMPARE(total->intValue(), deviceTotal);

    // "Read log data" opens the registered log reader on the window's Modbus component, with the
    // main window disabled until it returns; without one the user is told.
    w->pcMainPageControl->setCurrentIndex(0);
    fixture.boxes.shown.clear();
    w->btnReadLogData->click();
    // No opener is registered by default, so the button only shows this box.
    QCOMPARE(fixture.boxes.texts(), QStringList{"The log reader is not part of this build."});
    TModbus* used = nullptr;
    bool mainWindowEnabled = true;
    // The opener records the Modbus component it is given and whether the main window was disabled
    // while it ran.
    w->setLogWindowOpener([&](TModbus& modbus, DataController&, QWidget* mainWindow) {
        used = &modbus;
        mainWindowEnabled = mainWindow->isEnabled();
    });
    w->btnReadLogData->click();
    QCOMPARE(used, w->modbus);
    QVERIFY(!mainWindowEnabled);
    // The main window is enabled again once the opener has returned.
    QVERIFY(w->isEnabled());
    QCOMPARE(w->statusText(1), QString(" Status: connected"));
}

// A hand-edited file with values no page would take: loading it names them, writing it sends nothing
// until the user has the pages' corrections applied.
void ConfigformDeviceTest::valuesOutsideTheLimitsAreNotWritten() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    const QString file = QString::fromStdString((fixture.appDir() / "edited.kxc").string());
    QVERIFY(w->session().SaveConfiguration(file.toStdString(), "="));
    // Each of the four keys gets a value outside the limits its page keeps.
    editFile(file, {{"COMADDRESS", "0"}, {"COMDEL", "9999"}, {"FLOWRATECUTOFF", "0"}, {"PULSEAMOUNT", "0"}});
    // Each line names the caption, the value and its correction, such as 9999 clamped to 255.
    const QString lines = "\r\nModbus address = 0: never 0 (becomes 1)"
                          "\r\nResponse delay = 9999: at most 255 on this firmware (becomes 255)"
                          "\r\nLow flow cut-off = 0: at least 1 (becomes 1)"
                          "\r\nAmount per pulse = 0: at least 1 (becomes 1)";

    fixture.boxes.shown.clear();
    fixture.boxes.files = {file};
    w->btnLoadConfiguration->click();
    QCOMPARE(fixture.boxes.texts(),
             (QStringList{"Loaded configuration from " + file + ".",
                          "These values are outside the limits the pages keep; they are not written as they "
                          "are:\r\n" +
                              lines}));
    QCOMPARE(fixture.boxes.shown[1].icon, MessageBoxes::Warning);

    const auto before = device->dump();
    const QString refusal = "These values are outside the limits the pages keep; nothing was written:\r\n" +
                            lines + "\r\n\r\n\"Apply limits\" writes what the pages make of them.";
    fixture.boxes.shown.clear();
    // Ok to the write question, Cancel to the refusal that offers Apply limits.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Cancel};
    w->btnWriteToDevice->click();
    // The question lists the loaded values (see WriteConfirmationTest); the refusal follows it.
    QCOMPARE(fixture.boxes.texts().size(), 2);
    QVERIFY(fixture.boxes.texts()[0].startsWith("This will change the configuration in the device.\r\n"));
    QCOMPARE(fixture.boxes.texts()[1], refusal);
    QCOMPARE(fixture.boxes.shown[1].buttons, int(MessageBoxes::ApplyLimits | MessageBoxes::Cancel));
    // Nothing was sent: every key of the device holds what it held before.
    QVERIFY(device->dump() == before);
    QCOMPARE(w->statusText(1), QString(" Status: nothing was written: values are outside their limits."));
    QVERIFY(w->isEnabled());

    fixture.boxes.shown.clear();
    // Ok to the question, Apply limits to the refusal, Ok to the success box.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::ApplyLimits, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    // mid(1) skips the write question; its list of loaded values is not checked here.
    QCOMPARE(fixture.boxes.texts().mid(1), (QStringList{refusal, "Written all values correctly."}));
    auto dump = device->dump();
    // Three keys hold the corrected 1 and key 1184 the clamped 255.
    QCOMPARE(dump["1181"], std::string("1"));
    QCOMPARE(dump["1184"], std::string("255"));
    QCOMPARE(dump["1116"], std::string("1"));
    QCOMPARE(dump["1152"], std::string("1"));
    QCOMPARE(editOf(pageView(*w, 19), "COMDEL")->text(), QString("255"));
}

// A device holding -20 at 4 mA (20 and the sign) shows "-20" after a read; tabbing through the edit
// and writing keeps the sign.
void ConfigformDeviceTest::analogRangeKeepsItsSign() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    // Magnitude and sign are separate parameters, written to keys 1162 and 1161.
    w->session().parametersById.at("ANALOGRATEMIN")->setIntValue(20);
    w->session().parametersById.at("SIGNANALOGRATEMIN")->setIntValue(1);
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(device->dump()["1161"], std::string("1"));
    QCOMPARE(device->dump()["1162"], std::string("20"));

    fixture.boxes.answers = {MessageBoxes::Ok};
    w->btnReadFromDevice->click();
    TabView* analog = pageView(*w, 17);
    w->pcMainPageControl->setCurrentWidget(analog);
    QLineEdit* minimum = editOf(analog, "ANALOGRATEMIN");
    QCOMPARE(minimum->text(), QString("-20"));
    // Tabbing into the edit and leaving it runs its commit, which must not drop the sign.
    minimum->setFocus(Qt::TabFocusReason);
    minimum->clearFocus();
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Written all values correctly."));
    // Both keys are unchanged after the second write.
    QCOMPARE(device->dump()["1161"], std::string("1"));
    QCOMPARE(device->dump()["1162"], std::string("20"));
    QCOMPARE(editOf(pageView(*w, 17), "ANALOGRATEMIN")->text(), QString("-20"));
}

// Staying on the operator page re-reads the Total and Flow Rate pages; a value changed there and not
// yet written survives 30 seconds of it and is then written.
void ConfigformDeviceTest::liveRefreshKeepsUnsentEdits() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    // The device holds 2 before the edit.
    QCOMPARE(device->dump()["1101"], std::string("2"));
    TabView* total = pageView(*w, 11);
    w->pcMainPageControl->setCurrentWidget(total);
    QRadioButton* three = choicesOf(total, "TOTALDEC").value(3);
    QVERIFY(three);
    // Clicked near the left edge at half height, on the button's indicator.
    QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(4, three->height() / 2));
    QCOMPARE(w->session().parametersById.at("TOTALDEC")->intValue(), int64_t{3});
    // Values the device changes itself still come in.
    Parameter* grandTotal = w->session().parametersById.at("TOTALCOMP");
    const int64_t deviceTotal = grandTotal->intValue();
    // Zeroed so a refresh shows: only a re-read brings the device's total back.
    grandTotal->setIntValue(0);

    w->pcMainPageControl->setCurrentWidget(pageView(*w, 10));
    w->debugSheetTimer.stop();
    // Three full refresh cycles pass, each of which re-reads the pages.
    for (int tick = 0; tick < 3 * TEConfigForm::LiveRefreshTicks; ++tick)
        w->debugSheetTimerTimer();
    // The refreshed total came back while the unsent 3 stayed on the session and its button.
    QCOMPARE(grandTotal->intValue(), deviceTotal);
    QCOMPARE(w->session().parametersById.at("TOTALDEC")->intValue(), int64_t{3});
    QVERIFY(choicesOf(pageView(*w, 11), "TOTALDEC").value(3)->isChecked());
    QVERIFY(w->unsavedChanges());

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Written all values correctly."));
    // The edit that survived the refresh was written to key 1101.
    QCOMPARE(device->dump()["1101"], std::string("3"));
}

// Connect, read, edit, write and save with the keyboard alone: Alt keys for the main buttons, Ctrl+Tab
// to the page, Tab to the edit, Enter in the save dialog.
void ConfigformDeviceTest::theWholeWorkflowWithoutTheMouse() {
    WindowFixture fixture;
    TempDir files;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    // Shortcuts fire only in the active window, so the test waits for activation before any Alt
    // key.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QVERIFY(linkPort(*w, Com));

    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    // Alt+C starts the connect; the answers match the mouse workflow.
    QTest::keyClick(w.get(), Qt::Key_C, Qt::AltModifier);
    QCOMPARE(fixture.boxes.texts().value(1), QString("Read all values correctly."));

    // At most 20 Ctrl+Tab presses to reach Flow Rate; they go to the focused widget, or to the
    // window when nothing has focus.
    for (int i = 0; i < 20 && w->pcMainPageControl->tabText(w->pcMainPageControl->currentIndex()) != "Flow Rate";
         ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab,
                        Qt::ControlModifier);
    QCOMPARE(w->pcMainPageControl->tabText(w->pcMainPageControl->currentIndex()), QString("Flow Rate"));
    QLineEdit* period = editOf(pageView(*w, 12), "FLOWRATECALC");
    QVERIFY(period);
    // At most 60 Tab presses to put focus on the period edit.
    for (int i = 0; i < 60 && QApplication::focusWidget() != period; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), period);
    // Ctrl+A selects the old text so "25" replaces it; Tab leaves and commits it.
    QTest::keyClick(period, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(period, "25");
    QTest::keyClick(period, Qt::Key_Tab);

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
    QCOMPARE(fixture.boxes.texts().value(1), QString("Written all values correctly."));
    // The value typed with the keyboard reached key 1115.
    QCOMPARE(device->dump()["1115"], std::string("25"));

    const QString file = QString::fromStdString((files.path() / "plant.kxc").string());
    fixture.boxes.files = {file};
    fixture.boxes.shown.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QVERIFY(w->saveForm());
    // Return triggers the save dialog's default button.
    QTest::keyClick(w->saveForm(), Qt::Key_Return);
    QCOMPARE(fixture.boxes.texts().value(0), QString("Saved configuration."));
    QVERIFY(std::filesystem::exists(file.toStdString()));
}

namespace {

// Connected to the simulated device and every value read.
std::unique_ptr<TEConfigForm> connectedWindow(WindowFixture& fixture) {
    auto w = fixture.open();
    w->show();
    // Null when the port cannot be linked; callers check it with QVERIFY.
    if (!linkPort(*w, Com))
        return nullptr;
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    // Cleared so each test sees only its own boxes.
    fixture.boxes.shown.clear();
    return w;
}

} // namespace

// A write from the operator page reads everything back; a live-refresh tick in the meantime must not
// start a read of its own inside it (its transactions would find the bus busy).
void ConfigformDeviceTest::theReadBackHoldsOffTheLiveRefresh() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = connectedWindow(fixture);
    QVERIFY(w);
    w->pcMainPageControl->setCurrentWidget(pageView(*w, TEConfigForm::OperatorPage));
    w->debugSheetTimer.stop();
    // The test is the clock, and a fast one: ten ticks pass during every part of the write.
    int ticks = 0;
    QTimer clock;
    // Each firing of this 1 ms timer counts a tick and runs a live-refresh tick inside the event
    // loop the write keeps running.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++ticks;
        w->debugSheetTimerTimer();
    });
    clock.start(1);
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    clock.stop();
    // More than three refresh periods passed during the write, so several refreshes fell due while
    // it ran.
    QVERIFY(ticks > 3 * TEConfigForm::LiveRefreshTicks);
    // Nothing was edited, so the question says no value changed; the write still runs and
    // succeeds.
    QCOMPARE(fixture.boxes.texts(),
             (QStringList{"This will change the configuration in the device.\r\n\r\nNo value was changed: the "
                          "pages hold what the device held when it was last read.",
                          "Written all values correctly."}));
    QVERIFY(w->liveUpdate());
    QCOMPARE(w->statusText(1), QString(" Status: connected"));
}

// "Release device" clicked while the live refresh reads: the device is let go once the refresh is
// done with the values it walks.
void ConfigformDeviceTest::releaseDuringALiveRefreshWaitsForIt() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = connectedWindow(fixture);
    QVERIFY(w);
    w->pcMainPageControl->setCurrentWidget(pageView(*w, TEConfigForm::OperatorPage));
    w->debugSheetTimer.stop();
    // LiveRefreshTicks minus one ticks, so the next tick starts a refresh.
    for (int tick = 1; tick < TEConfigForm::LiveRefreshTicks; ++tick)
        w->debugSheetTimerTimer();
    bool clicked = false;
    // Queued, so it runs from the event loop the refresh spins while it waits for the device.
    QTimer::singleShot(0, [&] {
        w->pcMainPageControl->setCurrentWidget(w->tsHome);
        w->btnConnectDevice->click();
        clicked = true;
    });
    w->debugSheetTimerTimer();
    // The click came while the refresh waited for the device.
    QVERIFY(clicked);
    QCOMPARE(tabCaptions(*w), QStringList{"HOME"});
    QCOMPARE(w->session().device.serialNumber(), -1);
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    // No box: with nothing unsent the release asks nothing, and the refresh ending under it
    // reports no error.
    QCOMPARE(fixture.boxes.texts(), QStringList{});
}

// A read that fails while a parameter page is shown returns to HOME; that switch is the window's own,
// not the user's, so the status keeps saying what happened.
void ConfigformDeviceTest::aFailedReadFromAPageEndsOnHomeWithItsStatus() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = connectedWindow(fixture);
    QVERIFY(w);
    w->pcMainPageControl->setCurrentWidget(pageView(*w, 17));
    // Nothing answers at this address.
    w->modbus->SetBusAddress(7);
    // The read fails and shows the error box, which is the last box shown.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnReadFromDevice->click();
    QCOMPARE(fixture.boxes.texts().last(),
             QString("Error during communication. Please retry the operation.") +
                 "\r\n\r\nCheck the cable, the device's power and the port "
                 "chosen in Port Setup.");
    // Index 0 is HOME.
    QCOMPARE(w->pcMainPageControl->currentIndex(), 0);
    QCOMPARE(w->statusText(1),
             QString(" Status: values were not read correctly from the device. Please re-read the values."));
}

// Reading, restarting and releasing drop what the user changed and did not write: each asks first
// (Write / Discard / Cancel, Cancel by default), and asks nothing while nothing is at stake.
void ConfigformDeviceTest::unsentChangesAreDroppedOnlyWhenTheUserSaysSo() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = connectedWindow(fixture);
    QVERIFY(w);
    const QString changed = "Values on the pages were changed and not written to the device.\r\n";
    // Edits the analog filter on page 17, goes back to HOME and clears the boxes, so each step
    // sees only its own.
    const auto edit = [&](const QString& value) {
        TabView* analog = pageView(*w, 17);
        w->pcMainPageControl->setCurrentWidget(analog);
        typeAndLeave(editOf(analog, "ANALOGFILTER"), value);
        w->pcMainPageControl->setCurrentWidget(w->tsHome);
        fixture.boxes.shown.clear();
    };
    Parameter* filter = w->session().parametersById.at("ANALOGFILTER");

    // Nothing changed yet, so reading asks nothing.
    w->btnReadFromDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{"Read all values correctly."});

    edit("9");
    // Cancel keeps the 9 on the session and leaves the device as it was.
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnReadFromDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{changed + "Reading the device replaces the changes."});
    QCOMPARE(fixture.boxes.shown[0].caption, QString("Read device"));
    QCOMPARE(fixture.boxes.shown[0].buttons, int(MessageBoxes::Write | MessageBoxes::Discard |
                                                 MessageBoxes::Cancel | MessageBoxes::NoByDefault));
    QCOMPARE(filter->intValue(), int64_t{9});
    QVERIFY(device->dump()["1167"] != "9");

    fixture.boxes.shown.clear();
    // Write sends the changes first, then the read goes on.
    fixture.boxes.answers = {MessageBoxes::Write, MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnReadFromDevice->click();
    QCOMPARE(fixture.boxes.texts(),
             (QStringList{changed + "Reading the device replaces the changes.",
                          "Written all values correctly.", "Read all values correctly."}));
    QCOMPARE(device->dump()["1167"], std::string("9"));

    edit("12");
    // Discard drops the 12; the read after the restart brings back the device's 9.
    fixture.boxes.answers = {MessageBoxes::Discard, MessageBoxes::Ok};
    w->btnRestartDevice->click();
    QCOMPARE(fixture.boxes.texts(), (QStringList{changed + "Restarting the device drops the changes.",
                                                 "Read all values correctly."}));
    QCOMPARE(filter->intValue(), int64_t{9});

    edit("13");
    // Cancel keeps the device connected with its controls unchanged.
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{changed + "Releasing the device drops the changes."});
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
    // A box closed without an answer keeps the changes too.
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
    // Discard releases the device; key 1167 keeps 9, so the 13 was never sent.
    fixture.boxes.answers = {MessageBoxes::Discard};
    w->btnConnectDevice->click();
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QCOMPARE(device->dump()["1167"], std::string("9"));
}

QTEST_MAIN(ConfigformDeviceTest)
#include "ConfigformDeviceTest.moc"
