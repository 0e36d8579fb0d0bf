/*
 * Gives main-window tests a window whose model data come from a chosen data root, which is set
 * when the fixture is built and undone when it ends, so a window must be opened while its fixture
 * lives. The helpers act as a user would, but each sets a combo box or check box itself and then
 * calls the window's own handler. controlDifference keeps, for each device state, which controls
 * must be enabled and reports the first one that is not, or a wrong button caption.
 */
#include "WindowFixture.h"

#include "gui/Modbus.h"
#include "pages/Tabviewclass.h"
#include "platform/AppPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>

WindowFixture::WindowFixture(const std::filesystem::path& dataRoot) {
    platform::setDataRoot(dataRoot);
}

WindowFixture::~WindowFixture() {
    platform::setDataRoot({});
}

// The program's name goes first, so the caller's arguments follow it as on a command line.
std::unique_ptr<TEConfigForm> WindowFixture::open(const QStringList& arguments, int startUpScreenMs) {
    QStringList all = {"tessaline"};
    all += arguments;
    return std::make_unique<TEConfigForm>(TEConfigForm::StartOptions{all, startUpScreenMs});
}

QString controlDifference(TEConfigForm& w, WindowState state) {
    // Each row's expected state comes from these three flags: for Offline the connect button
    // (!offline) must be disabled and Factory Config. enabled, and a Connected window with Write
    // to device disabled returns "Write to device is disabled".
    const bool none = state == WindowState::NoDevice;
    const bool connected = state == WindowState::Connected;
    const bool offline = state == WindowState::Offline;
    struct Row {
        const char* name;
        QWidget* control;
        bool enabled;
    };
    const Row rows[] = {
        {"offline button", w.btnOfflineConfiguration, !connected},
        {"connect button", w.btnConnectDevice, !offline},
        {"model box", w.ModelBox, none},
        {"revision box", w.ddFirmwareVersion, none},
        {"Default Config.", w.btnLoadDefaultConfig, !none},
        {"Load Config.", w.btnLoadConfiguration, !none},
        {"Save Config.", w.btnSaveConfiguration, !none},
        {"Write to device", w.btnWriteToDevice, connected},
        {"Read device", w.btnReadFromDevice, connected},
        {"Port Setup", w.btnModbusConfig, !offline},
        {"Restart device", w.btnRestartDevice, connected},
        {"Factory defaults", w.btnFactoryReset, connected},
        {"Factory Config.", w.btnFactoryConfig, offline},
        {"Save Default", w.btnSaveDefaultConfig, offline},
        {"EG", w.cbOptionEG, none},
        {"EL", w.cbOptionEL, none},
        {"TA", w.cbOptionTA, none},
        {"TP", w.cbOptionTP, none},
        {"ZL", w.cbOptionZL, none},
        {"ZP", w.cbOptionZP, none},
        {"ZU", w.cbOptionZU, none},
    };
    for (const Row& row : rows)
        if (row.control->isEnabled() != row.enabled)
            return QString("%1 is %2").arg(row.name, row.control->isEnabled() ? "enabled" : "disabled");
    // Captions are checked only once every enabled state matched, so the text names one difference
    // at a time.
    const QString offlineCaption = offline ? "Leave offline configuration" : "Enter offline configuration";
    if (w.btnOfflineConfiguration->text() != offlineCaption)
        return "offline button reads " + w.btnOfflineConfiguration->text();
    const QString connectCaption = connected ? "Release device" : "Connect device";
    if (w.btnConnectDevice->text() != connectCaption)
        return "connect button reads " + w.btnConnectDevice->text();
    // The log button is checked only outside Connected; when connected, either state passes.
    if (!connected && w.btnReadLogData->isEnabled())
        return "log button is enabled";
    return {};
}

void chooseModel(TEConfigForm& w, const QString& model, const QString& version) {
    // findText gives -1 for an unknown model, which leaves the box with no current item before the
    // handler runs.
    w.ModelBox->setCurrentIndex(w.ModelBox->findText(model));
    w.ModelBoxChange();
    if (!version.isEmpty()) {
        w.ddFirmwareVersion->setCurrentIndex(w.ddFirmwareVersion->findText(version));
        w.ddFirmwareVersionChange();
    }
}

void clickOption(TEConfigForm& w, QAbstractButton* box) {
    // The state is flipped before the handler runs, so the handler sees the new check state.
    box->setChecked(!box->isChecked());
    w.optionClick(qobject_cast<QCheckBox*>(box));
}

void enterOffline(TEConfigForm& w, const QString& model, const QStringList& options, const QString& version) {
    chooseModel(w, model, version);
    // Every check box whose text equals the option is toggled, not set, so naming an option that
    // is already checked unchecks it.
    for (const QString& option : options)
        for (QCheckBox* box : w.findChildren<QCheckBox*>())
            if (box->text() == option)
                clickOption(w, box);
    w.btnOfflineConfiguration->click();
}

bool linkPort(TEConfigForm& w, int com) {
    w.modbus->SetPortNumber(com);
    // False when the LED panel never shows "1" within the wait.
    return waitUntil([&] { return w.modbus->panelText(TModbus::PanelLed) == "1"; });
}

TabView* pageView(TEConfigForm& w, int pageNumber) {
    // Matches the page's own number, not its tab position; the first match wins.
    for (TabView* view : w.pageViews())
        if (view->pageIndex() == pageNumber)
            return view;
    return nullptr;
}

QStringList tabCaptions(TEConfigForm& w) {
    QStringList captions;
    for (int i = 0; i < w.pcMainPageControl->count(); ++i)
        captions.append(w.pcMainPageControl->tabText(i));
    return captions;
}
