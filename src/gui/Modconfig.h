#pragma once

#include "comm/PortSettings.h"
#include "platform/PortCatalog.h"
#include "platform/PortMonitor.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <set>

class NumberField;
class PortComboBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QStatusBar;
class QWidget;
class BusInterface;
class TBusMonitorForm;
class TScanBusForm;
class TModThread;

namespace platform {
class IniFile;
}

// The modeless "Port Setup" window of the Modbus component: the COM ports of this computer, the line
// settings, protocol, slave address, tries and time-outs. Every change reaches the worker at once;
// closing only hides the window. The setters are how the rest of the tool changes these values: they
// do nothing while "&Lock settings" is ticked or when the value is the one shown, ignore values out of
// range, and otherwise act as if the user had made the change.
class TModConfigForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxPort = portsettings::PortNumberRange.high;
    static constexpr const char* NoPortEntry = "<< No port selected >>";
    // The entry after the COM ports that selects the network port of the fields below the list.
    static constexpr const char* NetworkEntry = "Network";

    // worker may be nullptr (the status line then says so); monitorSource is how ports are watched.
    explicit TModConfigForm(
        TModThread* worker, QWidget* parent = nullptr,
        platform::PortMonitor::Source monitorSource = platform::PortMonitor::Source::Automatic);
    ~TModConfigForm() override;

    // The controls, named as the window's designer names them.
    PortComboBox* ddPort = nullptr;
    QComboBox* ddSpeed = nullptr;
    QComboBox* ddDataBits = nullptr;
    QComboBox* ddParity = nullptr;
    QComboBox* ddStopBits = nullptr;
    // The network port, shown while the "Network" entry is selected: kind, host and TCP port.
    QWidget* rowsNetwork = nullptr;
    QComboBox* ddNetworkKind = nullptr;
    QLineEdit* tfNetworkHost = nullptr;
    QLineEdit* tfNetworkPort = nullptr;
    // How long the network port may take to connect, in ms.
    NumberField* tfConnectTimeout = nullptr;
    QPushButton* btnRelease = nullptr;
    QPushButton* btnConnect = nullptr;
    QLineEdit* tfPortChanged = nullptr;
    QCheckBox* cbShowAll = nullptr;
    QStatusBar* sbStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QRadioButton* rbAscii = nullptr;
    QRadioButton* rbRtu = nullptr;
    QWidget* rowAddress = nullptr;
    NumberField* tfSlaveAddress = nullptr;
    NumberField* tfTries = nullptr;
    NumberField* tfResponseTimeout = nullptr;
    // The caption of the response time-out; the main window gives it its own.
    QLabel* lblResponseTimeout = nullptr;
    NumberField* tfRtuTimeout = nullptr;
    QGroupBox* gbMiscellaneous = nullptr;
    QComboBox* ddCommMode = nullptr;
    QCheckBox* cbLock = nullptr;
    QCheckBox* cbAlwaysOnTop = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    // Opens the bus monitor of the worker (made at the first click, kept while the dialog lives).
    QPushButton* btnBusMonitor = nullptr;
    TBusMonitorForm* busMonitor() const { return busMonitor_; }
    // Opens "Scan bus" on the bus the tool uses (set by the component); "Use" takes a device's
    // address and line settings into this dialog.
    QPushButton* btnScanBus = nullptr;
    void setBus(BusInterface* bus);
    TScanBusForm* scanBus() const { return scanBus_; }

    TModThread* worker() const { return worker_; }
    // Serves another worker (or none) and refreshes from it.
    void setWorker(TModThread* worker);

    // Setters of the rest of the tool (see the class comment).
    void SetPortNumber(int n); // 0 = none
    void SetSpeedIndex(int index);
    void SetDataBitsIndex(int index);
    void SetParityIndex(int index);
    void SetStopBitsIndex(int index);
    void SetProtocol(int protocol); // modbus::Protocol
    void SetCommMode(int mode);     // modbus::CommMode
    void SetResponseTimeout(int milliseconds);
    void SetRtuTimeout(int milliseconds);
    void SetTries(int tries);
    // Within portsettings::AddressRange; 0 is ignored. Not affected by the lock.
    void SetSlaveAddress(int address);
    int SlaveAddress() const;
    // The selected port: 0 for none and for an entry that is not "COM" followed by 0..255.
    int SelectedPortNumber() const;
    // The network port the fields name ("tcp://10.0.0.5:502"), empty while they name none.
    QString NetworkPortName() const;
    // The network port while the "Network" entry is selected, else empty.
    QString SelectedNetworkPort() const;
    // Selects the "Network" entry with the fields set from a network port name and opens it; false
    // (nothing changed) for a name that is not one, or while the settings are locked.
    bool SetNetworkPort(const QString& name);
    // A network port's short name for the status bar: "10.0.0.5:502".
    static QString shortNetworkName(const std::string& name);
    int Tries() const;
    bool locked() const;
    // Shows the worker's comm mode without applying anything (the component sets it on the worker).
    void showCommMode(int mode);

    // Shows the worker's settings and its open (or previous) port.
    void RefreshFromWorker();
    // The section "Modbus" of a settings file: reading applies each key through its setter.
    void LoadSettings(const platform::IniFile& file);
    void SaveSettings(platform::IniFile& file) const;
    // What the user is told when the settings could not be saved; errorText is "<path>: <reason>".
    static QString settingsNotSavedText(const std::string& errorText);

    // Looks at the ports of this computer again and rebuilds the list.
    void RefreshPortList();
    // Handles the system's notice that adapters came or went.
    void DeviceChange();
    // The first device name containing "(" + entry + ")", empty when none does.
    QString PortHint(const QString& entry) const;
    QString changeText() const;
    QString statusText() const;

    void setShowAddress(bool show);
    void setShowMiscellaneous(bool show);
    // Where "&Save" writes the settings; the button shows only when it is not empty.
    void setConfigRegistry(const QString& key);
    QString configRegistry() const { return configRegistry_; }

    // Handlers of the controls.
    void ddPortChange();
    void btnReleaseClick();
    void btnConnectClick();
    void btnSaveClick();
    void btnCloseClick();
    void btnBusMonitorClick();
    void btnScanBusClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    QGroupBox* buildCommunicationBox();
    QWidget* buildNetworkRows(QWidget* parent);
    void showNetworkFields(const std::string& name);
    void updateNetworkRows();
    QGroupBox* buildModbusBox();
    QGroupBox* buildMiscellaneousBox();
    void connectControls();
    void watchPorts();

    void applyPortList(const std::vector<platform::PortInfo>& ports);
    void openSelectedPort();
    void reportOpenFailure(int n);
    void reportNetworkFailure();
    void updateStatus();
    void updatePortHint();
    bool selectPortEntry(const QString& text);
    void setChangeText(const QString& text, const QColor& background);
    void applyLineSetting(QComboBox* box, int index);
    // The setters' rule (portsettings::Changes) under the lock of this window.
    bool changes(int current, int value, portsettings::Range range) const;
    void placeBesideActiveWindow();
    void setAlwaysOnTop(bool on);

    TModThread* worker_;
    TBusMonitorForm* busMonitor_ = nullptr;
    BusInterface* bus_ = nullptr;
    TScanBusForm* scanBus_ = nullptr;
    QString configRegistry_;
    std::unique_ptr<platform::PortMonitor> monitor_;
    QSocketNotifier* noticeNotifier_ = nullptr;
    QTimer rescanTimer_;
    std::set<int> presentPorts_;
    // A change of the port list not applied yet, and whether applying it waits for the worker.
    bool portListChanged_ = false;
    bool deviceChangeDeferred_ = false;
    QStringList deviceNames_;
    bool firstRefreshDone_ = false;
};
