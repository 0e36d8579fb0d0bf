#pragma once

#include "engine/Datacontrollerclass.h"
#include "engine/SessionState.h"
#include "gui/MessageBoxes.h"
#include "mainwindow/ConfigformControls.h"
#include "mainwindow/Saveform.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

class AboutStatusBar;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class StatusPanel;
class TabView;
class TModbus;

// The tool's main window: the configuration session and the Modbus component, the status texts of
// the device and the session, the HOME sheet (HomeSheet) with the device buttons and the offline
// configuration, and one generated page per page of the loaded model. Its controls are those of
// ConfigformControls. Handlers gather input, call the session and
// show the result; the device work is the session's.
class TEConfigForm : public QMainWindow, public ConfigformControls {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 783;
    static constexpr int ClientHeight = 683;
    static constexpr int AboutAreaLeft = 670;
    static constexpr int LiveRefreshTicks = 10;
    static constexpr int OperatorPage = 10;

    struct StartOptions {
        QStringList arguments;
        // The start-up screen stays at least this long; 0 shows none.
        int startUpScreenMs = 1000;
    };

    // Shows the log reader window (which lives in its own folder) for the Modbus component and returns
    // once the user closed it.
    using LogWindowOpener =
        std::function<void(TModbus& modbus, DataController& session, QWidget* mainWindow)>;

    explicit TEConfigForm(const StartOptions& options, QWidget* parent = nullptr);
    ~TEConfigForm() override;
    // What "Read log data" opens; without an opener the user is told that the log reader is missing.
    void setLogWindowOpener(LogWindowOpener opener) { logWindowOpener_ = std::move(opener); }

    QTimer debugSheetTimer;

    // ---- State ----
    DataController& session() { return session_; }
    int sessionState() const { return state_.mode(); }
    bool unsavedChanges() const { return unsavedChanges_; }
    bool configFromCommandLine() const { return configFromCommandLine_; }
    bool liveUpdate() const { return state_.liveUpdate(); }
    int refreshTicks() const { return refreshTicks_; }
    // A read of all values began and has not yet succeeded.
    bool readInProgress() const { return state_.readPending(); }
    const SessionState& state() const { return state_; }
    const QList<TabView*>& pageViews() const { return pageViews_; }
    const QStringList& modelList() const { return modelList_; }
    const QStringList& modelFileList() const { return modelFileList_; }
    QString statusText(int panel) const;
    // The save dialog the save or export form prepares, and the texts it fills.
    MessageBoxes::FileDialog& saveDialog() { return saveDialog_; }
    TSaveExportForm* saveForm() const { return saveForm_; }
    // The model's default configuration file: the application folder, the model-version id, "_dft.ini".
    std::filesystem::path defaultConfigurationPath() const;

    // ---- Operations ----
    void updateControls();
    void updateStatus();
    void buildPages();
    // Every page's values and labels.
    void refreshPages();
    // What a page change brings up to date, by the sheet that was left.
    void refreshPagesAfterLeaving(const QWidget* sheet);
    // One page's values and labels (the live refresh's operator page).
    void refreshPage(TabView* view);
    bool selectModel(int mode, const std::string& modelCode);
    void fillModelBox();
    bool loadDefaultConfiguration();
    bool saveDefaultConfiguration();
    // The firmware versions offered for a model: those of its files' VERSION lines, else those of its
    // file names, so that a model without VERSION lines can be configured all the same.
    static QStringList versionsOfModel(const QString& model);

    // ---- Handlers ----
    void StatusBar1Click();
    void pcMainPageControlChanging(int leftIndex);
    void pcMainPageControlChange();
    void debugSheetTimerTimer();
    // Device workflows.
    void btnConnectDeviceClick();
    bool connectDevice();
    void btnReadFromDeviceClick();
    void btnWriteToDeviceClick();
    // True when every value was written.
    bool writeValues();
    void btnRestartDeviceClick();
    void btnFactoryResetClick();
    void btnReadLogDataClick();
    void btnModbusConfigClick();
    // The pages against the device as last read, or offline against a configuration file.
    void btnCompareClick();
    // The commissioning report (HTML or PDF) of the device as last read, and its journal of writes.
    void btnReportClick();
    void btnJournalClick();
    // The report from the button or the save-or-export dialog; false when the user cancelled the file
    // dialog.
    bool saveReport();
    // Offline configuration and files.
    void rgProdSeriesClick(int item);
    void ModelBoxChange();
    void ddFirmwareVersionChange();
    void optionClick(QCheckBox* box);
    void btnOfflineConfigurationClick();
    void btnSaveDefaultConfigClick();
    void btnLoadDefaultConfigClick();
    void btnFactoryConfigClick();
    void btnLoadConfigurationClick();
    void btnSaveConfigurationClick();
    // False when the user cancelled the file dialog.
    bool SaveConfigButtonClick();
    QString lastFolder() const { return lastFolder_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopBar(QWidget* central);
    void connectControls();
    void connectKeys();
    void offerModelOptions();
    bool offered(const QCheckBox* box) const;
    void formCreate(const StartOptions& options);
    void applyCommandLine(const QStringList& arguments);

    void freshSession();
    void destroyPages();
    void setSessionState(int state);
    void setStatus(int panel, const QString& text);
    void showHome();
    void switchPage(QWidget* sheet);
    // Connects a button whose work needs the bus or replaces the session: clicked while a run holds
    // the bus, the work waits for the run's end.
    void connectAfterRun(QPushButton* button, void (TEConfigForm::*handler)());
    bool valuesWithinLimits();
    void warnOfLimits();
    void markUnsaved();
    // A line of the journal of writes could not be written: said at once, the write goes on.
    void journalFailed(const QString& failure);
    // The session's values are written or saved: nothing of the user's is at stake.
    void markKept();
    // Asks before changes not yet written or saved are dropped (Write or Save / Discard / Cancel);
    // true when they may go: nothing at stake, written or saved first, or discarded.
    bool mayDropChanges(const QString& consequence, const QString& caption);
    bool writeFirst();
    bool saveFirst();
    void readDeviceClicked();
    void applyPassCode();
    void onProgress(size_t done, size_t total);
    void onCurrentChanged(int index);
    void focusIfEnabled(QWidget* control);
    bool selectPickedModel();
    // Opens the page of that number at the control of the parameter (the compare view's double-click).
    void openPageAt(int32_t page, const QString& id);
    // The option box of a code ("EG"), or nullptr.
    QCheckBox* optionBox(const std::string& code) const;
    TabView* viewOfPage(int32_t pageNumber) const;
    void message(const QString& text);
    MessageBoxes::Button ask(const QString& text, const QString& caption, int buttons,
                             MessageBoxes::Icon icon);

    DataController session_;
    SessionState state_;
    std::filesystem::path settingsPath_;
    int styleNumber_ = 1;
    bool unsavedChanges_ = false;
    bool configFromCommandLine_ = false;
    int refreshTicks_ = 0;
    bool settingsLoaded_ = false;
    bool switchingPages_ = false;
    int currentIndex_ = 0;
    std::optional<int> passCode_;
    QList<TabView*> pageViews_;
    QStringList modelList_;
    QStringList modelFileList_;
    QStringList versionList_;
    QString seriesFilter_;
    QString companyName_;
    QString deviceLocation_;
    MessageBoxes::FileDialog saveDialog_;
    // The folder of the configuration file chosen last, kept in the settings file.
    QString lastFolder_;
    // The options the chosen model's definitions use; the other option boxes are not offered.
    std::set<std::string> modelOptions_;
    QPointer<TSaveExportForm> saveForm_;
    LogWindowOpener logWindowOpener_;
};
