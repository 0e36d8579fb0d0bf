// The main window: construction, start-up, window states and status texts, the page control with
// its generated pages, the live refresh of the operator page and the About area.

#include "mainwindow/Configform.h"

#include "gui/Latin1.h"
#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/StatusPanel.h"
#include "mainwindow/AboutStatusBar.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/HomeSheet.h"
#include "mainwindow/Saveform.h"
#include "mainwindow/Startupform.h"
#include "pages/Tabviewclass.h"
#include "platform/AppPaths.h"
#include "platform/ErrorText.h"
#include "platform/IniFile.h"
#include "platform/NumberLocale.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int Margin = 4;
constexpr int ButtonHeight = 26;
constexpr int TopButtonWidth = 124;
constexpr int StatusTop = 38;
constexpr int StatusHeight = 22;
constexpr int PagesTop = 64;

const char* const NoDeviceText = " Current device: No device connected.";
// Where the settings file keeps the folder of the configuration file chosen last.
constexpr const char* FilesSection = "Files";
constexpr const char* LastFolderKey = "LastFolder";

QPushButton* button(const QString& caption, QWidget* parent, int left, int top, int width) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(left, top, width, ButtonHeight);
    return b;
}

} // namespace

TEConfigForm::TEConfigForm(const StartOptions& options, QWidget* parent) : QMainWindow(parent) {
    // Number texts keep the full stop whatever the user's locale says.
    platform::useFullStopInNumbers();
    QLocale::setDefault(QLocale::c());
    settingsPath_ = platform::settingsFile();

    setWindowTitle("Tessaline");
    // A narrow face, as the window's fixed geometry was laid out for: the common wide sans face
    // cuts unit texts and choices on the pages.
    setFont(QFont("Liberation Sans Narrow", 9));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);

    modbus = new TModbus(this);
    setStatusBar(modbus);
    modbus->SetAutoPort(true);
    modbus->SetBusAddress(1);
    progressBar = new QProgressBar(modbus);
    progressBar->setFixedWidth(180);
    progressBar->setAccessibleName("Progress");
    progressBar->setVisible(false);
    modbus->addPermanentWidget(progressBar);
    freshSession();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    buildTopBar(central);
    pcMainPageControl->addTab(new HomeSheet(*this), "HOME");
    connectControls();
    debugSheetTimer.setInterval(1000);

    formCreate(options);
}

TEConfigForm::~TEConfigForm() {
    debugSheetTimer.stop();
    destroyPages();
    session_.ReleaseParameters();
}

// ---- Building the form ----

void TEConfigForm::buildTopBar(QWidget* central) {
    btnLoadDefaultConfig = button("Default Config.", central, Margin + 2, 6, TopButtonWidth);
    btnLoadConfiguration =
        button("Load Config.", central, Margin + 2 + TopButtonWidth + 4, 6, TopButtonWidth);
    btnSaveConfiguration =
        button("Save Config.", central, Margin + 2 + 2 * (TopButtonWidth + 4), 6, TopButtonWidth);
    SaveConfigButton = button("Save Config.", central, 0, 0, TopButtonWidth);
    SaveConfigButton->setVisible(false);
    const int right = ClientWidth - Margin - 2;
    btnReadFromDevice = button("Read device", central, right - TopButtonWidth, 6, TopButtonWidth);
    btnWriteToDevice = button("Write to device", central, right - 2 * TopButtonWidth - 4, 6, TopButtonWidth);

    StatusBar1 = new AboutStatusBar(AboutAreaLeft, central);
    StatusBar1->setGeometry(Margin, StatusTop, ClientWidth - 2 * Margin, StatusHeight);
    StatusBar1->panel(0)->setText(NoDeviceText);

    // The page control takes the room between the top bar and the Modbus status bar.
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(Margin, PagesTop, Margin, Margin);
    pcMainPageControl = new QTabWidget(central);
    layout->addWidget(pcMainPageControl);
    pcMainPageControl->setUsesScrollButtons(true);
    pcMainPageControl->setAccessibleName("Pages");
}

void TEConfigForm::connectControls() {
    connectAfterRun(btnLoadDefaultConfig, &TEConfigForm::btnLoadDefaultConfigClick);
    connectAfterRun(btnLoadConfiguration, &TEConfigForm::btnLoadConfigurationClick);
    connect(btnSaveConfiguration, &QPushButton::clicked, this, &TEConfigForm::btnSaveConfigurationClick);
    connect(SaveConfigButton, &QPushButton::clicked, this, &TEConfigForm::SaveConfigButtonClick);
    connectAfterRun(btnWriteToDevice, &TEConfigForm::btnWriteToDeviceClick);
    connectAfterRun(btnReadFromDevice, &TEConfigForm::readDeviceClicked);
    connectAfterRun(btnConnectDevice, &TEConfigForm::btnConnectDeviceClick);
    connect(btnModbusConfig, &QPushButton::clicked, this, &TEConfigForm::btnModbusConfigClick);
    connectAfterRun(btnReadLogData, &TEConfigForm::btnReadLogDataClick);
    connectAfterRun(btnRestartDevice, &TEConfigForm::btnRestartDeviceClick);
    connectAfterRun(btnFactoryReset, &TEConfigForm::btnFactoryResetClick);
    connectAfterRun(btnCompare, &TEConfigForm::btnCompareClick);
    connectAfterRun(btnReport, &TEConfigForm::btnReportClick);
    connectAfterRun(btnJournal, &TEConfigForm::btnJournalClick);
    connectAfterRun(btnOfflineConfiguration, &TEConfigForm::btnOfflineConfigurationClick);
    connectAfterRun(btnSaveDefaultConfig, &TEConfigForm::btnSaveDefaultConfigClick);
    connectAfterRun(btnFactoryConfig, &TEConfigForm::btnFactoryConfigClick);
    for (int i = 0; i < rbProdSeries.size(); ++i)
        connect(rbProdSeries[i], &QRadioButton::clicked, this, [this, i] { rgProdSeriesClick(i); });
    connect(ModelBox, &QComboBox::activated, this, &TEConfigForm::ModelBoxChange);
    connect(ddFirmwareVersion, &QComboBox::activated, this, &TEConfigForm::ddFirmwareVersionChange);
    for (QCheckBox* box : optionBoxes())
        connect(box, &QCheckBox::clicked, this, [this, box] { optionClick(box); });
    connect(StatusBar1, &AboutStatusBar::aboutClicked, this, &TEConfigForm::StatusBar1Click);
    connect(pcMainPageControl, &QTabWidget::currentChanged, this, &TEConfigForm::onCurrentChanged);
    connect(&debugSheetTimer, &QTimer::timeout, this, &TEConfigForm::debugSheetTimerTimer);
    connectKeys();
}

void TEConfigForm::connectAfterRun(QPushButton* button, void (TEConfigForm::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { state_.whenIdle([this, handler] { (this->*handler)(); }); });
}

// The keyboard reaches what the mouse does: pages switch wherever the focus is, the main buttons have
// Alt keys (named in their tool tips, as the specified captions carry no mnemonic), and Tab goes
// through the top bar as it reads, "Write to device" before "Read device".
void TEConfigForm::connectKeys() {
    const auto key = [this](QKeySequence sequence, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto turnPage = [this](int step) {
        const int count = pcMainPageControl->count();
        if (count > 1)
            pcMainPageControl->setCurrentIndex((pcMainPageControl->currentIndex() + step + count) % count);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Tab), [turnPage] { turnPage(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [turnPage] { turnPage(1); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [turnPage] { turnPage(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [turnPage] { turnPage(-1); });

    const std::pair<QPushButton*, Qt::Key> buttons[] = {
        {btnConnectDevice, Qt::Key_C},     {btnReadFromDevice, Qt::Key_R},  {btnWriteToDevice, Qt::Key_W},
        {btnLoadConfiguration, Qt::Key_L}, {btnSaveConfiguration, Qt::Key_S}, {btnLoadDefaultConfig, Qt::Key_D},
        {btnModbusConfig, Qt::Key_P},      {btnOfflineConfiguration, Qt::Key_O}};
    for (const auto& [button, letter] : buttons) {
        const QKeySequence sequence(Qt::ALT | letter);
        button->setToolTip(sequence.toString(QKeySequence::NativeText));
        key(sequence, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
    setTabOrder(btnSaveConfiguration, btnWriteToDevice);
    setTabOrder(btnWriteToDevice, btnReadFromDevice);
}

// ---- Start-up ----

void TEConfigForm::formCreate(const StartOptions& options) {
    styleNumber_ = 1;
    const QString pictures =
        QString::fromStdString((platform::dataRoot() / "img").string()) + QString("/%1/").arg(styleNumber_);
    // Without an icon file the window keeps the system's icon.
    if (const QIcon icon(pictures + "icon.ico"); !icon.availableSizes().isEmpty()) {
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }

    TStartUpForm* screen = nullptr;
    if (options.startUpScreenMs > 0) {
        screen = new TStartUpForm(this, styleNumber_, latin1Text(session_.ToolVersionText()));
        screen->showAsStartUp(options.startUpScreenMs);
        QApplication::processEvents();
    }

    if (TModConfigForm* form = modbus->ConfigForm()) {
        form->setWindowTitle("Port Setup");
        form->SetSpeedIndex(BusInterface::Speed9600);
        form->SetDataBitsIndex(BusInterface::DataBits8);
        form->SetParityIndex(BusInterface::ParityNone);
        form->SetStopBitsIndex(BusInterface::StopBits1);
        form->SetProtocol(BusInterface::Rtu);
        form->lblResponseTimeout->setText("No response time-out");
    }
    session_.device.setSerialNumber(-1);
    setSessionState(0);
    StatusBar1->panel(0)->setText(NoDeviceText);

    if (screen) {
        screen->waitForTimer();
        screen->close();
        delete screen;
    }

    applyCommandLine(options.arguments);
    modelList_.clear();
    for (const std::string& model : DataController::ListModels())
        modelList_.append(latin1Text(model));
    modelFileList_.clear();
    for (const std::string& file : DataController::ListModelFiles())
        modelFileList_.append(latin1Text(file));
    // The model box is filled in every case, also after a configuration from the command line, so
    // that the offline model shows in it.
    fillModelBox();
    if (configFromCommandLine_ && sessionState() == 1)
        ModelBox->setCurrentIndex(
            ModelBox->findText(latin1Text(session_.device.modelCode()).section('-', 0, 0)));

    modbus->SetRtuTimeout(20);
    updateControls();
}

void TEConfigForm::applyCommandLine(const QStringList& arguments) {
    const CommandLine commandLine(arguments, QString::fromStdString(platform::executableDir().string()));
    passCode_ = commandLine.passCode();
    applyPassCode();
    const QString file = commandLine.configurationFile();
    if (file.isEmpty())
        return;
    // A stale shortcut or a mistyped name: the user hears which file and why, and the tool starts as
    // it does without one.
    const platform::IniFile probe(file.toStdString());
    if (!probe.found() || !probe.errorText().empty()) {
        const std::string reason = probe.found() ? probe.errorText()
                                                 : file.toStdString() + ": " + platform::errorText(ENOENT);
        ask("The configuration file could not be opened: " + QString::fromStdString(reason) +
                ".\r\nTessaline starts without it.",
            "Tessaline", MessageBoxes::Ok, MessageBoxes::Warning);
        return;
    }
    std::string errorText;
    session_.LoadConfiguration(file.toStdString(), true, sessionState() != 0, errorText);
    configFromCommandLine_ = true;
    if (!selectModel(1, session_.device.modelCode())) {
        // No configuration came from the command line: a later offline configuration is an ordinary
        // one, with its defaults and its pages.
        configFromCommandLine_ = false;
        return;
    }
    session_.device.setSerialNumber(0);
    // Loading the model set every parameter to its default: the file's values go in again now.
    session_.LoadConfiguration(file.toStdString(), true, true, errorText);
    buildPages();
}

void TEConfigForm::showEvent(QShowEvent* event) {
    if (!settingsLoaded_) {
        settingsLoaded_ = true;
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - frameGeometry().center() + pos());
        const platform::IniFile settings(settingsPath_);
        modbus->LoadSettings(settings);
        lastFolder_ = QString::fromStdString(settings.readString(FilesSection, LastFolderKey, ""));
    }
    QMainWindow::showEvent(event);
}

void TEConfigForm::closeEvent(QCloseEvent* event) {
    // The session must outlive the run that walks its values: the window closes after it.
    if (state_.busy()) {
        event->ignore();
        state_.whenIdle([this] { close(); });
        return;
    }
    if (!mayDropChanges("Closing Tessaline drops the changes.", "Tessaline")) {
        event->ignore();
        return;
    }
    platform::IniFile settings(settingsPath_);
    modbus->SaveSettings(settings);
    if (!lastFolder_.isEmpty())
        settings.writeString(FilesSection, LastFolderKey, lastFolder_.toStdString());
    if (!settings.save())
        ask(TModConfigForm::settingsNotSavedText(settings.errorText()), "Tessaline", MessageBoxes::Ok,
            MessageBoxes::Error);
    debugSheetTimer.stop();
    QMainWindow::closeEvent(event);
}

// ---- Session and state ----

void TEConfigForm::freshSession() {
    session_ = DataController(modbus);
    session_.progress = [this](size_t done, size_t total) { onProgress(done, total); };
}

void TEConfigForm::setSessionState(int state) {
    state_.setMode(static_cast<DataController::SessionMode>(state));
    session_.sessionMode = state;
}

void TEConfigForm::markUnsaved() {
    unsavedChanges_ = true;
    state_.changed();
    updateStatus();
}

void TEConfigForm::markKept() {
    unsavedChanges_ = false;
    state_.kept();
}

// A pass code given on the command line reaches every model loaded afterwards.
void TEConfigForm::applyPassCode() {
    if (passCode_)
        session_.SetPassCode(*passCode_);
}

void TEConfigForm::onProgress(size_t done, size_t total) {
    progressBar->setMaximum(static_cast<int>(total));
    progressBar->setValue(static_cast<int>(done));
    progressBar->setFormat(QString("parameter %1 of %2").arg(done).arg(total));
    progressBar->setVisible(done < total);
}

std::filesystem::path TEConfigForm::defaultConfigurationPath() const {
    return platform::appDataDir() / (session_.device.modelVersionId() + "_dft.ini");
}

QString TEConfigForm::statusText(int panel) const {
    return StatusBar1->panel(panel)->text();
}

void TEConfigForm::setStatus(int panel, const QString& text) {
    StatusBar1->panel(panel)->setText(text);
    StatusBar1->panel(panel)->repaint();
}

void TEConfigForm::message(const QString& text) {
    ask(text, "Tessaline", MessageBoxes::Ok, MessageBoxes::NoIcon);
}

MessageBoxes::Button TEConfigForm::ask(const QString& text, const QString& caption, int buttons,
                                       MessageBoxes::Icon icon) {
    return MessageBoxes::instance().ask(text, caption, buttons, icon);
}

void TEConfigForm::focusIfEnabled(QWidget* control) {
    if (control->isEnabled() && control->isVisible())
        control->setFocus();
}

// ---- States ----

void TEConfigForm::updateControls() {
    const int serial = session_.device.serialNumber();
    const bool none = serial == -1;
    const bool offline = serial == 0;
    const bool connected = !none && !offline;

    btnOfflineConfiguration->setText(offline ? "Leave offline configuration" : "Enter offline configuration");
    btnOfflineConfiguration->setEnabled(!connected);
    btnConnectDevice->setText(connected ? "Release device" : "Connect device");
    btnConnectDevice->setEnabled(!offline);
    ModelBox->setEnabled(none);
    ddFirmwareVersion->setEnabled(none);
    for (QPushButton* b : {btnLoadDefaultConfig, btnLoadConfiguration, btnSaveConfiguration})
        b->setEnabled(!none);
    btnWriteToDevice->setEnabled(connected);
    btnReadFromDevice->setEnabled(connected);
    btnModbusConfig->setEnabled(!offline);
    btnReadLogData->setText("Read log data");
    btnReadLogData->setEnabled(connected && session_.device.optionZL());
    if (connected && session_.device.firmwareVersion() > 12676 && !session_.device.optionZL()) {
        btnReadLogData->setText("Read daily totals");
        btnReadLogData->setEnabled(true);
    }
    btnRestartDevice->setEnabled(connected);
    btnFactoryReset->setEnabled(connected);
    btnCompare->setEnabled(!none);
    btnReport->setEnabled(connected);
    btnJournal->setEnabled(connected);
    // The way back to the definitions' own values once "Save Default" has replaced the model's defaults.
    btnFactoryConfig->setEnabled(offline);
    btnSaveDefaultConfig->setEnabled(offline);
    for (QCheckBox* box : optionBoxes())
        box->setEnabled(none && offered(box));
    updateStatus();
}

void TEConfigForm::updateStatus() {
    const Device& d = session_.device;
    const QString connectedText =
        " Current device: " + latin1Text(d.serialNumberText()) + "/" + latin1Text(d.modelCode());
    const QString version = "/" + latin1Text(d.firmwareVersionText());
    const int mode = sessionState();
    if (unsavedChanges_ && mode == 2) {
        setStatus(0, connectedText + latin1Text(d.optionText()) + version);
        setStatus(1, " Status: values need to be read from or written to the device");
    } else if (unsavedChanges_ && mode == 1) {
        setStatus(0, NoDeviceText);
        setStatus(1, " Status: configuration has been updated, please save.");
    } else if (mode == 1) {
        setStatus(0, NoDeviceText);
        setStatus(1, " Status: currently in offline mode.");
    } else if (mode == 2) {
        setStatus(0, connectedText + version);
        setStatus(1, " Status: connected");
    } else {
        setStatus(0, NoDeviceText);
        setStatus(1, " Status: no device detected.");
    }
}

// ---- Models ----

bool TEConfigForm::selectModel(int mode, const std::string& modelCode) {
    const Device& d = session_.device;
    std::string errorText;
    const bool loaded =
        mode != 2 ? session_.LoadOfflineModel(modelCode, errorText) : session_.LoadDeviceModel(errorText);
    if (loaded) {
        setSessionState(mode);
        if (!d.modelCode().empty() && !configFromCommandLine_) {
            if (mode == 2)
                state_.setLiveUpdate(true);
            loadDefaultConfiguration();
            // The pages show the default configuration, not the device's values.
            if (mode == 2)
                unsavedChanges_ = true;
            if (mode == 1)
                buildPages();
        }
        applyPassCode();
    } else {
        message(latin1Text(errorText));
        updateStatus();
    }
    showHome();
    pcMainPageControlChange();
    return loaded;
}

void TEConfigForm::fillModelBox() {
    ModelBox->clear();
    for (const QString& code : modelList_)
        if (seriesFilter_.isEmpty() || code.startsWith(seriesFilter_))
            ModelBox->addItem(code);
    // The first code filled in would show as chosen while the session has no model: nothing is
    // chosen until the user chooses.
    ModelBox->setCurrentIndex(-1);
}

bool TEConfigForm::loadDefaultConfiguration() {
    const auto path = defaultConfigurationPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        session_.LoadDefaults();
        // The session has the definitions' defaults all the same; "Default Config." must not say
        // that a file it could not create was loaded.
        if (!session_.SaveConfiguration(path.string(), "="))
            return false;
    } else if (!platform::IniFile(path).errorText().empty()) {
        // Loaded, a file that cannot be read would give every value as missing, not as its default.
        session_.LoadDefaults();
        return false;
    }
    std::string errorText;
    return session_.LoadConfiguration(path.string(), true, sessionState() != 0, errorText);
}

bool TEConfigForm::saveDefaultConfiguration() {
    return session_.SaveConfiguration(defaultConfigurationPath().string(), "=");
}

QStringList TEConfigForm::versionsOfModel(const QString& model) {
    QStringList versions;
    for (const std::string& version : DataController::ListVersions(latin1Bytes(model)))
        versions.append(latin1Text(version));
    if (!versions.isEmpty())
        return versions;
    for (const std::string& file : DataController::ListModelFiles()) {
        const QString name = latin1Text(file);
        if (name.startsWith(model + "_"))
            versions.append(name.mid(model.size() + 1));
    }
    return versions;
}

// ---- Pages ----

TabView* TEConfigForm::viewOfPage(int32_t pageNumber) const {
    for (TabView* view : pageViews_)
        if (view->pageIndex() == pageNumber)
            return view;
    return nullptr;
}

void TEConfigForm::buildPages() {
    const std::map<int32_t, std::string> names = session_.device.pageNames();
    bool isFirst = true;
    for (const auto& [number, caption] : names) {
        if (TabView* existing = viewOfPage(number)) {
            if (caption == "Ticket" || caption == "Total B" || caption == "Flow Rate B")
                existing->rebuild();
            continue;
        }
        auto* view = new TabView(pcMainPageControl, session_, isFirst, caption == "Device Info", number,
                                 number == OperatorPage ? state_.liveUpdateSwitch() : nullptr);
        connect(view, &TabView::valueChanged, this, &TEConfigForm::markUnsaved);
        connect(view, &TabView::valueRewritten, this,
                [this](const QString& note) { setStatus(1, " Status: " + note); });
        connect(view, &TabView::journalFailed, this, &TEConfigForm::journalFailed);
        pageViews_.append(view);
        isFirst = false;
    }
    refreshPages();
}

void TEConfigForm::refreshPages() {
    for (TabView* view : pageViews_) {
        view->refreshValues();
        view->updateLabels();
    }
    updateStatus();
}

void TEConfigForm::refreshPage(TabView* view) {
    view->refreshValues();
    view->updateLabels();
    updateStatus();
}

// Leaving a sheet brings the page after it up to date, the one "Next" leads to (leaving HOME, the
// first page). The places are those of the pages among the generated pages, in the definition's
// order: leaving one of the first three pages also rewrites every page's labels; the settings of the
// fourth, fifth and tenth pages shape the frames of the second and third, which are made anew.
void TEConfigForm::refreshPagesAfterLeaving(const QWidget* sheet) {
    constexpr int LabelledPlaces = 3;
    constexpr int ShapingPlaces[] = {3, 4, 9};
    constexpr int ShapedPlaces[] = {2, 1};
    const int place = static_cast<int>(pageViews_.indexOf(qobject_cast<const TabView*>(sheet)));
    TabView* next = pageViews_.value(place + 1);
    if (place >= 0 && place < LabelledPlaces) {
        if (next)
            next->refreshValues();
        for (TabView* view : pageViews_)
            view->updateLabels();
    } else if (std::ranges::find(ShapingPlaces, place) != std::end(ShapingPlaces)) {
        for (int shaped : ShapedPlaces)
            if (TabView* view = pageViews_.value(shaped))
                view->rebuild();
    } else if (next) {
        next->refreshValues();
        next->updateLabels();
    }
    updateStatus();
}

void TEConfigForm::destroyPages() {
    // A save dialog left open would save the session that goes with the pages.
    if (saveForm_)
        saveForm_->close();
    switchingPages_ = true;
    pcMainPageControl->setCurrentWidget(tsHome);
    currentIndex_ = 0;
    for (TabView* view : pageViews_) {
        pcMainPageControl->removeTab(pcMainPageControl->indexOf(view));
        delete view;
    }
    pageViews_.clear();
    switchingPages_ = false;
}

void TEConfigForm::showHome() {
    tsHome->setVisible(true);
    switchPage(tsHome);
}

// A switch the window makes itself runs no page-change handler: the status keeps what the operation
// that made it found, and the operation runs what it needs itself.
void TEConfigForm::switchPage(QWidget* sheet) {
    switchingPages_ = true;
    pcMainPageControl->setCurrentWidget(sheet);
    currentIndex_ = pcMainPageControl->currentIndex();
    switchingPages_ = false;
}

void TEConfigForm::onCurrentChanged(int index) {
    if (switchingPages_)
        return;
    switchingPages_ = true;
    pcMainPageControlChanging(currentIndex_);
    switchingPages_ = false;
    currentIndex_ = index;
    pcMainPageControlChange();
}

void TEConfigForm::pcMainPageControlChanging(int leftIndex) {
    const QString caption = pcMainPageControl->tabText(leftIndex);
    if (caption == "Flowmeter")
        buildPages();
    else if (caption != "Device Info")
        refreshPagesAfterLeaving(pcMainPageControl->widget(leftIndex));
}

void TEConfigForm::pcMainPageControlChange() {
    // The live refresh runs on the first page, the operator page.
    if (!pageViews_.isEmpty() && pcMainPageControl->currentWidget() == pageViews_.first()) {
        debugSheetTimer.start();
        debugSheetTimerTimer();
    } else {
        debugSheetTimer.stop();
    }
    refreshTicks_ = 0;
}

void TEConfigForm::debugSheetTimerTimer() {
    auto* view = qobject_cast<TabView*>(pcMainPageControl->currentWidget());
    if (!view || view->pageIndex() != OperatorPage || !state_.mayRefresh())
        return;
    if (++refreshTicks_ < LiveRefreshTicks)
        return;
    refreshTicks_ = 0;
    // What the user asks for meanwhile waits until the refresh is done with the values it walks.
    SessionState::Hold refreshing(state_, SessionState::Run::Refreshing);
    std::string errorText;
    for (int32_t page : {10, 11, 12}) {
        // Values the user changed on these pages and has not written stay as the user left them.
        const DeviceResult result = session_.RefreshValues(page);
        if (errorText.empty())
            errorText = result.message();
    }
    refreshPage(view);
    if (!errorText.empty()) {
        state_.setLiveUpdate(false);
        ask(latin1Text(errorText), "Communication error", MessageBoxes::Ok, MessageBoxes::Error);
    }
}

// ---- About area ----

void TEConfigForm::StatusBar1Click() {
    if (!StatusBar1->aboutHot())
        return;
    TStartUpForm about(this, styleNumber_, latin1Text(session_.ToolVersionText()));
    about.showAsInformation();
}
