// "Scan bus": the devices of a bus in the table, Cancel, "Use" into the port dialog; reached from the
// port dialog.
#include "GuiFixture.h"

#include "comm/HeadlessBus.h"
#include "comm/Modthread.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/NumberField.h"
#include "gui/QtUiHooks.h"
#include "gui/ScanBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Devices answer on a pseudo-terminal at once, but a sanitized simulator on a busy machine may take a
// while: the test waits far longer than a device's reply delay.
constexpr int TestReplyDelayMs = 60;

// A bus of two devices, a worker on it and the bus the scan goes through.
struct Setup {
    PortsFolder ports;
    DevsimProcess devsim{TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC,K327FR", "--version",
                          "030701,030702", "--address", "3,7", "--serial", "31,71"}};
    QtUiHooks hooks;
    TModThread worker{hooks};
    HeadlessBus bus{worker, hooks};

    bool open() {
        worker.SetProtocol(modbus::Rtu);
        return devsim.started() && bus.OpenDevice(devsim.ptyPath());
    }
};

QStringList row(const QTableWidget* table, int r) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts.append(table->item(r, c)->text());
    return texts;
}

} // namespace

class ScanBusTest : public QObject {
    Q_OBJECT
private slots:
    void findsTheDevicesAndUsesOne();
    void cancelEndsTheScan();
    void reachedFromThePortDialog();
};

void ScanBusTest::findsTheDevicesAndUsesOne() {
    Setup setup;
    QVERIFY2(setup.open(), setup.worker.OpenError().c_str());
    TScanBusForm dialog(setup.bus, setup.worker);
    dialog.setReplyDelayMs(TestReplyDelayMs);
    dialog.show();
    QCOMPARE(dialog.tfAddresses->text(), QString("1-247"));
    QCOMPARE(dialog.tvDevices->accessibleName(), QString("Devices found"));
    QVERIFY(!dialog.btnUse->isEnabled());
    dialog.tfAddresses->setText("1-8");
    QTest::mouseClick(dialog.btnStart, Qt::LeftButton);

    QCOMPARE(dialog.tvDevices->rowCount(), 2);
    QCOMPARE(row(dialog.tvDevices, 0),
             QStringList({"3", "9600", "RTU", "0000031", "K115FC", "03:07:01", ""}));
    QCOMPARE(row(dialog.tvDevices, 1),
             QStringList({"7", "9600", "RTU", "0000071", "K327FR", "03:07:02", ""}));
    QCOMPARE(dialog.lblProgress->text(), QString("Done; 2 devices found."));
    QCOMPARE(dialog.pbProgress->value(), 8);
    if (const char* shots = std::getenv("TESSALINE_SHOTS_DIR"))
        dialog.grab().save(QString::fromLocal8Bit(shots) + "/scan-bus.png");

    BusScan::Found used;
    dialog.onUse = [&used](const BusScan::Found& device) { used = device; };
    dialog.tvDevices->selectRow(1);
    QVERIFY(dialog.btnUse->isEnabled());
    QTest::mouseClick(dialog.btnUse, Qt::LeftButton);
    QCOMPARE(used.address, 7);
    QCOMPARE(used.device.serialNumber(), 71);
    QVERIFY(!dialog.isVisible());
}

void ScanBusTest::cancelEndsTheScan() {
    Setup setup;
    QVERIFY2(setup.open(), setup.worker.OpenError().c_str());
    TScanBusForm dialog(setup.bus, setup.worker);
    dialog.setReplyDelayMs(200);
    dialog.show();
    // The transactions keep the window's events flowing: a click during the scan reaches Cancel.
    QTimer::singleShot(1500, &dialog, [&dialog] { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); });
    QTest::mouseClick(dialog.btnStart, Qt::LeftButton);
    QVERIFY(!dialog.scanning());
    QVERIFY2(dialog.lblProgress->text().startsWith("Cancelled; "), qPrintable(dialog.lblProgress->text()));
    QVERIFY(dialog.pbProgress->value() < 247);
    QCOMPARE(dialog.btnCancel->text(), QString("Close"));
}

// Through the component, as in the tool: "Use" sets the dialog's speed, protocol and address.
void ScanBusTest::reachedFromThePortDialog() {
    PortsFolder ports;
    DevsimProcess devsim{TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701",
                          "--address", "5", "--protocol", "ascii"}};
    QVERIFY2(devsim.started(), devsim.error().c_str());
    TModbus modbus;
    TModConfigForm* form = modbus.ConfigForm();
    form->setShowAddress(true);
    QVERIFY(modbus.ModThread()->OpenDevice(devsim.ptyPath(), 3, 0, 0, 0));
    form->SetProtocol(modbus::Ascii);
    QVERIFY(form->btnScanBus->isEnabled());
    QTimer::singleShot(0, form, [form] {
        TScanBusForm* dialog = form->scanBus();
        QVERIFY(dialog);
        dialog->setReplyDelayMs(TestReplyDelayMs);
        dialog->tfAddresses->setText("4-6");
        QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
        QCOMPARE(dialog->tvDevices->rowCount(), 1);
        dialog->tvDevices->selectRow(0);
        QTest::mouseClick(dialog->btnUse, Qt::LeftButton);
    });
    QTest::mouseClick(form->btnScanBus, Qt::LeftButton);
    QCOMPARE(form->SlaveAddress(), 5);
    QVERIFY(form->rbAscii->isChecked());
    QCOMPARE(form->ddSpeed->currentText(), QString("9600"));
}

QTEST_MAIN(ScanBusTest)
#include "ScanBusTest.moc"
