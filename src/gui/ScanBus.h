#pragma once

#include "engine/BusScan.h"

#include <QDialog>

#include <functional>
#include <vector>

class BusInterface;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TModThread;

// "Scan bus": asks every address of a range at the port's line settings (or at every speed) with
// one short read, identifies the devices that answer and lists them; "Use" takes a row's address and
// line settings. The scan runs through the bus the rest of the tool uses, so the port dialog shows
// each setting it tries; Cancel ends it before the next address.
class TScanBusForm : public QDialog, public BusScan::Observer {
    Q_OBJECT
public:
    // The bus and the worker under it must outlive the dialog.
    TScanBusForm(BusInterface& bus, TModThread& worker, QWidget* parent = nullptr);

    enum Column {
        ColAddress,
        ColSpeed,
        ColProtocol,
        ColSerial,
        ColModel,
        ColVersion,
        ColOptions,
        ColumnCount
    };

    QLineEdit* tfAddresses = nullptr;
    QCheckBox* cbAllSpeeds = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QTableWidget* tvDevices = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnUse = nullptr;

    // What "Use" does with the chosen device (the port dialog takes its settings).
    std::function<void(const BusScan::Found&)> onUse;
    // The device's longest reply delay the short read waits for beyond the reply's wire time.
    void setReplyDelayMs(int ms) { replyDelayMs_ = ms; }
    bool scanning() const { return scanning_; }

    void asking(int n, int total, int address, const BusScan::Line& line) override;
    void found(const BusScan::Found& device) override;

public slots:
    void btnStartClick();
    void btnCancelClick();
    void btnUseClick();

private:
    void buildControls();
    std::vector<BusScan::Line> lines() const;
    void updateButtons();

    BusInterface& bus_;
    TModThread& worker_;
    BusScan scan_;
    std::vector<BusScan::Found> devices_;
    int replyDelayMs_ = BusScan::DefaultReplyDelayMs;
    bool scanning_ = false;
    int asked_ = 0;
};
