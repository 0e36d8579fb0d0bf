// The log window against the simulated device: the list names, a readout saved as the command line
// saves it, the questions on read, re-read and close, cancelling, the tries, the register reader.
#include "GuiFixture.h"

#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/PortComboBox.h"
#include "logreader/Logdata.h"
#include "logreader/RegisterReaderPanel.h"
#include "model/CsvTable.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

constexpr int DevicePort = 211;
constexpr int StartTries = 4;
const QString NotSaved = "You have not saved your data, would you like to do this now?";

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string atFixedTime(const std::string& text) {
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d[:-]\d\d[:-]\d\d)");
    return std::regex_replace(text, stamp, "2026-03-07 14:05:09");
}

const std::string& expectedDailyFile() {
    static const std::string text = fileText(TESSALINE_SOURCE_DIR "/tests/engine/data/daily-log-readout.csv");
    return text;
}

std::vector<std::string> withLogs(std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--options", "-EG-ZL", "--serial", "1234"});
    return extra;
}

// The window on a simulated device with data logs (serial number 1234), its list names read.
struct Station {
    // The device is there before the component, as a port present at start-up is.
    explicit Station(std::vector<std::string> extra = {})
        : device(startLinkedDevice(DevicePort, withLogs(extra))) {
        // RTU with a 20 ms gap ending a reply, as the main window sets the component up: the paced
        // device's bytes come from a thread a busy machine may hold up for longer than the line's own
        // frame gap, which would cut a reply in two.
        bus->SetProtocol(1);
        bus->SetRtuTimeout(20);
        bus->SetPortNumber(DevicePort);
        bus->SetTries(StartTries);
    }
    bool open() {
        if (!device->started())
            return failed("the device did not start: " + QString::fromStdString(device->error()));
        if (!waitUntil([&] { return bus->panelText(TModbus::PanelLed) == "1"; }))
            return failed("the port did not open");
        form = std::make_unique<TLogdataForm>(bus, &main);
        form->show();
        return waitUntil([&] { return form->cbLogLists()->count() > 0; }) || failed("no log lists");
    }
    bool failed(const QString& why) {
        qWarning("%s; state %s, %s, %s; messages: %s", qPrintable(why),
                 qPrintable(bus->panelText(TModbus::PanelState)),
                 qPrintable(bus->panelText(TModbus::PanelPort)),
                 qPrintable(bus->panelText(TModbus::PanelResult)), qPrintable(boxes.texts().join(" | ")));
        return false;
    }
    void select(const QString& list) {
        form->cbLogLists()->setCurrentIndex(form->cbLogLists()->findText(list));
    }

    PortsFolder ports;
    std::unique_ptr<DevsimProcess> device;
    QWidget main;
    TModbus* bus = new TModbus(&main);
    std::unique_ptr<TLogdataForm> form;
    ScriptedMessageBoxes boxes;
    TempDir files;
};

} // namespace

class LogdataTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheListsWithTheRegisterReaderOutOfSight() {
        Station station;
        QVERIFY(station.device->started());
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        QCOMPARE(form.windowTitle(), QString("Tessaline - Logdata"));
        QCOMPARE(form.cbLogLists()->count(), 4);
        QCOMPARE(form.cbLogLists()->itemText(1), QString("Daily log"));
        QCOMPARE(form.cbLogLists()->currentText(), QString("<< select >>"));
        QCOMPARE(form.width(), TLogdataForm::kLogPanelWidth);
        QVERIFY(form.registerPanel()->x() >= form.width());
        QVERIFY(!form.registerPanel()->isEnabled());
        QCOMPARE(station.bus->Tries(), 1);

        form.btnReadDataClick();
        QCOMPARE(station.boxes.shown.size(), 1);
        QCOMPARE(station.boxes.shown[0].text, QString("Please select a list to read."));
        QCOMPARE(station.boxes.shown[0].caption, QString("Please select a list"));

        QVERIFY(form.close());
        QVERIFY(form.isHidden());
        // Nothing read, nothing to save.
        QCOMPARE(station.boxes.shown.size(), 1);
        QCOMPARE(station.bus->Tries(), StartTries);
    }

    void savesTheReadoutAsTheCommandLineDoes() {
        Station station;
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        station.select("Daily log");
        form.btnReadDataClick();
        QCOMPARE(form.btnReadData()->text(), QString("Read data"));
        QCOMPARE(form.lblHeader()->text(), QString("## read;Date;Day total;Grand total"));
        QCOMPARE(form.progress()->value(), 7);
        QCOMPARE(form.progress()->maximum(), 7);
        QVERIFY(form.notSaved());
        QCOMPARE(station.bus->Tries(), 1);

        const QString path = QString::fromStdString((station.files.path() / "daily.csv").string());
        station.boxes.files = {path};
        form.btnSaveClick();
        QCOMPARE(station.boxes.fileDialogs.size(), 1);
        const MessageBoxes::FileDialog& dialog = station.boxes.fileDialogs[0];
        QCOMPARE(dialog.title, QString("Logdata - save to file..."));
        QCOMPARE(dialog.defaultSuffix, QString("csv"));
        QCOMPARE(dialog.filter, QString("Comma separated (*.csv);;Any file (*.*)"));
        QVERIFY(std::regex_match(QFileInfo(dialog.fileName).fileName().toStdString(),
                                 std::regex(R"(Daily log - 0001234 - \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.csv)")));
        QCOMPARE(atFixedTime(fileText(path.toStdString())), expectedDailyFile());
        std::string shown = expectedDailyFile();
        shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
        QCOMPARE(atFixedTime(form.memReadout()->toPlainText().toStdString() + "\n"), shown);
        QVERIFY(!form.notSaved());
        // The user is told where the file went.
        QCOMPARE(station.boxes.texts(), QStringList{"Log data saved to " + path + "."});

        // The register reader shows the readout's last read.
        QCOMPARE(form.registerPanel()->edRegister()->text(), QString("8221"));
        QCOMPARE(form.registerPanel()->edText()->text(), QString("NO RECORD FOUND"));

        station.boxes.shown.clear();
        QVERIFY(form.close());
        // Saved: no question.
        QCOMPARE(station.boxes.shown.size(), 0);
    }

    // "Save as table": the records as a table for spreadsheets, the device's Latin-1 texts in UTF-8;
    // the window keeps showing them as the device sent them.
    void savesTheRecordsAsATableForSpreadsheets() {
        Station station;
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        station.select("Batch log");
        QTest::mouseClick(form.btnReadData(), Qt::LeftButton);
        QVERIFY(form.memReadout()->toPlainText().contains(QString::fromUtf8("Heiz\xC3\xB6l;980.5;19.0\xC2\xB0"
                                                                            "C")));
        saveShot(&form, "logdata-table");

        const QString path = QString::fromStdString((station.files.path() / "batch.csv").string());
        station.boxes.files = {path};
        QTest::mouseClick(form.btnSaveTable(), Qt::LeftButton);
        QCOMPARE(station.boxes.fileDialogs.size(), 1);
        const MessageBoxes::FileDialog& dialog = station.boxes.fileDialogs[0];
        QCOMPARE(dialog.title, QString("Logdata - save to file..."));
        QCOMPARE(dialog.filter, QString("Table for spreadsheets, UTF-8 (*.csv);;Any file (*.*)"));
        QCOMPARE(dialog.defaultSuffix, QString("csv"));
        QCOMPARE(station.boxes.texts(), QStringList{"Log data saved to " + path + "."});
        QVERIFY(!form.notSaved());

        const std::string text = fileText(path.toStdString());
        QVERIFY(QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
                QByteArray::fromStdString(text));
        const auto rows = CsvTable::Parse(text);
        QCOMPARE(rows.size(), size_t(5));
        QCOMPARE(rows[0], (std::vector<std::string>{"Record", "Batch", "Product", "Volume", "Temperature"}));
        QCOMPARE(rows[2], (std::vector<std::string>{"0000002", "2", "Heiz\xC3\xB6l", "980.5",
                                                    "19.0\xC2\xB0"
                                                    "C"}));
        QCOMPARE(rows[4][2], std::string("Glycol??50%"));
    }

    // The readout exists only in the window: a failed save says why, keeps the file it would have
    // replaced and leaves the readout unsaved, so that closing still asks, and stays open when the
    // save it asked for fails.
    void aFailedSaveKeepsTheOldFileAndTheReadoutUnsaved() {
        Station station;
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        station.select("Daily log");
        form.btnReadDataClick();
        const auto file = station.files.write("daily.csv", "yesterday's readout\r\n");
        for (const SaveFault& fault : saveFaults()) {
            const std::string reason = platform::errorText(fault.error);
            station.boxes.files = {QString::fromStdString(file.string())};
            InjectedFaults faults;
            faults.onlyThisThread();
            faults.failNext(fault.call, fault.error);
            form.btnSaveClick();
            QVERIFY2(faults.calls(fault.call) == 1, reason.c_str());
            QCOMPARE(station.boxes.shown.last().text,
                     QString::fromStdString("Unable to save log data.\r\n" + file.string() + ": " + reason));
            QCOMPARE(station.boxes.shown.last().caption, QString("Logdata - save to file..."));
            QCOMPARE(station.boxes.shown.last().icon, MessageBoxes::Error);
            QCOMPARE(fileText(file), std::string("yesterday's readout\r\n"));
            QCOMPARE(station.files.names(), std::vector<std::string>{"daily.csv"});
            QVERIFY(form.notSaved());
        }

        // Closing asks to save first: when that save fails, the window stays with its readout.
        station.boxes.answers = {MessageBoxes::Yes};
        station.boxes.files = {QString::fromStdString(file.string())};
        {
            InjectedFaults faults;
            faults.onlyThisThread();
            faults.failNext(InjectedFaults::Call::Write, ENOSPC);
            QVERIFY(!form.close());
        }
        QVERIFY(form.isVisible());
        QVERIFY(station.boxes.shown.last().text.startsWith("Unable to save log data.\r\n"));
        QCOMPARE(fileText(file), std::string("yesterday's readout\r\n"));
        station.boxes.answers = {MessageBoxes::No};
        QVERIFY(form.close());
        QCOMPARE(station.boxes.shown.last().text, NotSaved);
    }

    void asksToSaveBeforeReadingAgainAndBeforeClosing() {
        Station station;
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        station.select("Event log");
        form.btnReadDataClick();
        const int lines = form.memReadout()->blockCount();

        station.boxes.answers = {MessageBoxes::No};
        form.btnReadDataClick();
        QCOMPARE(station.boxes.shown.size(), 1);
        QCOMPARE(station.boxes.shown[0].text, NotSaved);
        QCOMPARE(station.boxes.shown[0].caption, QString("Data not exported"));
        QCOMPARE(station.boxes.shown[0].icon, MessageBoxes::Error);
        // The new readout replaced the text.
        QCOMPARE(form.memReadout()->blockCount(), lines);

        station.boxes.answers = {MessageBoxes::Yes};
        form.btnReadDataClick();
        // Yes opens the save dialog and reads nothing.
        QCOMPARE(station.boxes.fileDialogs.size(), 1);

        const QString path = QString::fromStdString((station.files.path() / "events.csv").string());
        station.boxes.answers = {MessageBoxes::Yes};
        station.boxes.files = {path};
        QVERIFY(form.close());
        const QStringList texts = station.boxes.texts();
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{NotSaved, "Log data saved to " + path + "."}));
        QVERIFY(fileText(path.toStdString()).find("0000001;NO RECORD FOUND\r\n") != std::string::npos);
        QCOMPARE(station.bus->Tries(), StartTries);
    }

    void cancelAndCloseActWhileAReadoutRuns() {
        Station station({"--log-records", "3000", "--fault-delay", "30"});
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        station.select("Interval log");

        // The button reads "Cancel" meanwhile and asks before it stops the readout.
        QString caption;
        station.boxes.answers = {MessageBoxes::Yes};
        QTimer::singleShot(300, &form, [&] {
            caption = form.btnReadData()->text();
            form.btnReadData()->click();
        });
        form.btnReadDataClick();
        QVERIFY2(!station.boxes.shown.isEmpty(), form.memReadout()->toPlainText().toLatin1().constData());
        QCOMPARE(caption, QString("Cancel"));
        QCOMPARE(station.boxes.shown[0].text, QString("Still reading log data, would you like to abort?"));
        const auto& lines = form.readout().lines();
        // Cancelled, the readout ends as a successful one does.
        QVERIFY2(lines.back().starts_with("Total number of retries: "), lines.back().c_str());
        QVERIFY(lines.size() < 100);

        // Closing asks, and the window goes once the readout has stopped.
        station.boxes.shown.clear();
        station.boxes.answers = {MessageBoxes::No, MessageBoxes::No, MessageBoxes::Yes};
        QTimer::singleShot(300, &form, [&] { QVERIFY(!form.close()); });
        QTimer::singleShot(600, &form, [&] { form.close(); });
        form.btnReadDataClick();
        QCOMPARE(station.boxes.shown.size(), 3);
        QCOMPARE(station.boxes.shown[0].text, NotSaved);
        QCOMPARE(station.boxes.shown[1].text,
                 QString("This will cancel the reading operation. Do you wish to proceed?"));
        QCOMPARE(station.boxes.shown[1].caption, QString("Cancel reading"));
        QCOMPARE(station.boxes.shown[1].icon, MessageBoxes::Question);
        QVERIFY(form.isHidden());
        QVERIFY(form.readout().lines().size() < 100);
        QCOMPARE(station.bus->Tries(), StartTries);
    }

    // The adapter goes during a readout (the device side of the line closed, or the port's link gone
    // with the device): the readout ends at once, the user is told which port failed, the window
    // reads again from a new adapter once it is chosen.
    void theLineDisappearsDuringAReadout_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("device side closed") << int(SIGKILL);
        QTest::newRow("COM link removed") << int(SIGTERM);
    }
    void theLineDisappearsDuringAReadout() {
        QFETCH(int, signal);
        Station station({"--log-records", "3000", "--pace", "9600"});
        QVERIFY(station.open());
        TLogdataForm& form = *station.form;
        const std::string ptyPath = station.device->ptyPath();
        // By position: under load a list name may not have been read at all.
        form.cbLogLists()->setCurrentIndex(0);
        const pid_t pid = station.device->pid();
        QTimer::singleShot(700, &form, [pid, signal] { ::kill(pid, signal); });
        const auto start = std::chrono::steady_clock::now();
        form.btnReadDataClick();
        // Ended by the line's loss, not by trying each of the 3000 records: that would take minutes
        // even on a quiet machine, while a loaded one may take several seconds for the rest.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(60));
        // The line's hang-up, or the port dialog letting go of the port it saw go, whichever came first.
        const QStringList failures = station.boxes.texts().filter(
            QRegularExpression("^" + QRegularExpression::escape(QString::fromStdString(ptyPath)) +
                               ": (Input/output error|No such device)\\.$"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(station.boxes.shown.last().caption, QString("Communication error"));
        QCOMPARE(form.readout().lines().back(), std::string("Readout NOT successful!"));
        QCOMPARE(form.btnReadData()->text(), QString("Read data"));
        QVERIFY(form.isEnabled());
        TModConfigForm& setup = *station.bus->ConfigForm();
        QVERIFY2(
            waitUntil([&] { return setup.changeText() == QString(" Port removed: COM%1").arg(DevicePort); }),
            qPrintable(setup.changeText()));
        QCOMPARE(setup.ddPort->currentText(), QString(TModConfigForm::NoPortEntry));

        station.device.reset();
        station.device = startLinkedDevice(DevicePort, withLogs({}));
        QVERIFY(station.device->started());
        QVERIFY(
            waitUntil([&] { return setup.changeText() == QString(" Port found: COM%1").arg(DevicePort); }));
        QVERIFY(choosePort(setup, QString("COM%1").arg(DevicePort)));
        QVERIFY(waitUntil([&] { return station.bus->panelText(TModbus::PanelLed) == "1"; }));
        station.boxes.shown.clear();
        station.boxes.answers = {MessageBoxes::No};
        form.cbLogLists()->setCurrentIndex(1);
        form.btnReadDataClick();
        const auto& lines = form.readout().lines();
        QVERIFY2(lines.back().starts_with("Total number of retries: "), lines.back().c_str());
        QCOMPARE(station.boxes.texts(), QStringList{NotSaved});
    }

    void theRegisterReaderReadsItsFieldsAndTheSpeedButtonShowsThePortSetup() {
        Station station;
        QVERIFY(station.open());
        RegisterReaderPanel& panel = *station.form->registerPanel();
        panel.edRegister()->setText("2");
        panel.edLength()->setText("2");
        QVERIFY(panel.ReadRegisters());
        QCOMPARE(panel.edValueDec()->text(), QString("1234"));
        QCOMPARE(panel.edValueHex()->text(), QString("0x000004D2"));

        panel.edRegister()->setText("60000");
        QVERIFY(!panel.ReadRegisters());
        QCOMPARE(panel.edValueDec()->text(), QString("ERROR!"));
        QVERIFY(panel.edValueHex()->text().isEmpty() && panel.memTextOutput()->toPlainText().isEmpty());

        panel.edLength()->setText("1026");
        QVERIFY(!panel.ReadRegisters());
        QCOMPARE(station.boxes.shown.last().text, QString("Invalid length."));

        TModConfigForm* setup = station.bus->ConfigForm();
        QVERIFY(!setup->isVisible());
        station.form->btnSpeed()->click();
        QVERIFY(setup->isVisible());
        station.form->btnSpeed()->click();
        QVERIFY(!setup->isVisible());
    }
};

QTEST_MAIN(LogdataTest)
#include "LogdataTest.moc"
