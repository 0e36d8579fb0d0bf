// The adapter goes while the main window reads or writes the device: the device side of the line
// closed (the simulated device killed outright) or the port's link gone with it (stopped, it removes
// the link). The window says the port failed, shows the port gone, takes input again, and connects a
// new adapter without being started again.

#include "WindowFixture.h"

#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/PortComboBox.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <csignal>

namespace {

constexpr int Com = 43;
// Paced, so that a whole read takes seconds and the line can go in the middle of it.
const std::vector<std::string> PacedDevice = {"--options", "-EG-TP-ZL", "--serial", "1234", "--pace", "9600"};

} // namespace

class ConfigformUnplugTest : public QObject {
    Q_OBJECT
private slots:
    void theLineDisappearsDuringAReadOrAWrite_data();
    void theLineDisappearsDuringAReadOrAWrite();
    void thePortGoesWhileTheWorkersErrorBoxIsOpen_data();
    void thePortGoesWhileTheWorkersErrorBoxIsOpen();
    void aDeviceBackOnTheSameNumberConnectsAtOnce();
};

void ConfigformUnplugTest::theLineDisappearsDuringAReadOrAWrite_data() {
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("nextCom");
    QTest::newRow("read, device side closed") << false << int(SIGKILL) << Com;
    QTest::newRow("read, COM link removed") << false << int(SIGTERM) << Com + 1;
    QTest::newRow("write, device side closed") << true << int(SIGKILL) << Com + 1;
    QTest::newRow("write, COM link removed") << true << int(SIGTERM) << Com;
}

void ConfigformUnplugTest::theLineDisappearsDuringAReadOrAWrite() {
    QFETCH(bool, write);
    QFETCH(int, signal);
    QFETCH(int, nextCom);
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, PacedDevice);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    TModConfigForm& setup = *w->modbus->ConfigForm();
    // Connected without reading: the run below is the one the line goes in.
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY(w->btnReadFromDevice->isEnabled());
    const std::string ptyPath = device->ptyPath();

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok};
    const pid_t pid = device->pid();
    QTimer::singleShot(700, [pid, signal] { ::kill(pid, signal); });
    const auto start = std::chrono::steady_clock::now();
    (write ? w->btnWriteToDevice : w->btnReadFromDevice)->click();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    QVERIFY2(seconds < 15, "a port that is gone ends the run, not every parameter's time-outs");
    QVERIFY(w->isEnabled());

    // The user is told, once, which port failed and why.
    const QStringList texts = fixture.boxes.texts();
    // The line's hang-up, or the port dialog letting go of the port it saw go, whichever came first.
    const QRegularExpression failure("^" + QRegularExpression::escape(QString::fromStdString(ptyPath)) +
                                     ": (Input/output error|No such device)\\. ");
    QCOMPARE(texts.filter(failure).size(), 1);
    // The worker's own box once, as an error; the last box says what to check.
    int workerBoxes = 0;
    for (const auto& box : fixture.boxes.shown)
        if (box.caption.startsWith("ModThread")) {
            ++workerBoxes;
            QCOMPARE(box.icon, MessageBoxes::Error);
        }
    QVERIFY2(workerBoxes <= 1, qPrintable(texts.join(" | ")));
    QVERIFY2(texts.last().endsWith("Check the cable, the device's power and the port chosen in Port Setup."),
             qPrintable(texts.last()));
    QVERIFY2(!texts.filter("Read all values correctly.").size() && !texts.filter("Written all values").size(),
             qPrintable(texts.join(" | ")));

    // The port dialog sees the adapter gone and lets go of its port; the status bar shows none.
    QVERIFY2(waitUntil([&] { return setup.changeText() == QString(" Port removed: COM%1").arg(Com); }),
             qPrintable(setup.changeText()));
    QCOMPARE(setup.ddPort->currentText(), QString(TModConfigForm::NoPortEntry));
    QCOMPARE(setup.statusText(), QString("Status: Not connected"));
    QVERIFY(waitUntil([&] { return w->modbus->panelText(TModbus::PanelPort) == "----"; }));
    QVERIFY(w->btnConnectDevice->isEnabled());
    saveShot(w.get(), QString("unplugged-%1-%2").arg(write ? "write" : "read").arg(signal));
    setup.show();
    saveShot(&setup, QString("unplugged-setup-%1-%2").arg(write ? "write" : "read").arg(signal));
    setup.hide();

    // A new adapter, at the same number or another: found, chosen, and the device on it connected and
    // read in the same window.
    device.reset();
    auto next = startLinkedDevice(nextCom, PacedDevice);
    QVERIFY2(next->started(), next->error().c_str());
    QVERIFY2(waitUntil([&] { return setup.changeText() == QString(" Port found: COM%1").arg(nextCom); }),
             qPrintable(setup.changeText()));
    QVERIFY(choosePort(setup, QString("COM%1").arg(nextCom)));
    QVERIFY(waitUntil([&] { return w->modbus->panelText(TModbus::PanelLed) == "1"; }));
    QCOMPARE(setup.statusText(), QString("Status: Connected"));
    // The device in the window is the one that went: let go of it first.
    w->btnConnectDevice->click();
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Read all values correctly."));
    QCOMPARE(w->statusText(0), QString(" Current device: 0001234/K115FC/03:07:01"));
    QCOMPARE(controlDifference(*w, WindowState::Connected), QString());
}

void ConfigformUnplugTest::thePortGoesWhileTheWorkersErrorBoxIsOpen_data() {
    QTest::addColumn<bool>("linkFirst");
    QTest::newRow("the box, then the port's notice") << false;
    QTest::newRow("the port's notice, then the box") << true;
}

// The worker waits while its error box is open; the port list's notice that the adapter went comes in
// that box's event loop. Letting go of the port there would wait for the worker: the window would hang.
void ConfigformUnplugTest::thePortGoesWhileTheWorkersErrorBoxIsOpen() {
    QFETCH(bool, linkFirst);
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, PacedDevice);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    TModConfigForm& setup = *w->modbus->ConfigForm();
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY(w->btnReadFromDevice->isEnabled());

    const std::filesystem::path link = fixture.ports.path() / ("com" + std::to_string(Com));
    const pid_t pid = device->pid();
    QTimer::singleShot(700, [&] {
        if (linkFirst)
            std::filesystem::remove(link);
        ::kill(pid, SIGKILL);
    });
    fixture.boxes.shown.clear();
    int workerBoxes = 0;
    fixture.boxes.onShown = [&](const ScriptedMessageBoxes::Box& box) {
        if (!box.caption.startsWith("ModThread"))
            return;
        ++workerBoxes;
        // The user reads the box while the adapter's removal is noticed.
        std::filesystem::remove(link);
        QTest::qWait(1500);
    };
    const auto start = std::chrono::steady_clock::now();
    w->btnReadFromDevice->click();
    fixture.boxes.onShown = nullptr;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    QVERIFY2(seconds < 15, "the read ends once the box is closed");
    QVERIFY(workerBoxes >= 1);
    QVERIFY(w->isEnabled());
    QVERIFY2(waitUntil([&] { return setup.changeText() == QString(" Port removed: COM%1").arg(Com); }, 5000),
             qPrintable(setup.changeText()));
    QCOMPARE(setup.statusText(), QString("Status: Not connected"));
    QVERIFY(w->btnConnectDevice->isEnabled());

    // The window works on: a device back at the same number connects and reads.
    device.reset();
    auto next = startLinkedDevice(Com, PacedDevice);
    QVERIFY2(next->started(), next->error().c_str());
    QVERIFY(waitUntil([&] { return setup.changeText() == QString(" Port found: COM%1").arg(Com); }));
    QVERIFY(choosePort(setup, QString("COM%1").arg(Com)));
    QVERIFY(waitUntil([&] { return w->modbus->panelText(TModbus::PanelLed) == "1"; }));
    w->btnConnectDevice->click();
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY2(w->statusText(0).startsWith(" Current device: 0001234/K115FC"), qPrintable(w->statusText(0)));
}

// The device ends and is back on the same COM number before anything was sent: the first "Connect
// device" reaches it, without the port dialog.
void ConfigformUnplugTest::aDeviceBackOnTheSameNumberConnectsAtOnce() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, PacedDevice);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY(w->btnReadFromDevice->isEnabled());
    w->btnConnectDevice->click();

    ::kill(device->pid(), SIGKILL);
    device.reset();
    device = startLinkedDevice(Com, PacedDevice);
    QVERIFY2(device->started(), device->error().c_str());
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY2(w->statusText(0).startsWith(" Current device: 0001234/K115FC"),
             qPrintable(fixture.boxes.texts().join(" | ")));
    QCOMPARE(w->modbus->ConfigForm()->statusText(), QString("Status: Connected"));
}

QTEST_MAIN(ConfigformUnplugTest)
#include "ConfigformUnplugTest.moc"
