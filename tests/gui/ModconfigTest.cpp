// The port setup dialog: its controls, setters and number fields, its layout and placement, and the
// port list following simulated devices that come and go.
#include "GuiFixture.h"

#include "comm/Modthread.h"
#include "gui/Modconfig.h"
#include "gui/NumberField.h"
#include "gui/PortComboBox.h"
#include "gui/QtUiHooks.h"
#include "platform/AppPaths.h"
#include "platform/ErrorText.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "support/InjectedFaults.h"
#include "support/LocalPorts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

namespace {

// Tests the port setup dialog, TModConfigForm, and the TModThread worker it drives, using Qt Test.
// Most slots build a fresh Setup, drive the dialog through its controls or setter methods, and
// then check both what the dialog shows and what the worker holds. Setup builds its members in
// declaration order: the ports folder, then the Qt UI hooks, then a worker made from those hooks,
// then the form on that worker. ScriptedMessageBoxes records each message box in `shown`, so tests
// can read the boxes as text. Linked devices, a device simulator process and injected write faults
// supply the port, network and disk conditions the tests need.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i));
    return items;
}

// A dialog serving a worker of its own, watching a ports folder of the test's own.
struct Setup {
    PortsFolder ports;
    QtUiHooks hooks;
    // Declared after `hooks` because it is built from them; members are built in declaration
    // order.
    TModThread worker{hooks};
    std::unique_ptr<TModConfigForm> form;
    Setup()
        : form(std::make_unique<TModConfigForm>(&worker, nullptr, platform::PortMonitor::Source::Rescan)) {}
    // Drops the form first, while the worker it was given still exists.
    ~Setup() { form.reset(); }
};

} // namespace

// QTest runs each private slot as a test; setters_data supplies the rows that setters is run once
// per row against.
class ModconfigTest : public QObject {
    Q_OBJECT
private slots:
    void controlsAndInitialValues();
    void statusWithoutWorker();
    void saveWritesTheStoreOrSaysWhy();
    void setters_data();
    void setters();
    void equalValueChangesNothing();
    void numberFields();
    void triesOnlyByArrows();
    void hiddenMiscellaneousShortensWindow();
    void placedBesideActiveWindow();
    void opensOnTheRightWhenNoRoomOnLeft();
    void closeHidesAndAlwaysOnTop();
    void portListFollowsDevices();
    void refreshFromWorker();
    void portSetterBeyondTheListReopensTheSelectedPort();
    void permissionDeniedNamesGroup();
    void aPortInUseByAnotherProgramSaysSo();
    void hoverHint();
    void showAllListsEveryPort();
    void networkPortConnectsAndIsRemembered();
    void aNetworkPortThatCannotConnectSaysWhy();
};

// Checks captions, list contents and defaults before the dialog is shown, then which parts stay
// hidden until they are switched on.
void ModconfigTest::controlsAndInitialValues() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    QVERIFY(form.windowTitle().endsWith(" - Port Setup"));
    QCOMPARE(form.ddPort->itemText(0), QString("<< No port selected >>"));
    QCOMPARE(itemsOf(form.ddSpeed),
             QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"}));
    QCOMPARE(form.ddSpeed->currentText(), QString("9600"));
    QCOMPARE(itemsOf(form.ddDataBits), QStringList({"8 bits", "7 bits"}));
    QCOMPARE(itemsOf(form.ddParity), QStringList({"None", "Even", "Odd"}));
    QCOMPARE(itemsOf(form.ddStopBits), QStringList({"1 bit", "2 bits"}));
    QCOMPARE(itemsOf(form.ddCommMode), QStringList({"Standard", "Alternative (-ZU)", "KX300"}));
    QCOMPARE(form.rbAscii->toolTip(), QString("ASCII (Character terminated)"));
    QCOMPARE(form.rbRtu->toolTip(), QString("RTU (Time-out terminated)"));
    QCOMPARE(form.cbShowAll->toolTip(), QString("If your port does not show, select this option."));
    QCOMPARE(form.btnRelease->text(), QString("Release"));
    QCOMPARE(form.btnConnect->text(), QString("Connect"));
    QCOMPARE(form.cbLock->text(), QString("&Lock settings"));
    QCOMPARE(form.cbAlwaysOnTop->text(), QString("&Always on top"));
    QCOMPARE(form.btnClose->text(), QString("&Close"));
    QCOMPARE(form.btnSave->text(), QString("&Save"));
    QCOMPARE(form.tfSlaveAddress->edit()->text(), QString("1"));
    QVERIFY(form.tfTries->edit()->isReadOnly());
    QCOMPARE(form.changeText(), QString());
    QCOMPARE(form.statusText(), QString("Status: Not connected"));

    // isVisible is false for any widget whose window was never shown, so the visibility checks
    // need show() first.
    form.show();
    QVERIFY(!form.gbMiscellaneous->isVisible());
    QVERIFY(!form.rowAddress->isVisible());
    QVERIFY(!form.btnSave->isVisible());
    QVERIFY(!form.cbShowAll->isVisible());
    // The address row and the Save button appear only after setShowAddress and setConfigRegistry;
    // the Miscellaneous box and "show all" stay hidden here.
    form.setShowAddress(true);
    form.setConfigRegistry("Software\\Tessaline\\Modbus");
    QVERIFY(form.rowAddress->isVisible());
    QVERIFY(form.btnSave->isVisible());

    // Captions of the boxes and rows, as the user reads them.
    QStringList captions;
    // Captions are gathered from every label and group box title, so the check does not depend on
    // layout or order; group titles keep their surrounding spaces.
    for (const QLabel* label : form.findChildren<QLabel*>())
        captions.push_back(label->text());
    for (const QGroupBox* box : form.findChildren<QGroupBox*>())
        captions.push_back(box->title());
    for (const char* caption :
         {"COM-port:", "Bits per second:", "Data bits:", "Parity:", "Stop bits:", "Port list changed:",
          " Communication setup ", " Modbus setup ", " Miscellaneous ", "Protocol", "Slave address",
          "Number of tries", "No response timeout (msec)", "RTU time-out (msec, 0 for default)",
          "Communication mode:"})
        QVERIFY2(captions.contains(caption), caption);
}

// With no worker, a setter still moves the dialog's own control, and Connect changes nothing.
void ModconfigTest::statusWithoutWorker() {
    PortsFolder ports;
    TModConfigForm form(nullptr, nullptr, platform::PortMonitor::Source::Rescan);
    QCOMPARE(form.statusText(), QString("Status: No Modbus thread"));
    form.SetSpeedIndex(1);
    form.btnConnectClick();
    QCOMPARE(form.ddSpeed->currentIndex(), 1);
    QCOMPARE(form.statusText(), QString("Status: No Modbus thread"));
}

// "&Save" writes the settings to the store named by the registry key; a save that fails says why
// and leaves the store as it was.
void ModconfigTest::saveWritesTheStoreOrSaysWhy() {
    PortsFolder ports;
    TempDir appDir;
    // Points the app folder at a temporary directory, so the settings store lands inside appDir
    // rather than in the user's real settings.
    ScopedEnv appDirEnv("TESSALINE_APP_DIR", appDir.path().string());
    ScriptedMessageBoxes boxes;
    TModConfigForm form(nullptr, nullptr, platform::PortMonitor::Source::Rescan);
    form.setConfigRegistry("Software\\Tessaline\\Modbus");
    // The store name is the registry key with each backslash turned into an underscore:
    // "Software\Tessaline\Modbus" gives Software_Tessaline_Modbus.ini.
    const auto store = platform::settingsFile().parent_path() / "Software_Tessaline_Modbus.ini";
    form.SetSpeedIndex(1);
    form.btnSaveClick();
    QCOMPARE(boxes.shown.size(), 0);
    const std::string saved = appDir.read(store.filename().string());
    // The saved line must end in CRLF, and its value must be the speed the dialog shows for index
    // 1.
    QVERIFY2(saved.find("Speed=" + form.ddSpeed->currentText().toStdString() + "\r\n") != std::string::npos,
             saved.c_str());

    form.SetSpeedIndex(2);
    InjectedFaults faults;
    // Limits the injected faults to calls made on this thread.
    faults.onlyThisThread();
    // The next write fails with ENOSPC, so the second save fails partway through.
    faults.failNext(InjectedFaults::Call::Write, ENOSPC);
    form.btnSaveClick();
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text,
             QString::fromStdString("Unable to save the port settings.\r\n" + store.string() + ": " +
                                    platform::errorText(ENOSPC)));
    QCOMPARE(boxes.shown[0].icon, MessageBoxes::Error);
    // The failed save leaves the earlier contents unchanged, and appDir afterwards holds only the
    // store file.
    QCOMPARE(appDir.read(store.filename().string()), saved);
    QCOMPARE(appDir.names(), std::vector<std::string>{store.filename().string()});
}

void ModconfigTest::setters_data() {
    // Each row names a setting, the value passed to its setter, whether Lock is checked, and the
    // index or number expected in both the dialog and the worker afterwards.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("expected");

    QTest::newRow("speed") << "speed" << 8 << false << 8;
    QTest::newRow("speed out of range") << "speed" << 9 << false << 3;
    QTest::newRow("speed negative") << "speed" << -1 << false << 3;
    QTest::newRow("speed locked") << "speed" << 8 << true << 3;
    QTest::newRow("data bits") << "databits" << 1 << false << 1;
    QTest::newRow("data bits out of range") << "databits" << 2 << false << 0;
    QTest::newRow("parity") << "parity" << 2 << false << 2;
    QTest::newRow("parity locked") << "parity" << 2 << true << 0;
    QTest::newRow("stop bits") << "stopbits" << 1 << false << 1;
    QTest::newRow("protocol ascii") << "protocol" << 0 << false << 0;
    // Protocol defaults to 1 here because setters calls SetProtocol(1) before it sets the lock.
    QTest::newRow("protocol out of range") << "protocol" << 2 << false << 1;
    QTest::newRow("protocol locked") << "protocol" << 0 << true << 1;
    QTest::newRow("comm mode") << "commmode" << 1 << false << 1;
    QTest::newRow("comm mode out of range") << "commmode" << 3 << false << 0;
    QTest::newRow("tries") << "tries" << 10 << false << 10;
    // Tries accepts 1 to 10 and keeps its default of 3 for both 0 and 11.
    QTest::newRow("tries 0") << "tries" << 0 << false << 3;
    QTest::newRow("tries 11") << "tries" << 11 << false << 3;
    QTest::newRow("tries locked") << "tries" << 5 << true << 3;
    QTest::newRow("timeout") << "timeout" << 1 << false << 1;
    // The response timeout accepts 1 and keeps 500 for both 0 and 10000; the RTU time-out accepts
    // 9999 and keeps 0 for 10000.
    QTest::newRow("timeout 0") << "timeout" << 0 << false << 500;
    QTest::newRow("timeout 10000") << "timeout" << 10000 << false << 500;
    QTest::newRow("rtu timeout") << "rtutimeout" << 9999 << false << 9999;
    QTest::newRow("rtu timeout 10000") << "rtutimeout" << 10000 << false << 0;
    QTest::newRow("rtu timeout locked") << "rtutimeout" << 20 << true << 0;
}

// The worker starts RTU as the dialog shows it; the rest are the worker's defaults.
void ModconfigTest::setters() {
    QFETCH(QString, setting);
    QFETCH(int, value);
    QFETCH(bool, locked);
    QFETCH(int, expected);

    Setup setup;
    TModConfigForm& form = *setup.form;
    // Called before the lock is set, so every row, locked rows included, starts from RTU.
    form.SetProtocol(1);
    form.cbLock->setChecked(locked);
    const TModThread& worker = setup.worker;
    // Pairs a setter, held as a member function pointer, with readers for the dialog's control and
    // for the worker's value, so one test body serves every row.
    struct Access {
        void (TModConfigForm::*set)(int);
        std::function<int()> shown;
        std::function<int()> applied;
    };
    const std::map<QString, Access> settings = {
        {"speed",
         {&TModConfigForm::SetSpeedIndex, [&] { return form.ddSpeed->currentIndex(); },
          [&] { return worker.SpeedIndex(); }}},
        {"databits",
         {&TModConfigForm::SetDataBitsIndex, [&] { return form.ddDataBits->currentIndex(); },
          [&] { return worker.DataBitsIndex(); }}},
        {"parity",
         {&TModConfigForm::SetParityIndex, [&] { return form.ddParity->currentIndex(); },
          [&] { return worker.ParityIndex(); }}},
        {"stopbits",
         {&TModConfigForm::SetStopBitsIndex, [&] { return form.ddStopBits->currentIndex(); },
          [&] { return worker.StopBitsIndex(); }}},
        {"protocol",
         {&TModConfigForm::SetProtocol, [&] { return form.rbRtu->isChecked() ? 1 : 0; },
          [&] { return worker.Protocol(); }}},
        {"commmode",
         {&TModConfigForm::SetCommMode, [&] { return form.ddCommMode->currentIndex(); },
          [&] { return worker.CommMode(); }}},
        {"tries",
         {&TModConfigForm::SetTries, [&] { return form.tfTries->position(); },
          [&] { return worker.Tries(); }}},
        {"timeout",
         {&TModConfigForm::SetResponseTimeout, [&] { return form.tfResponseTimeout->position(); },
          [&] { return worker.ResponseTimeout(); }}},
        {"rtutimeout",
         {&TModConfigForm::SetRtuTimeout, [&] { return form.tfRtuTimeout->position(); },
          [&] { return worker.RtuTimeout(); }}},
    };
    // std::map::at throws for a setting name that has no entry.
    const Access& access = settings.at(setting);
    (form.*access.set)(value);
    // The dialog and the worker must agree: an accepted value reaches both, and a rejected or
    // locked one changes neither.
    QCOMPARE(access.shown(), expected);
    QCOMPARE(access.applied(), expected);
}

void ModconfigTest::equalValueChangesNothing() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    // Behind the dialog's back the worker moves; setting what the dialog shows leaves it there.
    setup.worker.SetSpeedIndex(0);
    setup.worker.SetResponseTimeout(800);
    // Both values match what the dialog already shows, so nothing is passed on and the worker
    // keeps 0 and 800.
    form.SetSpeedIndex(3);
    form.SetResponseTimeout(500);
    QCOMPARE(setup.worker.SpeedIndex(), 0);
    QCOMPARE(setup.worker.ResponseTimeout(), 800);

    // The slave address ignores 0 and the lock.
    form.cbLock->setChecked(true);
    // 0 is refused and the address stays 1; 255 is taken and 256 is refused, even with the lock
    // checked.
    form.SetSlaveAddress(0);
    QCOMPARE(form.SlaveAddress(), 1);
    form.SetSlaveAddress(255);
    QCOMPARE(form.SlaveAddress(), 255);
    form.SetSlaveAddress(256);
    QCOMPARE(form.SlaveAddress(), 255);
}

void ModconfigTest::numberFields() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.show();
    QLineEdit* timeout = form.tfResponseTimeout->edit();
    timeout->clear();
    // The last "0" is refused, leaving "1200", and that value reaches the worker while the user
    // types.
    QTest::keyClicks(timeout, "12000");
    QCOMPARE(timeout->text(), QString("1200"));
    QCOMPARE(setup.worker.ResponseTimeout(), 1200);
    // Letters are refused and the text stays "1200".
    QTest::keyClicks(timeout, "ab");
    QCOMPARE(timeout->text(), QString("1200"));

    // Zero is below the limit: the up-down stays within it, and leaving the field shows it.
    timeout->clear();
    // The text shows "0", but the position is held to the lower limit of 1, and 1 is what the
    // worker gets.
    QTest::keyClicks(timeout, "0");
    QCOMPARE(form.tfResponseTimeout->position(), 1);
    QCOMPARE(setup.worker.ResponseTimeout(), 1);
    QCOMPARE(timeout->text(), QString("0"));
    // Finishing the edit rewrites the text to the position, so "0" becomes "1".
    emit timeout->editingFinished();
    QCOMPARE(timeout->text(), QString("1"));

    // An empty text is not a number and keeps the position.
    QLineEdit* rtu = form.tfRtuTimeout->edit();
    // The field holds "0", so typing "5" gives "05" and the worker gets 5; the first Backspace
    // leaves "0" (position 0), and the second leaves an empty text that keeps position 0.
    QTest::keyClicks(rtu, "5");
    QCOMPARE(setup.worker.RtuTimeout(), 5);
    QTest::keyClick(rtu, Qt::Key_Backspace);
    QCOMPARE(rtu->text(), QString("0"));
    QTest::keyClick(rtu, Qt::Key_Backspace);
    QCOMPARE(rtu->text(), QString());
    QCOMPARE(form.tfRtuTimeout->position(), 0);

    // The arrows of an up-down pass their position at once.
    QTest::mouseClick(form.tfRtuTimeout->upButton(), Qt::LeftButton);
    QCOMPARE(rtu->text(), QString("1"));
    QCOMPARE(setup.worker.RtuTimeout(), 1);

    // The slave address is only read when needed.
    QLineEdit* address = form.tfSlaveAddress->edit();
    address->clear();
    // The fourth digit is refused, leaving 123, which SlaveAddress reads back when asked.
    QTest::keyClicks(address, "1234");
    QCOMPARE(address->text(), QString("123"));
    QCOMPARE(form.SlaveAddress(), 123);
}

void ModconfigTest::triesOnlyByArrows() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.show();
    // The edit is read-only, so a typed 7 is ignored and the text stays at the default "3".
    QTest::keyClicks(form.tfTries->edit(), "7");
    QCOMPARE(form.tfTries->edit()->text(), QString("3"));
    QTest::mouseClick(form.tfTries->upButton(), Qt::LeftButton);
    QCOMPARE(setup.worker.Tries(), 4);
    // Ten more clicks from 4 stop at the upper limit of 10; twelve clicks down stop at 1.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(form.tfTries->upButton(), Qt::LeftButton);
    QCOMPARE(form.tfTries->edit()->text(), QString("10"));
    QCOMPARE(setup.worker.Tries(), 10);
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(form.tfTries->downButton(), Qt::LeftButton);
    QCOMPARE(setup.worker.Tries(), 1);
}

void ModconfigTest::hiddenMiscellaneousShortensWindow() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.setShowMiscellaneous(true);
    form.show();
    // Heights are read only once the window is on screen, since before that they need not match
    // the final layout.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int tallHeight = form.height();
    const int tallClose = form.btnClose->mapTo(&form, QPoint()).y();
    const int boxHeight = form.gbMiscellaneous->height();
    QVERIFY(boxHeight > 0);

    form.setShowMiscellaneous(false);
    // The window shrinks after setShowMiscellaneous returns, so the test waits up to 2000 ms for
    // the height to drop.
    QVERIFY(waitUntil([&] { return form.height() < tallHeight; }, 2000));
    const int shrink = tallHeight - form.height();
    QVERIFY2(shrink >= boxHeight,
             qPrintable(QString("shrank %1 for a box of %2").arg(shrink).arg(boxHeight)));
    // The Close button rises by exactly the amount the window shrank, so the controls below the
    // box move up with the window's bottom edge.
    QCOMPARE(tallClose - form.btnClose->mapTo(&form, QPoint()).y(), shrink);
}

void ModconfigTest::placedBesideActiveWindow() {
    Setup setup;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    // Places the active window 500 pixels in from the left of the work area, leaving room for the
    // dialog on its left.
    main.setGeometry(work.left() + 500, work.top() + 200, 300, 400);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    setup.form->show();
    const QRect dialog = setup.form->frameGeometry();
    const QRect other = main.frameGeometry();
    // The dialog opens to the left, at most 8 pixels away, with vertical centres within one pixel,
    // and focus on Close.
    QVERIFY(dialog.right() < other.left());
    QVERIFY(other.left() - dialog.right() <= 8);
    QVERIFY(qAbs(dialog.center().y() - other.center().y()) <= 1);
    QCOMPARE(setup.form->focusWidget(), setup.form->btnClose);
}

// Without room on the left the dialog opens on the right; the main window stays where the user put it.
void ModconfigTest::opensOnTheRightWhenNoRoomOnLeft() {
    Setup setup;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    // Only 10 pixels from the work area's left edge, so the dialog cannot open to the left of this
    // window.
    main.setGeometry(work.left() + 10, work.top() + 100, 300, 300);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const QRect before = main.frameGeometry();

    setup.form->show();
    const QRect dialog = setup.form->frameGeometry();
    // The main window's frame stays exactly where it was, and the dialog sits to its right with a
    // gap of at most 8 pixels.
    QCOMPARE(main.frameGeometry(), before);
    QVERIFY(dialog.left() > before.right());
    QVERIFY(dialog.left() - before.right() <= 8);
}

void ModconfigTest::closeHidesAndAlwaysOnTop() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.show();
    // Changing the window flags of a shown window hides it in Qt, so the test also checks that the
    // dialog is visible again afterwards.
    form.cbAlwaysOnTop->setChecked(true);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(form.isVisible());
    form.cbAlwaysOnTop->setChecked(false);
    QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));

    // Close hides the dialog without destroying it, so show() brings back the same dialog; close()
    // hides it too.
    QTest::mouseClick(form.btnClose, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    form.show();
    QVERIFY(form.isVisible());
    form.close();
    QVERIFY(!form.isVisible());
}

// A device linked as a COM port shows up in the list and goes again; unplugging the port in use
// releases it.
void ModconfigTest::portListFollowsDevices() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    const QString entry = "COM203";
    QCOMPARE(form.ddPort->findText(entry), -1);

    auto device = startLinkedDevice(203);
    QVERIFY2(device->started(), device->error().c_str());
    // The list updates on its own, so the test waits; index 0 is the "no port" entry, so a real
    // port has an index above 0.
    QVERIFY(waitUntil([&] { return form.ddPort->findText(entry) > 0; }));
    QCOMPARE(form.changeText(), QString(" Port found: COM203"));
    // A newly found port colours the change field light green.
    QCOMPARE(form.tfPortChanged->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));
    QVERIFY(form.PortHint(entry).endsWith("(COM203)"));

    // Choosing the port by number selects its entry and opens the worker on it.
    form.SetPortNumber(203);
    QCOMPARE(form.ddPort->currentText(), entry);
    QCOMPARE(form.statusText(), QString("Status: Connected"));
    QCOMPARE(setup.worker.PortNumber(), 203);

    // Destroying the device removes its port, sets the selection back to "no port" and closes the
    // worker.
    device.reset();
    QVERIFY(waitUntil([&] { return form.ddPort->findText(entry) < 0; }));
    QCOMPARE(form.changeText(), QString(" Port removed: COM203"));
    QCOMPARE(form.ddPort->currentText(), QString("<< No port selected >>"));
    QCOMPARE(form.statusText(), QString("Status: Not connected"));
    QVERIFY(!setup.worker.IsOpen());
}

void ModconfigTest::refreshFromWorker() {
    Setup setup;
    auto device = startLinkedDevice(204);
    QVERIFY2(device->started(), device->error().c_str());
    TModConfigForm& form = *setup.form;
    // Lists COM204 before the worker opens it, so RefreshFromWorker can select it.
    form.RefreshPortList();
    QVERIFY(setup.worker.OpenPort(204, 6, 1, 1, 1));
    setup.worker.SetProtocol(0);
    setup.worker.SetTries(9);
    form.RefreshFromWorker();
    QCOMPARE(form.ddPort->currentText(), QString("COM204"));
    QCOMPARE(form.ddSpeed->currentText(), QString("38400"));
    QCOMPARE(form.ddDataBits->currentText(), QString("7 bits"));
    QCOMPARE(form.ddParity->currentText(), QString("Even"));
    QCOMPARE(form.ddStopBits->currentText(), QString("2 bits"));
    QVERIFY(form.rbAscii->isChecked());
    QCOMPARE(form.Tries(), 9);
    QCOMPARE(form.statusText(), QString("Status: Connected"));

    // A closed port stays shown as the previous one, not opened again.
    setup.worker.ClosePort();
    // The dialog is set to "no port", but the refresh brings back COM204 without opening it.
    form.ddPort->setCurrentIndex(0);
    form.RefreshFromWorker();
    QCOMPARE(form.ddPort->currentText(), QString("COM204"));
    QVERIFY(!setup.worker.IsOpen());
    QCOMPARE(form.statusText(), QString("Status: Not connected"));
}

// A number that names no entry selects nothing, but the selected port is opened again all the same.
void ModconfigTest::portSetterBeyondTheListReopensTheSelectedPort() {
    Setup setup;
    auto device = startLinkedDevice(207);
    QVERIFY2(device->started(), device->error().c_str());
    TModConfigForm& form = *setup.form;
    form.RefreshPortList();
    form.SetPortNumber(207);
    QCOMPARE(setup.worker.PortNumber(), 207);
    for (int n : {256, 1000}) {
        setup.worker.ClosePort();
        QVERIFY(!setup.worker.IsOpen());
        form.SetPortNumber(n);
        QCOMPARE(form.ddPort->currentText(), QString("COM207"));
        QVERIFY(setup.worker.IsOpen());
        QCOMPARE(setup.worker.PortNumber(), 207);
        QCOMPARE(form.statusText(), QString("Status: Connected"));
    }
}

// A node that refuses this user: sysfs refuses read-write opens of a read-only attribute even to
// the superuser, so the test works whoever runs it.
void ModconfigTest::permissionDeniedNamesGroup() {
    const std::filesystem::path node = "/sys/devices/system/cpu/online";
    if (!std::filesystem::exists(node))
        QSKIP("no sysfs here");
    Setup setup;
    // The link makes the read-only node appear as COM205 in the test's ports folder.
    std::filesystem::create_symlink(node, setup.ports.path() / "com205");
    ScriptedMessageBoxes boxes;
    setup.form->RefreshPortList();
    setup.form->SetPortNumber(205);
    QCOMPARE(setup.form->statusText(), QString("Status: Not connected"));
    // One box names the port, the node's path and the group "root".
    QCOMPARE(boxes.shown.size(), 1);
    const QString text = boxes.shown[0].text;
    QVERIFY2(text.contains("COM205") && text.contains(QString::fromStdString(node.string())),
             qPrintable(text));
    QVERIFY2(text.contains("group \"root\""), qPrintable(text));

    // Other failures (a node that is gone) say nothing beyond the status line.
    std::filesystem::remove(setup.ports.path() / "com205");
    // With the link gone, Connect fails again without another box.
    setup.form->btnConnectClick();
    QCOMPARE(boxes.shown.size(), 1);
}

// Another program holds the port (its lock taken): the user is told which port and why it stays
// closed, and it opens once the other program lets go.
void ModconfigTest::aPortInUseByAnotherProgramSaysSo() {
    Setup setup;
    auto device = startLinkedDevice(206);
    QVERIFY2(device->started(), device->error().c_str());
    auto other = std::make_unique<platform::SerialPort>();
    // Opening the device first takes its lock, so the dialog's own open fails with "Device or
    // resource busy".
    QVERIFY(other->open(device->ptyPath()));
    ScriptedMessageBoxes boxes;
    setup.form->RefreshPortList();
    setup.form->SetPortNumber(206);
    QCOMPARE(setup.form->statusText(), QString("Status: Not connected"));
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text,
             QString("COM206 cannot be opened: %1: in use by another program (Device or "
                     "resource busy).\nClose the program that uses it, or choose another port.")
                 .arg(QString::fromStdString(device->ptyPath())));
    QCOMPARE(boxes.shown[0].icon, MessageBoxes::Warning);

    // Once the other handle closes, Connect succeeds and no new box appears.
    other.reset();
    setup.form->btnConnectClick();
    QCOMPARE(setup.form->statusText(), QString("Status: Connected"));
    QCOMPARE(boxes.shown.size(), 1);
}

void ModconfigTest::hoverHint() {
    Setup setup;
    auto device = startLinkedDevice(206);
    QVERIFY2(device->started(), device->error().c_str());
    TModConfigForm& form = *setup.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The hint belongs to the open list, so the popup must be shown before hovering over an entry.
    form.ddPort->showPopup();
    const int row = form.ddPort->findText("COM206");
    QVERIFY(row > 0);
    QAbstractItemView* list = form.ddPort->view();
    const QPoint entry = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseMove(list->viewport(), entry);
    // The hint shows after a delay, so the test waits up to 3000 ms; it then appears 16 pixels
    // right of and below the pointer.
    QVERIFY(waitUntil([&] { return !form.ddPort->visibleHint().isEmpty(); }, 3000));
    QCOMPARE(form.ddPort->visibleHint(), form.PortHint("COM206"));
    QCOMPARE(form.ddPort->hintWindow()->pos(), list->viewport()->mapToGlobal(entry) + QPoint(16, 16));

    // No device name for the "none" entry: no hint; closing the list hides any hint.
    form.ddPort->scheduleHint(0, QPoint(100, 120));
    QTest::qWait(1000);
    QCOMPARE(form.ddPort->visibleHint(), QString());
    form.ddPort->scheduleHint(row, QPoint(100, 100));
    QVERIFY(waitUntil([&] { return !form.ddPort->visibleHint().isEmpty(); }, 3000));
    // Closing the list hides a hint that is showing.
    form.ddPort->hidePopup();
    QCOMPARE(form.ddPort->visibleHint(), QString());
    QCOMPARE(form.PortHint("COM999"), QString());

    // Chosen with the keyboard, the hint stands beside the entry's text, below the entry.
    form.ddPort->showPopup();
    // Starting on the row above and pressing Down selects COM206 by keyboard, so the hint is
    // placed from the entry's rectangle, not from the pointer.
    list->setCurrentIndex(list->model()->index(row - 1, 0));
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(waitUntil([&] { return !form.ddPort->visibleHint().isEmpty(); }, 3000));
    QCOMPARE(form.ddPort->visibleHint(), form.PortHint("COM206"));
    const QRect entryRect = list->visualRect(list->model()->index(row, 0));
    QCOMPARE(form.ddPort->hintWindow()->pos().y(), list->viewport()->mapToGlobal(entryRect.bottomLeft()).y());
    QVERIFY(form.ddPort->hintWindow()->pos().x() > list->viewport()->mapToGlobal(entryRect.topLeft()).x());
    form.ddPort->hidePopup();
}

void ModconfigTest::showAllListsEveryPort() {
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.cbShowAll->setChecked(true);
    // Every COM port, and the network port after them.
    QCOMPARE(form.ddPort->count(), 257);
    QCOMPARE(form.ddPort->itemText(1), QString("COM1"));
    QCOMPARE(form.ddPort->itemText(255), QString("COM255"));
    QCOMPARE(form.ddPort->itemText(256), QString("Network"));
    form.cbShowAll->setChecked(false);
    QVERIFY(form.ddPort->count() < 256);
}

// The "Network" entry: kind, host and port typed in, connected, shown in the status line, saved to
// and read from the settings file.
void ModconfigTest::networkPortConnectsAndIsRemembered() {
    // "--tcp 0" makes the simulator pick its own port, which tcpPort() reports.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC",
                                                 "--version", "030701", "--tcp", "0"});
    QVERIFY2(devsim.started(), devsim.error().c_str());
    Setup setup;
    TModConfigForm& form = *setup.form;
    form.show();
    QVERIFY(!form.rowsNetwork->isVisible());
    // The network rows appear only once "Network" is chosen, and choosing it does not connect.
    QVERIFY(choosePort(form, "Network"));
    QVERIFY(form.rowsNetwork->isVisible());
    QCOMPARE(form.statusText(), QString("Status: Not connected"));
    QCOMPARE(itemsOf(form.ddNetworkKind),
             QStringList({"Serial server (raw)", "Serial server (RFC 2217)", "Modbus TCP gateway"}));
    QCOMPARE(form.ddNetworkKind->accessibleName(), QString("Network port kind"));
    QCOMPARE(form.tfNetworkHost->accessibleName(), QString("Network host"));
    QCOMPARE(form.tfNetworkPort->accessibleName(), QString("Network TCP port"));

    form.ddNetworkKind->setCurrentIndex(2);
    QTest::keyClicks(form.tfNetworkHost, "127.0.0.1");
    QTest::keyClicks(form.tfNetworkPort, QString::number(devsim.tcpPort()));
    const QString name = "tcp://127.0.0.1:" + QString::number(devsim.tcpPort());
    QCOMPARE(form.NetworkPortName(), name);
    QLineEdit* connectTimeout = form.tfConnectTimeout->edit();
    connectTimeout->setFocus();
    // Ctrl+A selects the default text so the typed 1500 replaces it, and Tab ends the edit, which
    // passes the value to the worker.
    QTest::keyClick(connectTimeout, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(connectTimeout, "1500");
    QTest::keyClick(connectTimeout, Qt::Key_Tab);
    QCOMPARE(setup.worker.ConnectTimeout(), 1500);
    form.btnConnect->click();
    QCOMPARE(form.statusText(), QString("Status: Connected"));
    QVERIFY(setup.worker.IsModbusTcp());
    uint8_t unitType[2] = {};
    // A return of 0 means the read succeeded, and it must fill the first byte with 115.
    QCOMPARE(setup.worker.ReadValue(unitType, 1, 2, 160), 0);
    QCOMPARE(unitType[0], uint8_t{115});
    QCOMPARE(TModConfigForm::shortNetworkName(setup.worker.PortName()),
             "127.0.0.1:" + QString::number(devsim.tcpPort()));

    TempDir folder;
    platform::IniFile file(folder.path() / "settings.ini");
    // Port and Network both hold the full network name, and ConnectTimeOut holds the number typed
    // in.
    form.SaveSettings(file);
    QCOMPARE(QString::fromStdString(file.readString("Modbus", "Port", "")), name);
    QCOMPARE(QString::fromStdString(file.readString("Modbus", "Network", "")), name);
    QCOMPARE(file.readString("Modbus", "ConnectTimeOut", ""), std::string("1500"));
    QCOMPARE(form.tfConnectTimeout->accessibleName(), QString("Network connect time-out"));

    // A COM port chosen later keeps the network port's fields in the file.
    setup.worker.ClosePort();
    // The file is changed by hand, so the check below shows that LoadSettings reads the time-out
    // from the file.
    file.writeString("Modbus", "ConnectTimeOut", "750");
    Setup other;
    // Loading into a fresh Setup selects "Network", fills the network fields, takes the 750 ms
    // time-out and opens the connection.
    other.form->LoadSettings(file);
    QCOMPARE(other.worker.ConnectTimeout(), 750);
    QCOMPARE(other.form->tfConnectTimeout->position(), 750);
    QCOMPARE(other.form->ddPort->currentText(), QString("Network"));
    QCOMPARE(other.form->tfNetworkHost->text(), QString("127.0.0.1"));
    QCOMPARE(other.form->ddNetworkKind->currentIndex(), 2);
    QVERIFY(other.worker.IsOpen());
    // COM1 is the machine's own first serial port: another test may hold it, and the box saying so
    // must not wait for an answer.
    ScriptedMessageBoxes boxes;
    file.writeString("Modbus", "Port", "COM1");
    Setup third;
    // With Port set to COM1, the network name is still read from the file, but the worker does not
    // use the network port.
    third.form->LoadSettings(file);
    QCOMPARE(third.form->NetworkPortName(), name);
    QVERIFY(!third.worker.IsNetworkPort());
}

void ModconfigTest::aNetworkPortThatCannotConnectSaysWhy() {
    ScriptedMessageBoxes boxes;
    Setup setup;
    TModConfigForm& form = *setup.form;
    // freePort gives a port that nothing listens on, so the connection is refused.
    const int port = localports::freePort();
    // A well-formed name is accepted and returns true even though the connection fails; the box
    // says why.
    QVERIFY(form.SetNetworkPort("socket://127.0.0.1:" + QString::number(port)));
    QCOMPARE(form.statusText(), QString("Status: Not connected"));
    QCOMPARE(boxes.texts(), QStringList{"The network port cannot be opened:\nsocket://127.0.0.1:" +
                                        QString::number(port) + ": Connection refused"});
    // A name without a port number is refused and returns false.
    QVERIFY(!form.SetNetworkPort("socket://127.0.0.1"));
}

// Expands to a main function that creates the Qt application and runs every test slot.
QTEST_MAIN(ModconfigTest)
#include "ModconfigTest.moc"
