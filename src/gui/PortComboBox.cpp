/*
 * A combo box that drops down a list and shows a tooltip-styled floating label with a hint for one
 * entry. Mouse moves over the list viewport and navigation keys on the list both feed
 * scheduleHint. It records the row and the position and restarts a pause timer. When that timer
 * fires, showScheduledHint asks the hint source for the entry's text and shows the label; a second
 * timer hides it after HintHideMs. Opening or closing the popup forgets the hovered row, so the
 * same entry can hint again later.
 */
#include "gui/PortComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>

// The label has no parent, so it is its own tooltip window above the popup, and the destructor
// must delete it.
PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent), hint_(new QLabel) {
    hint_->setWindowFlags(Qt::ToolTip);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->setAutoFillBackground(true);
    hint_->setMargin(2);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);

    pauseTimer_.setSingleShot(true);
    // The pause matches the style's ordinary tooltip delay.
    pauseTimer_.setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(HintHideMs);
    connect(&pauseTimer_, &QTimer::timeout, this, &PortComboBox::showScheduledHint);
    connect(&hideTimer_, &QTimer::timeout, this, &PortComboBox::hideHint);

    // Without mouse tracking, the viewport would send MouseMove only while a button is held.
    view()->viewport()->setMouseTracking(true);
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

PortComboBox::~PortComboBox() {
    delete hint_;
}

QString PortComboBox::visibleHint() const {
    return hint_->isVisible() ? hint_->text() : QString();
}

void PortComboBox::showPopup() {
    emit aboutToDropDown();
    // Forgetting the row lets the first entry hovered in a fresh popup schedule a hint, even when
    // it is the row from last time.
    hoveredRow_ = -1;
    QComboBox::showPopup();
}

void PortComboBox::hidePopup() {
    hideHint();
    hoveredRow_ = -1;
    QComboBox::hidePopup();
}

void PortComboBox::scheduleHint(int row, const QPoint& globalPos) {
    // Moves within the same row neither restart the pause nor make the hint flicker.
    if (row == hoveredRow_)
        return;
    hideHint();
    hoveredRow_ = row;
    hintPos_ = globalPos;
    // Row -1, the pointer off any entry, only hides the current hint.
    if (row >= 0)
        pauseTimer_.start();
}

void PortComboBox::showScheduledHint() {
    // Guards against a recorded row that is no longer in the list and against an unset hint
    // source.
    if (hoveredRow_ < 0 || hoveredRow_ >= count() || !hintSource_)
        return;
    const QString text = hintSource_(itemText(hoveredRow_));
    if (text.isEmpty())
        return;
    hint_->setText(text);
    hint_->adjustSize();
    hint_->move(hintPos_);
    hint_->show();
    hideTimer_.start();
}

void PortComboBox::hideHint() {
    pauseTimer_.stop();
    hideTimer_.stop();
    hint_->hide();
}

void PortComboBox::keyboardMoved() {
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid())
        return;
    // Beside the entry's text, just below the entry.
    const QRect entry = view()->visualRect(current);
    const int textWidth = view()->fontMetrics().horizontalAdvance(current.data().toString());
    // Example: an entry whose rectangle has left 0 and bottom 19, with text 80 pixels wide, gets
    // the hint at (96, 19) in viewport coordinates.
    const QPoint local(entry.left() + textWidth + HintOffset, entry.bottom());
    scheduleHint(current.row(), view()->viewport()->mapToGlobal(local));
}

bool PortComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(move->position().toPoint());
        scheduleHint(index.isValid() ? index.row() : -1,
                     move->globalPosition().toPoint() + QPoint(HintOffset, HintOffset));
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
            key == Qt::Key_Home || key == Qt::Key_End)
            QMetaObject::invokeMethod(this, &PortComboBox::keyboardMoved, Qt::QueuedConnection);
    }
    // The event is never consumed, so the list still scrolls and moves as usual.
    return QComboBox::eventFilter(watched, event);
}
