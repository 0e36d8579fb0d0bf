/*
 * The bus scan dialog. btnStartClick parses the address text, builds the line settings with
 * lines(), and runs the scan, which returns its outcome once the scan ends. While it runs,
 * asking() is called before each question and found() for each device that answers; they advance
 * the progress and append table rows. Afterward the port's own speed and protocol are put back and
 * a summary is shown. scanning_ decides which controls are enabled and whether Cancel stops the
 * scan or closes the dialog. devices_ and the table rows are kept in step, so a row index is also
 * a devices_ index.
 */
#include "gui/ScanBus.h"

#include "comm/ModbusFraming.h"
#include "comm/Modthread.h"
#include "comm/PortSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

QString protocolName(int protocol) {
    // Any protocol other than ASCII is shown as RTU.
    return protocol == modbus::Ascii ? "ASCII" : "RTU";
}

QString reasonText(const BusScan::Found& device) {
    // A device that answers but cannot be identified shows this reason, with its result and
    // exception code, in the serial number column.
    return "answers, not identified: " +
           QString::fromStdString(modbus::resultTextWithCode(device.result, device.exceptionCode));
}

} // namespace

TScanBusForm::TScanBusForm(BusInterface& bus, TModThread& worker, QWidget* parent)
    : QDialog(parent), bus_(bus), worker_(worker), scan_(bus, this) {
    setObjectName("ScanBus");
    setWindowTitle("Scan bus");
    buildControls();
    updateButtons();
}

void TScanBusForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* range = new QHBoxLayout;
    auto* label = new QLabel("&Addresses:", this);
    tfAddresses = new QLineEdit(BusScan::DefaultAddresses, this);
    tfAddresses->setObjectName("tfAddresses");
    tfAddresses->setAccessibleName("Addresses");
    label->setBuddy(tfAddresses);
    cbAllSpeeds = new QCheckBox("All &speeds", this);
    cbAllSpeeds->setObjectName("cbAllSpeeds");
    range->addWidget(label);
    range->addWidget(tfAddresses);
    range->addWidget(cbAllSpeeds);
    layout->addLayout(range);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName("pbProgress");
    pbProgress->setAccessibleName("Progress");
    lblProgress = new QLabel(this);
    lblProgress->setObjectName("lblProgress");
    layout->addWidget(pbProgress);
    layout->addWidget(lblProgress);

    tvDevices = new QTableWidget(0, ColumnCount, this);
    tvDevices->setObjectName("tvDevices");
    tvDevices->setAccessibleName("Devices found");
    tvDevices->setHorizontalHeaderLabels(
        {"Address", "Speed", "Protocol", "Serial number", "Model", "Version", "Options"});
    tvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    tvDevices->verticalHeader()->setVisible(false);
    tvDevices->horizontalHeader()->setStretchLastSection(true);
    tvDevices->horizontalHeader()->setDefaultSectionSize(75);
    tvDevices->setColumnWidth(ColSerial, 110);
    layout->addWidget(tvDevices);

    btnStart = new QPushButton("S&tart", this);
    btnStart->setObjectName("btnStart");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnUse = new QPushButton("&Use", this);
    btnUse->setObjectName("btnUse");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addStretch();
    buttons->addWidget(btnUse);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnStart, &QPushButton::clicked, this, &TScanBusForm::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TScanBusForm::btnCancelClick);
    connect(btnUse, &QPushButton::clicked, this, &TScanBusForm::btnUseClick);
    connect(tvDevices, &QTableWidget::itemSelectionChanged, this, &TScanBusForm::updateButtons);
    resize(640, 360);
}

// The port's own speed and protocol, or every listed speed with that protocol; each with the wait its
// speed gives.
std::vector<BusScan::Line> TScanBusForm::lines() const {
    platform::LineSettings line;
    // Starts from the port's parsed settings; only the baud rate is replaced for each speed, so
    // the rest of the line shapes every wait.
    platform::parseSettingsString(worker_.SettingsString(), line);
    std::vector<int> speeds = {worker_.SpeedIndex()};
    if (cbAllSpeeds->isChecked()) {
        speeds.resize(portsettings::SpeedCount);
        // With all speeds, the port's own index is replaced by every index from 0 to SpeedCount-1,
        // in order.
        std::iota(speeds.begin(), speeds.end(), 0);
    }
    // Over Modbus TCP the wait is figured for TCP framing, but each Line still records the
    // worker's serial protocol.
    const int framing = worker_.IsModbusTcp() ? modbus::ModbusTcp : worker_.Protocol();
    std::vector<BusScan::Line> result;
    for (int speed : speeds) {
        line.baud = portsettings::Speeds[static_cast<size_t>(speed)];
        const int wait = modbus::shortReadWaitMs(line, framing, replyDelayMs_, worker_.IsNetworkPort());
        // Each wait is held within the allowed response timeouts; a wait computed below the low
        // bound becomes the low bound.
        result.push_back({speed, worker_.Protocol(),
                          std::clamp(wait, portsettings::ResponseTimeoutRange.low,
                                     portsettings::ResponseTimeoutRange.high)});
    }
    return result;
}

void TScanBusForm::btnStartClick() {
    const auto addresses = BusScan::AddressesFromText(tfAddresses->text().toStdString());
    // On bad text only the hint is shown; the previous results stay.
    if (!addresses) {
        lblProgress->setText("Addresses from 1 to 255 and ranges of them, as 1-247 or 1,5,10-20.");
        return;
    }
    // Both are cleared together, so row indices keep matching devices_.
    devices_.clear();
    tvDevices->setRowCount(0);
    scanning_ = true;
    updateButtons();
    scan_.setTransactionSettings(worker_.Tries(), worker_.ResponseTimeout());
    const std::vector<BusScan::Line> scanLines = lines();
    // One step per question. For example, 247 addresses at 3 speeds give a maximum of 741, and
    // asking() advances the value once per question.
    pbProgress->setRange(0, static_cast<int>(addresses->size() * scanLines.size()));
    asked_ = 0;
    // Saved before the scan, which changes the bus's speed and protocol for each line it tries.
    const int speed = worker_.SpeedIndex();
    const int protocol = worker_.Protocol();
    const BusScan::Outcome outcome = scan_.run(*addresses, scanLines);
    // The port goes back to its own settings; "Use" takes a device's.
    bus_.SetSpeedIndex(speed);
    bus_.SetProtocol(protocol);
    // Cleared before the summary, so updateButtons below enables the controls again.
    scanning_ = false;
    // The singular is used for exactly one device, "1 device".
    const QString count = QString::number(devices_.size()) + (devices_.size() == 1 ? " device" : " devices");
    if (outcome == BusScan::Outcome::Cancelled)
        lblProgress->setText("Cancelled; " + count + " found.");
    else if (outcome == BusScan::Outcome::PortFailed)
        lblProgress->setText(QString::fromStdString(scan_.portFailure()));
    else
        lblProgress->setText("Done; " + count + " found.");
    updateButtons();
}

void TScanBusForm::btnCancelClick() {
    if (scanning_)
        scan_.requestCancel();
    else
        reject();
}

void TScanBusForm::btnUseClick() {
    const int row = tvDevices->currentRow();
    // The row must index devices_, and nothing may be used while a scan is still running.
    if (row < 0 || row >= static_cast<int>(devices_.size()) || scanning_)
        return;
    if (onUse)
        onUse(devices_[static_cast<size_t>(row)]);
    // Closes the dialog as accepted after onUse, if set, has taken the device.
    accept();
}

void TScanBusForm::asking(int n, int total, int address, const BusScan::Line& line) {
    // Pre-incremented, so the first question shows 1 of the range.
    pbProgress->setValue(++asked_);
    lblProgress->setText(QString("address %1 of %2 (%3, %4): %5")
                             .arg(n)
                             .arg(total)
                             .arg(QString::fromStdString(portsettings::SpeedText(line.speedIndex)))
                             .arg(protocolName(line.protocol))
                             .arg(address));
}

void TScanBusForm::found(const BusScan::Found& device) {
    devices_.push_back(device);
    const Device& d = device.device;
    // For an unidentified device, the serial column holds the reason and the version stays empty;
    // the model and options still come from its device data.
    const QString texts[ColumnCount] = {
        QString::number(device.address),
        QString::fromStdString(portsettings::SpeedText(device.line.speedIndex)),
        protocolName(device.line.protocol),
        device.identified ? QString::fromStdString(d.serialNumberText()) : reasonText(device),
        QString::fromStdString(d.modelCode()),
        device.identified ? QString::fromStdString(d.firmwareVersionText()) : QString(),
        QString::fromStdString(d.optionText()),
    };
    const int row = tvDevices->rowCount();
    tvDevices->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column)
        tvDevices->setItem(row, column, new QTableWidgetItem(texts[column]));
}

void TScanBusForm::updateButtons() {
    btnStart->setEnabled(!scanning_);
    tfAddresses->setEnabled(!scanning_);
    cbAllSpeeds->setEnabled(!scanning_);
    // Use needs a selected row.
    btnUse->setEnabled(!scanning_ && tvDevices->currentRow() >= 0);
    // The same button cancels while scanning and closes the dialog otherwise.
    btnCancel->setText(scanning_ ? "Cancel" : "Close");
}
