// Offline configuration and the configuration files of the main window. The program runs under a
// German locale: every file must keep "." in its numbers all the same.

#include "PageFixture.h"
#include "WindowFixture.h"

#include "mainwindow/Saveform.h"
#include "pages/Tabviewclass.h"
#include "platform/AppPaths.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a save left a temporary file of its own in the folder.
bool temporaryLeftIn(const std::filesystem::path& folder) {
    for (const std::string& name : TempDir::namesIn(folder))
        if (name.find(".tmp-") != std::string::npos)
            return true;
    return false;
}

QStringList items(QComboBox* box) {
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all.append(box->itemText(i));
    return all;
}

} // namespace

class ConfigformOfflineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void seriesFilter();
    void optionExclusions();
    void zlUncheckedHasNoDatalogging();
    void enterAndLeave();
    void notSelected_data();
    void notSelected();
    void defaultConfigurationCreatedReloadedSaved();
    void defaultConfigurationPerOptions();
    void saveLoadAndExport();
    void savedConnectedNameProposed();
    void failedSavesKeepTheOldFilesAndSaySo();
    void aDefaultFileThatCannotBeCreatedOrReadIsNotLoaded();
    void failedSettingsSaveAtCloseIsShown();
    void leavingAndClosingAskBeforeDroppingChanges();
    void aRewrittenEntrySaysSo();
    void leavingAPageRefreshesThePageAfterIt();
};

// The precondition of the locale checks: the program really runs with a decimal comma.
void ConfigformOfflineTest::initTestCase() {
    char text[16];
    std::snprintf(text, sizeof text, "%g", 0.5);
    QCOMPARE(QString(text), QString("0,5"));
}

void ConfigformOfflineTest::seriesFilter() {
    WindowFixture fixture;
    auto w = fixture.open();
    w->rbProdSeries[2]->click();
    QCOMPARE(items(w->ModelBox), QStringList{"N119BT"});
    w->rbProdSeries[1]->click();
    QCOMPARE(items(w->ModelBox), (QStringList{"K115FC", "K327FR"}));
    w->rbProdSeries[0]->click();
    QCOMPARE(items(w->ModelBox), (QStringList{"K115FC", "K327FR", "N119BT"}));
    chooseModel(*w, "K115FC");
    QCOMPARE(items(w->ddFirmwareVersion),
             (QStringList{"030500", "030600", "030700", "030701", "030702", "030703"}));
}

void ConfigformOfflineTest::optionExclusions() {
    WindowFixture fixture;
    auto w = fixture.open();
    clickOption(*w, w->cbOptionEG);
    clickOption(*w, w->cbOptionEL);
    QVERIFY(!w->cbOptionEG->isChecked() && w->cbOptionEL->isChecked());
    clickOption(*w, w->cbOptionTP);
    clickOption(*w, w->cbOptionTA);
    clickOption(*w, w->cbOptionTP);
    QVERIFY(w->cbOptionTP->isChecked() && !w->cbOptionTA->isChecked());
    enterOffline(*w, "K115FC", {}, "030701");
    QCOMPARE(w->session().device.optionText(), std::string("-EL-TP"));
    QCOMPARE(w->session().device.modelCode(), std::string("K115FC-EL-TP"));
    QVERIFY(tabCaptions(*w).contains("Formula"));
    QVERIFY(!tabCaptions(*w).contains("Pressure"));
}

void ConfigformOfflineTest::zlUncheckedHasNoDatalogging() {
    WindowFixture fixture;
    auto w = fixture.open();
    chooseModel(*w, "K115FC", "030701");
    clickOption(*w, w->cbOptionZL);
    clickOption(*w, w->cbOptionZL);
    w->btnOfflineConfiguration->click();
    QCOMPARE(w->sessionState(), 1);
    QVERIFY(!tabCaptions(*w).contains("Datalogging"));
}

void ConfigformOfflineTest::enterAndLeave() {
    WindowFixture fixture;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG", "ZL"}, "030701");
    QCOMPARE(controlDifference(*w, WindowState::Offline), QString());
    QCOMPARE(w->statusText(0), QString(" Current device: No device connected."));
    QCOMPARE(w->statusText(1), QString(" Status: currently in offline mode."));
    QCOMPARE(tabCaptions(*w).first(), QString("HOME"));
    QVERIFY(tabCaptions(*w).contains("Datalogging"));
    QCOMPARE(w->pcMainPageControl->currentIndex(), 0);
    saveShot(w.get(), "offline");
    w->pcMainPageControl->setCurrentIndex(1);
    saveShot(w.get(), "offline-operator-page");

    w->btnOfflineConfiguration->click();
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QCOMPARE(tabCaptions(*w), QStringList{"HOME"});
    QCOMPARE(w->ModelBox->currentIndex(), -1);
    QCOMPARE(w->ddFirmwareVersion->count(), 0);
    QVERIFY(!w->cbOptionEG->isChecked() && !w->cbOptionZL->isChecked());
    QCOMPARE(w->session().device.serialNumber(), -1);
    QCOMPARE(w->session().parameters.size(), size_t{0});
}

void ConfigformOfflineTest::notSelected_data() {
    QTest::addColumn<int>("series");
    QTest::newRow("fresh start") << -1;
    QTest::newRow("All") << 0;
    QTest::newRow("K Series") << 1;
    QTest::newRow("N Series") << 2;
}

// The first click of a fresh start, or after choosing a series, shows no model as chosen and asks for one.
void ConfigformOfflineTest::notSelected() {
    QFETCH(int, series);
    WindowFixture fixture;
    auto w = fixture.open();
    if (series >= 0)
        w->rbProdSeries[series]->click();
    QCOMPARE(w->ModelBox->currentText(), QString());
    w->btnOfflineConfiguration->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{"You have not selected a device for offline configuration."});
    QCOMPARE(fixture.boxes.shown[0].caption, QString("Please select device"));
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
}

void ConfigformOfflineTest::defaultConfigurationCreatedReloadedSaved() {
    WindowFixture fixture;
    auto w = fixture.open();
    w->show();
    // The model code carries the options, and so does the file name.
    const auto defaults = fixture.appDir() / "K115FC-EG_030701_dft.ini";
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    // Not the executable's folder: the application folder of the design (here the test's).
    QCOMPARE(w->defaultConfigurationPath(), defaults);
    QVERIFY(std::filesystem::exists(defaults));

    TabView* pressure = pageView(*w, 23);
    w->pcMainPageControl->setCurrentWidget(pressure);
    typeAndLeave(editOf(pressure, "EGPRESSMAX"), "0.5");
    QVERIFY(w->unsavedChanges());
    QCOMPARE(w->statusText(1), QString(" Status: configuration has been updated, please save."));

    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnSaveDefaultConfig->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Saved new default configuration for this model."));
    QVERIFY(!w->unsavedChanges());
    const std::string saved = fileText(defaults);
    QVERIFY(saved.find("EGPRESSMAX= 0.5\r\n") != std::string::npos);

    w->btnOfflineConfiguration->click();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    QCOMPARE(w->session().parametersById.at("EGPRESSMAX")->floatValue(), 0.5f);
    QCOMPARE(editOf(pageView(*w, 23), "EGPRESSMAX")->text(), QString("0.5"));

    // "Default Config." brings the saved defaults back over an edit, and counts as a change.
    w->session().parametersById.at("EGPRESSMAX")->setFloatValue(7);
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnLoadDefaultConfig->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Loaded default configuration for this model."));
    QCOMPARE(w->session().parametersById.at("EGPRESSMAX")->floatValue(), 0.5f);
    QVERIFY(w->unsavedChanges());

    // "Factory Config." goes back to the definitions' own value (10), asking first, as values would
    // be lost; the saved defaults stay as they are.
    QVERIFY(w->btnFactoryConfig->isEnabled());
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::No};
    w->btnFactoryConfig->click();
    QCOMPARE(fixture.boxes.texts().size(), 1);
    QCOMPARE(w->session().parametersById.at("EGPRESSMAX")->floatValue(), 0.5f);
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnFactoryConfig->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Loaded the factory configuration of this model."));
    QCOMPARE(w->session().parametersById.at("EGPRESSMAX")->floatValue(), 10.0f);
    QCOMPARE(editOf(pageView(*w, 23), "EGPRESSMAX")->text(), QString("10"));
    QCOMPARE(fileText(defaults), saved);
}

void ConfigformOfflineTest::defaultConfigurationPerOptions() {
    WindowFixture fixture;
    auto w = fixture.open();
    // K327FR has no pressure or formula page: EG and EL are not offered, and EG ticked before is left
    // out of its model code, so no default file is named after it.
    clickOption(*w, w->cbOptionEG);
    chooseModel(*w, "K327FR");
    QVERIFY(!w->cbOptionEG->isEnabled() && !w->cbOptionEL->isEnabled());
    QVERIFY(w->cbOptionTP->isEnabled() && w->cbOptionZL->isEnabled() && w->cbOptionZU->isEnabled());
    chooseModel(*w, "K115FC", "030701");
    QVERIFY(w->cbOptionEG->isEnabled() && w->cbOptionEL->isEnabled());
    enterOffline(*w, "K327FR");
    QCOMPARE(w->session().device.modelCode(), std::string("K327FR"));
    QVERIFY(!std::filesystem::exists(fixture.appDir() / "K327FR-EG_030702_dft.ini"));
    w->btnOfflineConfiguration->click();
    enterOffline(*w, "K327FR", {"TP"});
    QVERIFY(std::filesystem::exists(fixture.appDir() / "K327FR-TP_030702_dft.ini"));
    w->btnOfflineConfiguration->click();
    enterOffline(*w, "K327FR", {"TA"});
    QVERIFY(std::filesystem::exists(fixture.appDir() / "K327FR-TA_030702_dft.ini"));
}

void ConfigformOfflineTest::saveLoadAndExport() {
    WindowFixture fixture;
    TempDir files;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    w->session().parametersById.at("EGPRESSMAX")->setFloatValue(2.5f);

    const auto kxc = files.path() / "plant.kxc";
    fixture.boxes.files = {QString::fromStdString(kxc.string())};
    w->btnSaveConfiguration->click();
    TSaveExportForm* form = w->saveForm();
    QVERIFY(form && form->isVisible());
    QVERIFY(!form->tfCompany->isEnabled());
    form->tfCompany->setText("ignored");
    saveShot(form, "save-dialog");
    form->btnSave->click();
    QCOMPARE(fixture.boxes.fileDialogs.last().title, QString("Save Unit Values to file..."));
    QCOMPARE(fixture.boxes.fileDialogs.last().defaultSuffix, QString("kxc"));
    QCOMPARE(fixture.boxes.fileDialogs.last().fileName, QString("*.kxc"));
    QCOMPARE(fixture.boxes.texts().last(), QString("Saved configuration."));
    QCOMPARE(w->session().device.companyName(), std::string());
    QVERIFY(fileText(kxc).find("EGPRESSMAX= 2.5\r\n") != std::string::npos);

    const auto csv = files.path() / "plant.csv";
    fixture.boxes.files = {QString::fromStdString(csv.string())};
    w->btnSaveConfiguration->click();
    form = w->saveForm();
    form->rbExportCSV->click();
    QVERIFY(form->tfCompany->isEnabled());
    form->tfCompany->setText("Harbour Works");
    form->tfLocation->setText("Pier 4");
    form->rbSaveKXC->click();
    QVERIFY(!form->tfCompany->isEnabled());
    QCOMPARE(form->tfCompany->text(), QString("Harbour Works"));
    form->rbExportCSV->click();
    form->btnSave->click();
    const std::string exported = fileText(csv);
    QVERIFY(exported.find("Harbour Works") != std::string::npos);
    QVERIFY(exported.find("2.5") != std::string::npos);
    QVERIFY(exported.find("2,5") == std::string::npos);
    QVERIFY(exported.find(";") != std::string::npos);

    // Loading brings the file's values back, says so and counts as a change.
    w->session().parametersById.at("EGPRESSMAX")->setFloatValue(9);
    fixture.boxes.files = {QString::fromStdString(kxc.string())};
    w->btnLoadConfiguration->click();
    QCOMPARE(fixture.boxes.fileDialogs.last().title, QString("Load Unit Values from file..."));
    // The dialogs open in the folder used last.
    const QString folder = QFileInfo(QString::fromStdString(kxc.string())).absolutePath();
    QCOMPARE(fixture.boxes.fileDialogs.last().folder, folder);
    QCOMPARE(fixture.boxes.texts().last(),
             "Loaded configuration from " + QString::fromStdString(kxc.string()) + ".");
    QCOMPARE(w->session().parametersById.at("EGPRESSMAX")->floatValue(), 2.5f);
    QCOMPARE(w->statusText(1), QString(" Status: configuration has been updated, please save."));

    // A cancelled dialog changes nothing.
    fixture.boxes.shown.clear();
    w->btnLoadConfiguration->click();
    QCOMPARE(fixture.boxes.texts(), QStringList());

    // The save dialog keeps the window to itself; cancelling its file dialog returns to it, and it
    // goes with the session it would save.
    w->btnSaveConfiguration->click();
    QPointer<TSaveExportForm> open = w->saveForm();
    QCOMPARE(open->windowModality(), Qt::WindowModal);
    open->btnSave->click();
    QVERIFY(open->isVisible());
    QCOMPARE(fixture.boxes.texts(), QStringList());
    // The loaded file was not saved: leaving asks first.
    fixture.boxes.answers = {MessageBoxes::Discard};
    w->btnOfflineConfiguration->click();
    QVERIFY(waitUntil([&] { return open.isNull(); }, 2000));
    QCOMPARE(fixture.boxes.texts(), QStringList{"The offline configuration was changed and not saved.\r\n"
                                                "Leaving offline configuration drops the changes."});

    // The folder is remembered from one start to the next.
    w->close();
    auto next = fixture.open();
    next->show();
    enterOffline(*next, "K115FC", {"EG"}, "030701");
    next->btnLoadConfiguration->click();
    QCOMPARE(fixture.boxes.fileDialogs.last().folder, folder);
}

void ConfigformOfflineTest::savedConnectedNameProposed() {
    WindowFixture fixture;
    auto w = fixture.open();
    enterOffline(*w, "K327FR");
    w->session().device.setSerialNumber(1234);
    w->btnSaveConfiguration->click();
    w->saveForm()->btnSave->click();
    QCOMPARE(fixture.boxes.fileDialogs.last().fileName, QString("s-n0001234"));
}

// Whatever fails under a save (see saveFaults), the file it would replace stays byte for byte, no
// temporary file is left, the window says the save failed and the changes still count as unsaved.
void ConfigformOfflineTest::failedSavesKeepTheOldFilesAndSaySo() {
    WindowFixture fixture;
    TempDir files;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    TabView* pressure = pageView(*w, 23);
    w->pcMainPageControl->setCurrentWidget(pressure);
    typeAndLeave(editOf(pressure, "EGPRESSMAX"), "0.5");
    QVERIFY(w->unsavedChanges());
    const auto defaults = w->defaultConfigurationPath();
    const std::string oldDefaults = fileText(defaults);
    const std::string old = "[MODEL]\r\nID=K115FC-EG_030701\r\n";

    for (const SaveFault& fault : saveFaults()) {
        const QString reason = QString::fromStdString(platform::errorText(fault.error));
        for (const char* suffix : {"kxc", "csv", "txt"}) {
            const auto file = files.write(std::string("plant.") + suffix, old);
            fixture.boxes.files = {QString::fromStdString(file.string())};
            InjectedFaults faults;
            faults.onlyThisThread();
            faults.failNext(fault.call, fault.error);
            w->btnSaveConfiguration->click();
            TSaveExportForm* form = w->saveForm();
            (suffix == std::string("csv")   ? form->rbExportCSV
             : suffix == std::string("txt") ? form->rbExportTXT
                                            : form->rbSaveKXC)
                ->click();
            form->btnSave->click();
            const QString where = reason + " on ." + suffix;
            QVERIFY2(faults.calls(fault.call) == 1, qPrintable(where));
            QVERIFY2(fixture.boxes.texts().last() == "Unable to save configuration.", qPrintable(where));
            QVERIFY2(fileText(file) == old, qPrintable(where));
            QVERIFY2(w->unsavedChanges(), qPrintable(where));
        }
        QCOMPARE(files.names(), (std::vector<std::string>{"plant.csv", "plant.kxc", "plant.txt"}));

        InjectedFaults faults;
        faults.onlyThisThread();
        faults.failNext(fault.call, fault.error);
        fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
        w->btnSaveDefaultConfig->click();
        QVERIFY2(fixture.boxes.texts().last() == "Unable to save default configuration for this model.",
                 qPrintable(reason));
        QVERIFY2(fileText(defaults) == oldDefaults, qPrintable(reason));
        QVERIFY2(w->unsavedChanges(), qPrintable(reason));
    }
    QVERIFY(!temporaryLeftIn(fixture.appDir()));
}

// A default file that cannot be created, or one that cannot be read: the session has the
// definitions' defaults all the same, but "Default Config." must not report a file loaded.
void ConfigformOfflineTest::aDefaultFileThatCannotBeCreatedOrReadIsNotLoaded() {
    WindowFixture fixture;
    auto w = fixture.open();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    const auto defaults = w->defaultConfigurationPath();
    Parameter& pressure = *w->session().parametersById.at("EGPRESSMAX");
    QVERIFY(pressure.defaultFloat() != 0);

    for (const bool unreadable : {false, true}) {
        std::filesystem::remove(defaults);
        // A folder in its place reads as a file that cannot be read, for the superuser too.
        if (unreadable)
            std::filesystem::create_directory(defaults);
        pressure.setFloatValue(7);
        InjectedFaults faults;
        faults.onlyThisThread();
        faults.failNext(InjectedFaults::Call::Write, ENOSPC);
        fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
        w->btnLoadDefaultConfig->click();
        QCOMPARE(fixture.boxes.texts().last(),
                 QString("Unable to load default configuration for this model."));
        QCOMPARE(std::filesystem::is_directory(defaults), unreadable);
        QCOMPARE(pressure.floatValue(), pressure.defaultFloat());
        QVERIFY(!temporaryLeftIn(fixture.appDir()));
    }
}

// The port settings are saved when the window closes: a save that fails is shown with the file and
// the reason, and leaves the settings file as it was.
void ConfigformOfflineTest::failedSettingsSaveAtCloseIsShown() {
    WindowFixture fixture;
    const auto settings = platform::settingsFile();
    const std::string old = "[Modbus]\r\nRetries=5\r\n";
    std::ofstream(settings, std::ios::binary) << old;
    auto w = fixture.open();
    w->show();
    InjectedFaults faults;
    faults.onlyThisThread();
    faults.failNext(InjectedFaults::Call::Fsync, ENOSPC);
    fixture.boxes.shown.clear();
    w->close();
    QCOMPARE(fixture.boxes.shown.size(), 1);
    QCOMPARE(fixture.boxes.shown[0].text,
             "Unable to save the port settings.\r\n" +
                 QString::fromStdString(settings.string() + ": " + platform::errorText(ENOSPC)));
    QCOMPARE(fixture.boxes.shown[0].icon, MessageBoxes::Error);
    QCOMPARE(fileText(settings), old);
    QVERIFY(!temporaryLeftIn(fixture.appDir()));
}

// Leaving offline configuration and closing the window drop a configuration not saved: each asks
// first (Save / Discard / Cancel, Cancel by default), and asks nothing once it is saved.
void ConfigformOfflineTest::leavingAndClosingAskBeforeDroppingChanges() {
    WindowFixture fixture;
    TempDir files;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    w->btnOfflineConfiguration->click();
    QCOMPARE(fixture.boxes.texts(), QStringList{});
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());

    const QString question = "The offline configuration was changed and not saved.\r\n";
    const auto editPressure = [&](const QString& value) {
        TabView* pressure = pageView(*w, 23);
        w->pcMainPageControl->setCurrentWidget(pressure);
        typeAndLeave(editOf(pressure, "EGPRESSMAX"), value);
        fixture.boxes.shown.clear();
    };
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    editPressure("0.5");
    fixture.boxes.answers = {MessageBoxes::Cancel};
    w->btnOfflineConfiguration->click();
    QCOMPARE(fixture.boxes.texts(),
             QStringList{question + "Leaving offline configuration drops the changes."});
    QCOMPARE(fixture.boxes.shown[0].buttons, int(MessageBoxes::Save | MessageBoxes::Discard |
                                                 MessageBoxes::Cancel | MessageBoxes::NoByDefault));
    QCOMPARE(controlDifference(*w, WindowState::Offline), QString());

    // Save: the configuration file's dialog; cancelled, nothing is left.
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Save};
    w->btnOfflineConfiguration->click();
    QCOMPARE(fixture.boxes.fileDialogs.last().defaultSuffix, QString("kxc"));
    QCOMPARE(controlDifference(*w, WindowState::Offline), QString());
    const QString file = QString::fromStdString((files.path() / "plant.kxc").string());
    fixture.boxes.files = {file};
    fixture.boxes.shown.clear();
    fixture.boxes.answers = {MessageBoxes::Save, MessageBoxes::Ok};
    w->btnOfflineConfiguration->click();
    QCOMPARE(fixture.boxes.texts().last(), QString("Saved configuration."));
    QVERIFY(fileText(files.path() / "plant.kxc").find("EGPRESSMAX= 0.5\r\n") != std::string::npos);
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());

    enterOffline(*w, "K115FC", {"EG"}, "030701");
    editPressure("0.7");
    QCOMPARE(w->statusText(1), QString(" Status: configuration has been updated, please save."));
    fixture.boxes.answers = {MessageBoxes::Cancel};
    QVERIFY(!w->close());
    QCOMPARE(fixture.boxes.texts(), QStringList{question + "Closing Tessaline drops the changes."});
    QCOMPARE(fixture.boxes.shown[0].caption, QString("Tessaline"));
    QVERIFY(w->isVisible());
    fixture.boxes.answers = {MessageBoxes::Discard};
    QVERIFY(w->close());
}

// An entry the page rewrites on leaving the edit says so in the status bar; one it takes as typed
// leaves the status as it is.
void ConfigformOfflineTest::aRewrittenEntrySaysSo() {
    WindowFixture fixture;
    auto w = fixture.open();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    TabView* flowRate = pageView(*w, 12);
    w->pcMainPageControl->setCurrentWidget(flowRate);
    QLineEdit* period = editOf(flowRate, "FLOWRATECALC");
    typeAndLeave(period, "300");
    QCOMPARE(period->text(), QString("255"));
    QCOMPARE(w->statusText(1),
             " Status: " + QString::fromLatin1(w->session().parametersById.at("FLOWRATECALC")->name()) +
                 " = 300: at most 255 on this firmware (becomes 255)");
    typeAndLeave(period, "25");
    QCOMPARE(w->statusText(1), QString(" Status: configuration has been updated, please save."));
}

// Values changed behind the pages' back (a file, a read) reach a page when the page before it is left;
// leaving "Total B" makes "Total" and "Flow Rate" anew.
void ConfigformOfflineTest::leavingAPageRefreshesThePageAfterIt() {
    WindowFixture fixture;
    auto w = fixture.open();
    enterOffline(*w, "K115FC", {"EG"}, "030701");
    DataController& session = w->session();
    TabView* operatorPage = pageView(*w, 10);
    TabView* total = pageView(*w, 11);
    TabView* flowRate = pageView(*w, 12);
    w->pcMainPageControl->setCurrentWidget(operatorPage);
    session.parametersById.at("TOTALDEC")->setIntValue(3);
    session.parametersById.at("FLOWRATECALC")->setIntValue(77);

    w->pcMainPageControl->setCurrentWidget(flowRate);
    QVERIFY(choicesOf(total, "TOTALDEC").value(3)->isChecked());
    QCOMPARE(editOf(flowRate, "FLOWRATECALC")->text(), QString("10"));
    w->pcMainPageControl->setCurrentWidget(total);
    QCOMPARE(editOf(flowRate, "FLOWRATECALC")->text(), QString("10"));
    w->pcMainPageControl->setCurrentWidget(operatorPage);
    QCOMPARE(editOf(flowRate, "FLOWRATECALC")->text(), QString("77"));

    const QPointer<QGroupBox> totalFrame = total->groupBoxes().first();
    const QPointer<QGroupBox> flowRateFrame = flowRate->groupBoxes().first();
    w->pcMainPageControl->setCurrentWidget(pageView(*w, 14));
    w->pcMainPageControl->setCurrentWidget(total);
    settle();
    QVERIFY(!totalFrame && !flowRateFrame);
    QVERIFY(!total->groupBoxes().isEmpty() && !flowRate->groupBoxes().isEmpty());
}

QTEST_MAIN(ConfigformOfflineTest)
#include "ConfigformOfflineTest.moc"
