// Building the pages: frames, controls, their places and what they show, the page buttons.

#include "PageFixture.h"

#include "GuiFixture.h"
#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeEdit>

namespace {

// Collects the buttons' texts in the order given, so after choicesOf they come in tag order.
QStringList captionsOf(const QList<QRadioButton*>& buttons) {
    QStringList captions;
    for (QRadioButton* b : buttons)
        captions.append(b->text());
    return captions;
}

// Finds a push button by object name anywhere below the page; null when absent, which the tests
// use to check that a button is not built.
QPushButton* buttonNamed(TabView* page, const QString& name) {
    return page->findChild<QPushButton*>(name);
}

} // namespace

// Each test makes its own fixture, so the session, pages and device start fresh and are torn down
// at the end of the slot.
class TabViewBuildTest : public QObject {
    Q_OBJECT
private slots:
    void everyDemoPageBuilds();
    void controlsCarryTheirParameter();
    void choiceLayouts_data();
    void choiceLayouts();
    void choiceMarks_data();
    void choiceMarks();
    void checkedChoice();
    void positionsAndHiddenParameters();
    void numberAndTextEdits();
    void showingAFloatKeepsWhatItHolds();
    void valueDisplaysAndClearButtons();
    void pulseOutputBox();
    void tabbingIntoAChoiceGroupLandsOnItsCheckedButton();
    void linearizationTable();
    void linearizationRowsWithoutMFactor();
    void clockPickers();
    void deviceInfoPage();
    void pageButtons();
    void finishAndRefreshButtons();
    void emptyPageShowsOnlyButtons();
};

void TabViewBuildTest::everyDemoPageBuilds() {
    PageFixture f(PageFixture::demoFlowComputer());
    QList<TabView*> pages = f.buildAll();
    // One page per entry of the model's page names, each with tab text equal to its caption; every
    // frame is half width 375 or full width 750 and titled.
    QCOMPARE(pages.size(), static_cast<qsizetype>(f.session.device.pageNames().size()));
    for (TabView* page : pages) {
        QCOMPARE(f.tabs->tabText(f.tabs->indexOf(page)), page->caption());
        for (QGroupBox* frame : page->groupBoxes()) {
            QVERIFY2(frame->width() == 375 || frame->width() == 750, qPrintable(frame->title()));
            QVERIFY(!frame->title().isEmpty());
        }
    }
    // With the automatic K-factor unit on, the K-factors live on the page "Flowmeter" only.
    QVERIFY(!frameCaptions(pages[1]).contains("K-factor total"));
    QVERIFY(frameCaptions(pages[3]).contains("K-factor flowmeter A"));
    QVERIFY(frameCaptions(pages[4]).isEmpty()); // "Total B"
}

void TabViewBuildTest::controlsCarryTheirParameter() {
    PageFixture f(PageFixture::demoFlowComputer());
    for (TabView* page : f.buildAll()) {
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                continue; // the pickers' own line edits
            const QString id = QString::fromStdString(page->bindings().idOf(edit));
            // Every plain edit must be bound to exactly one known parameter, with the identifier
            // as its tooltip and the parameter's name as its accessible name.
            QVERIFY2(f.session.parametersById.count(id.toStdString()) == 1, qPrintable(id));
            QCOMPARE(edit->toolTip(), id);
            QCOMPARE(edit->accessibleName(),
                     QString::fromStdString(f.session.parametersById.at(id.toStdString())->name()));
        }
        for (QRadioButton* button : page->findChildren<QRadioButton*>())
            QVERIFY(!button->toolTip().isEmpty());
    }
}

void TabViewBuildTest::choiceLayouts_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<QList<QPoint>>("places");
    // Buttons start at x 6, y 20 and follow each other by their width: 102 for up to six labels,
    // 94 for seven or twelve, 76 for sixteen. A second row at y 41 makes the frame 65 tall instead
    // of 50, and three labels fit a half-width frame.
    QTest::newRow("3 labels") << "THREE" << QSize(375, 50) << 102
                              << QList<QPoint>{{6, 20}, {108, 20}, {210, 20}};
    QTest::newRow("6 labels") << "SIX" << QSize(750, 50) << 102
                              << QList<QPoint>{{6, 20},   {108, 20}, {210, 20},
                                               {312, 20}, {414, 20}, {516, 20}};
    QTest::newRow("7 labels") << "SEVEN" << QSize(750, 50) << 94
                              << QList<QPoint>{{6, 20},   {100, 20}, {194, 20}, {288, 20},
                                               {382, 20}, {476, 20}, {570, 20}};
    QList<QPoint> twelve;
    // Index i goes to column i % 6 and row i / 6: button 7 sits at x 1*94 + 6 = 100, y 41.
    for (int i = 0; i < 12; ++i)
        twelve.append(QPoint((i % 6) * 94 + 6, i < 6 ? 20 : 41));
    QTest::newRow("12 labels") << "TWELVE" << QSize(750, 65) << 94 << twelve;
    // Only the first two places are checked for sixteen labels.
    QTest::newRow("16 labels") << "SIXTEEN" << QSize(750, 65) << 76 << QList<QPoint>{{6, 20}, {82, 20}};
}

void TabViewBuildTest::choiceLayouts() {
    QFETCH(QString, id);
    QFETCH(QSize, frame);
    QFETCH(int, buttonWidth);
    QFETCH(QList<QPoint>, places);
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(10);
    QList<QRadioButton*> buttons = choicesOf(page, id);
    QVERIFY(!buttons.isEmpty());
    // The first button's parent gives the frame size for the row's parameter.
    QCOMPARE(buttons.first()->parentWidget()->size(), frame);
    for (int i = 0; i < places.size(); ++i) {
        QCOMPARE(buttons[i]->pos(), places[i]);
        QCOMPARE(buttons[i]->width(), buttonWidth);
        // Tags run 0, 1, 2 in place order, which is what choicesOf sorts by.
        QCOMPARE(page->bindings().tagOf(buttons[i]), i);
    }
}

void TabViewBuildTest::choiceMarks_data() {
    QTest::addColumn<int>("autoKFactorUnit");
    QTest::addColumn<QString>("variant");
    // Enabled buttons, "Plain,-,-Locked,h-Hand,v-Volume,m-Mass,n-North"; the "-" button is invisible.
    QTest::addColumn<QList<bool>>("enabled");
    // An automatic K-factor unit of 1 disables Hand and Mass, 2 disables Hand and Volume, and
    // variant N disables North; Locked is disabled in every row.
    QTest::newRow("manual units") << 0 << "F" << QList<bool>{true, true, false, true, true, true, true};
    QTest::newRow("volume") << 1 << "F" << QList<bool>{true, true, false, false, true, false, true};
    QTest::newRow("mass") << 2 << "F" << QList<bool>{true, true, false, false, false, true, true};
    QTest::newRow("N series") << 0 << "N" << QList<bool>{true, true, false, true, true, true, false};
}

void TabViewBuildTest::choiceMarks() {
    QFETCH(int, autoKFactorUnit);
    QFETCH(QString, variant);
    QFETCH(QList<bool>, enabled);
    PageFixture f(PageFixture::fixtureModel());
    // Variant and unit are set before build so the build sees them.
    f.session.device.setVariantLetter(variant.toStdString());
    f.parameter("FLOWMTRAUTOKUNIT").setIntValue(autoKFactorUnit);
    TabView* page = f.build(10);
    QList<QRadioButton*> buttons = choicesOf(page, "MARKS");
    QCOMPARE(captionsOf(buttons), (QStringList{"Plain", "-", "Locked", "Hand", "Volume", "Mass", "North"}));
    for (int i = 0; i < buttons.size(); ++i)
        QVERIFY2(buttons[i]->isEnabled() == enabled[i], qPrintable(buttons[i]->text()));
    // The "-" button exists and keeps its tag slot but is hidden, so Locked still has tag 2.
    QVERIFY(buttons[1]->isHidden());
    QCOMPARE(page->bindings().tagOf(buttons[2]), 2);
}

void TabViewBuildTest::checkedChoice() {
    PageFixture f(PageFixture::fixtureModel());
    // -1 matches no button of SEVEN, so none is checked; SIX keeps its loaded value, which checks
    // its fourth button.
    f.parameter("SEVEN").setIntValue(-1);
    f.parameter("MARKS").setIntValue(2); // a disabled button is never checked by the build
    TabView* page = f.build(10);
    QVERIFY(choicesOf(page, "SIX")[3]->isChecked());
    for (QRadioButton* b : choicesOf(page, "SEVEN"))
        QVERIFY(!b->isChecked());
    for (QRadioButton* b : choicesOf(page, "MARKS"))
        QVERIFY(!b->isChecked());
}

void TabViewBuildTest::positionsAndHiddenParameters() {
    PageFixture f(PageFixture::fixtureModel());
    // Page 10 lists no frame for the hidden SIX, while page 14 is still expected to show its Log
    // interval frame with LOGINTERVAL hidden.
    f.parameter("SIX").setHidden(true);
    f.parameter("LOGINTERVAL").setHidden(true);
    TabView* choices = f.build(10);
    // LATE sits at position 9 of a page of 9 parameters; the twins share position 6 in definition order.
    QCOMPARE(frameCaptions(choices),
             (QStringList{"Three choices", "Seven choices", "Twelve choices", "Sixteen choices",
                          "Marked choices", "First twin", "Second twin"}));
    TabView* logging = f.build(14);
    QVERIFY(frameCaptions(logging).contains("Log interval"));
}

void TabViewBuildTest::numberAndTextEdits() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    QLineEdit* number = editOf(page, "NUMBER");
    // On page 11, NUMBER holds the stored 42 and its label shows 4.2 seconds; the edits allow 7, 8
    // and 4 characters for NUMBER, RATE and PWDCODE.
    QCOMPARE(number->text(), "42");
    QCOMPARE(number->maxLength(), 7);
    QCOMPARE(number->geometry().topLeft(), QPoint(10, 20));
    QCOMPARE(labelTextOf(page, "NUMBER"), "4.2 seconds");
    QLineEdit* rate = editOf(page, "RATE");
    QCOMPARE(rate->text(), "12");
    QCOMPARE(rate->maxLength(), 8);
    QCOMPARE(f.parameter("RATE").decimals(), 1);
    QCOMPARE(editOf(page, "PWDCODE")->maxLength(), 4);
    // The ticket header's stored words become what the device shows, built or not touched.
    QCOMPARE(editOf(page, "TXTA")->text(), "   VORNIQUEL");
    QCOMPARE(f.parameter("TXTA").textValue(), "   VORNIQUEL");
    QCOMPARE(editOf(page, "TXTB")->text(), "");
    QCOMPARE(f.parameter("TXTB").textValue(), "");
    // Either a Courier family or a monospace style hint is accepted, since the font that resolves
    // differs between systems.
    QVERIFY(editOf(page, "TXTA")->font().family().contains("Courier") ||
            editOf(page, "TXTA")->font().styleHint() == QFont::Monospace);
    // Legacy addressing is off: its address is disabled and the first choice checked whatever is stored.
    QVERIFY(!editOf(page, "COMADDLEGACY")->isEnabled());
    QVERIFY(choicesOf(page, "COMADDLEGONOFF")[0]->isChecked());
    // A refresh must also keep the first choice checked rather than show the stored value.
    page->refreshValues();
    QVERIFY(choicesOf(page, "COMADDLEGONOFF")[0]->isChecked());
}

void TabViewBuildTest::showingAFloatKeepsWhatItHolds() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    QLineEdit* rate = editOf(page, "RATE");
    // A file loaded after the page was built: one decimal shown, and showing it must not store the
    // rounded text.
    f.parameter("RATE").setFloatValue(2.25f);
    page->refreshValues();
    // 2.25 rounded to RATE's one decimal shows as 2.3.
    QCOMPARE(rate->text(), "2.3");
    QCOMPARE(f.parameter("RATE").floatValue(), 2.25f);
    // What the user types is stored.
    rate->setFocus();
    rate->selectAll();
    // Typing the same text the display already showed still stores it, turning 2.25 into 2.3, and
    // the edit is never left, so the value is stored as the keys arrive.
    QTest::keyClicks(rate, "2.3");
    QCOMPARE(f.parameter("RATE").floatValue(), 2.3f);
}

void TabViewBuildTest::valueDisplaysAndClearButtons() {
    {
        // Offline, values are shown but no clear buttons are built; the inner block ends this
        // fixture before the connected one is made, since both set the same data root.
        PageFixture offline(PageFixture::fixtureModel());
        TabView* runtime = offline.build(12);
        QGroupBox* day = frameOf(runtime, "Day total");
        QCOMPARE(day->size(), QSize(750, 40));
        QVERIFY(day->font().bold() && day->font().underline());
        QCOMPARE(labelTextOf(runtime, "TOTALDAY"), "3456");
        QVERIFY(!labelTextOf(runtime, "RUNHOURS").isEmpty());
        QVERIFY(runtime->findChildren<QPushButton*>(QRegularExpression("^btnClear")).isEmpty());
    }
    PageFixture f(PageFixture::demoFlowComputer(), true);
    QList<TabView*> pages = f.buildAll();
    TabView* runtime = pages[12];
    QCOMPARE(runtime->caption(), "Runtime");
    // Connected, the Runtime page counts two clear buttons: one for the day total and Clear all
    // totals.
    QCOMPARE(runtime->clearButtonCount(), 2);
    QPushButton* dayClear = buttonNamed(runtime, "btnClearTOTALDAY");
    QVERIFY(dayClear);
    QCOMPARE(dayClear->geometry(), QRect(200, 10, 100, 28));
    QVERIFY(buttonNamed(runtime, "btnClear"));
    QCOMPARE(buttonNamed(runtime, "btnClear")->text(), "Clear all totals");
    // The operator page has its totals' buttons but no "Clear all totals": that is the Runtime page's.
    QVERIFY(buttonNamed(pages[0], "btnClearGRANDTOTAL"));
    QVERIFY(!buttonNamed(pages[0], "btnClear"));

    ScriptedMessageBoxes boxes;
    // The answers are used in order: the first click gets No and must send nothing over the bus,
    // and the second gets Yes.
    boxes.answers = {MessageBoxes::No, MessageBoxes::Yes};
    f.bus->requests.clear();
    QTest::mouseClick(buttonNamed(runtime, "btnClear"), Qt::LeftButton);
    QVERIFY(f.bus->requests.empty());
    QTest::mouseClick(buttonNamed(runtime, "btnClear"), Qt::LeftButton);
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown[0].caption, "Clear Total");
    QCOMPARE(boxes.shown[0].text, "Are you sure?\r\nThis action will clear the selected total.");
    QCOMPARE(boxes.shown[0].icon, MessageBoxes::Warning);
    QVERIFY(boxes.shown[0].buttons & MessageBoxes::NoByDefault);
    // The confirmed clear must appear as a request to register 4640, searched from the start of
    // the recorded requests.
    const auto clear = std::find_if(f.bus->requests.begin(), f.bus->requests.end(),
                                    [](const SimBus::Request& r) { return r.reg == 4640; });
    QVERIFY(clear != f.bus->requests.end());
    // The day total is read again at once, after the clear.
    QVERIFY(std::any_of(clear, f.bus->requests.end(), [](const SimBus::Request& r) { return r.reg == 1300; }));
}

// A choice group is one stop for the Tab key, on the choice that holds; the arrow keys move the choice.
void TabViewBuildTest::tabbingIntoAChoiceGroupLandsOnItsCheckedButton() {
    PageFixture f(PageFixture::demoFlowComputer());
    // A stored value of 2 checks the third button, which the Tab walk must land on.
    f.parameter("FLOWRATEDEC").setIntValue(2);
    TabView* page = f.build(12);
    page->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(page->window()));
    page->window()->activateWindow();
    QVERIFY(choicesOf(page, "FLOWRATEDEC")[2]->isChecked());
    editOf(page, "FLOWRATECALC")->setFocus();
    int radioStops = 0;
    // Thirty Tab presses walk the focus chain; every radio button reached must be the checked one,
    // and at least one must be reached.
    for (int i = 0; i < 30; ++i) {
        auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget());
        if (radio) {
            ++radioStops;
            QVERIFY2(radio->isChecked(), qPrintable(radio->text()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(radioStops > 0);

    // The arrow keys choose; the group's stop moves with the choice.
    QList<QRadioButton*> decimals = choicesOf(page, "FLOWRATEDEC");
    decimals[2]->setFocus();
    QTest::keyClick(decimals[2], Qt::Key_Right);
    QVERIFY(decimals[3]->isChecked());
    QCOMPARE(f.parameter("FLOWRATEDEC").intValue(), int64_t{3});
    // Only the newly checked button keeps Tab focus, so the group stays a single stop.
    QVERIFY(decimals[3]->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(decimals[2]->focusPolicy() & Qt::TabFocus));
}

void TabViewBuildTest::pulseOutputBox() {
    PageFixture f(PageFixture::demoFlowComputer());
    // With pulse mode 0, page 16 shows the width frame and no frequency frame.
    f.parameter("PULSEMODE").setIntValue(0);
    TabView* page = f.build(16);
    QGroupBox* box = frameOf(page, "Pulse width");
    QVERIFY(box);
    QCOMPARE(box->size(), QSize(750, 90));
    QVERIFY(!frameOf(page, "Pulse frequency"));
    QCOMPARE(editOf(page, "PULSEWIDTH")->pos(), QPoint(100, 62));
    QList<QRadioButton*> frequencies = choicesOf(page, "PULSEFREQ");
    QCOMPARE(frequencies.size(), 13);
    // Thirteen buttons lie six to a row at width 84, so index 6 opens row two at y 41 and index 12
    // row three at y 64; the checked index 7 is width 10 in PulseWidthOf's table.
    QCOMPARE(frequencies[6]->geometry(), QRect(6, 41, 84, 17));
    QCOMPARE(frequencies[12]->geometry(), QRect(6, 64, 84, 17));
    QVERIFY(frequencies[7]->isChecked());
    QCOMPARE(page->maxFrequency(), 50.0f);
    QCOMPARE(labelTextOf(page, "PULSEFREQ"), "50 Hz");
}

void TabViewBuildTest::linearizationTable() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* page = f.build(18);
    QCOMPARE(page->groupBoxes().size(), 2);
    QGroupBox* table = page->groupBoxes().first();
    QCOMPARE(table->title(), " Linearization Entries ");
    QCOMPARE(table->size(), QSize(750, 270));
    QCOMPARE(table->findChild<QScrollArea*>()->geometry(), QRect(4, 36, 742, 230));
    // Rows lie 22 pixels apart from y 4 within their parent: row 9 sits at 4 + 9*22 = 202,
    // frequency edits at x 60 and M-factor edits at x 200.
    QCOMPARE(editOf(page, "FREQ9")->pos(), QPoint(60, 202));
    QCOMPARE(editOf(page, "MFACT9")->pos(), QPoint(200, 202));
    QCOMPARE(editOf(page, "FREQ0")->text(), "20");
    // Each edit carries its parameter's display position.
    QCOMPARE(page->bindings().tagOf(editOf(page, "FREQ9")), f.parameter("FREQ9").position());
    QCOMPARE(page->bindings().tagOf(editOf(page, "MFACT9")), f.parameter("MFACT9").position());
    QCOMPARE(page->groupBoxes()[1]->title(), "Linearization");
}

void TabViewBuildTest::linearizationRowsWithoutMFactor() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(13);
    QVERIFY(editOf(page, "FREQ2"));
    // The same row spacing holds on the fixture model: row 2 at 4 + 2*22 = 48.
    QCOMPARE(editOf(page, "FREQ2")->pos(), QPoint(60, 48));
    QVERIFY(editOf(page, "MFACT1"));
    // MFACT0 has a bound label showing 1.0420 beside the edits of the other rows.
    QCOMPARE(labelTextOf(page, "MFACT0"), "1.0420");
    QCOMPARE(frameCaptions(page), (QStringList{" Linearization Entries ", "Linearization"}));
}

void TabViewBuildTest::clockPickers() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* logging = f.build(14);
    auto daily = logging->findChildren<QTimeEdit*>();
    QTimeEdit* first = nullptr;
    QTimeEdit* second = nullptr;
    for (QTimeEdit* picker : daily) {
        // Pickers are matched by binding rather than by child order.
        if (logging->bindings().idOf(picker) == "LOGDAILY1")
            first = picker;
        if (logging->bindings().idOf(picker) == "LOGDAILY2")
            second = picker;
    }
    QVERIFY(first && second);
    QCOMPARE(first->text(), "07:30");
    QCOMPARE(second->text(), "00:00");
    QCOMPARE(first->accessibleName(), "First daily log time");
    // A stored time that is no time of day and a date that is no date show the picker's blank time and
    // today; nothing is stored until the user acts.
    QCOMPARE(logging->timePicker()->text(), "00:00:00");
    QCOMPARE(logging->datePicker()->date(), QDate::currentDate());
    // Read as packed digits, 256199 is hour 25, minute 61, second 99, so the picker blanks it
    // while the stored value stays unchanged.
    QCOMPARE(f.parameter("LOGTIME").intValue(), 256199);
    QCOMPARE(f.parameter("LOGDATE").intValue(), 0);
    QVERIFY(!logging->timePicker()->isEnabled());
    QVERIFY(!buttonNamed(logging, "btnTimeLogCurr")->isEnabled());
    QCOMPARE(frameOf(logging, "Log interval")->size(), QSize(750, 65));

    // An empty option text drops ZL, so page 15 gets the device clock pickers with the stored time
    // and date.
    PageFixture withClock(PageFixture::fixtureModel(""));
    TabView* info = withClock.build(15);
    QCOMPARE(info->timePicker()->text(), "09:23:05");
    QCOMPARE(info->timePicker()->geometry(), QRect(180, 20, 100, 20));
    QCOMPARE(info->datePicker()->text(), "2024-03-01");
    QCOMPARE(buttonNamed(info, "btnTimeDevOth")->pos(), QPoint(300, 18));
    QCOMPARE(buttonNamed(info, "btnDateDevCust")->text(), "Write custom date");
}

void TabViewBuildTest::deviceInfoPage() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* page = f.build(26, false, true);
    // Built as the last page; the identity edits show the code, version 030702 as 03:07:02 and
    // serial 0 padded to seven digits.
    QCOMPARE(editOf(page, "UNITTYPE")->text(), "K115FC");
    QCOMPARE(editOf(page, "SWVERSION")->text(), "03:07:02");
    QCOMPARE(editOf(page, "SERIALNO")->text(), "0000000");
    QVERIFY(!editOf(page, "UNITTYPE")->isEnabled());
    QCOMPARE(editOf(page, "PWDSETTINGS")->text(), "0000");
    for (QGroupBox* frame : page->groupBoxes())
        QCOMPARE(frame->size(), QSize(750, 50));
    // Offline there is no shelf-mode button; a refresh always rebuilds this page.
    QVERIFY(!buttonNamed(page, "btnShelf"));
    QGroupBox* before = page->groupBoxes().first();
    page->refreshValues();
    QVERIFY(page->groupBoxes().first() != before);
}

void TabViewBuildTest::pageButtons() {
    PageFixture f(PageFixture::demoFlowComputer());
    QList<TabView*> pages = f.buildAll();
    f.tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.tabs.get()));
    TabView* total = pages[1];
    // Page buttons are named by tab index, and the first page has no Previous button.
    QVERIFY(!buttonNamed(pages[0], "btnPrev0"));
    QPushButton* next = buttonNamed(total, "btnNext1");
    QPushButton* previous = buttonNamed(total, "btnPrev1");
    QVERIFY(next && previous);
    QCOMPARE(next->size(), QSize(100, 40));
    // Both buttons are 100 by 40: Next ends 10 pixels from the right edge, Previous leaves a
    // 10-pixel gap before it, and both end 8 pixels above the bottom.
    QCOMPARE(next->pos(), QPoint(total->width() - 110, total->height() - 48));
    QCOMPARE(previous->pos(), QPoint(total->width() - 210, total->height() - 48));
    QVERIFY(buttonNamed(pages.last(), "btnFinish"));

    f.tabs->setCurrentIndex(1);
    // With tab 2 hidden, Next from tab 1 must skip to tab 3, and Previous from tab 3 must go back
    // to 1.
    f.tabs->setTabVisible(2, false);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(f.tabs->currentIndex(), 3);
    QTest::mouseClick(buttonNamed(pages[3], "btnPrev3"), Qt::LeftButton);
    QCOMPARE(f.tabs->currentIndex(), 1);

    // Nothing of a page lies under another control: frames stay above the button row.
    for (QGroupBox* frame : total->groupBoxes()) {
        QRect onPage(frame->mapTo(total, QPoint(0, 0)), frame->size());
        QVERIFY(!onPage.intersects(next->geometry()));
    }
}

void TabViewBuildTest::finishAndRefreshButtons() {
    // One scripted box object serves both fixtures; an offline Finish must show no box at all.
    ScriptedMessageBoxes boxes;
    {
        PageFixture offline(PageFixture::demoFlowComputer());
        TabView* last = offline.build(26, false, true);
        QTest::mouseClick(buttonNamed(last, "btnFinish"), Qt::LeftButton);
        QVERIFY(boxes.shown.isEmpty());
        // Offline pages get no Refresh button, even the first one.
        QVERIFY(!buttonNamed(offline.build(10, true, false, nullptr), "btnRefresh"));
    }
    PageFixture f(PageFixture::demoFlowComputer(), true);
    bool live = true;
    // buildAll passes the flag only to page number 10, and the Refresh button of pages[0] toggles
    // it along with its own text.
    QList<TabView*> pages = f.buildAll(&live);
    QPushButton* refresh = buttonNamed(pages[0], "btnRefresh");
    QVERIFY(refresh);
    QCOMPARE(refresh->text(), "Stop updating");
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(!live);
    QCOMPARE(refresh->text(), "Update constantly");
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(live);
    QVERIFY(buttonNamed(pages.last(), "btnShelf"));

    // COMDEL is changed in the session only; after Yes to the save question, the success box
    // follows and deviceValue reads 77 back from the simulated registers.
    f.parameter("COMDEL").setIntValue(77);
    boxes.answers = {MessageBoxes::Yes};
    QTest::mouseClick(buttonNamed(pages.last(), "btnFinish"), Qt::LeftButton);
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown[0].text,
             "You have reached the last page, would you like to save your configuration to the device?");
    QCOMPARE(boxes.shown[1].text, "Values were successfully written to the device!");
    QCOMPARE(f.deviceValue("COMDEL"), 77);
}

void TabViewBuildTest::emptyPageShowsOnlyButtons() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(16);
    QVERIFY(page->groupBoxes().isEmpty());
    // A page with no frames still gets its Next button, named after its tab index.
    QVERIFY(buttonNamed(page, QString("btnNext%1").arg(f.tabs->indexOf(page))));
    // A page number the model does not name gives an untitled standard page.
    TabView* unnamed = f.build(40);
    QVERIFY(unnamed->caption().isEmpty());
}

QTEST_MAIN(TabViewBuildTest)
#include "TabViewBuildTest.moc"
