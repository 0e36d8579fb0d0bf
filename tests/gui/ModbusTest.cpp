// The Modbus component: its panels, LED and port colours per link state, the texts during and after
// transactions against the simulated device, the settings file and the bus setters.
#include "GuiFixture.h"

#include "comm/Modthread.h"
#include "engine/Datacontrollerclass.h"
#include "gui/ImageList.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/NumberField.h"
#include "gui/StatusPanel.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/PseudoTerminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The COM number the simulated device is linked under; once SetPortNumber opens it, the port panel
// reads "COM201".
constexpr int DevicePort = 201;
// Read as 2 bytes, it holds 4321 on the device that readAndWriteThroughComponent talks to.
constexpr uint16_t UnitTypeRegister = 160;
constexpr uint16_t TotalRegister = 1000;   // 5 bytes, 1234567 in the demo model
constexpr uint16_t KFactorRegister = 1104; // 3 bytes, read and write
// The device answers a request for this register with exception code 2, which ReadValue returns
// and the result panel shows as "Illegal data address (error code 2)".
constexpr uint16_t UnknownRegister = 60000;

// Treats the first byte as the least significant by walking from the last byte down and shifting
// each in. For {0x40, 0xE2, 0x01} the value goes 0x01, 0x01E2, then 0x01E240, which is 123456. The
// value holds up to 8 bytes; the tests pass at most 5.
int64_t littleEndian(const uint8_t* bytes, int size) {
    int64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// A window with the component at its bottom, as the main window has it.
struct Station {
    QWidget window;
    // The window is its Qt parent, so destroying a Station also destroys the component; the worker
    // tests rely on this to end a component with its station.
    TModbus* bus = new TModbus(&window);
    // As the main window sets it up.
    Station() {
        // The protocol value 1 is what LoadSettings gives for "RTU", so a Station starts in RTU
        // mode unless a test changes it.
        bus->SetShowAddress(true);
        bus->SetProtocol(1);
    }
    // Dereferences without a check, so it is only valid while the component has a worker; without
    // one, ConfigForm() is null.
    TModConfigForm& form() { return *bus->ConfigForm(); }
    // The LED's colour where the drawn ellipse has its middle.
    QColor led() {
        StatusPanel* panel = bus->panel(TModbus::PanelLed);
        panel->resize(17, 20);
        const QPoint centre = panel->contentsRect().center();
        return pixelOf(panel, centre + QPoint(2, 0));
    }
    // Samples one pixel inside the top-left corner of the contents, where the panel's fill shows:
    // red while the port is closed and dark green while it is open, in the tests below.
    QColor portBackground() {
        StatusPanel* panel = bus->panel(TModbus::PanelPort);
        panel->resize(50, 20);
        return pixelOf(panel, panel->contentsRect().topLeft() + QPoint(1, 1));
    }
};

// One snapshot taken by the timer during a transaction. The link state is read straight from the
// worker, so snapshots taken after the reply arrived can be dropped.
struct Sample {
    QString state;
    QString result;
    QColor led;
    TLinkState link;
};

} // namespace

// QtTest runs each private slot as a test, in declaration order. settingsLoad_data supplies the
// rows that settingsLoad runs once each.
class ModbusTest : public QObject {
    Q_OBJECT
private slots:
    void panelsWithoutWorker();
    void panelsWithClosedPort();
    void linkStatesAgainstDevice();
    void lastResultKeptDuringTransaction();
    void readAndWriteThroughComponent();
    void engineIdentifiesAndReadsAll();
    void traceView();
    void busMonitorView();
    void imagesReplaceEllipse();
    void settingsLoad_data();
    void settingsLoad();
    void settingsLoadOpensPort();
    void settingsIgnoredWhileLocked();
    void settingsSave();
    void settingsThatCannotBeReadAreNotOverwritten();
    void busSetters();
    void autoPortOpensFirstPort();
    void workerMovesToAnotherComponent();
    void componentThatTookAWorkerMayEndFirst();
    void destroyWhileWorkerWaitsForGui();
};

void ModbusTest::panelsWithoutWorker() {
    QWidget window;
    // Passing true as the second argument leaves the component without a worker, as the "Not
    // Available" text and the null ConfigForm show.
    TModbus bus(&window, true);
    const QStringList expected = {"0", "----", "0", "ModMaster Not Available", "Last Result: None"};
    for (int i = 0; i < TModbus::PanelCount; ++i)
        QCOMPARE(bus.panelText(i), expected[i]);
    QCOMPARE(bus.ledColor(), QColor(Qt::black));
    QVERIFY(bus.ConfigForm() == nullptr);
    // Without a worker, a read fails with result 2 and does not touch the buffer; here the buffer
    // is null. The address and port report 1 and 0.
    QCOMPARE(bus.ReadValue(nullptr, 1, 1, 0), 2);
    QCOMPARE(bus.BusAddress(), uint8_t(1));
    QCOMPARE(bus.PortNumber(), 0);
}

void ModbusTest::panelsWithClosedPort() {
    // Port names resolve through this folder for the test's lifetime; this test selects no port,
    // so the panels show the closed state.
    PortsFolder ports;
    Station station;
    TModbus& bus = *station.bus;
    QCOMPARE(bus.panelText(TModbus::PanelLed), QString("0"));
    QCOMPARE(bus.panelText(TModbus::PanelPort), QString("----"));
    QCOMPARE(bus.panelText(TModbus::PanelTries), QString("0"));
    QCOMPARE(bus.panelText(TModbus::PanelState), QString("ModMaster: Port not opened"));
    QCOMPARE(bus.panelText(TModbus::PanelResult), QString("Last Result: None"));
    // The widths follow the same order as the panel indices: LED, port, tries, state and result.
    const int widths[] = {17, 50, 40, 150, 50};
    for (int i = 0; i < TModbus::PanelCount; ++i)
        QCOMPARE(bus.panelWidth(i), widths[i]);
    QCOMPARE(station.led(), QColor(Qt::black));
    QCOMPARE(station.portBackground(), QColor(Qt::red));

    // Without the LED panel the port panel is plain.
    bus.setPanelWidth(TModbus::PanelLed, 0);
    // The red or green port fill depends on the LED panel being visible; at width 0 the panel
    // falls back to the palette's Button colour.
    QCOMPARE(bus.portPanelColor(), bus.palette().color(QPalette::Button));

    // The popup menu has exactly one action; triggering it must open the setup dialog.
    const QList<QAction*> actions = bus.popupMenu()->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions[0]->text(), QString("&Modbus Setup"));
    actions[0]->trigger();
    QVERIFY(station.form().isVisible());
}

void ModbusTest::linkStatesAgainstDevice() {
    PortsFolder ports;
    // Starts the simulated device linked as COM201 in the ports folder; the test stops early if
    // the device failed to start.
    auto device = startLinkedDevice(DevicePort);
    QVERIFY2(device->started(), device->error().c_str());
    Station station;
    TModbus& bus = *station.bus;

    bus.SetPortNumber(DevicePort);
    // Opening happens on the worker, so the LED text turns to "1" later and the test has to poll
    // for it.
    QVERIFY(waitUntil([&] { return bus.panelText(TModbus::PanelLed) == "1"; }));
    QCOMPARE(bus.panelText(TModbus::PanelPort), QString("COM%1").arg(DevicePort));
    QCOMPARE(bus.panelText(TModbus::PanelState), QString("ModMaster: Idle"));
    QCOMPARE(station.led(), QColor(Qt::darkGreen));
    QCOMPARE(station.portBackground(), QColor(Qt::darkGreen));

    uint8_t value[2] = {};
    // The tries panel counts one attempt. The LED turns red for the failed result, while the port
    // fill stays dark green because the port is still open.
    QCOMPARE(bus.ReadValue(value, bus.BusAddress(), 2, UnknownRegister), 2);
    QCOMPARE(bus.panelText(TModbus::PanelResult),
             QString("Last Result: Illegal data address (error code 2)"));
    QCOMPARE(bus.panelText(TModbus::PanelTries), QString("1"));
    QCOMPARE(station.led(), QColor(Qt::red));
    QCOMPARE(station.portBackground(), QColor(Qt::darkGreen));

    // A released port keeps its number on the panel, since the dialog still has it selected.
    station.form().btnReleaseClick();
    // Releasing from the dialog closes the port on the worker, so again the test has to wait for
    // the LED text.
    QVERIFY(waitUntil([&] { return bus.panelText(TModbus::PanelLed) == "0"; }));
    QCOMPARE(bus.panelText(TModbus::PanelPort), QString("COM%1").arg(DevicePort));
    QCOMPARE(bus.panelText(TModbus::PanelState), QString("ModMaster: Port not opened"));
    QCOMPARE(station.led(), QColor(Qt::black));
    QCOMPARE(station.portBackground(), QColor(Qt::red));
}

// While a transaction waits, the window keeps running: the panels show the worker busy and the
// result of the previous transaction until the new one ends.
void ModbusTest::lastResultKeptDuringTransaction() {
    PortsFolder ports;
    // The device is started with --fault-delay 300, which holds back its reply to the failing
    // request. That makes the second read last long enough for the 20-interval sampler to fire
    // several times.
    auto device = startLinkedDevice(DevicePort, {"--fault-delay", "300"});
    QVERIFY2(device->started(), device->error().c_str());
    Station station;
    TModbus& bus = *station.bus;
    bus.SetPortNumber(DevicePort);
    uint8_t value[5] = {};
    // This read sets "Success" as the last result, and that text must stay on the panel throughout
    // the next read.
    QCOMPARE(bus.ReadValue(value, 1, 5, TotalRegister), 0);
    QCOMPARE(bus.panelText(TModbus::PanelResult), QString("Last Result: Success"));

    QList<Sample> samples;
    QTimer sampler;
    // The timer fires on the GUI thread, so samples are only collected if ReadValue keeps the
    // event loop running while it waits.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.push_back({bus.panelText(TModbus::PanelState), bus.panelText(TModbus::PanelResult),
                           station.led(), bus.ModThread()->LinkState()});
    });
    sampler.start(20);
    // Returns 2 only after the delayed exception reply arrives; the sampler runs for the whole
    // wait.
    QCOMPARE(bus.ReadValue(value, 1, 2, UnknownRegister), 2);
    sampler.stop();

    // Once the reply is in (Received) the state reads "Idle" and the LED takes the colour of the
    // result so far: a sample that lands there, before the caller takes the reply, is past the wait.
    samples.removeIf([](const Sample& sample) { return sample.link == Received; });
    // With 20 between samples, five samples fit well within the device's delay, so fewer than five
    // means the loop was blocked.
    QVERIFY2(samples.size() >= 5, "the window did not keep running during the transaction");
    for (const Sample& sample : samples) {
        QCOMPARE(sample.result, QString("Last Result: Success"));
        QVERIFY2(sample.state == "ModMaster: Sending" || sample.state == "ModMaster: Receiving",
                 qPrintable(sample.state));
        QCOMPARE(sample.led, QColor(Qt::yellow));
    }
    QCOMPARE(bus.panelText(TModbus::PanelResult),
             QString("Last Result: Illegal data address (error code 2)"));
    QCOMPARE(bus.panelText(TModbus::PanelState), QString("ModMaster: Idle"));
}

void ModbusTest::readAndWriteThroughComponent() {
    PortsFolder ports;
    // Started with bus address 7; the component's address is set to match before any request.
    auto device = startLinkedDevice(DevicePort, {"--address", "7"});
    QVERIFY2(device->started(), device->error().c_str());
    Station station;
    TModbus& bus = *station.bus;
    bus.SetPortNumber(DevicePort);
    bus.SetBusAddress(7);

    uint8_t unit[2] = {};
    QCOMPARE(bus.ReadValue(unit, bus.BusAddress(), 2, UnitTypeRegister), 0);
    // With little-endian byte order, the two bytes give 4321, and the five bytes of the total give
    // 1234567.
    QCOMPARE(littleEndian(unit, 2), 4321);
    uint8_t total[5] = {};
    QCOMPARE(bus.ReadValue(total, bus.BusAddress(), 5, TotalRegister), 0);
    QCOMPARE(littleEndian(total, 5), 1234567);

    // The bytes go least significant first: 0x01E240 is 123456.
    const uint8_t kFactor[3] = {0x40, 0xE2, 0x01}; // 123456
    QCOMPARE(bus.WriteValue(kFactor, bus.BusAddress(), 3, KFactorRegister), 0);
    uint8_t back[3] = {};
    QCOMPARE(bus.ReadValue(back, bus.BusAddress(), 3, KFactorRegister), 0);
    QCOMPARE(littleEndian(back, 3), 123456);
    // The device's own dump maps the register number to its decimal value, so the write is
    // confirmed on the device side and not only by the read-back.
    QCOMPARE(device->dump()["1104"], std::string("123456"));
    QCOMPARE(bus.LastResult(), 0);
    QCOMPARE(bus.panelText(TModbus::PanelResult), QString("Last Result: Success"));
}

// The configuration session runs unchanged on the component: it finds the device, loads its model
// and reads every value, while the window keeps running.
void ModbusTest::engineIdentifiesAndReadsAll() {
    PortsFolder ports;
    TempDir appDir;
    // Points the application folder at a temporary directory for this test only; the ScopedEnv
    // undoes it when it goes out of scope.
    ScopedEnv appDirEnv("TESSALINE_APP_DIR", appDir.path().string());
    // The data root must be set before LoadModel. It is cleared at the end so later tests start
    // without it.
    platform::setDataRoot(TESSALINE_DATA_DIR);
    // The device is given an options string and a serial number; the test checks that
    // IdentifyDevice reports that serial.
    auto device = startLinkedDevice(DevicePort, {"--options", "-EG-TP-ZL-ZP-ZU", "--serial", "1234567"});
    QVERIFY2(device->started(), device->error().c_str());
    Station station;
    TModbus& bus = *station.bus;
    bus.SetPortNumber(DevicePort);
    // 0x000309 is 777. It is written before the session starts, so ReadAllValues has to return the
    // device's value and not a default.
    const uint8_t kFactor[3] = {0x09, 0x03, 0x00}; // 777
    QCOMPARE(bus.WriteValue(kFactor, 1, 3, KFactorRegister), 0);

    // The engine uses the component as its bus, so every request it makes goes through ReadValue
    // and WriteValue and updates the panels.
    DataController session(&bus);
    const DeviceResult identity = session.IdentifyDevice();
    QVERIFY2(identity.succeeded(), identity.message().c_str());
    std::string error;
    QCOMPARE(session.device.modelCode(), std::string("K115FC"));
    QCOMPARE(session.device.serialNumber(), 1234567);
    // The model is chosen by the identified model code and internal id, plus the firmware version
    // formatted by SixDigitVersionText; on failure, error carries the reason.
    QVERIFY2(session.LoadModel(session.device.modelCode(), session.device.internalId(),
                               StringHelper::SixDigitVersionText(session.device.firmwareVersion()), error),
             error.c_str());
    session.sessionMode = 2;

    // Counts the 10-interval timer's firings during ReadAllValues; a count above zero shows the
    // event loop ran while the engine read.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const DeviceResult read = session.ReadAllValues(0);
    ticker.stop();
    QVERIFY2(read.succeeded(), read.message().c_str());
    QVERIFY(ticks > 0);
    QCOMPARE(session.parametersById.at("KFACTTOTAL")->intValue(), 777);
    QCOMPARE(session.parametersById.at("TOTALCOMP")->intValue(), 1234567);
    QCOMPARE(bus.panelText(TModbus::PanelResult), QString("Last Result: Success"));
    // Frees the parameters that LoadModel created before the session goes out of scope.
    session.ReleaseParameters();
    platform::setDataRoot({});
}

void ModbusTest::traceView() {
    PortsFolder ports;
    auto device = startLinkedDevice(DevicePort);
    QVERIFY2(device->started(), device->error().c_str());
    Station station;
    TModbus& bus = *station.bus;
    QPlainTextEdit trace;
    // The memo receives a trace of each transaction: the sent frame, the received frame and the
    // result text.
    bus.SetMemo(&trace);
    bus.SetPortNumber(DevicePort);
    uint8_t value[5] = {};
    QCOMPARE(bus.ReadValue(value, 1, 5, TotalRegister), 0);
    // In the sent frame, 01 is the address and 03 the read function. 03 E8 is register 1000, and
    // 00 03 asks for three 2-byte registers to cover the 5 bytes. The reply's byte count 06
    // matches those three registers.
    QVERIFY2(trace.toPlainText().contains(" S= 01 03 03 E8 00 03 "), qPrintable(trace.toPlainText()));
    QVERIFY(trace.toPlainText().contains(" R= 01 03 06 "));
    QVERIFY(trace.toPlainText().endsWith("\nSuccess"));

    // Each transaction replaces the trace unless the view remembers earlier ones.
    QCOMPARE(bus.ReadValue(value, 1, 5, TotalRegister), 0);
    // Without remembering, the second read replaced the first trace, so only one sent frame
    // remains.
    QCOMPARE(trace.toPlainText().count(" S= "), 1);
    bus.SetMemoRemember(true);
    QCOMPARE(bus.ReadValue(value, 1, 5, TotalRegister), 0);
    QCOMPARE(bus.ReadValue(value, 1, 5, TotalRegister), 0);
    // The one trace already there is kept once remembering is on, and the two new reads are added
    // to it: 1 + 2 = 3.
    QCOMPARE(trace.toPlainText().count(" S= "), 3);
    QCOMPARE(trace.toPlainText().count("Success"), 3);
}

// What arrives while no transaction runs is shown as text, line by line.
void ModbusTest::busMonitorView() {
    PortsFolder ports;
    // A pseudo terminal linked as com202, so bytes written to it arrive on the component's port as
    // if from a device.
    platform::PseudoTerminal line;
    QVERIFY2(line.ok(), line.error().c_str());
    std::filesystem::create_symlink(line.path(), ports.path() / "com202");
    Station station;
    QPlainTextEdit monitor;
    station.bus->SetPrinterMemo(&monitor);
    station.bus->SetPortNumber(202);
    // SetPortNumber opens the port before it returns; IsOpen is checked without waiting.
    QVERIFY(station.bus->ModThread()->IsOpen());
    line.write(std::string("AB\r\nC\x01", 6));
    QVERIFY(waitUntil([&] { return monitor.toPlainText().endsWith("<0x01>"); }));
    // CR and LF are shown as <CR><LF>, and the LF also ends the line. Any other control byte, such
    // as 0x01, is shown as its hex value in angle brackets.
    QCOMPARE(monitor.toPlainText(), QString("AB<CR><LF>\nC<0x01>"));
}

void ModbusTest::imagesReplaceEllipse() {
    PortsFolder ports;
    Station station;
    ImageList images;
    const QColor pictures[] = {Qt::blue, Qt::cyan, Qt::magenta, Qt::gray};
    for (const QColor& colour : pictures) {
        // Each picture is filled with a single colour, so any pixel sampled by led() tells which
        // image was drawn.
        QPixmap picture(15, 15);
        picture.fill(colour);
        images.add(picture);
    }
    station.bus->SetImages(&images);
    // With a closed port the component draws image 0 in place of the ellipse.
    QCOMPARE(station.led(), QColor(Qt::blue)); // picture 0: closed
    images.clear();
    // Once the list is empty, the LED falls back to the black ellipse of the closed state.
    QCOMPARE(station.led(), QColor(Qt::black));
}

// The section "Modbus" as the main window reads it when it is shown; each case starts from 19200
// bit/s, 8N1, ASCII, 4 tries, 700 ms and 30 ms.
void ModbusTest::settingsLoad_data() {
    // Each row writes a single key and value, then names which of the worker's settings to check
    // and the value it must end with.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("expected");

    QTest::newRow("speed found") << "Speed"
                                 << "57600"
                                 << "speed" << 7;
    // A speed not in the list falls back to index 3, which the dialog shows as "9600" in
    // settingsIgnoredWhileLocked.
    QTest::newRow("speed unknown falls back to 9600") << "Speed"
                                                      << "12345"
                                                      << "speed" << 3;
    QTest::newRow("data bits in any case") << "Databits"
                                           << "7 BITS"
                                           << "databits" << 1;
    QTest::newRow("data bits unknown") << "Databits"
                                       << "9 bits"
                                       << "databits" << 0;
    QTest::newRow("parity") << "Parity"
                            << "even"
                            << "parity" << 1;
    QTest::newRow("parity unknown") << "Parity"
                                    << "Mark"
                                    << "parity" << 0;
    QTest::newRow("stop bits") << "Stopbits"
                               << "2 Bits"
                               << "stopbits" << 1;
    QTest::newRow("protocol rtu lower case") << "Protocol"
                                             << "rtu"
                                             << "protocol" << 1;
    QTest::newRow("protocol other is ASCII") << "Protocol"
                                             << "binary"
                                             << "protocol" << 0;
    QTest::newRow("retries") << "Retries"
                             << "10"
                             << "tries" << 10;
    // Retries are accepted from 1 to 10; 0, 11 and non-numbers leave the starting value of 4.
    QTest::newRow("retries 0 ignored") << "Retries"
                                       << "0"
                                       << "tries" << 4;
    QTest::newRow("retries 11 ignored") << "Retries"
                                        << "11"
                                        << "tries" << 4;
    QTest::newRow("retries not a number") << "Retries"
                                          << "many"
                                          << "tries" << 4;
    QTest::newRow("timeout") << "TimeOut"
                             << "9999"
                             << "timeout" << 9999;
    // The response timeout is accepted from 9999 down to above 0; 0 and 10000 leave 700.
    QTest::newRow("timeout 0 ignored") << "TimeOut"
                                       << "0"
                                       << "timeout" << 700;
    QTest::newRow("timeout 10000 ignored") << "TimeOut"
                                           << "10000"
                                           << "timeout" << 700;
    // The RTU timeout accepts 0 but not negative values, which leave 30.
    QTest::newRow("rtu timeout 0") << "RTUTimeOut"
                                   << "0"
                                   << "rtutimeout" << 0;
    QTest::newRow("rtu timeout negative ignored") << "RTUTimeOut"
                                                  << "-5"
                                                  << "rtutimeout" << 30;
    // With no known key, every setting keeps its starting value; the row checks speed index 5.
    QTest::newRow("missing key changes nothing") << "Other"
                                                 << "1"
                                                 << "speed" << 5;
}

void ModbusTest::settingsLoad() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, setting);
    QFETCH(int, expected);

    PortsFolder ports;
    TempDir folder;
    Station station;
    TModbus& bus = *station.bus;
    // These starting values differ from the worker's defaults, so a row that changes nothing can
    // be told apart from one that resets a setting.
    bus.SetSpeedIndex(5);
    bus.SetProtocol(0);
    bus.SetTries(4);
    bus.SetResponseTimeout(700);
    bus.SetRtuTimeout(30);
    const auto file =
        folder.write("tool.ini", "[Modbus]\r\n" + key.toStdString() + "=" + value.toStdString() + "\r\n");
    bus.LoadSettings(file);

    // The loaded value must reach the worker itself, not just the dialog.
    const TModThread& worker = *bus.ModThread();
    const std::map<QString, int> actual = {
        {"speed", worker.SpeedIndex()},        {"databits", worker.DataBitsIndex()},
        {"parity", worker.ParityIndex()},      {"stopbits", worker.StopBitsIndex()},
        {"protocol", worker.Protocol()},       {"tries", worker.Tries()},
        {"timeout", worker.ResponseTimeout()}, {"rtutimeout", worker.RtuTimeout()},
    };
    QCOMPARE(actual.at(setting), expected);
    // The dialog shows what the worker has.
    const std::map<QString, int> shown = {
        {"speed", station.form().ddSpeed->currentIndex()},
        {"databits", station.form().ddDataBits->currentIndex()},
        {"parity", station.form().ddParity->currentIndex()},
        {"stopbits", station.form().ddStopBits->currentIndex()},
        {"protocol", station.form().rbRtu->isChecked() ? 1 : 0},
        {"tries", bus.Tries()},
        {"timeout", station.form().tfResponseTimeout->edit()->text().toInt()},
        {"rtutimeout", station.form().tfRtuTimeout->edit()->text().toInt()},
    };
    // bus.Tries() stands for the dialog here, because it reports what the dialog holds, which can
    // differ from the worker, as busSetters shows.
    QCOMPARE(shown.at(setting), expected);
}

void ModbusTest::settingsLoadOpensPort() {
    PortsFolder ports;
    auto device = startLinkedDevice(DevicePort);
    QVERIFY2(device->started(), device->error().c_str());
    TempDir folder;
    Station station;
    const auto file =
        folder.write("tool.ini", "[modbus]\r\nport = com" + std::to_string(DevicePort) + "\r\n");
    station.bus->LoadSettings(file);
    QCOMPARE(station.bus->PortNumber(), DevicePort);
    QVERIFY(station.bus->ModThread()->IsOpen());
    // The dialog's status follows the open port as soon as LoadSettings returns.
    QCOMPARE(station.form().statusText(), QString("Status: Connected"));

    // A port text without a number selects none, which closes the port; the dialog then shows the
    // port last open again, without opening it.
    station.bus->LoadSettings(folder.write("tool.ini", "[Modbus]\r\nPort=COMX\r\n"));
    // The port is closed, but PortNumber still reports 201, matching the dialog.
    QVERIFY(!station.bus->ModThread()->IsOpen());
    QCOMPARE(station.bus->PortNumber(), DevicePort);
    QCOMPARE(station.form().statusText(), QString("Status: Not connected"));
}

void ModbusTest::settingsIgnoredWhileLocked() {
    PortsFolder ports;
    TempDir folder;
    Station station;
    // With the lock checked, LoadSettings leaves every setting in the file unapplied.
    station.form().cbLock->setChecked(true);
    const auto file = folder.write("tool.ini", "[Modbus]\r\nSpeed=115200\r\nProtocol=ASCII\r\nRetries=9\r\n"
                                               "TimeOut=1500\r\nRTUTimeOut=40\r\nParity=Odd\r\n");
    station.bus->LoadSettings(file);
    const TModThread& worker = *station.bus->ModThread();
    // These are the worker's values from before the file was read: speed index 3, parity 0, 3
    // tries, 500 and 0.
    QCOMPARE(worker.SpeedIndex(), 3);
    QCOMPARE(worker.ParityIndex(), 0);
    QCOMPARE(worker.Tries(), 3);
    QCOMPARE(worker.ResponseTimeout(), 500);
    QCOMPARE(worker.RtuTimeout(), 0);
    QCOMPARE(station.form().ddSpeed->currentText(), QString("9600"));

    // The engine's setters are held off too, the slave address excepted.
    station.bus->SetTries(6);
    station.bus->SetSpeedIndex(0);
    station.bus->SetBusAddress(9);
    QCOMPARE(worker.Tries(), 3);
    QCOMPARE(worker.SpeedIndex(), 3);
    // Only the address changes; the tries and speed setters are ignored while locked.
    QCOMPARE(station.bus->BusAddress(), uint8_t(9));
}

// Rewritten from what could not be read, the file would keep nothing but the component's keys.
void ModbusTest::settingsThatCannotBeReadAreNotOverwritten() {
    // The superuser can read the write-only file, so the failure this test needs would not happen.
    if (::geteuid() == 0)
        QSKIP("the superuser reads every file");
    PortsFolder ports;
    TempDir folder;
    const std::string old = "[Other]\r\nKey=1\r\n[Modbus]\r\nSpeed=1200\r\n";
    const auto file = folder.write("tool.ini", old);
    // Mode 0200 lets the owner write but not read. A save that went ahead despite failing to read
    // would therefore succeed and lose the [Other] section.
    QCOMPARE(::chmod(file.c_str(), 0200), 0);
    Station station;
    std::string error;
    // SaveSettings reports the failure with the file path and the system's error text, and returns
    // false.
    QVERIFY(!station.bus->SaveSettings(file, error));
    QCOMPARE(error, file.string() + ": Permission denied");
    ::chmod(file.c_str(), 0600);
    QCOMPARE(folder.read("tool.ini"), old);
}

void ModbusTest::settingsSave() {
    PortsFolder ports;
    TempDir folder;
    const auto file =
        folder.write("tool.ini", "; settings\r\n[Other]\r\nKey=1\r\n[Modbus]\r\nSpeed=1200\r\n");
    Station station;
    TModbus& bus = *station.bus;
    // Speed index 8 is saved as "115200". Data bits index 1 becomes "7 bits", parity 2 becomes
    // "Odd", stop bits 1 becomes "2 bits" and protocol 1 becomes "RTU".
    bus.SetSpeedIndex(8);
    bus.SetDataBitsIndex(1);
    bus.SetParityIndex(2);
    bus.SetStopBitsIndex(1);
    bus.SetProtocol(1);
    bus.SetTries(7);
    bus.SetResponseTimeout(1234);
    bus.SetRtuTimeout(20);
    std::string error;
    QVERIFY2(bus.SaveSettings(file, error), error.c_str());

    const platform::IniFile saved(file);
    const std::map<std::string, std::string> expected = {
        {"Port", "COM1"},       {"Protocol", "RTU"}, {"Speed", "115200"},
        {"Databits", "7 bits"}, {"Parity", "Odd"},   {"Stopbits", "2 bits"},
        {"Retries", "7"},       {"TimeOut", "1234"}, {"RTUTimeOut", "20"},
    };
    for (const auto& [key, value] : expected)
        QCOMPARE(saved.readString("Modbus", key, "?"), value);
    // Other sections and the leading comment line are kept; only the Modbus keys are rewritten.
    QCOMPARE(saved.readString("Other", "Key", "?"), std::string("1"));
    QVERIFY(folder.read("tool.ini").starts_with("; settings\r\n"));

    // What was saved reads back the same into a fresh component. COM1 is linked to nothing here:
    // without the link it is the machine's own /dev/ttyS0, which another program (another test) may
    // hold, and the component would stop on the message that says so.
    std::filesystem::create_symlink(ports.path() / "gone", ports.path() / "com1");
    Station other;
    other.bus->LoadSettings(file);
    // The values match what was saved, so saving and loading agree on every index they map.
    QCOMPARE(other.bus->ModThread()->SpeedIndex(), 8);
    QCOMPARE(other.bus->ModThread()->ParityIndex(), 2);
    QCOMPARE(other.bus->Tries(), 7);
    QCOMPARE(other.bus->ModThread()->RtuTimeout(), 20);
}

void ModbusTest::busSetters() {
    PortsFolder ports;
    Station station;
    TModbus& bus = *station.bus;
    QCOMPARE(bus.BusAddress(), uint8_t(1));
    bus.SetBusAddress(42);
    QCOMPARE(bus.BusAddress(), uint8_t(42));
    // Address 0 is rejected, and the earlier address stays.
    bus.SetBusAddress(0);
    QCOMPARE(bus.BusAddress(), uint8_t(42));

    bus.SetCommMode(2);
    QCOMPARE(bus.ModThread()->CommMode(), 2);
    // Comm mode 2 reaches the worker and the dialog, which shows it as "KX300"; mode 3 is
    // rejected.
    QCOMPARE(station.form().ddCommMode->currentText(), QString("KX300"));
    bus.SetCommMode(3);
    QCOMPARE(bus.ModThread()->CommMode(), 2);

    // A value equal to the one the dialog shows changes nothing, even where the worker differs.
    bus.ModThread()->SetTries(5);
    bus.SetTries(3);
    QCOMPARE(bus.ModThread()->Tries(), 5);
    // 11 is outside the accepted 1 to 10, so the dialog keeps 3.
    bus.SetTries(11);
    QCOMPARE(bus.Tries(), 3);
    bus.SetTries(10);
    // 10 differs from the dialog's 3, so it reaches the worker.
    QCOMPARE(bus.ModThread()->Tries(), 10);
}

void ModbusTest::autoPortOpensFirstPort() {
    PortsFolder ports;
    platform::PseudoTerminal line;
    QVERIFY2(line.ok(), line.error().c_str());
    std::filesystem::create_symlink(line.path(), ports.path() / "com1");
    Station station;
    // Auto port opens the first port, com1, before the call returns. The state panel changes
    // later, so that check has to poll.
    station.bus->SetAutoPort(true);
    QVERIFY(station.bus->ModThread()->IsOpen());
    QCOMPARE(station.bus->PortNumber(), 1);
    QCOMPARE(station.form().statusText(), QString("Status: Connected"));
    QVERIFY(waitUntil([&] { return station.bus->panelText(TModbus::PanelState) == "ModMaster: Idle"; }));
    QCOMPARE(station.bus->panelText(TModbus::PanelPort), QString("COM1"));
}

void ModbusTest::workerMovesToAnotherComponent() {
    PortsFolder ports;
    auto first = std::make_unique<Station>();
    Station second;
    TModThread* worker = first->bus->ModThread();
    // The worker moves to the second component together with its dialog. The first component is
    // left with neither and shows "Not Available".
    second.bus->SetModThread(worker);
    QCOMPARE(second.bus->ModThread(), worker);
    QCOMPARE(second.bus->ConfigForm()->worker(), worker);
    QVERIFY(first->bus->ModThread() == nullptr);
    QVERIFY(first->bus->ConfigForm() == nullptr);
    QCOMPARE(first->bus->panelText(TModbus::PanelState), QString("ModMaster Not Available"));

    // The worker ends with the component that made it; the other one is left without.
    first.reset();
    // Destroying the first component ends the worker, and the second component drops its pointer.
    // A read then fails with 2 instead of using a worker that is gone.
    QVERIFY(second.bus->ModThread() == nullptr);
    QCOMPARE(second.bus->panelText(TModbus::PanelResult), QString("Last Result: None"));
    uint8_t value[2] = {};
    QCOMPARE(second.bus->ReadValue(value, 1, 2, UnitTypeRegister), 2);
}

// The component that took a worker over lets go of it when it ends, so the worker's maker can take
// it back without calling on the component that is gone.
void ModbusTest::componentThatTookAWorkerMayEndFirst() {
    PortsFolder ports;
    Station first;
    TModThread* worker = first.bus->ModThread();
    {
        Station second;
        second.bus->SetModThread(worker);
        QVERIFY(first.bus->ModThread() == nullptr);
        // The worker records that another component holds it; once that holder is destroyed, the
        // record is cleared.
        QVERIFY(worker->HasHolder());
    }
    QVERIFY(!worker->HasHolder());
    // The maker can take its worker back without any call on the destroyed holder.
    first.bus->SetModThread(worker);
    QCOMPARE(first.bus->ModThread(), worker);
    QCOMPARE(first.bus->ConfigForm()->worker(), worker);
}

// The worker hands bus-monitor text to the GUI thread and waits; the component goes meanwhile.
void ModbusTest::destroyWhileWorkerWaitsForGui() {
    PortsFolder ports;
    platform::PseudoTerminal line;
    QVERIFY2(line.ok(), line.error().c_str());
    std::filesystem::create_symlink(line.path(), ports.path() / "com202");
    QPlainTextEdit monitor;
    auto* station = new Station;
    station->bus->SetPrinterMemo(&monitor);
    // The port is opened with a bus-monitor view, so what arrives on the line goes to the GUI
    // thread as text.
    station->bus->SetPortNumber(202);
    QVERIFY(station->bus->ModThread()->IsOpen());

    line.write("hello\r\n");
    // The GUI thread is busy; the worker reads the bytes and waits for it to show them.
    QThread::msleep(500);
    QVERIFY(monitor.toPlainText().isEmpty());

    // The watchdog allows 300 steps of 100, about 30 seconds, for the delete. If the delete
    // deadlocks, it aborts the whole process instead of letting the test run hang.
    std::atomic<bool> destroyed = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !destroyed; ++i)
            QThread::msleep(100);
        if (!destroyed) {
            std::fprintf(stderr, "destroying the component deadlocked\n");
            std::abort();
        }
    });
    // Destroys the component while its worker waits on the GUI thread; this has to return for
    // destroyed to be set.
    delete station;
    destroyed = true;
    watchdog.join();
}

// Creates the application object QtTest needs, runs every slot and returns the failure count as
// the exit code.
QTEST_MAIN(ModbusTest)
#include "ModbusTest.moc"
