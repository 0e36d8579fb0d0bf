#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>


class QTimer;
class QWidget;
class TModbus;

// While the window looks for the device on the bus (each request waits out its time-out and retries
// when nobody answers), a small window says so and offers Cancel; it appears only when the search
// takes longer than a moment. Cancel ends the transactions at once: the one under way stops waiting,
// the rest fail without sending. Transactions are allowed again when this object goes.
class ConnectProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowAfterMs = 400;

    ConnectProgress(QWidget* parent, TModbus& modbus);
    ~ConnectProgress() override;
    ConnectProgress(const ConnectProgress&) = delete;
    ConnectProgress& operator=(const ConnectProgress&) = delete;

    bool cancelled() const { return cancelled_; }
    // The window shown, or nullptr before it shows.
    QProgressDialog* dialog() const { return dialog_; }

private:
    void show();
    void refresh();
    void cancel();

    QWidget* parent_;
    TModbus& modbus_;
    QPointer<QProgressDialog> dialog_;
    QTimer* timer_;
    bool cancelled_ = false;
};
