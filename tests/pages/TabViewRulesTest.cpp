// The input rules: which parameters a page shows, the values that follow others, the checks made when
// an edit is left, and the conversions of what the user types.

#include "PageFixture.h"

#include "GuiFixture.h"
#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

namespace {

// Model used as index 1 in exitChecks. There COMDEL keeps 255 where the demo model takes 600.
PageFixture::Model olderFlowComputer() {
    return {TESSALINE_DATA_DIR, "K115FC", "030700", "-EG-TP-ZP", 115, "K"};
}

// Model used by totalsDisplay and as index 2 in exitChecks. It shows a "Day total" frame and
// starts with PRTAUTOPRN at 1.
PageFixture::Model batchController() {
    return {TESSALINE_DATA_DIR, "N119BT", "030600", "", 119, "N"};
}

// Clicks a choice button the way a user does.
void choose(TabView* page, const QString& id, int tag) {
    // The buttons are indexed by the value they stand for, so tag is the value chosen. value()
    // gives null for an unknown tag, which QVERIFY2 reports by the id.
    QRadioButton* button = choicesOf(page, id).value(tag);
    QVERIFY2(button, qPrintable(id));
    // A real mouse click rather than setChecked, so the page's own click handling runs as it would
    // for a user.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    settle();
}

} // namespace

// Qt Test runs each private slot as one test. A slot named X_data supplies the rows that slot X
// runs with. Each test builds its own PageFixture, so no state carries between them.
class TabViewRulesTest : public QObject {
    Q_OBJECT
private slots:
    void visibility_data();
    void visibility();
    void automaticKFactorUnit();
    void secondFlowmeter();
    void pulseModeAndAnalogOutput();
    void totalsDisplay();
    void deliveryPrinting();
    void pulseWidthAndFrequency();
    void exitChecks_data();
    void exitChecks();
    void passwordPadded();
    void minimalKFactor();
    void analogRateSign();
    void addressClashRestoresTheEntry();
    void conversionErrorsKeepTheValue();
    void floatEditTakesEightCharacters();
    void emptyEditBecomesZero();
    void keyFilters();
    void refreshVersusRebuild();
    void zuModeRebuilds();
    void clockButtonsWriteTheDevice();
    void userChangesAreSignalled();
};

// Each row gives the page to build, the switch parameter set before the build, its value, captions
// that must be among the page's frames and captions that must not be. Example: "pulse output off"
// sets PULSEMODE to 4 and builds page 16, where "Pulse output" stays and "Pulse width" goes.
void TabViewRulesTest::visibility_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("switchId");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    QTest::newRow("K-factors leave Total") << 11 << "FLOWMTRAUTOKUNIT" << 1 << QStringList{"Total unit"}
                                           << QStringList{"K-factor total", "K-factor total decimals"};
    QTest::newRow("K-factors on Total")
        << 11 << "FLOWMTRAUTOKUNIT" << 0 << QStringList{"K-factor total"} << QStringList{};
    QTest::newRow("K-factors leave Flow Rate")
        << 12 << "FLOWMTRAUTOKUNIT" << 2 << QStringList{} << QStringList{"K-factor flow rate"};
    QTest::newRow("K-factors leave Flowmeter")
        << 13 << "FLOWMTRAUTOKUNIT" << 0 << QStringList{"Automatic K-factor unit"}
        << QStringList{"Flowmeters", "K-factor flowmeter A"};
    QTest::newRow("single flowmeter") << 13 << "KFACTFLOWMTR" << 0 << QStringList{"K-factor flowmeter A"}
                                      << QStringList{"K-factor flowmeter B"};
    QTest::newRow("dual flowmeter") << 13 << "KFACTFLOWMTR" << 1 << QStringList{"K-factor flowmeter B"}
                                    << QStringList{};
    QTest::newRow("Total B with automatic unit")
        << 14 << "FLOWMTRAUTOKUNIT" << 1 << QStringList{} << QStringList{"Total B unit"};
    QTest::newRow("pulse output off") << 16 << "PULSEMODE" << 4 << QStringList{"Pulse output"}
                                      << QStringList{"Pulse width", "Amount per pulse"};
    QTest::newRow("analog output off") << 17 << "ANALOGOUTPUT" << 0 << QStringList{"Analog output"}
                                       << QStringList{"Flow rate at 4 mA", "Analog filter"};
    QTest::newRow("signs never") << 17 << "ANALOGOUTPUT" << 1 << QStringList{"Flow rate at 4 mA"}
                                 << QStringList{"Sign of rate at 4 mA", "Sign of rate at 20 mA"};
    QTest::newRow("accumulated total B hidden")
        << 10 << "SHOWACCTOTALAB" << 1 << QStringList{"Total B"} << QStringList{"Accumulated total B"};
    QTest::newRow("accumulated total B shown")
        << 10 << "SHOWACCTOTALAB" << 2 << QStringList{"Accumulated total B"} << QStringList{};
    QTest::newRow("no delivery number") << 21 << "PRTDELIVERY" << 0 << QStringList{"Copies"}
                                        << QStringList{"Next delivery number", "Print accumulated total"};
}

void TabViewRulesTest::visibility() {
    QFETCH(int, page);
    QFETCH(QString, switchId);
    QFETCH(int, value);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    PageFixture f(PageFixture::demoFlowComputer());
    // The switch is set on the parameter before the build, so these rows check what a freshly
    // built page shows, not how a built page reacts.
    f.parameter(switchId.toStdString()).setIntValue(value);
    QStringList captions = frameCaptions(f.build(page));
    for (const QString& caption : shown)
        QVERIFY2(captions.contains(caption), qPrintable(caption));
    for (const QString& caption : notShown)
        QVERIFY2(!captions.contains(caption), qPrintable(caption));
}

void TabViewRulesTest::automaticKFactorUnit() {
    // Collects the boxes the page shows, in order, in shown, for the checks on their count and
    // text below.
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* flowmeter = f.build(13);
    // The Total page is built before the switch changes, so the end of the test can see whether it
    // updates by itself.
    TabView* total = f.build(11);
    choose(flowmeter, "FLOWMTRAUTOKUNIT", 2);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text,
             "Please remember to check your Total and Flow Rate units after changing the "
             "Automatic K-Factor unit, your settings may have changed.");
    // Choosing 2 moves the dependent units with it: total and flowmeter K-factor units to 7, flow
    // rate unit to 13.
    QCOMPARE(f.parameter("TOTALUNIT").intValue(), 7);
    QCOMPARE(f.parameter("FLOWRATEUNIT").intValue(), 13);
    QCOMPARE(f.parameter("KFACTFLOWMTRUNIT").intValue(), 7);
    // The session's device object follows the switch as well as the parameter.
    QCOMPARE(f.session.device.autoKFactorUnit(), 2);
    QVERIFY(frameCaptions(flowmeter).contains("K-factor flowmeter A"));
    // The mass units of the unit choice are offered after the rebuild, the volume ones no longer.
    QList<QRadioButton*> units = choicesOf(flowmeter, "KFACTFLOWMTRUNIT");
    // After the rebuild, choice 7 of the unit is offered and selected, while choice 1 is disabled.
    QVERIFY(units[7]->isEnabled() && units[7]->isChecked());
    QVERIFY(!units[1]->isEnabled());

    // Turning the automatic unit off brings a second reminder box.
    choose(flowmeter, "FLOWMTRAUTOKUNIT", 0);
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(f.parameter("TOTALUNIT").intValue(), 7); // Off leaves the units as they are
    // The flowmeter page rebuilt itself on the click, and with value 0 it drops the "K-factor
    // flowmeter A" frame.
    QVERIFY(!frameCaptions(flowmeter).contains("K-factor flowmeter A"));
    // The Total page learns it on its next build.
    QVERIFY(!frameCaptions(total).contains("K-factor total"));
    // Only rebuild brings the change to a page built earlier; without it the frame stays hidden.
    total->rebuild();
    QVERIFY(frameCaptions(total).contains("K-factor total"));
}

void TabViewRulesTest::secondFlowmeter() {
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* flowmeter = f.build(13);
    // The demo model starts with a single flowmeter, so there is no B frame yet.
    QVERIFY(!frameCaptions(flowmeter).contains("K-factor flowmeter B"));
    choose(flowmeter, "KFACTFLOWMTR", 1);
    // With the automatic unit on there is no reminder about the B K-factors.
    QVERIFY(boxes.shown.isEmpty());
    // The device object follows the choice, and the page rebuilt in place now has the B frame.
    QCOMPARE(f.session.device.kFactorFlowmeter(), 1);
    QVERIFY(frameCaptions(flowmeter).contains("K-factor flowmeter B"));
}

void TabViewRulesTest::pulseModeAndAnalogOutput() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* pulse = f.build(16);
    // Each choice rebuilds the same page object, so frames go and come back without a new build.
    choose(pulse, "PULSEMODE", 4);
    // An exact list: with the pulse output off, its own switch frame is all that is left.
    QCOMPARE(frameCaptions(pulse), QStringList{"Pulse output"});
    choose(pulse, "PULSEMODE", 1);
    QVERIFY(frameCaptions(pulse).contains("Pulse width"));
    TabView* analog = f.build(17);
    choose(analog, "ANALOGOUTPUT", 0);
    // Analog output value 0 likewise leaves only its switch frame.
    QCOMPARE(frameCaptions(analog), QStringList{"Analog output"});
}

void TabViewRulesTest::totalsDisplay() {
    PageFixture f(batchController());
    TabView* operatorPage = f.build(10);
    TabView* total = f.build(11);
    TabView* ticket = f.build(21);
    QVERIFY(frameCaptions(operatorPage).contains("Day total"));
    // Automatic printing starts on, which keeps CONTRACTHOUR in use after the day totals go.
    QCOMPARE(f.parameter("PRTAUTOPRN").intValue(), 1);
    choose(total, "DISPTOTALS", 2);
    // The hidden flags change on the parameters at once, whether or not a page shows them.
    QVERIFY(f.parameter("CURDAILYTOT").hidden());
    QVERIFY(f.parameter("PREVDAILYTOT").hidden());
    QVERIFY(!f.parameter("CONTRACTHOUR").hidden());
    QVERIFY(frameCaptions(total).contains("Day starts at hour"));
    // The Operator page was built before the change and drops "Day total" only when rebuilt.
    operatorPage->rebuild();
    QVERIFY(!frameCaptions(operatorPage).contains("Day total"));
    // Turning automatic printing off on the ticket page hides CONTRACTHOUR too: it needs either of
    // the two switches to stay visible.
    choose(ticket, "PRTAUTOPRN", 0);
    QVERIFY(f.parameter("CONTRACTHOUR").hidden());
    total->rebuild();
    QVERIFY(!frameCaptions(total).contains("Day starts at hour"));
    // DISPTOTALS 0 clears the hidden flag of the day totals and of CONTRACTHOUR, even with
    // automatic printing still off.
    choose(total, "DISPTOTALS", 0);
    QVERIFY(!f.parameter("CURDAILYTOT").hidden() && !f.parameter("CONTRACTHOUR").hidden());
}

void TabViewRulesTest::deliveryPrinting() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* ticket = f.build(21);
    QVERIFY(frameCaptions(ticket).contains("Next delivery number"));
    choose(ticket, "PRTDELIVERY", 0);
    // PRTDELIVERY 0 hides both the delivery number and the accumulated total print, and the page
    // drops their frames at once.
    QVERIFY(f.parameter("PRTDELIVNR").hidden() && f.parameter("PRTACCTOT").hidden());
    QVERIFY(!frameCaptions(ticket).contains("Next delivery number"));
    choose(ticket, "PRTDELIVERY", 1);
    QVERIFY(frameCaptions(ticket).contains("Print accumulated total"));
}

void TabViewRulesTest::pulseWidthAndFrequency() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* page = f.build(16);
    // Width 4 matches choice 4 of the frequency, labelled "125 Hz".
    typeAndLeave(editOf(page, "PULSEWIDTH"), "4");
    QCOMPARE(f.parameter("PULSEFREQ").intValue(), 4);
    QVERIFY(choicesOf(page, "PULSEFREQ")[4]->isChecked());
    QCOMPARE(labelTextOf(page, "PULSEFREQ"), "125 Hz");
    // Width 7 matches no fixed choice, so choice 12, the free width, is selected and the typed
    // width is kept.
    typeAndLeave(editOf(page, "PULSEWIDTH"), "7");
    QCOMPARE(f.parameter("PULSEFREQ").intValue(), 12);
    QCOMPARE(f.parameter("PULSEWIDTH").intValue(), 7);
    QVERIFY(choicesOf(page, "PULSEFREQ")[12]->isChecked());
    // Choosing a fixed frequency writes its width back, here 500, into both the parameter and the
    // edit.
    choose(page, "PULSEFREQ", 9);
    QCOMPARE(f.parameter("PULSEWIDTH").intValue(), 500);
    QCOMPARE(editOf(page, "PULSEWIDTH")->text(), "500");
    QCOMPARE(labelTextOf(page, "PULSEFREQ"), "1 Hz");
    // Typing a width of one's own selects the free width at once.
    editOf(page, "PULSEWIDTH")->setFocus();
    QTest::keyClick(editOf(page, "PULSEWIDTH"), Qt::Key_1);
    QVERIFY(choicesOf(page, "PULSEFREQ")[12]->isChecked());
    // Width 0 selects choice 0 rather than the free width, and its label reads "0 Hz".
    typeAndLeave(editOf(page, "PULSEWIDTH"), "0");
    QCOMPARE(f.parameter("PULSEFREQ").intValue(), 0);
    QCOMPARE(labelTextOf(page, "PULSEFREQ"), "0 Hz");
}

// Each row types a value into an edit, leaves it, and expects the edit text and the parameter to
// hold shown after the exit check. Example: COMADDRESS 300 becomes 255, but 247 on the model with
// ZU. COMDEL 600 is kept on the newer firmware and cut to 255 on the older one.
void TabViewRulesTest::exitChecks_data() {
    QTest::addColumn<int>("model"); // 0 demo 03:07:02, 1 demo 03:07:00, 2 batch controller, 3 demo with ZU
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("contract hour") << 2 << 11 << "CONTRACTHOUR"
                                   << "24"
                                   << "23";
    QTest::newRow("cut-off at least 1") << 0 << 12 << "FLOWRATECUTOFF"
                                        << "0"
                                        << "1";
    QTest::newRow("analog filter at least 1") << 0 << 17 << "ANALOGFILTER"
                                              << "0"
                                              << "1";
    QTest::newRow("address 0") << 0 << 19 << "COMADDRESS"
                               << "0"
                               << "1";
    QTest::newRow("address 300") << 0 << 19 << "COMADDRESS"
                                 << "300"
                                 << "255";
    // The ZU option lowers the upper limit of the address from 255 to 247.
    QTest::newRow("address 300 with ZU") << 3 << 19 << "COMADDRESS"
                                         << "300"
                                         << "247";
    QTest::newRow("delay 600 old firmware") << 1 << 19 << "COMDEL"
                                            << "600"
                                            << "255";
    QTest::newRow("delay 600 new firmware") << 0 << 19 << "COMDEL"
                                            << "600"
                                            << "600";
}

void TabViewRulesTest::exitChecks() {
    QFETCH(int, model);
    QFETCH(int, page);
    QFETCH(QString, id);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The order of this array must match the model column's comment in exitChecks_data.
    const PageFixture::Model models[] = {PageFixture::demoFlowComputer(), olderFlowComputer(),
                                         batchController(), PageFixture::demoFlowComputer("-EG-TP-ZL-ZP-ZU")};
    PageFixture f(models[model]);
    TabView* view = f.build(page);
    QLineEdit* edit = editOf(view, id);
    QVERIFY(edit);
    typeAndLeave(edit, typed);
    settle();
    // The edit is looked up again after settling, not reused, since the page may have been rebuilt
    // in the meantime.
    QCOMPARE(editOf(view, id)->text(), shown);
    // The parameter is compared with the same number the edit shows, so text and value must agree.
    QCOMPARE(f.parameter(id.toStdString()).intValue(), shown.toLongLong());
}

void TabViewRulesTest::passwordPadded() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* info = f.build(26);
    QLineEdit* password = editOf(info, "PWDSETTINGS");
    // Typing 7 stores the plain integer 7; the four-digit padding is only in what the edit shows.
    typeAndLeave(password, "7");
    // The page stays as it is while the user types: nothing the password touches rebuilds it.
    QCOMPARE(editOf(info, "PWDSETTINGS"), password);
    settle();
    // Device Info is rebuilt by every refresh; the padded text is what the rebuilt page shows too.
    QCOMPARE(editOf(info, "PWDSETTINGS")->text(), "0007");
    QCOMPARE(f.parameter("PWDSETTINGS").intValue(), 7);
}

void TabViewRulesTest::minimalKFactor() {
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::demoFlowComputer());
    // With the automatic unit off, the K-factor total frame is on the Total page, as in the
    // visibility rows.
    f.parameter("FLOWMTRAUTOKUNIT").setIntValue(0);
    f.parameter("KFACTTOTALDEC").setIntValue(6);
    TabView* page = f.build(11);
    typeAndLeave(editOf(page, "KFACTTOTAL"), "5");
    QCOMPARE(boxes.shown.size(), 1);
    // Raw 10 with 6 decimals is 0.000010, so the typed 5 is raised to 10 and the box says so.
    QCOMPARE(boxes.shown[0].text, "Minimal K-factor is 0.000010");
    QCOMPARE(editOf(page, "KFACTTOTAL")->text(), "10");
    QCOMPARE(f.parameter("KFACTTOTAL").intValue(), 10);
    // Only the parameter's decimals change and the page is not rebuilt, yet the next exit check
    // uses 5 decimals. Raw 5 is then 0.00005, above the minimum, so it is accepted with no box.
    f.parameter("KFACTTOTALDEC").setIntValue(5);
    typeAndLeave(editOf(page, "KFACTTOTAL"), "5");
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(f.parameter("KFACTTOTAL").intValue(), 5);
}

void TabViewRulesTest::analogRateSign() {
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* page = f.build(17);
    typeAndLeave(editOf(page, "ANALOGRATEMIN"), "-20");
    // The edit shows a signed number, but the parameter keeps the magnitude while
    // SIGNANALOGRATEMIN holds 1 for minus.
    QCOMPARE(f.parameter("ANALOGRATEMIN").intValue(), 20);
    QCOMPARE(f.parameter("SIGNANALOGRATEMIN").intValue(), 1);
    // After a rebuild the text is made from the two parameters again, not left over from typing.
    page->rebuild();
    settle();
    QCOMPARE(editOf(page, "ANALOGRATEMIN")->text(), "-20");
    // Taking the "-" away takes the sign away.
    typeAndLeave(editOf(page, "ANALOGRATEMIN"), "20");
    QCOMPARE(f.parameter("SIGNANALOGRATEMIN").intValue(), 0);
    page->rebuild();
    settle();
    QCOMPARE(editOf(page, "ANALOGRATEMIN")->text(), "20");
    // A value read or loaded shows its sign as well, and leaving the edit keeps it.
    f.parameter("ANALOGRATEMIN").setIntValue(35);
    f.parameter("SIGNANALOGRATEMIN").setIntValue(1);
    // refreshValues alone joins magnitude and sign into "-35".
    page->refreshValues();
    QLineEdit* minimum = editOf(page, "ANALOGRATEMIN");
    QCOMPARE(minimum->text(), "-35");
    // Entering and leaving without typing runs the exit check on "-35", which must split it back
    // into 35 and sign 1.
    minimum->setFocus(Qt::TabFocusReason);
    minimum->clearFocus();
    QCOMPARE(f.parameter("SIGNANALOGRATEMIN").intValue(), 1);
    QCOMPARE(f.parameter("ANALOGRATEMIN").intValue(), 35);
}

void TabViewRulesTest::addressClashRestoresTheEntry() {
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::fixtureModel());
    // Legacy addressing is set on the device before the build. The legacy address edit is then
    // enabled and choice 1 of COMADDLEGONOFF selected, with the legacy address at 2.
    f.session.device.setLegacyAddressing(true);
    TabView* page = f.build(11);
    QVERIFY(editOf(page, "COMADDLEGACY")->isEnabled());
    QVERIFY(choicesOf(page, "COMADDLEGONOFF")[1]->isChecked());
    QCOMPARE(f.parameter("COMADDRESS").intValue(), 1);
    typeAndLeave(editOf(page, "COMADDRESS"), "2"); // the legacy address
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, "Com Address and Legacy Address must have different values.");
    // Both the edit and the parameter go back to the address held before the clash.
    QCOMPARE(editOf(page, "COMADDRESS")->text(), "1");
    QCOMPARE(f.parameter("COMADDRESS").intValue(), 1);
    typeAndLeave(editOf(page, "COMADDLEGACY"), "1");
    QCOMPARE(boxes.shown.size(), 2);
    // The clash is checked from the legacy side too; the legacy address keeps 2.
    QCOMPARE(f.parameter("COMADDLEGACY").intValue(), 2);
    typeAndLeave(editOf(page, "COMADDRESS"), "5");
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(f.parameter("COMADDRESS").intValue(), 5);
}

void TabViewRulesTest::conversionErrorsKeepTheValue() {
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    // setText changes the text without leaving the edit, yet the conversion runs at once, and a
    // failed one keeps the old value 42.
    editOf(page, "NUMBER")->setText("abc");
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, "'abc' is not a valid integer value.");
    QCOMPARE(f.parameter("NUMBER").intValue(), 42);
    f.parameter("RATE").setFloatValue(2.5f);
    editOf(page, "RATE")->setText("1.2.3");
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown[1].text, "'1.2.3' is not a valid floating point value.");
    QCOMPARE(f.parameter("RATE").floatValue(), 2.5f);
    // The comma is read as a decimal point, so what remains converts to 0.25.
    typeAndLeave(editOf(page, "RATE"), "-0,25"); // "-" is refused by the key filter
    QCOMPARE(f.parameter("RATE").floatValue(), 0.25f);
    typeAndLeave(editOf(page, "RATE"), "12.5");
    QCOMPARE(f.parameter("RATE").floatValue(), 12.5f);
    // Eight nines are typed; the eighth digit is dropped.
    typeAndLeave(editOf(page, "NUMBER"), "99999999");
    QCOMPARE(f.parameter("NUMBER").intValue(), 9999999); // seven characters at most
}

void TabViewRulesTest::floatEditTakesEightCharacters() {
    ScriptedMessageBoxes boxes;
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    // A float edit keeps eight characters, so the ninth digit is dropped, with no error box.
    typeAndLeave(editOf(page, "RATE"), "123456789");
    QCOMPARE(editOf(page, "RATE")->text(), "12345678");
    QCOMPARE(f.parameter("RATE").floatValue(), 12345678.0f);
    QVERIFY(boxes.shown.isEmpty());
}

void TabViewRulesTest::emptyEditBecomesZero() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    // An empty edit becomes "0" on leaving, and the label under it is remade from the new value.
    typeAndLeave(editOf(page, "NUMBER"), "");
    QCOMPARE(editOf(page, "NUMBER")->text(), "0");
    QCOMPARE(f.parameter("NUMBER").intValue(), 0);
    QCOMPARE(labelTextOf(page, "NUMBER"), "0.0 seconds");
}

void TabViewRulesTest::keyFilters() {
    ScriptedMessageBoxes boxes; // "-12." is no integer while it is typed
    PageFixture f(PageFixture::demoFlowComputer());
    TabView* analog = f.build(17);
    QLineEdit* minimum = editOf(analog, "ANALOGRATEMIN");
    minimum->clear();
    // The signed float edit refuses a second "-", the "+", letters and any "-" not at the start,
    // so only "-12.5" remains.
    QTest::keyClicks(minimum, "-1-+2a.5");
    QCOMPARE(minimum->text(), "-12.5");
    TabView* communication = f.build(19);
    QLineEdit* address = editOf(communication, "COMADDRESS");
    address->clear();
    // The integer address edit takes digits only.
    QTest::keyClicks(address, "1.-a2");
    QCOMPARE(address->text(), "12");
    TabView* ticket = f.build(21);
    QLineEdit* header = editOf(ticket, "PRTHEADER2");
    header->clear();
    QTest::keyClicks(header, "A");
    // Sent as a raw key event carrying the character as its text, the way a keyboard with that key
    // delivers it.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xe9)));
    QApplication::sendEvent(header, &accented);
    QTest::keyClicks(header, "B");
    // The text edit turns the accented character into a space.
    QCOMPARE(header->text(), "A B");
    // The replacement reaches the parameter as well as the edit.
    QCOMPARE(f.parameter("PRTHEADER2").textValue(), "A B");
}

void TabViewRulesTest::refreshVersusRebuild() {
    PageFixture f(PageFixture::demoFlowComputer());
    f.parameter("FLOWMTRAUTOKUNIT").setIntValue(0);
    TabView* total = f.build(11);
    TabView* info = f.build(26);
    // The first group box tells whether a refresh kept the page's controls or replaced them.
    QGroupBox* first = total->groupBoxes().first();
    f.parameter("KFACTTOTAL").setIntValue(4321);
    f.parameter("TOTALUNIT").setIntValue(3);
    total->refreshValues();
    QCOMPARE(total->groupBoxes().first(), first); // no switch changed: the controls stay
    QCOMPARE(editOf(total, "KFACTTOTAL")->text(), "4321");
    QVERIFY(choicesOf(total, "TOTALUNIT")[3]->isChecked());
    // PWDSETTINGS shows "0000" when built; the refresh of Device Info rebuilds, so it stays so there.
    QCOMPARE(editOf(info, "PWDSETTINGS")->text(), "0000");
    // A switch change makes the next refresh rebuild the page, which is complete only after
    // settling.
    f.parameter("FLOWMTRAUTOKUNIT").setIntValue(1);
    total->refreshValues();
    settle();
    QVERIFY(total->groupBoxes().first() != first);
    // The rebuilt page follows the switch: with the automatic unit on, the K-factor total frame is
    // gone.
    QVERIFY(!frameCaptions(total).contains("K-factor total"));
}

void TabViewRulesTest::zuModeRebuilds() {
    PageFixture f(PageFixture::demoFlowComputer("-EG-TP-ZL-ZP-ZU"));
    TabView* page = f.build(19);
    QGroupBox* first = page->groupBoxes().first();
    // Choosing ZU mode updates the device and the parameter and rebuilds the page.
    choose(page, "ZUMODE", 1);
    QVERIFY(f.session.device.zuMode());
    QCOMPARE(f.parameter("ZUMODE").intValue(), 1);
    QVERIFY(page->groupBoxes().first() != first);
    // The rebuilt page shows the choice just made as selected.
    QVERIFY(choicesOf(page, "ZUMODE")[1]->isChecked());
}

void TabViewRulesTest::clockButtonsWriteTheDevice() {
    PageFixture f(PageFixture::demoFlowComputer("-EG-TP-ZP"), true);
    TabView* info = f.build(26, false, true);
    QTimeEdit* time = info->timePicker();
    QVERIFY(time && time->isEnabled());
    time->setTime(QTime(14, 23, 5));
    QCOMPARE(f.deviceValue("NZLTIME"), 120000); // a change of the picker alone sends nothing
    // This button sends the picker's time: 14:23:05 is stored as 142305, hours, minutes and
    // seconds two digits each.
    QTest::mouseClick(info->findChild<QPushButton*>("btnTimeDevOth"), Qt::LeftButton);
    QCOMPARE(f.parameter("NZLTIME").intValue(), 142305);
    QCOMPARE(f.deviceValue("NZLTIME"), 142305);
    // This button sets the picker to the current time, allowing two seconds of drift, and sends
    // it.
    QTest::mouseClick(info->findChild<QPushButton*>("btnTimeDevCurr"), Qt::LeftButton);
    QVERIFY(qAbs(time->time().secsTo(QTime::currentTime())) <= 2);
    QCOMPARE(f.deviceValue("NZLTIME"), f.parameter("NZLTIME").intValue());
    // A date chosen in the picker goes to the device as it is made.
    info->datePicker()->setDate(QDate(2025, 12, 31));
    // The date goes out as two-digit year, month and day, without any button.
    QCOMPARE(f.deviceValue("NZLDATE"), 251231);
    // This button then puts the same value into the parameter.
    QTest::mouseClick(info->findChild<QPushButton*>("btnDateDevCust"), Qt::LeftButton);
    QCOMPARE(f.parameter("NZLDATE").intValue(), 251231);
}

void TabViewRulesTest::userChangesAreSignalled() {
    PageFixture f(PageFixture::fixtureModel());
    TabView* page = f.build(11);
    QSignalSpy changed(page, &TabView::valueChanged);
    f.parameter("NUMBER").setIntValue(7);
    page->refreshValues();
    // A refresh shows the new value but emits nothing, so valueChanged marks only the user's own
    // edits.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(editOf(page, "NUMBER")->text(), "7");
    typeAndLeave(editOf(page, "NUMBER"), "8");
    QVERIFY(changed.count() > 0);
}

// QTEST_MAIN supplies main and the application object the widgets need. The .moc include compiles
// the meta-object code of the Q_OBJECT class declared in this file.
QTEST_MAIN(TabViewRulesTest)
#include "TabViewRulesTest.moc"
