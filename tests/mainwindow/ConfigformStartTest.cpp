// Starting the tool: the window and its HOME sheet, the command line, the start-up screen, the About
// area, the single instance and what assistive technology reads.

#include "WindowFixture.h"

#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/StatusPanel.h"
#include "mainwindow/AboutStatusBar.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/Selectunitform.h"
#include "mainwindow/Startupform.h"
#include "pages/Tabviewclass.h"
#include "platform/InstanceLock.h"
#include "support/CommandRun.h"

#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <fstream>
#include <functional>
#include <regex>

namespace {

// Each call builds its own WindowFixture and window, apart from the caller's, and returns
// folder/name; the tag goes into TAGNUMBER so that a test can tell whose values reached a session,
// for example 4711 for one file against 815 for another.
std::filesystem::path savedConfiguration(const std::filesystem::path& folder, const std::string& name,
                                         int64_t tag) {
    // An offline session of the demo flow computer with one value changed, saved as a user would.
    WindowFixture fixture;
    auto w = fixture.open();
    enterOffline(*w, "K115FC", {}, "030701");
    w->session().parametersById.at("TAGNUMBER")->setIntValue(tag);
    const auto path = folder / name;
    // The second argument "=" is the separator written between key and value, the same sign the
    // MODEL regex in commandLineFileThatFailsToLoad expects.
    w->session().SaveConfiguration(path.string(), "=");
    return path;
}

// With no accessible interface the name is an empty QString, so a comparison fails instead of
// dereferencing null.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

// QTEST_MAIN runs every private slot as its own test; each slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class ConfigformStartTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnHomeWithoutPictures();
    void commandLineArguments_data();
    void commandLineArguments();
    void configurationFileFromCommandLine();
    void commandLineFileThatFailsToLoad();
    void commandLineFileThatIsNotThere();
    void passCodeReachesTheModel();
    void startUpScreenStaysOneSecond();
    void aboutArea();
    void selectDeviceDialog();
    void secondInstanceExits();
    void statusPanelsSpeak();
    void modelWithoutVersionLine();
};

// A data root without img/ (no icon, logo or url.txt): the tool starts all the same.
void ConfigformStartTest::startsOnHomeWithoutPictures() {
    // The root holds only lib/cfg, a symlink to the real definitions, so the tool finds its models
    // while img/ (icon, logo, url.txt) is absent.
    TempDir root;
    std::filesystem::create_directories(root.path() / "lib");
    std::filesystem::create_directory_symlink(std::filesystem::path(TESSALINE_DATA_DIR) / "lib" / "cfg",
                                              root.path() / "lib" / "cfg");
    WindowFixture fixture(root.path());
    auto w = fixture.open();
    w->show();
    QCOMPARE(w->windowTitle(), QString("Tessaline"));
    // The window is expected at a fixed size of 783 by 683.
    QCOMPARE(w->size(), QSize(783, 683));
    QCOMPARE(tabCaptions(*w), QStringList{"HOME"});
    QVERIFY(w->lblInstructions->text().startsWith("Please connect your device to the communications bus"));
    QVERIFY(w->lblInstructions->text().endsWith("click 'Enter offline configuration'."));
    QCOMPARE(w->statusText(0), QString(" Current device: No device connected."));
    QCOMPARE(w->statusText(1), QString(" Status: no device detected."));
    QCOMPARE(w->statusText(2), QString("About..."));
    QCOMPARE(w->modelList(), (QStringList{"K115FC", "K327FR", "N119BT"}));
    QCOMPARE(w->ModelBox->count(), 3);
    QCOMPARE(w->ddFirmwareVersion->currentText(), QString("Any revision"));
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
    QCOMPARE(w->session().device.serialNumber(), -1);
    QCOMPARE(w->modbus->ConfigForm()->lblResponseTimeout->text(), QString("No response time-out"));
    // No caption is cut: every button is at least as wide as its text needs.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisibleTo(w.get()))
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8, qPrintable(b->text()));
    // saveShot is taken after the show() above, so the picture has the laid-out buttons whose
    // widths were just checked.
    saveShot(w.get(), "no-device");
}

void ConfigformStartTest::commandLineArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("passCode");
    QTest::addColumn<QString>("file");
    // This folder must match the one given to CommandLine in commandLineArguments: a "-name.kxc"
    // argument drops its dash and is joined to it, so "-setup.kxc" becomes "/opt/tool/setup.kxc".
    const QString folder = "/opt/tool";
    // Only the exact "/592614" counts as a pass code; "/5926140" and "592614" without the slash
    // yield none.
    QTest::newRow("pass code") << QStringList{"tessaline", "/592614"} << true << QString();
    QTest::newRow("pass code and more") << QStringList{"tessaline", "/5926140"} << false << QString();
    QTest::newRow("pass code without slash") << QStringList{"tessaline", "592614"} << false << QString();
    QTest::newRow("file in the program's folder")
        << QStringList{"tessaline", "-setup.kxc"} << false << folder + "/setup.kxc";
    QTest::newRow("first file only") << QStringList{"tessaline", "-a.kxc", "-b.kxc"} << false
                                     << folder + "/a.kxc";
    QTest::newRow("upper case is no configuration")
        << QStringList{"tessaline", "-a.KXC"} << false << QString();
    QTest::newRow("both") << QStringList{"tessaline", "-a.kxc", "/592614"} << true << folder + "/a.kxc";
}

void ConfigformStartTest::commandLineArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, passCode);
    QFETCH(QString, file);
    // The argument lists include the program name first, as Qt hands them over; the second
    // argument is the folder that relative configuration files are resolved against.
    const CommandLine commandLine(arguments, "/opt/tool");
    QCOMPARE(commandLine.passCode().has_value(), passCode);
    QCOMPARE(commandLine.configurationFile(), file);
}

// A file named as Linux users name files is loaded from there, and its values (not the model's
// defaults) reach the offline session and its pages.
void ConfigformStartTest::configurationFileFromCommandLine() {
    TempDir folder;
    // Two saved files with different tags: the session must end with 4711, so only the first file
    // on the command line is loaded.
    const auto file = savedConfiguration(folder.path(), "setup.kxc", 4711);
    const auto other = savedConfiguration(folder.path(), "other.kxc", 815);
    WindowFixture fixture;
    auto w = fixture.open({QString::fromStdString(file.string()), QString::fromStdString(other.string())});
    QVERIFY(w->configFromCommandLine());
    QCOMPARE(w->sessionState(), 1);
    // After loading the file the serial number reads 0, not the -1 of a window with no device (see
    // startsOnHomeWithoutPictures).
    QCOMPARE(w->session().device.serialNumber(), 0);
    QCOMPARE(w->ModelBox->currentText(), QString("K115FC"));
    QCOMPARE(controlDifference(*w, WindowState::Offline), QString());
    QCOMPARE(w->statusText(1), QString(" Status: currently in offline mode."));
    QCOMPARE(w->session().parametersById.at("TAGNUMBER")->intValue(), int64_t{4711});
    QVERIFY(tabCaptions(*w).contains("Device Info"));
    // The command line's file is no default configuration: none was written for it.
    QVERIFY(!std::filesystem::exists(fixture.appDir() / "K115FC_030701_dft.ini"));
}

// A file of a model without definitions loads nothing; offline configuration afterwards is an ordinary
// one, with the model's pages.
void ConfigformStartTest::commandLineFileThatFailsToLoad() {
    TempDir folder;
    const auto file = savedConfiguration(folder.path(), "unknown.kxc", 4711);
    // The stream is closed before the ofstream below reopens the same file for writing.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The capture group keeps "MODEL" and its "=" with any spacing, and $1 writes them back
    // unchanged, so only the model code becomes K999XX.
    const std::regex model("(MODEL\\s*=\\s*)K115FC");
    // Checked first, so the replacement cannot silently do nothing and leave a loadable K115FC
    // file.
    QVERIFY(std::regex_search(text, model));
    std::ofstream(file, std::ios::binary) << std::regex_replace(text, model, "$1K999XX");
    WindowFixture fixture;
    auto w = fixture.open({QString::fromStdString(file.string())});
    QVERIFY(!w->configFromCommandLine());
    QCOMPARE(w->sessionState(), 0);
    enterOffline(*w, "K115FC", {}, "030701");
    QCOMPARE(w->sessionState(), 1);
    QVERIFY(tabCaptions(*w).contains("Device Info"));
}

// A stale desktop shortcut: the box names the file and the reason, and the tool starts as without it.
void ConfigformStartTest::commandLineFileThatIsNotThere() {
    TempDir folder;
    // The path is never created, which stands in for a shortcut to a deleted file.
    const auto missing = folder.path() / "gone.kxc";
    WindowFixture fixture;
    auto w = fixture.open({QString::fromStdString(missing.string())});
    const QStringList texts = fixture.boxes.texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("The configuration file could not be opened: ") &&
                 texts[0].endsWith("gone.kxc: No such file or directory.\r\nTessaline starts without it."),
             qPrintable(texts[0]));
    QVERIFY(!w->configFromCommandLine());
    QCOMPARE(w->sessionState(), 0);
    QCOMPARE(controlDifference(*w, WindowState::NoDevice), QString());
}

void ConfigformStartTest::passCodeReachesTheModel() {
    WindowFixture fixture;
    // Both windows come from one fixture; only the one opened with "/592614" may carry that value
    // in passCode.
    auto with = fixture.open({"/592614"});
    enterOffline(*with, "K115FC", {}, "030701");
    QCOMPARE(with->session().parametersById.at("passCode")->intValue(), int64_t{592614});
    auto without = fixture.open();
    enterOffline(*without, "K115FC", {}, "030701");
    QVERIFY(without->session().parametersById.at("passCode")->intValue() != 592614);
}

void ConfigformStartTest::startUpScreenStaysOneSecond() {
    WindowFixture fixture;
    // fixture.open blocks while the start-up screen is up, so the check runs from a timer that
    // fires every 100 ms inside that wait and looks through the top-level widgets.
    bool screenSeen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* screen = qobject_cast<TStartUpForm*>(top); screen && screen->isVisible()) {
                screenSeen = true;
                QCOMPARE(screen->size(), QSize(400, 283));
                QCOMPARE(screen->versionLabel()->text(), QString("Version: 3.4"));
                QCOMPARE(screen->nameLabel()->text(), QString("Tessaline"));
                QVERIFY(screen->logoLabel()->pixmap().isNull() == false);
                saveShot(screen, "start-up-screen");
            }
    });
    probe.start(100);
    QElapsedTimer clock;
    clock.start();
    // Passing StartUpMs makes open keep the screen for its full time, which the elapsed check of
    // at least 1000 ms then measures.
    auto w = fixture.open({}, TStartUpForm::StartUpMs);
    QVERIFY(clock.elapsed() >= 1000);
    QVERIFY(screenSeen);
}

void ConfigformStartTest::aboutArea() {
    WindowFixture fixture;
    auto w = fixture.open();
    w->show();
    // A click left of the About area opens nothing.
    QTest::mouseClick(w->StatusBar1, Qt::LeftButton, {}, QPoint(TEConfigForm::AboutAreaLeft - 10, 10));
    QVERIFY(!w->StatusBar1->aboutHot());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Inside it, the start-up screen opens as an information window and closes on a click.
    QString modalShown;
    // The click below blocks inside the modal's own event loop, so this timer callback runs within
    // that loop: it retries every 20 ms until a modal exists, records its class name, then clicks
    // it closed so the test can go on; std::function lets the lambda schedule itself again.
    std::function<void()> closeModal = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(20, closeModal);
            return;
        }
        modalShown = modal->metaObject()->className();
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(50, 50));
    };
    QTimer::singleShot(20, closeModal);
    QTest::mouseClick(w->StatusBar1, Qt::LeftButton, {}, QPoint(TEConfigForm::AboutAreaLeft + 10, 10));
    QCOMPARE(modalShown, QString("TStartUpForm"));
}

void ConfigformStartTest::selectDeviceDialog() {
    // Three dialogs share one choice string: cancelling and connecting with nothing chosen must
    // both leave "kept", and only picking index 1 writes "K327FR_030702".
    const QStringList names{"K115FC_030701", "K327FR_030702"};
    QString choice = "kept";
    TformSelectUnit cancelled(nullptr, names, choice);
    // A zero-length timer fires once exec() has started its loop, so the click reaches a dialog
    // that is already running.
    QTimer::singleShot(0, [&] { cancelled.btnCancel->click(); });
    cancelled.exec();
    QCOMPARE(choice, QString("kept"));
    QCOMPARE(cancelled.ddDevice->count(), 2);

    TformSelectUnit nothingChosen(nullptr, names, choice);
    QTimer::singleShot(0, [&] { nothingChosen.btnConnect->click(); });
    nothingChosen.exec();
    QCOMPARE(choice, QString("kept"));

    TformSelectUnit picked(nullptr, names, choice);
    QTimer::singleShot(0, [&] {
        picked.ddDevice->setCurrentIndex(1);
        picked.btnConnect->click();
    });
    picked.exec();
    QCOMPARE(choice, QString("K327FR_030702"));
}

void ConfigformStartTest::secondInstanceExits() {
    TempDir runtime;
    // Pointing XDG_RUNTIME_DIR at a temporary folder keeps this lock apart from any other running
    // copy of the tool.
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    platform::InstanceLock first("$myprogram$");
    QVERIFY(first.acquired());
    // A second lock with the same name fails while the first is held, which shows the lock is
    // taken before the program is started.
    QVERIFY(!platform::InstanceLock("$myprogram$").acquired());
    // The child program gets the offscreen platform so that it can start without a display.
    ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    const CommandResult second = runCommand(TESSALINE_PROGRAM_PATH, {});
    // A second instance ends with exit code 255 and prints nothing to standard output or standard
    // error.
    QCOMPARE(second.exitCode, 255);
    QCOMPARE(QString::fromStdString(second.out + second.err), QString());
}

void ConfigformStartTest::statusPanelsSpeak() {
    WindowFixture fixture;
    auto w = fixture.open();
    // The status panel's accessible name follows its text, before and after entering offline
    // configuration.
    QCOMPARE(accessibleName(w->StatusBar1->panel(1)), QString(" Status: no device detected."));
    QCOMPARE(accessibleName(w->modbus->panel(TModbus::PanelState)),
             w->modbus->panelText(TModbus::PanelState));
    enterOffline(*w, "K327FR");
    QCOMPARE(accessibleName(w->StatusBar1->panel(1)), QString(" Status: currently in offline mode."));
}

// Definition files without VERSION lines still offer the versions in their names.
void ConfigformStartTest::modelWithoutVersionLine() {
    TempDir root;
    const auto data = std::filesystem::path(TESSALINE_DATA_DIR) / "lib" / "cfg";
    std::filesystem::create_directories(root.path() / "lib" / "cfg" / "dev" / "lbl");
    // Only lists.ini, the label file and the model's definition file are placed in the new root,
    // so K327FR is the one model with definitions there.
    std::filesystem::copy_file(data / "lists.ini", root.path() / "lib" / "cfg" / "lists.ini");
    std::filesystem::copy_file(data / "dev" / "lbl" / "K327FR_030702_lbls.cfg",
                               root.path() / "lib" / "cfg" / "dev" / "lbl" / "K327FR_030702_lbls.cfg");
    std::ifstream in(data / "dev" / "K327FR_030702.cfg", std::ios::binary);
    std::ofstream out(root.path() / "lib" / "cfg" / "dev" / "K327FR_030702.cfg", std::ios::binary);
    // rfind with position 0 matches only at the start of the line, so each line beginning with
    // "VERSION=" is dropped and every other line is copied.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VERSION=", 0) != 0)
            out << line << "\n";
    out.close();

    WindowFixture fixture(root.path());
    auto w = fixture.open();
    chooseModel(*w, "K327FR");
    // With no VERSION lines, the version offered comes from the file name K327FR_030702.
    QCOMPARE(w->ddFirmwareVersion->currentText(), QString("030702"));
    w->btnOfflineConfiguration->click();
    QCOMPARE(w->sessionState(), 1);
    // More than three page views and no message box show that the model loaded fully without its
    // VERSION lines.
    QVERIFY(w->pageViews().size() > 3);
    QCOMPARE(fixture.boxes.texts(), QStringList());
}

// QTEST_MAIN creates the application object the widgets need and runs the slots of
// ConfigformStartTest in the order they are declared.
QTEST_MAIN(ConfigformStartTest)
#include "ConfigformStartTest.moc"
