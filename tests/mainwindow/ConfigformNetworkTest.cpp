// The main window against the demo device reached through a network port chosen in the port dialog:
// the simulator's Modbus TCP server, and ser2net (raw) in front of its pseudo-terminal; and the
// server going in the middle of a read.

#include "WindowFixture.h"

#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "support/Ser2netProcess.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

namespace {

const std::vector<std::string> DeviceArguments = {
    "--cfg-dir", TESSALINE_DATA_DIR, "--model",  "K115FC", "--version", "030701",
    "--options", "-EG-TP-ZL",        "--serial", "1234",   "--tcp",     "0"};

// Types the network port into the port dialog and connects, as the user does.
void chooseNetworkPort(TModConfigForm& form, int kind, int port) {
    choosePort(form, "Network");
    form.ddNetworkKind->setCurrentIndex(kind);
    form.tfNetworkHost->setText("127.0.0.1");
    form.tfNetworkPort->setText(QString::number(port));
    form.btnConnect->click();
}

} // namespace

class ConfigformNetworkTest : public QObject {
    Q_OBJECT
private slots:
    void connectsAndReadsThroughANetworkPort_data();
    void connectsAndReadsThroughANetworkPort();
    void theServerGoesDuringARead();
};

void ConfigformNetworkTest::connectsAndReadsThroughANetworkPort_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("Modbus TCP gateway") << 2;
    QTest::newRow("serial server, raw") << 0;
}

void ConfigformNetworkTest::connectsAndReadsThroughANetworkPort() {
    QFETCH(int, kind);
    WindowFixture fixture;
    DevsimProcess device(TESSALINE_DEVSIM_PATH, DeviceArguments);
    QVERIFY2(device.started(), device.error().c_str());
    std::unique_ptr<Ser2netProcess> ser2net;
    int port = device.tcpPort();
    if (kind != 2) {
        if (!Ser2netProcess::installed())
            QSKIP(Ser2netProcess::missing().c_str());
        ser2net = std::make_unique<Ser2netProcess>(device.ptyPath());
        QVERIFY2(ser2net->started(), ser2net->error().c_str());
        port = ser2net->rawPort();
    }
    auto w = fixture.open();
    w->show();
    TModConfigForm& form = *w->modbus->ConfigForm();
    form.show();
    chooseNetworkPort(form, kind, port);
    QCOMPARE(form.statusText(), QString("Status: Connected"));
    QVERIFY(waitUntil([&] { return w->modbus->panelText(TModbus::PanelLed) == "1"; }));
    QCOMPARE(w->modbus->panelText(TModbus::PanelPort), "127.0.0.1:" + QString::number(port));
    saveShot(&form, QString("network-dialog-%1").arg(kind));
    form.hide();

    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QCOMPARE(fixture.boxes.texts().value(1), QString("Read all values correctly."));
    QCOMPARE(w->statusText(0), QString(" Current device: 0001234/K115FC/03:07:01"));
    QCOMPARE(w->statusText(1), QString(" Status: connected"));
    saveShot(w.get(), QString("network-connected-%1").arg(kind));
}

// The device server goes in the middle of a read: the run stops with the port's failure named once,
// and the window takes input again.
void ConfigformNetworkTest::theServerGoesDuringARead() {
    if (!Ser2netProcess::installed())
        QSKIP(Ser2netProcess::missing().c_str());
    WindowFixture fixture;
    // Paced, so that a whole read takes seconds and the server can go in the middle of it.
    DevsimProcess device(TESSALINE_DEVSIM_PATH,
                         {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version", "030701",
                          "--options", "-EG-TP-ZL", "--serial", "1234", "--pace", "9600"});
    QVERIFY2(device.started(), device.error().c_str());
    auto ser2net = std::make_unique<Ser2netProcess>(device.ptyPath());
    QVERIFY2(ser2net->started(), ser2net->error().c_str());
    const int port = ser2net->rawPort();
    auto w = fixture.open();
    w->show();
    TModConfigForm& form = *w->modbus->ConfigForm();
    chooseNetworkPort(form, 0, port);
    QCOMPARE(form.statusText(), QString("Status: Connected"));
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnConnectDevice->click();
    QVERIFY(w->btnReadFromDevice->isEnabled());

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok};
    QTimer::singleShot(700, [&] { ser2net.reset(); });
    const auto start = std::chrono::steady_clock::now();
    w->btnReadFromDevice->click();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    QVERIFY2(seconds < 15, "a server that is gone ends the run, not every parameter's time-outs");
    QVERIFY(w->isEnabled());
    const QString name = "socket://127.0.0.1:" + QString::number(port);
    const QStringList texts = fixture.boxes.texts();
    QCOMPARE(texts.filter(QRegularExpression("^" + QRegularExpression::escape(name) + ": ")).size(), 1);
    QVERIFY2(!texts.filter("Read all values correctly.").size(), qPrintable(texts.join(" | ")));
    saveShot(w.get(), "network-server-gone");
}

QTEST_MAIN(ConfigformNetworkTest)
#include "ConfigformNetworkTest.moc"
