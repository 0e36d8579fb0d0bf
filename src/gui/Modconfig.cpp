/*
 * Keeps the port setup dialog's controls and a TModThread worker in step. The constructor builds
 * the controls and wires them so that user choices go straight to the worker. It then starts a
 * platform::PortMonitor, watched through a socket notifier and a rescan timer, fills the port list
 * and copies the worker's settings into the controls. The capitalised setters that other code
 * calls first pass portsettings::Changes together with the "Lock settings" box, then update the
 * control and the worker. The port list holds a "none" entry, one entry per COM number and a
 * network entry whose host fields appear only while it is selected. LoadSettings and SaveSettings
 * map the controls to the "Modbus" section of an INI file, and the dialog also opens the bus
 * monitor and the bus scan.
 */
#include "gui/Modconfig.h"

#include "comm/Modthread.h"
#include "gui/BusMonitor.h"
#include "gui/MessageBoxes.h"
#include "gui/NumberField.h"
#include "gui/PortComboBox.h"
#include "gui/ScanBus.h"
#include "platform/AppPaths.h"
#include "platform/DeviceAccess.h"
#include "platform/IniFile.h"
#include "platform/NetworkAddress.h"
#include "platform/PortMap.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace {

// Built once from portsettings::SpeedTexts; LoadSettings matches saved speed texts against these
// items.
QStringList speedItems() {
    QStringList items;
    for (const std::string& text : portsettings::SpeedTexts())
        items.push_back(QString::fromStdString(text));
    return items;
}

const QStringList SpeedItems = speedItems();
const QStringList DataBitsItems = {"8 bits", "7 bits"};
const QStringList ParityItems = {"None", "Even", "Odd"};
const QStringList StopBitsItems = {"1 bit", "2 bits"};
// The index in this list is the mode number itself: the drop-down's index goes to the worker's
// SetCommMode unchanged.
const QStringList CommModeItems = {"Standard", "Alternative (-ZU)", "KX300"};
// The kinds of network port, in the order of NetworkAddress::Kind.
const QStringList NetworkKindItems = {"Serial server (raw)", "Serial server (RFC 2217)",
                                      "Modbus TCP gateway"};
// The network port has its own key, apart from "Port", so its fields survive while a COM port is
// chosen.
const char* const NetworkKey = "Network";
const char* const Section = "Modbus";

const QColor PortFoundColour(0xC0, 0xFF, 0xC0);

// For example portEntry(3) gives "COM3"; SelectedPortNumber parses the same form back.
QString portEntry(int n) {
    return QStringLiteral("COM") + QString::number(n);
}

QComboBox* dropDown(const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

// A label and its control on one line.
QWidget* row(const QString& caption, QWidget* control, QWidget* parent) {
    // The control is at least 80 pixels wide, and the label is its buddy so the caption's mnemonic
    // focuses it.
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, line);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addStretch();
    control->setFixedWidth(std::max(control->sizeHint().width(), 80));
    layout->addWidget(control);
    return line;
}

// The index of text in items without regard to case, or fallback.
int indexOf(const QStringList& items, const QString& text, int fallback) {
    // Settings files may differ in case, so "none" still matches "None".
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return fallback;
}

// A settings value as a number, else the field's text as a number, else fallback.
int numberOr(const QString& value, const QString& shown, int fallback) {
    // Example: a stored "abc" with the field showing "250" gives 250; both unreadable gives
    // fallback.
    bool ok = false;
    int number = value.toInt(&ok);
    if (ok)
        return number;
    number = shown.toInt(&ok);
    return ok ? number : fallback;
}

} // namespace

TModConfigForm::TModConfigForm(TModThread* worker, QWidget* parent,
                               platform::PortMonitor::Source monitorSource)
    : QDialog(parent), worker_(worker) {
    setWindowTitle(QGuiApplication::applicationDisplayName() + " - Port Setup");
    // Controls are built and connected before the monitor exists; the only slot that reads
    // monitor_ runs on the show-all box, which nothing toggles during construction.
    buildControls();
    connectControls();
    monitor_ = std::make_unique<platform::PortMonitor>(monitorSource);
    watchPorts();
    // The first list fill sets firstRefreshDone_ without reporting changes, so ports already
    // plugged in are not shown as "found".
    RefreshPortList();
    RefreshFromWorker();
}

TModConfigForm::~TModConfigForm() {
    // The notifier watches the monitor's socket, which closes with the monitor.
    delete noticeNotifier_;
}

// ---- Controls ----

void TModConfigForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    // The window takes the size of what it shows, so hiding a box shortens it and moves the buttons up.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(buildCommunicationBox());
    layout->addWidget(buildModbusBox());
    layout->addWidget(buildMiscellaneousBox());

    // Hidden until setConfigRegistry receives a non-empty key.
    btnSave = new QPushButton("&Save", this);
    btnSave->setObjectName("btnSave");
    btnSave->setVisible(false);
    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    btnBusMonitor = new QPushButton("Bus &monitor...", this);
    btnBusMonitor->setObjectName("btnBusMonitor");
    // The bus monitor needs a worker; the scan also needs a bus, given later through setBus.
    btnBusMonitor->setEnabled(worker_ != nullptr);
    btnScanBus = new QPushButton("Scan &bus...", this);
    btnScanBus->setObjectName("btnScanBus");
    btnScanBus->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBusMonitor);
    buttons->addWidget(btnScanBus);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Both rows start hidden; TModbus then applies its stored flags.
    setShowAddress(false);
    setShowMiscellaneous(false);
}

QGroupBox* TModConfigForm::buildCommunicationBox() {
    auto* box = new QGroupBox(" Communication setup ", this);
    auto* layout = new QVBoxLayout(box);

    ddPort = new PortComboBox(box);
    ddPort->setObjectName("ddPort");
    // A placeholder until the first applyPortList rebuilds the list with NoPortEntry, the COM
    // entries and NetworkEntry.
    ddPort->addItem("<< None selected >>");
    ddPort->setMinimumContentsLength(22);
    // The tooltip for each entry is the device's friendly name found by PortHint.
    ddPort->setHintSource([this](const QString& entry) { return PortHint(entry); });
    ddSpeed = dropDown(SpeedItems, box);
    ddSpeed->setObjectName("ddSpeed");
    ddSpeed->setCurrentIndex(portsettings::DefaultSpeedIndex);
    ddDataBits = dropDown(DataBitsItems, box);
    ddDataBits->setObjectName("ddDataBits");
    ddParity = dropDown(ParityItems, box);
    ddParity->setObjectName("ddParity");
    ddStopBits = dropDown(StopBitsItems, box);
    ddStopBits->setObjectName("ddStopBits");
    layout->addWidget(row("COM-port:", ddPort, box));
    layout->addWidget(buildNetworkRows(box));
    layout->addWidget(row("Bits per second:", ddSpeed, box));
    layout->addWidget(row("Data bits:", ddDataBits, box));
    layout->addWidget(row("Parity:", ddParity, box));
    layout->addWidget(row("Stop bits:", ddStopBits, box));

    cbShowAll = new QCheckBox("Show all", box);
    cbShowAll->setObjectName("cbShowAll");
    cbShowAll->setToolTip("If your port does not show, select this option.");
    // When checked, applyPortList lists every number from 1 to MaxPort, present or not.
    cbShowAll->setVisible(false);
    layout->addWidget(cbShowAll);

    btnRelease = new QPushButton("Release", box);
    btnRelease->setObjectName("btnRelease");
    btnConnect = new QPushButton("Connect", box);
    btnConnect->setObjectName("btnConnect");
    auto* portButtons = new QHBoxLayout;
    portButtons->addStretch();
    portButtons->addWidget(btnRelease);
    portButtons->addWidget(btnConnect);
    layout->addLayout(portButtons);

    // Read-only and unfocusable; setChangeText sets both its text and its background colour.
    tfPortChanged = new QLineEdit(box);
    tfPortChanged->setObjectName("tfPortChanged");
    tfPortChanged->setReadOnly(true);
    tfPortChanged->setAutoFillBackground(true);
    tfPortChanged->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(new QLabel("Port list changed:", box));
    layout->addWidget(tfPortChanged);

    sbStatus = new QStatusBar(box);
    sbStatus->setObjectName("sbStatus");
    sbStatus->setSizeGripEnabled(false);
    lblStatus = new QLabel(sbStatus);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sbStatus->addWidget(lblStatus, 1);
    layout->addWidget(sbStatus);
    return box;
}

QWidget* TModConfigForm::buildNetworkRows(QWidget* parent) {
    // Shown only while NetworkEntry is selected, through updateNetworkRows.
    rowsNetwork = new QWidget(parent);
    rowsNetwork->setObjectName("rowsNetwork");
    auto* layout = new QVBoxLayout(rowsNetwork);
    layout->setContentsMargins(0, 0, 0, 0);
    ddNetworkKind = dropDown(NetworkKindItems, rowsNetwork);
    ddNetworkKind->setObjectName("ddNetworkKind");
    ddNetworkKind->setAccessibleName("Network port kind");
    tfNetworkHost = new QLineEdit(rowsNetwork);
    tfNetworkHost->setObjectName("tfNetworkHost");
    tfNetworkHost->setAccessibleName("Network host");
    tfNetworkHost->setPlaceholderText("host name or address");
    tfNetworkPort = new QLineEdit(rowsNetwork);
    tfNetworkPort->setObjectName("tfNetworkPort");
    tfNetworkPort->setAccessibleName("Network TCP port");
    // The validator accepts partial input, so NetworkPortName checks the range again before
    // building a name.
    tfNetworkPort->setValidator(new QIntValidator(1, 65535, tfNetworkPort));
    tfNetworkPort->setMaxLength(5);
    layout->addWidget(row("Kind:", ddNetworkKind, rowsNetwork));
    layout->addWidget(row("Host:", tfNetworkHost, rowsNetwork));
    using portsettings::ConnectTimeoutRange;
    tfConnectTimeout = new NumberField(ConnectTimeoutRange.low, ConnectTimeoutRange.high, 5, rowsNetwork);
    tfConnectTimeout->setObjectName("tfConnectTimeout");
    tfConnectTimeout->setAccessibleName("Network connect time-out");
    tfConnectTimeout->setPosition(portsettings::DefaultConnectTimeout);
    layout->addWidget(row("TCP port:", tfNetworkPort, rowsNetwork));
    layout->addWidget(row("Connect time-out (msec):", tfConnectTimeout, rowsNetwork));
    tfNetworkHost->setFixedWidth(ddNetworkKind->width());
    rowsNetwork->setVisible(false);
    return rowsNetwork;
}

QGroupBox* TModConfigForm::buildModbusBox() {
    auto* box = new QGroupBox(" Modbus setup ", this);
    auto* layout = new QVBoxLayout(box);

    auto* protocol = new QGroupBox("Protocol", box);
    auto* protocolLayout = new QHBoxLayout(protocol);
    rbAscii = new QRadioButton("ASCII", protocol);
    rbAscii->setObjectName("rbAscii");
    rbAscii->setToolTip("ASCII (Character terminated)");
    rbRtu = new QRadioButton("RTU", protocol);
    rbRtu->setObjectName("rbRtu");
    rbRtu->setToolTip("RTU (Time-out terminated)");
    rbRtu->setChecked(true);
    protocolLayout->addWidget(rbAscii);
    protocolLayout->addWidget(rbRtu);
    layout->addWidget(protocol);

    using namespace portsettings;
    tfSlaveAddress = new NumberField(AddressRange.low, AddressRange.high, 3, box);
    tfSlaveAddress->setObjectName("tfSlaveAddress");
    tfSlaveAddress->setPosition(AddressRange.low);
    tfTries = new NumberField(TriesRange.low, TriesRange.high, 2, box);
    tfTries->setObjectName("tfTries");
    tfTries->setReadOnly(true);
    tfTries->setPosition(DefaultTries);
    tfResponseTimeout = new NumberField(ResponseTimeoutRange.low, ResponseTimeoutRange.high, 4, box);
    tfResponseTimeout->setObjectName("tfResponseTimeout");
    tfResponseTimeout->setPosition(DefaultResponseTimeout);
    tfRtuTimeout = new NumberField(RtuTimeoutRange.low, RtuTimeoutRange.high, 4, box);
    tfRtuTimeout->setObjectName("tfRtuTimeout");
    tfRtuTimeout->setPosition(DefaultRtuTimeout);

    // Kept so setShowAddress can hide the whole row.
    rowAddress = row("Slave address", tfSlaveAddress, box);
    layout->addWidget(rowAddress);
    layout->addWidget(row("Number of tries", tfTries, box));
    QWidget* responseTimeoutRow = row("No response timeout (msec)", tfResponseTimeout, box);
    // row creates exactly one QLabel, so the first one found is this row's caption.
    lblResponseTimeout = responseTimeoutRow->findChild<QLabel*>();
    layout->addWidget(responseTimeoutRow);
    layout->addWidget(row("RTU time-out (msec, 0 for default)", tfRtuTimeout, box));
    return box;
}

QGroupBox* TModConfigForm::buildMiscellaneousBox() {
    gbMiscellaneous = new QGroupBox(" Miscellaneous ", this);
    gbMiscellaneous->setObjectName("gbMiscellaneous");
    auto* layout = new QVBoxLayout(gbMiscellaneous);
    ddCommMode = dropDown(CommModeItems, gbMiscellaneous);
    ddCommMode->setObjectName("ddCommMode");
    layout->addWidget(row("Communication mode:", ddCommMode, gbMiscellaneous));
    cbLock = new QCheckBox("&Lock settings", gbMiscellaneous);
    cbLock->setObjectName("cbLock");
    cbAlwaysOnTop = new QCheckBox("&Always on top", gbMiscellaneous);
    cbAlwaysOnTop->setObjectName("cbAlwaysOnTop");
    layout->addWidget(cbLock);
    layout->addWidget(cbAlwaysOnTop);
    return gbMiscellaneous;
}

void TModConfigForm::connectControls() {
    // activated fires only for a user's choice, so selecting entries from code (selectPortEntry)
    // opens nothing; currentIndexChanged fires for both and only shows or hides the network rows.
    connect(ddPort, &QComboBox::activated, this, &TModConfigForm::ddPortChange);
    connect(ddPort, &QComboBox::currentIndexChanged, this, &TModConfigForm::updateNetworkRows);
    // Changing the kind reopens only when the fields already name a valid port; openSelectedPort
    // still connects only while NetworkEntry is selected.
    connect(ddNetworkKind, &QComboBox::activated, this, [this] {
        if (!NetworkPortName().isEmpty())
            openSelectedPort();
    });
    // The list is rebuilt just before it opens, so newly plugged ports appear even between
    // notices.
    connect(ddPort, &PortComboBox::aboutToDropDown, this, &TModConfigForm::RefreshPortList);
    // User choices go to the worker without the lock check that the Set... methods apply.
    connect(ddSpeed, &QComboBox::activated, this, [this](int index) { applyLineSetting(ddSpeed, index); });
    connect(ddDataBits, &QComboBox::activated, this,
            [this](int index) { applyLineSetting(ddDataBits, index); });
    connect(ddParity, &QComboBox::activated, this, [this](int index) { applyLineSetting(ddParity, index); });
    connect(ddStopBits, &QComboBox::activated, this,
            [this](int index) { applyLineSetting(ddStopBits, index); });
    connect(rbAscii, &QRadioButton::clicked, this, [this] {
        if (worker_)
            worker_->SetProtocol(modbus::Ascii);
    });
    connect(rbRtu, &QRadioButton::clicked, this, [this] {
        if (worker_)
            worker_->SetProtocol(modbus::Rtu);
    });
    connect(ddCommMode, &QComboBox::activated, this, [this](int mode) {
        if (worker_)
            worker_->SetCommMode(mode);
    });
    // Every position change of these fields goes to the worker at once.
    connect(tfTries, &NumberField::positionChanged, this, [this](int tries) {
        if (worker_)
            worker_->SetTries(tries);
    });
    connect(tfResponseTimeout, &NumberField::positionChanged, this, [this](int ms) {
        if (worker_)
            worker_->SetResponseTimeout(ms);
    });
    connect(tfRtuTimeout, &NumberField::positionChanged, this, [this](int ms) {
        if (worker_)
            worker_->SetRtuTimeout(ms);
    });
    connect(tfConnectTimeout, &NumberField::positionChanged, this, [this](int ms) {
        if (worker_)
            worker_->SetConnectTimeout(ms);
    });
    connect(btnRelease, &QPushButton::clicked, this, &TModConfigForm::btnReleaseClick);
    connect(btnConnect, &QPushButton::clicked, this, &TModConfigForm::btnConnectClick);
    connect(btnSave, &QPushButton::clicked, this, &TModConfigForm::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TModConfigForm::btnCloseClick);
    connect(btnBusMonitor, &QPushButton::clicked, this, &TModConfigForm::btnBusMonitorClick);
    connect(btnScanBus, &QPushButton::clicked, this, &TModConfigForm::btnScanBusClick);
    connect(cbAlwaysOnTop, &QCheckBox::toggled, this, &TModConfigForm::setAlwaysOnTop);
    // Toggling rebuilds from the monitor's last port list without a new check.
    connect(cbShowAll, &QCheckBox::toggled, this, [this] { applyPortList(monitor_->ports()); });
}

void TModConfigForm::watchPorts() {
    // A negative descriptor means no notice socket, and the timer alone catches changes.
    if (monitor_->fd() >= 0) {
        noticeNotifier_ = new QSocketNotifier(monitor_->fd(), QSocketNotifier::Read, this);
        connect(noticeNotifier_, &QSocketNotifier::activated, this, &TModConfigForm::DeviceChange);
    }
    // Links in the ports folder, and adapters on systems without a udev daemon, cause no notice.
    rescanTimer_.setInterval(platform::PortMonitor::RescanIntervalMs);
    connect(&rescanTimer_, &QTimer::timeout, this, &TModConfigForm::DeviceChange);
    rescanTimer_.start();
}

void TModConfigForm::setShowAddress(bool show) {
    rowAddress->setVisible(show);
}

void TModConfigForm::setShowMiscellaneous(bool show) {
    gbMiscellaneous->setVisible(show);
}

void TModConfigForm::setConfigRegistry(const QString& key) {
    configRegistry_ = key;
    // An empty key hides Save, since btnSaveClick builds a file name from the key.
    btnSave->setVisible(!key.isEmpty());
}

// ---- The worker ----

void TModConfigForm::setWorker(TModThread* worker) {
    // The monitor follows the worker it was made for; it lets go of it first.
    if (worker != worker_) {
        delete busMonitor_;
        busMonitor_ = nullptr;
    }
    worker_ = worker;
    btnBusMonitor->setEnabled(worker_ != nullptr);
    // setBus enables the same button; both need the worker and the bus.
    btnScanBus->setEnabled(worker_ && bus_);
    RefreshFromWorker();
}

void TModConfigForm::RefreshFromWorker() {
    if (worker_) {
        // A network port fills the fields; an open COM port selects its entry when the selection
        // differs; a closed worker selects the port it last had. An entry missing from the list
        // leaves the selection as it is.
        if (worker_->IsNetworkPort()) {
            showNetworkFields(worker_->PortName());
        } else if (worker_->IsOpen()) {
            if (worker_->PortNumber() != SelectedPortNumber())
                selectPortEntry(portEntry(worker_->PortNumber()));
        } else if (worker_->PreviousPortNumber() != 0) {
            selectPortEntry(portEntry(worker_->PreviousPortNumber()));
        }
        ddSpeed->setCurrentIndex(worker_->SpeedIndex());
        ddDataBits->setCurrentIndex(worker_->DataBitsIndex());
        ddParity->setCurrentIndex(worker_->ParityIndex());
        ddStopBits->setCurrentIndex(worker_->StopBitsIndex());
        (worker_->Protocol() == modbus::Rtu ? rbRtu : rbAscii)->setChecked(true);
        tfTries->setPosition(worker_->Tries());
        tfResponseTimeout->setPosition(worker_->ResponseTimeout());
        tfRtuTimeout->setPosition(worker_->RtuTimeout());
        tfConnectTimeout->setPosition(worker_->ConnectTimeout());
        showCommMode(worker_->CommMode());
    }
    // Any "port found/removed" note is cleared and its background reset.
    setChangeText(QString(), palette().color(QPalette::Base));
    updateStatus();
}

void TModConfigForm::showCommMode(int mode) {
    // A mode outside CommModeRange leaves the drop-down unchanged.
    if (portsettings::CommModeRange.contains(mode))
        ddCommMode->setCurrentIndex(mode);
}

void TModConfigForm::updateStatus() {
    if (!worker_)
        lblStatus->setText("Status: No Modbus thread");
    else
        lblStatus->setText(worker_->IsOpen() ? "Status: Connected" : "Status: Not connected");
}

QString TModConfigForm::statusText() const {
    return lblStatus->text();
}

// ---- Ports ----

void TModConfigForm::ddPortChange() {
    openSelectedPort();
}

void TModConfigForm::btnConnectClick() {
    openSelectedPort();
}

void TModConfigForm::btnReleaseClick() {
    // Without a worker only the status line is updated.
    if (worker_)
        worker_->ClosePort();
    updateStatus();
}

void TModConfigForm::openSelectedPort() {
    const QString network = SelectedNetworkPort();
    // Three cases: a valid network name opens through OpenDevice; a network entry with incomplete
    // fields closes the port; anything else opens the selected COM number with the current line
    // settings.
    if (worker_ && !network.isEmpty()) {
        if (!worker_->OpenDevice(network.toStdString(), ddSpeed->currentIndex(), ddDataBits->currentIndex(),
                                 ddParity->currentIndex(), ddStopBits->currentIndex()))
            reportNetworkFailure();
    } else if (worker_ && ddPort->currentText() == NetworkEntry) {
        // The fields name no port yet: nothing to connect to, and nothing held either.
        worker_->ClosePort();
    } else if (worker_) {
        const int n = SelectedPortNumber();
        if (!worker_->OpenPort(n, ddSpeed->currentIndex(), ddDataBits->currentIndex(),
                               ddParity->currentIndex(), ddStopBits->currentIndex()))
            reportOpenFailure(n);
    }
    updateStatus();
    // The tooltip follows whatever entry is selected now.
    updatePortHint();
}

// A port this user may not open is worth a word: on this system that means a missing group membership.
// So is a port another program holds: the status line alone would not say why it stays closed.
void TModConfigForm::reportOpenFailure(int n) {
    const int error = worker_->OpenErrorNumber();
    // EBUSY gets its own box that carries the worker's error text.
    if (error == EBUSY) {
        MessageBoxes::instance().ask(QString("%1 cannot be opened: %2.\nClose the program that uses it, or "
                                             "choose another port.")
                                         .arg(portEntry(n), QString::fromStdString(worker_->OpenError())),
                                     windowTitle(), MessageBoxes::Ok, MessageBoxes::Warning);
        return;
    }
    // Any other error that is not an access refusal is shown only in the status line.
    if (!platform::accessRefused(error))
        return;
    const std::string device = platform::portDevicePath(n);
    const QString text = QString("Permission denied to open %1 (%2).\n%3")
                             .arg(portEntry(n), QString::fromStdString(device),
                                  QString::fromStdString(platform::accessAdvice(device)));
    MessageBoxes::instance().ask(text, windowTitle(), MessageBoxes::Ok, MessageBoxes::Warning);
}

// A network port that does not connect says why: the status line alone cannot.
void TModConfigForm::reportNetworkFailure() {
    MessageBoxes::instance().ask(
        QString("The network port cannot be opened:\n%1").arg(QString::fromStdString(worker_->OpenError())),
        windowTitle(), MessageBoxes::Ok, MessageBoxes::Warning);
}

QString TModConfigForm::NetworkPortName() const {
    // toInt gives 0 for non-numeric text, so the check port < 1 also rejects it.
    const int port = tfNetworkPort->text().toInt();
    const QString host = tfNetworkHost->text().trimmed();
    if (host.isEmpty() || port < 1 || port > 65535)
        return {};
    // An index of -1 (nothing selected) is clamped to the first kind.
    const auto kind = static_cast<platform::NetworkAddress::Kind>(std::max(ddNetworkKind->currentIndex(), 0));
    const platform::NetworkAddress address{kind, host.toStdString(), port};
    // A host the name rules refuse (a space in it, say) names no port.
    return platform::NetworkAddress::parse(address.text()) ? QString::fromStdString(address.text())
                                                           : QString();
}

QString TModConfigForm::SelectedNetworkPort() const {
    return ddPort->currentText() == NetworkEntry ? NetworkPortName() : QString();
}

bool TModConfigForm::SetNetworkPort(const QString& name) {
    // Returns false when the dialog is locked or the name does not parse; LoadSettings then falls
    // back to a COM number.
    if (locked() || !platform::NetworkAddress::parse(name.toStdString()))
        return false;
    showNetworkFields(name.toStdString());
    openSelectedPort();
    return true;
}

// Selects the "Network" entry and shows the port in the fields.
void TModConfigForm::showNetworkFields(const std::string& name) {
    const auto address = platform::NetworkAddress::parse(name);
    // A name that does not parse leaves the fields and the selection as they are.
    if (!address)
        return;
    ddNetworkKind->setCurrentIndex(static_cast<int>(address->kind));
    tfNetworkHost->setText(QString::fromStdString(address->host));
    tfNetworkPort->setText(QString::number(address->port));
    selectPortEntry(NetworkEntry);
    // Called directly because selecting the entry that is already current emits no
    // currentIndexChanged.
    updateNetworkRows();
}

void TModConfigForm::updateNetworkRows() {
    rowsNetwork->setVisible(ddPort->currentText() == NetworkEntry);
}

QString TModConfigForm::shortNetworkName(const std::string& name) {
    const auto address = platform::NetworkAddress::parse(name);
    // A name that does not parse is shown as it is.
    if (!address)
        return QString::fromStdString(name);
    const std::string text = address->text();
    return QString::fromStdString(text.substr(text.find("://") + 3));
}

// "COM12" gives 12; the none entry, NetworkEntry and numbers above MaxPort give 0.
int TModConfigForm::SelectedPortNumber() const {
    const QString text = ddPort->currentText();
    if (!text.startsWith("COM"))
        return 0;
    bool ok = false;
    const int n = text.mid(3).toInt(&ok);
    return ok && n >= 0 && n <= MaxPort ? n : 0;
}

bool TModConfigForm::selectPortEntry(const QString& text) {
    // findText matches the entry's exact text; false leaves the selection alone.
    const int index = ddPort->findText(text);
    if (index < 0)
        return false;
    ddPort->setCurrentIndex(index);
    return true;
}

void TModConfigForm::RefreshPortList() {
    // check() refreshes the monitor's list before it is read.
    monitor_->check();
    applyPortList(monitor_->ports());
}

void TModConfigForm::applyPortList(const std::vector<platform::PortInfo>& ports) {
    std::set<int> present;
    QStringList names;
    for (const auto& port : ports) {
        // Only numbers 1..MaxPort count as present, but every friendly name is kept for PortHint.
        if (port.number >= 1 && port.number <= MaxPort)
            present.insert(port.number);
        names.push_back(QString::fromStdString(port.friendlyName));
    }
    deviceNames_ = names;
    // The loop runs in ascending order, so when several ports change at once the highest number's
    // message is the one left showing.
    if (firstRefreshDone_) {
        // A later port's change overwrites an earlier one's.
        for (int n = 1; n <= MaxPort; ++n) {
            const bool now = present.count(n) != 0;
            const bool before = presentPorts_.count(n) != 0;
            if (now && !before)
                setChangeText(" Port found: " + portEntry(n), PortFoundColour);
            else if (before && !now)
                setChangeText(" Port removed: " + portEntry(n), palette().color(QPalette::Mid));
        }
    }
    firstRefreshDone_ = true;
    presentPorts_ = present;

    // Read before clear(), which drops the selection.
    const QString selected = ddPort->currentText();
    const bool portWasSelected = SelectedPortNumber() != 0;
    QStringList entries{NoPortEntry};
    for (int n = 1; n <= MaxPort; ++n)
        if (cbShowAll->isChecked() || present.count(n))
            entries.push_back(portEntry(n));
    entries.push_back(NetworkEntry);
    ddPort->clear();
    ddPort->addItems(entries);
    // Example: COM4 selected and its adapter removed, so COM4 is no longer listed; index 0 is
    // selected and btnReleaseClick closes the worker's port.
    const bool kept = selectPortEntry(selected);
    if (!kept)
        ddPort->setCurrentIndex(0);
    updatePortHint();
    // The adapter in use is gone: let go of its port rather than keep a dead handle.
    if (portWasSelected && !kept)
        btnReleaseClick();
}

void TModConfigForm::DeviceChange() {
    // Taken at once, or the notice would keep firing.
    if (!monitor_->check().empty())
        portListChanged_ = true;
    // The notice may come while the worker's error box is open, the worker waiting for it: letting go
    // of a port that went waits for the worker, so the change is applied once that box is closed.
    if (worker_ && !worker_->MayWaitForWorker()) {
        // Only one deferred call is queued at a time; the QPointer drops it if the dialog has been
        // deleted meanwhile.
        if (!deviceChangeDeferred_) {
            deviceChangeDeferred_ = true;
            QPointer<TModConfigForm> self = this;
            worker_->WhenMayWaitForWorker([self] {
                if (!self)
                    return;
                self->deviceChangeDeferred_ = false;
                self->DeviceChange();
            });
        }
        return;
    }
    // A negative index means the list is empty and has not been filled yet.
    if (!portListChanged_ || ddPort->currentIndex() < 0)
        return;
    portListChanged_ = false;
    applyPortList(monitor_->ports());
    // Index 0 is the none entry, so any port still held is let go.
    if (ddPort->currentIndex() == 0)
        btnReleaseClick();
}

QString TModConfigForm::PortHint(const QString& entry) const {
    // Example: entry "COM3" matches the first friendly name containing "(COM3)"; no match gives an
    // empty hint.
    const QString tag = "(" + entry + ")";
    for (const QString& name : deviceNames_)
        if (name.contains(tag))
            return name;
    return {};
}

void TModConfigForm::updatePortHint() {
    ddPort->setToolTip(PortHint(ddPort->currentText()));
}

void TModConfigForm::setChangeText(const QString& text, const QColor& background) {
    tfPortChanged->setText(text);
    QPalette colours = tfPortChanged->palette();
    // Only the Base role changes, so the rest of the field's palette is kept.
    colours.setColor(QPalette::Base, background);
    tfPortChanged->setPalette(colours);
}

QString TModConfigForm::changeText() const {
    return tfPortChanged->text();
}

// ---- Setters ----

bool TModConfigForm::locked() const {
    return cbLock->isChecked();
}

bool TModConfigForm::changes(int current, int value, portsettings::Range range) const {
    // Whether value should replace current, given the lock and the range; the rule itself is
    // portsettings::Changes.
    return portsettings::Changes(locked(), current, value, range);
}

void TModConfigForm::applyLineSetting(QComboBox* box, int index) {
    if (worker_) {
        // Any box other than speed, data bits or parity is taken as stop bits.
        if (box == ddSpeed)
            worker_->SetSpeedIndex(index);
        else if (box == ddDataBits)
            worker_->SetDataBitsIndex(index);
        else if (box == ddParity)
            worker_->SetParityIndex(index);
        else
            worker_->SetStopBitsIndex(index);
    }
    updateStatus();
}

void TModConfigForm::SetPortNumber(int n) {
    // A number beyond the list selects nothing, but the port already selected is opened again.
    if (!portsettings::PortNumberRange.contains(n)) {
        if (!locked())
            openSelectedPort();
        return;
    }
    if (!changes(SelectedPortNumber(), n, portsettings::PortNumberRange))
        return;
    // 0 selects the none entry; a COM number missing from the list leaves the selection unchanged,
    // and the open below then reopens whatever is selected.
    if (n == 0)
        ddPort->setCurrentIndex(0);
    else
        selectPortEntry(portEntry(n));
    openSelectedPort();
}

void TModConfigForm::SetSpeedIndex(int index) {
    if (!changes(ddSpeed->currentIndex(), index, portsettings::SpeedIndexRange))
        return;
    ddSpeed->setCurrentIndex(index);
    applyLineSetting(ddSpeed, index);
}

void TModConfigForm::SetDataBitsIndex(int index) {
    if (!changes(ddDataBits->currentIndex(), index, portsettings::DataBitsIndexRange))
        return;
    ddDataBits->setCurrentIndex(index);
    applyLineSetting(ddDataBits, index);
}

void TModConfigForm::SetParityIndex(int index) {
    if (!changes(ddParity->currentIndex(), index, portsettings::ParityIndexRange))
        return;
    ddParity->setCurrentIndex(index);
    applyLineSetting(ddParity, index);
}

void TModConfigForm::SetStopBitsIndex(int index) {
    if (!changes(ddStopBits->currentIndex(), index, portsettings::StopBitsIndexRange))
        return;
    ddStopBits->setCurrentIndex(index);
    applyLineSetting(ddStopBits, index);
}

void TModConfigForm::SetProtocol(int protocol) {
    // The protocol shown now, compared against the requested one.
    const int shown = rbRtu->isChecked() ? modbus::Rtu : modbus::Ascii;
    if (!changes(shown, protocol, portsettings::ProtocolRange))
        return;
    (protocol == modbus::Rtu ? rbRtu : rbAscii)->setChecked(true);
    if (worker_)
        worker_->SetProtocol(protocol);
}

void TModConfigForm::SetCommMode(int mode) {
    if (!changes(ddCommMode->currentIndex(), mode, portsettings::CommModeRange))
        return;
    ddCommMode->setCurrentIndex(mode);
    if (worker_)
        worker_->SetCommMode(mode);
}

void TModConfigForm::SetResponseTimeout(int milliseconds) {
    if (!changes(tfResponseTimeout->position(), milliseconds, portsettings::ResponseTimeoutRange))
        return;
    tfResponseTimeout->setPosition(milliseconds);
    if (worker_)
        worker_->SetResponseTimeout(milliseconds);
}

void TModConfigForm::SetRtuTimeout(int milliseconds) {
    if (!changes(tfRtuTimeout->position(), milliseconds, portsettings::RtuTimeoutRange))
        return;
    tfRtuTimeout->setPosition(milliseconds);
    if (worker_)
        worker_->SetRtuTimeout(milliseconds);
}

void TModConfigForm::SetTries(int tries) {
    if (!changes(tfTries->position(), tries, portsettings::TriesRange))
        return;
    tfTries->setPosition(tries);
    if (worker_)
        worker_->SetTries(tries);
}

// The address is range-checked but not held back by the lock.
void TModConfigForm::SetSlaveAddress(int address) {
    if (!portsettings::AddressRange.contains(address))
        return;
    tfSlaveAddress->setPosition(address);
}

int TModConfigForm::SlaveAddress() const {
    return tfSlaveAddress->position();
}

int TModConfigForm::Tries() const {
    return tfTries->position();
}

// ---- Settings file ----

void TModConfigForm::LoadSettings(const platform::IniFile& file) {
    // Each key defaults to the control's current text, so a missing key keeps what is shown;
    // values pass through Latin-1 in both directions.
    auto read = [&](const char* key, const QString& current) {
        return QString::fromLatin1(file.readString(Section, key, current.toLatin1().toStdString()));
    };
    // Read before the port, which may be a network port that connects as it opens.
    const QString connectTimeout = tfConnectTimeout->edit()->text();
    const int connectMs = numberOr(read("ConnectTimeOut", connectTimeout), connectTimeout,
                                   portsettings::DefaultConnectTimeout);
    if (portsettings::ConnectTimeoutRange.contains(connectMs)) {
        tfConnectTimeout->setPosition(connectMs);
        if (worker_)
            worker_->SetConnectTimeout(connectMs);
    }
    // The network port is remembered apart, so choosing a COM port does not lose it.
    showNetworkFields(file.readString(Section, NetworkKey, ""));
    // Upper-cased, and its first three characters are dropped: "com7" gives 7. When "Port" holds a
    // network name, SetNetworkPort opens it; otherwise the COM number is used, or 0 when it does
    // not parse.
    const QString port = read("Port", portEntry(SelectedPortNumber())).toUpper();
    bool ok = false;
    const int n = port.mid(3).toInt(&ok);
    if (!SetNetworkPort(read("Port", QString())))
        SetPortNumber(ok ? n : 0);
    using namespace portsettings;
    // Anything other than "RTU" in any case is taken as ASCII.
    const bool rtu =
        read("Protocol", rbRtu->isChecked() ? "RTU" : "ASCII").compare("RTU", Qt::CaseInsensitive) == 0;
    SetProtocol(rtu ? modbus::Rtu : modbus::Ascii);
    // Texts that match no item fall back to the defaults.
    SetSpeedIndex(indexOf(SpeedItems, read("Speed", ddSpeed->currentText()), DefaultSpeedIndex));
    SetDataBitsIndex(indexOf(DataBitsItems, read("Databits", ddDataBits->currentText()), DataBits8));
    SetParityIndex(indexOf(ParityItems, read("Parity", ddParity->currentText()), ParityNone));
    SetStopBitsIndex(indexOf(StopBitsItems, read("Stopbits", ddStopBits->currentText()), StopBits1));
    const QString tries = tfTries->edit()->text();
    SetTries(numberOr(read("Retries", tries), tries, DefaultTries));
    const QString timeout = tfResponseTimeout->edit()->text();
    SetResponseTimeout(numberOr(read("TimeOut", timeout), timeout, DefaultResponseTimeout));
    const QString rtuTimeout = tfRtuTimeout->edit()->text();
    SetRtuTimeout(numberOr(read("RTUTimeOut", rtuTimeout), rtuTimeout, DefaultRtuTimeout));
    // The controls then show what the worker actually accepted.
    RefreshFromWorker();
}

void TModConfigForm::SaveSettings(platform::IniFile& file) const {
    auto write = [&](const char* key, const QString& value) {
        file.writeString(Section, key, value.toLatin1().toStdString());
    };
    const int n = SelectedPortNumber();
    const QString network = SelectedNetworkPort();
    // When the none entry is selected, "COM1" is written, because n is 0.
    write("Port", !network.isEmpty() ? network : portEntry(n == 0 ? 1 : n));
    // The network fields are written whenever they name a valid port, even when a COM port is
    // selected.
    if (!NetworkPortName().isEmpty())
        write(NetworkKey, NetworkPortName());
    write("Protocol", rbRtu->isChecked() ? "RTU" : "ASCII");
    write("Speed", ddSpeed->currentText());
    write("Databits", ddDataBits->currentText());
    write("Parity", ddParity->currentText());
    write("Stopbits", ddStopBits->currentText());
    write("Retries", QString::number(tfTries->position()));
    write("TimeOut", QString::number(tfResponseTimeout->position()));
    write("RTUTimeOut", QString::number(tfRtuTimeout->position()));
    write("ConnectTimeOut", QString::number(tfConnectTimeout->position()));
}

void TModConfigForm::btnBusMonitorClick() {
    if (!worker_)
        return;
    // Created once with this dialog as parent, and later shown again; setWorker deletes it when
    // the worker changes.
    if (!busMonitor_)
        busMonitor_ = new TBusMonitorForm(*worker_, this);
    busMonitor_->show();
    busMonitor_->raise();
    busMonitor_->activateWindow();
}

void TModConfigForm::setBus(BusInterface* bus) {
    bus_ = bus;
    btnScanBus->setEnabled(worker_ && bus_);
}

void TModConfigForm::btnScanBusClick() {
    if (!worker_ || !bus_)
        return;
    // Modal; scanBus_ points to this stack object only while exec runs.
    TScanBusForm dialog(*bus_, *worker_, this);
    scanBus_ = &dialog;
    // Goes through the setters, so the lock holds back speed and protocol but not the address.
    dialog.onUse = [this](const BusScan::Found& device) {
        SetSpeedIndex(device.line.speedIndex);
        SetProtocol(device.line.protocol);
        SetSlaveAddress(device.address);
    };
    dialog.exec();
    scanBus_ = nullptr;
    // The scan went through the bus's setters; show what the worker holds now.
    RefreshFromWorker();
}

void TModConfigForm::btnSaveClick() {
    // The store named by the key: an INI file of that name beside the settings file.
    QString name = configRegistry_;
    // Slashes become underscores, so the key names one file in that folder; for example "A\B"
    // becomes "A_B.ini".
    name.replace('\\', '_').replace('/', '_');
    platform::IniFile store(platform::settingsFile().parent_path() / (name.toStdString() + ".ini"));
    SaveSettings(store);
    if (!store.save())
        MessageBoxes::instance().ask(settingsNotSavedText(store.errorText()), windowTitle(), MessageBoxes::Ok,
                                     MessageBoxes::Error);
    // The dialog closes even when saving failed, after the error box.
    hide();
}

QString TModConfigForm::settingsNotSavedText(const std::string& errorText) {
    return "Unable to save the port settings.\r\n" + QString::fromStdString(errorText);
}

void TModConfigForm::btnCloseClick() {
    hide();
}

// ---- Window ----

void TModConfigForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placement happens only when code shows the dialog, not when the window system restores it.
    if (!event->spontaneous())
        placeBesideActiveWindow();
    btnClose->setFocus();
}

void TModConfigForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Focus returns to Close whenever the dialog loses activation, so Enter in it closes rather
    // than acts on a field.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        btnClose->setFocus();
}

void TModConfigForm::placeBesideActiveWindow() {
    // The active window is used unless it is this dialog, in which case the parent's window is
    // used instead.
    QWidget* target = QApplication::activeWindow();
    if (!target || target == this)
        target = parentWidget() ? parentWidget()->window() : nullptr;
    if (!target)
        return;
    adjustSize();
    const QRect work = target->screen()->availableGeometry();
    const QRect other = target->frameGeometry();
    const QSize me = frameGeometry().size();
    // The frame width minus one pixel, never negative.
    const int gap = std::max(0, style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 1);
    int x = other.left() - gap - me.width();
    int y = other.center().y() - me.height() / 2;
    // The vertical centre is aligned with the target and then clamped into the work area.
    y = std::max(work.top(), std::min(y, work.bottom() + 1 - me.height()));
    // Left of the window where there is room, otherwise right of it; where neither side has room it
    // covers part of the window rather than move it away from where the user put it.
    if (x < work.left()) {
        // Example: the target's left edge at 100 with a dialog 300 wide gives x = -200, so the
        // dialog goes right of the target; when that side lacks room too, it is pushed back to the
        // screen's right edge.
        x = other.right() + 1 + gap;
        if (x + me.width() > work.right() + 1)
            x = std::max(work.left(), work.right() + 1 - me.width());
    }
    move(x, y);
}

void TModConfigForm::setAlwaysOnTop(bool on) {
    // Remembered before the flag change, which hides the window.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the window's flags hides it.
    if (shown)
        show();
}
