// The bus monitor: the worker's frames decoded in the table, the filters, pause, the CSV file and
// the statistics; reached from the port setup dialog.
#include "GuiFixture.h"

#include "comm/Modthread.h"
#include "gui/BusMonitor.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/QtUiHooks.h"
#include "gui/StatusPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

// A worker on the simulated device, and its port setup dialog.
struct Setup {
    // Constructed first, so the test has its own ports and settings folder before the simulated
    // device, the worker or the form exist.
    PortsFolder ports;
    // --fault-exception 4608:2 makes register 4608 answer with exception code 2, which the test
    // reads as "Illegal data address".
    DevsimProcess devsim{TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701",
                          "--serial", "4321", "--fault-exception", "4608:2"}};
    QtUiHooks hooks;
    TModThread worker{hooks};
    std::unique_ptr<TModConfigForm> form;
    Setup()
        : form(std::make_unique<TModConfigForm>(&worker, nullptr, platform::PortMonitor::Source::Rescan)) {
        worker.SetProtocol(modbus::Rtu);
    }
    // The form goes before the worker it was given.
    ~Setup() { form.reset(); }

    bool open() { return devsim.started() && worker.OpenDevice(devsim.ptyPath(), 3, 0, 0, 0); }
    // Reads from slave 1 into an 8-byte buffer, so the size must stay within 8 bytes. Returns the
    // worker's result: 0 on success, 2 for the exception reply.
    int read(int reg, int size) {
        uint8_t value[8] = {};
        return worker.ReadValue(value, 1, size, static_cast<uint16_t>(reg));
    }
};

// Assumes every row has an item in that column.
QStringList column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column)->text());
    return texts;
}

// Binary mode keeps the CRLF line ends, so newlines can be counted as written.
std::string fileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class BusMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheTrafficDecoded();
    void filtersPauseAndSave();
    void doubleClickOnTheResultPanelOpensIt();
};

void BusMonitorTest::showsTheTrafficDecoded() {
    Setup setup;
    QVERIFY2(setup.open(), setup.worker.OpenError().c_str());
    setup.form->show();
    QVERIFY(setup.form->btnBusMonitor->isEnabled());
    QTest::mouseClick(setup.form->btnBusMonitor, Qt::LeftButton);
    // The monitor belongs to the setup form, which only creates it when the button is clicked.
    TBusMonitorForm* monitor = setup.form->busMonitor();
    QVERIFY(monitor && monitor->isVisible());
    QCOMPARE(monitor->tfAddress->accessibleName(), QString("Address"));
    QCOMPARE(monitor->tfFunction->accessibleName(), QString("Function"));
    QCOMPARE(monitor->tvFrames->accessibleName(), QString("Frames"));

    // Four bytes from 165 are the two registers shown as "0 4321", the serial number given to the
    // simulated device.
    QCOMPARE(setup.read(165, 4), 0);
    QCOMPARE(setup.read(4608, 1), 2); // an exception reply
    monitor->refresh();

    const QTableWidget* table = monitor->tvFrames;
    // Each read adds one request row and one reply row. The exception reply carries function 131,
    // which is 3 + 128.
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(column(table, TBusMonitorForm::ColDirection),
             QStringList({"request", "reply", "request", "reply"}));
    QCOMPARE(column(table, TBusMonitorForm::ColFunction), QStringList({"3", "3", "3", "131"}));
    QCOMPARE(column(table, TBusMonitorForm::ColRegister), QStringList({"165", "", "4608", ""}));
    QCOMPARE(column(table, TBusMonitorForm::ColValues), QStringList({"", "0 4321", "", ""}));
    QCOMPARE(column(table, TBusMonitorForm::ColCheck), QStringList({"CRC ok", "CRC ok", "CRC ok", "CRC ok"}));
    QCOMPARE(column(table, TBusMonitorForm::ColException), QStringList({"", "", "", "Illegal data address"}));
    // Only a reply has a response time.
    QVERIFY(!table->item(1, TBusMonitorForm::ColResponse)->text().isEmpty());
    QVERIFY(table->item(0, TBusMonitorForm::ColResponse)->text().isEmpty());
    // Both transactions count in the statistics, the exception reply as well.
    QVERIFY(monitor->lblStats->text().startsWith("Response time: 2 transactions, min "));
    if (const char* shots = std::getenv("TESSALINE_SHOTS_DIR")) {
        monitor->grab().save(QString::fromLocal8Bit(shots) + "/bus-monitor.png");
        setup.form->grab().save(QString::fromLocal8Bit(shots) + "/port-setup.png");
    }
}

void BusMonitorTest::filtersPauseAndSave() {
    Setup setup;
    QVERIFY2(setup.open(), setup.worker.OpenError().c_str());
    TBusMonitorForm monitor(setup.worker);
    monitor.show();
    QCOMPARE(setup.read(165, 4), 0);
    QCOMPARE(setup.read(160, 2), 0);
    monitor.refresh();
    QCOMPARE(monitor.tvFrames->rowCount(), 4);

    // Every frame is from slave 1 with function 3, so address 2 or function 16 matches nothing,
    // and clearing both filters brings all four rows back.
    QTest::keyClicks(monitor.tfAddress, "2");
    QCOMPARE(monitor.tvFrames->rowCount(), 0);
    monitor.tfAddress->clear();
    QTest::keyClicks(monitor.tfFunction, "16");
    QCOMPARE(monitor.tvFrames->rowCount(), 0);
    monitor.tfFunction->clear();
    QCOMPARE(monitor.tvFrames->rowCount(), 4);

    // While paused, the new read's two frames are held back. They appear when the pause is
    // released, giving 6 rows.
    QTest::mouseClick(monitor.cbPause, Qt::LeftButton);
    QCOMPARE(setup.read(173, 1), 0);
    monitor.refresh();
    QCOMPARE(monitor.tvFrames->rowCount(), 4); // paused
    QTest::mouseClick(monitor.cbPause, Qt::LeftButton);
    QCOMPARE(monitor.tvFrames->rowCount(), 6);

    ScriptedMessageBoxes boxes;
    TempDir folder;
    const QString path = QString::fromStdString((folder.path() / "traffic.csv").string());
    // The scripted save dialog answers with this path.
    boxes.files = {path};
    QTest::mouseClick(monitor.btnSaveCsv, Qt::LeftButton);
    const std::string text = fileText(path);
    QVERIFY(text.starts_with(BusTraffic::csvHeader() + "\r\n"));
    // 7 newlines: the header plus the 6 frames, each line ending in CRLF.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 7L);
    QVERIFY(text.find(";reply;1;3;;4;0 4321;CRC ok;;") != std::string::npos);
    // A save that succeeds shows no message box.
    QVERIFY(boxes.shown.isEmpty());

    QTest::mouseClick(monitor.btnClear, Qt::LeftButton);
    QCOMPARE(monitor.tvFrames->rowCount(), 0);
}

void BusMonitorTest::doubleClickOnTheResultPanelOpensIt() {
    PortsFolder ports;
    TModbus modbus;
    modbus.show();
    // No monitor exists before the double-click. The double-click on the result panel both creates
    // it and shows it.
    QVERIFY(!modbus.ConfigForm()->busMonitor());
    QTest::mouseDClick(modbus.panel(TModbus::PanelResult), Qt::LeftButton);
    QVERIFY(modbus.ConfigForm()->busMonitor());
    QVERIFY(modbus.ConfigForm()->busMonitor()->isVisible());
}

QTEST_MAIN(BusMonitorTest)
#include "BusMonitorTest.moc"
