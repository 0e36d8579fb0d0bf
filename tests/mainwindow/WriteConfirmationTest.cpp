// The question before "Write to device": what the write will change, before anything is sent, and
// the journal the write leaves.

#include "PageFixture.h"
#include "WindowFixture.h"

#include "engine/Journal.h"
#include "mainwindow/WriteConfirmation.h"
#include "pages/Tabviewclass.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int Com = 43;
const std::vector<std::string> DeviceIdentity = {"--options", "-EG-TP-ZL", "--serial", "1234"};
const QString Arrow = QString(" ") + QChar(0x2192) + " ";

// Shows the window and connects the device, answering "Read current configuration from device?".
bool connectDevice(WindowFixture& fixture, TEConfigForm& w, MessageBoxes::Button read) {
    w.show();
    if (!linkPort(w, Com))
        return false;
    fixture.boxes.answers = {read, MessageBoxes::Ok};
    w.btnConnectDevice->click();
    return w.session().sessionMode == DataController::DeviceConnected;
}

} // namespace

class WriteConfirmationTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheChangeBeforeAnythingIsSent();
    void valuesNeverReadAreAllWritten();
    void aLongListGoesToTheDetails();
};

void WriteConfirmationTest::listsTheChangeBeforeAnythingIsSent() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(connectDevice(fixture, *w, MessageBoxes::Yes));

    TabView* kFactors = pageView(*w, 13);
    QVERIFY(kFactors);
    w->pcMainPageControl->setCurrentWidget(kFactors);
    typeAndLeave(editOf(kFactors, "KFACTFLOWMTRA"), "100.500");

    std::string heldWhileAsked;
    fixture.boxes.onShown = [&](const ScriptedMessageBoxes::Box& box) {
        if (box.caption == "Write to device")
            heldWhileAsked = device->dump()["1124"];
    };
    const QString question = QString(WriteConfirmation::Question) +
                             "\r\nThe write changes:\r\nK-factor flowmeter A: 98.250 pulses/L" + Arrow +
                             "100.500 pulses/L";
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{question});
    QCOMPARE(heldWhileAsked, std::string("98250"));
    QCOMPARE(device->dump()["1124"], std::string("98250"));

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts(), (QStringList{question, "Written all values correctly."}));
    QCOMPARE(heldWhileAsked, std::string("98250"));
    QCOMPARE(device->dump()["1124"], std::string("100500"));

    // The window's write is in the journal, the old value as the device held it.
    const auto journal = Journal::Read(fixture.appDir() / "journal.csv");
    QVERIFY(journal);
    int kFactorLines = 0;
    for (const JournalEntry& e : *journal) {
        QCOMPARE(e.serial, std::string("0001234"));
        if (e.id != "KFACTFLOWMTRA")
            continue;
        ++kFactorLines;
        QCOMPARE(e.oldValue, std::string("98.250 pulses/L"));
        QCOMPARE(e.newValue, std::string("100.500 pulses/L"));
        QCOMPARE(e.result, std::string(Journal::Written));
    }
    QCOMPARE(kFactorLines, 1);

    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnWriteToDevice->click();
    QCOMPARE(
        fixture.boxes.texts(),
        QStringList{QString(WriteConfirmation::Question) +
                    "\r\nNo value was changed: the pages hold what the device held when it was last read."});
}

// The user answered No to reading the device: the pages hold the defaults, and all of them go out.
void WriteConfirmationTest::valuesNeverReadAreAllWritten() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(connectDevice(fixture, *w, MessageBoxes::No));
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts(),
             QStringList{QString(WriteConfirmation::Question) +
                         "\r\nThe device's values were not read in this connection: every value on the "
                         "pages, defaults included, will be written."});
}

void WriteConfirmationTest::aLongListGoesToTheDetails() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(connectDevice(fixture, *w, MessageBoxes::Yes));
    DataController& session = w->session();
    QStringList expected;
    for (int point = 1; point <= WriteConfirmation::ShortList + 1; ++point) {
        Parameter* frequency = session.parametersById.at("FREQ" + std::to_string(point));
        frequency->setIntValue(frequency->intValue() + 10);
    }
    const WriteConfirmation confirmation(session);
    QCOMPARE(confirmation.text(), QString(WriteConfirmation::Question) + "\r\nThe write changes " +
                                      QString::number(WriteConfirmation::ShortList + 1) +
                                      " values (see the details).");
    const QStringList details = confirmation.details().split("\r\n");
    QCOMPARE(details.size(), WriteConfirmation::ShortList + 1);
    QVERIFY2(details[0].startsWith("Point 1 frequency: "), qPrintable(details[0]));
    QVERIFY2(details[0].contains(Arrow), qPrintable(details[0]));
}

QTEST_MAIN(WriteConfirmationTest)
#include "WriteConfirmationTest.moc"
