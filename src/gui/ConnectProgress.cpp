/*
 * Shows a busy dialog with Cancel while the worker looks for a device. One timer first fires after
 * ShowAfterMs and creates the dialog, then every RefreshMs it updates the label with the port and
 * attempt count. The destructor lets the worker run transactions again.
 */
#include "gui/ConnectProgress.h"

#include "comm/Modthread.h"
#include "gui/Modbus.h"

#include <QProgressDialog>
#include <QTimer>

namespace {
constexpr int RefreshMs = 100;
}

ConnectProgress::ConnectProgress(QWidget* parent, TModbus& modbus)
    : parent_(parent), modbus_(modbus), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, [this] { dialog_ ? refresh() : show(); });
    timer_->start(ShowAfterMs);
}

ConnectProgress::~ConnectProgress() {
    if (TModThread* worker = modbus_.ModThread())
        worker->AllowTransactions();
    delete dialog_;
}

void ConnectProgress::show() {
    // Busy, not counting: how many requests the search takes depends on what answers.
    dialog_ = new QProgressDialog(parent_);
    dialog_->setWindowTitle("Connect Device");
    dialog_->setAccessibleName("Connect Device");
    // Range 0..0 makes the bar busy, and with autoClose and autoReset off the dialog stays open
    // after Cancel.
    dialog_->setRange(0, 0);
    dialog_->setMinimumWidth(320);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    connect(dialog_, &QProgressDialog::canceled, this, &ConnectProgress::cancel);
    refresh();
    dialog_->show();
    timer_->start(RefreshMs);
}

void ConnectProgress::refresh() {
    const TModThread* worker = modbus_.ModThread();
    QString text = "Looking for the device on " + modbus_.panelText(TModbus::PanelPort).trimmed() + "...";
    // After Cancel the label says so instead of the attempt count; "Attempt 2 of 3" appears only
    // once TryCount is above zero.
    if (cancelled_)
        text += "\nCancelling...";
    else if (worker && worker->TryCount() > 0)
        text += QString("\nAttempt %1 of %2").arg(worker->TryCount()).arg(worker->Tries());
    dialog_->setLabelText(text);
    dialog_->setAccessibleDescription(text);
}

void ConnectProgress::cancel() {
    // The flag is set first so the refresh below already shows Cancelling.
    cancelled_ = true;
    if (TModThread* worker = modbus_.ModThread())
        worker->CancelTransactions();
    if (dialog_)
        refresh();
}
