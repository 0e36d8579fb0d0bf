// The question before "Write to device": what the write will change, before anything is sent, and
// the journal the write leaves.

#include "PageFixture.h"
#include "WindowFixture.h"

#include "engine/Compare.h"
#include "engine/Journal.h"
#include "mainwindow/WriteConfirmation.h"
#include "pages/Tabviewclass.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int Com = 43;
// The serial 1234 given here comes back in the journal as "0001234".
const std::vector<std::string> DeviceIdentity = {"--options", "-EG-TP-ZL", "--serial", "1234"};
// Separates the old value from the new one in each change line, with a space on each side.
const QString Arrow = QString(" ") + QChar(0x2192) + " ";

// Shows the window and connects the device, answering "Read current configuration from device?".
bool connectDevice(WindowFixture& fixture, TEConfigForm& w, MessageBoxes::Button read) {
    w.show();
    // Without a linked port the click would find no device, so the function fails early.
    if (!linkPort(w, Com))
        return false;
    // The first answer is for the question about reading the device, and the second is for the box
    // that reports the result.
    fixture.boxes.answers = {read, MessageBoxes::Ok};
    w.btnConnectDevice->click();
    // True only when the session really reached DeviceConnected, not merely when the click
    // happened.
    return w.session().sessionMode == DataController::DeviceConnected;
}

// The lines of the journal for one identifier.
std::vector<JournalEntry> linesOf(const std::filesystem::path& file, const std::string& id) {
    std::vector<JournalEntry> lines;
    // A journal that cannot be read gives an empty list, so callers see zero lines rather than a
    // failure.
    if (const auto journal = Journal::Read(file))
        for (const JournalEntry& e : *journal)
            if (e.id == id)
                lines.push_back(e);
    return lines;
}

// Changes the K-factor on its page and writes it with the last page's own "Finish".
void finishWithNewKFactor(WindowFixture& fixture, TEConfigForm& w) {
    // Pages are found by their number: 13 holds the K-factor, and 26 is the last page, which has
    // the Finish button.
    TabView* kFactors = pageView(w, 13);
    QVERIFY(kFactors);
    w.pcMainPageControl->setCurrentWidget(kFactors);
    // The edit is left after typing, so the value is taken into the session before Finish reads
    // it.
    typeAndLeave(editOf(kFactors, "KFACTFLOWMTRA"), "100.500");
    TabView* last = pageView(w, 26);
    QVERIFY(last);
    w.pcMainPageControl->setCurrentWidget(last);
    fixture.boxes.shown.clear();
    // Yes for the write question, Ok for the success box, and one more Ok for a third box, which
    // in the unwritable-journal test is the journal's error.
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok, MessageBoxes::Ok};
    last->findChild<QPushButton*>("btnFinish")->click();
}

} // namespace

class WriteConfirmationTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheChangeBeforeAnythingIsSent();
    void valuesNeverReadAreAllWritten();
    void aLongListGoesToTheDetails();
    void thePagesOwnWritesAreJournaled();
    void anUnwritableJournalStopsNoPageWrite();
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
    // The onShown hook records the dump while the question is still open, which proves nothing was
    // sent before the user answered.
    fixture.boxes.onShown = [&](const ScriptedMessageBoxes::Box& box) {
        if (box.caption == "Write to device")
            heldWhileAsked = device->dump()["1124"];
    };
    const QString question = QString(WriteConfirmation::Question) +
                             "\r\nThe write changes:\r\nK-factor flowmeter A: 98.250 pulses/L" + Arrow +
                             "100.500 pulses/L";
    fixture.boxes.shown.clear();
    // Cancel: the dump keeps 98250, the entry that becomes 100500 once 100.500 is written.
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnWriteToDevice->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{question});
    QCOMPARE(heldWhileAsked, std::string("98250"));
    QCOMPARE(device->dump()["1124"], std::string("98250"));

    fixture.boxes.shown.clear();
    // Ok answers the question, and the second Ok closes the success box.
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

    // After a successful write the written values are taken as the device's, so asking again
    // reports no change.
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
    // When the device was not read, there is nothing to compare, and the question says that every
    // value goes out.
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
    // One change more than ShortList (FREQ1 to FREQ(ShortList+1), each raised by 10) makes the
    // text give only a count, with one line per change in the details.
    for (int point = 1; point <= WriteConfirmation::ShortList + 1; ++point) {
        Parameter* frequency = session.parametersById.at("FREQ" + std::to_string(point));
        frequency->setIntValue(frequency->intValue() + 10);
    }
    // Built from the session alone, without clicking the button or showing a box.
    const WriteConfirmation confirmation(session);
    QCOMPARE(confirmation.text(), QString(WriteConfirmation::Question) + "\r\nThe write changes " +
                                      QString::number(WriteConfirmation::ShortList + 1) +
                                      " values (see the details).");
    const QStringList details = confirmation.details().split("\r\n");
    QCOMPARE(details.size(), WriteConfirmation::ShortList + 1);
    // The first detail line is point 1, so the details follow the parameters' order.
    QVERIFY2(details[0].startsWith("Point 1 frequency: "), qPrintable(details[0]));
    QVERIFY2(details[0].contains(Arrow), qPrintable(details[0]));
}

// A page's own writes (write all from "Finish", a clock set from its picker) leave the same journal
// lines as "Write to device".
void WriteConfirmationTest::thePagesOwnWritesAreJournaled() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(connectDevice(fixture, *w, MessageBoxes::Yes));

    finishWithNewKFactor(fixture, *w);
    // value(1) gives an empty string when fewer than two boxes were shown, so the compare fails
    // instead of reading past the end.
    QCOMPARE(fixture.boxes.texts().value(1), QString("Values were successfully written to the device!"));
    QCOMPARE(device->dump()["1124"], std::string("100500"));
    const std::filesystem::path journal = fixture.appDir() / "journal.csv";
    const std::vector<JournalEntry> kFactor = linesOf(journal, "KFACTFLOWMTRA");
    QCOMPARE(kFactor.size(), size_t{1});
    QCOMPARE(kFactor[0].serial, std::string("0001234"));
    QCOMPARE(kFactor[0].oldValue, std::string("98.250 pulses/L"));
    QCOMPARE(kFactor[0].newValue, std::string("100.500 pulses/L"));
    QCOMPARE(kFactor[0].result, std::string(Journal::Written));

    TabView* logging = pageView(*w, 20);
    QVERIFY(logging && logging->datePicker());
    // Counted beforehand, because earlier actions may already have journaled this identifier.
    const size_t datesBefore = linesOf(journal, "LOGDATE").size();
    // Setting the picker's date writes to the device and the journal at once, with no button.
    logging->datePicker()->setDate(QDate(2025, 12, 31));
    const std::vector<JournalEntry> dates = linesOf(journal, "LOGDATE");
    QCOMPARE(dates.size(), datesBefore + 1);
    QCOMPARE(dates.back().result, std::string(Journal::Written));

    // A cleared total is a change of the device's too: its line has the total before and after.
    TabView* operatorPage = pageView(*w, 10);
    const Parameter& grandTotal = *w->session().parametersById.at("GRANDTOTAL");
    // The shown text is taken before clearing, so it can be compared with the journal's old value.
    const std::string before = Compare::ShownText(w->session(), grandTotal);
    fixture.boxes.answers = {MessageBoxes::Yes};
    // Yes confirms the clearing; the dump's "1008" entry drops to "0".
    operatorPage->findChild<QPushButton*>("btnClearGRANDTOTAL")->click();
    QCOMPARE(device->dump()["1008"], std::string("0"));
    const std::vector<JournalEntry> cleared = linesOf(journal, "GRANDTOTAL");
    QCOMPARE(cleared.size(), size_t{1});
    QCOMPARE(cleared[0].oldValue, before);
    // Only the start is checked, because the shown text may carry a unit after the zero.
    QVERIFY2(cleared[0].newValue.starts_with("0"), cleared[0].newValue.c_str());
    QCOMPARE(cleared[0].result, std::string(Journal::Written));
}

// The device is the truth: the page's write goes out, and the user hears that the journal did not.
void WriteConfirmationTest::anUnwritableJournalStopsNoPageWrite() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    QVERIFY(connectDevice(fixture, *w, MessageBoxes::Yes));
    // A directory with the journal's name makes the file impossible to write, while the device
    // stays reachable.
    std::filesystem::create_directory(fixture.appDir() / "journal.csv");

    finishWithNewKFactor(fixture, *w);
    QCOMPARE(device->dump()["1124"], std::string("100500"));
    const QStringList texts = fixture.boxes.texts();
    // The three boxes are the question, the success and the journal's error, in that order; the
    // write itself is not undone.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts[1], QString("Values were successfully written to the device!"));
    QVERIFY2(texts[2].startsWith("The journal could not be written: "), qPrintable(texts[2]));
    // Panel 1 of the window's status bar keeps the journal's failure after the box is closed.
    const QString status = w->statusText(1);
    QVERIFY2(status.startsWith(" Status: the journal cannot be written: "), qPrintable(status));
}

QTEST_MAIN(WriteConfirmationTest)
#include "WriteConfirmationTest.moc"
