#pragma once

#include "comm/BusTraffic.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TModThread;

// The bus monitor: the worker's traffic decoded, live, one row a frame (time, direction, address,
// function, register, count and values, check, exception, the gap since the previous frame, the
// response time), filtered by address and function, paused, saved as CSV, with the response-time
// statistics below. While the window exists the worker hands it every frame (the last
// BusTraffic::Capacity of them are kept); the table follows a few times a second, never during a
// transaction's own work.
class TBusMonitorForm : public QWidget {
    Q_OBJECT
public:
    // The worker must outlive the window.
    explicit TBusMonitorForm(TModThread& worker, QWidget* parent = nullptr);
    ~TBusMonitorForm() override;

    static constexpr int RefreshMs = 250;
    enum Column {
        ColTime,
        ColDirection,
        ColAddress,
        ColFunction,
        ColRegister,
        ColCount,
        ColValues,
        ColCheck,
        ColException,
        ColGap,
        ColResponse,
        ColumnCount
    };

    QLineEdit* tfAddress = nullptr;
    QLineEdit* tfFunction = nullptr;
    QCheckBox* cbPause = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnSaveCsv = nullptr;
    QTableWidget* tvFrames = nullptr;
    QLabel* lblStats = nullptr;

    const BusTraffic& traffic() const { return traffic_; }

public slots:
    // Takes in the frames recorded since the last refresh (unless paused) and the statistics.
    void refresh();

private slots:
    void filterChanged();
    void btnClearClick();
    void btnSaveCsvClick();

private:
    void buildControls();
    bool passes(const MonitorFrame& frame) const;
    void addRow(const MonitorFrame& frame);
    void rebuildTable();

    TModThread& worker_;
    BusTraffic traffic_;
    QTimer* timer_ = nullptr;
    // The frames of traffic_ the table has taken in so far.
    uint64_t shown_ = 0;
};
