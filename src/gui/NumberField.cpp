/*
 * An integer number edit with a small up-down beside it. The position always stays clamped to
 * minimum..maximum. Typing moves the position at once and emits positionChanged, but leaves the
 * typed text alone. The arrow buttons and the Up/Down keys step by one, redisplay the text and
 * emit only when the value really moves. Finishing the edit writes the clamped position back as
 * text.
 */
#include "gui/NumberField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding an arrow fires clicked again and again, so the value keeps walking while it is held
    // down.
    button->setAutoRepeat(true);
    // The arrows never take focus, so clicking one leaves the caret in the edit and does not end
    // the edit there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 11);
    return button;
}

} // namespace

NumberField::NumberField(int minimum, int maximum, int maxDigits, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(arrowButton(Qt::UpArrow, this)),
      down_(arrowButton(Qt::DownArrow, this)), minimum_(minimum), maximum_(maximum), position_(minimum) {
    edit_->setMaxLength(maxDigits);
    // The pattern also accepts empty text. textEdited then sees a non-number and keeps the old
    // position. A minus sign cannot be typed, so a negative minimum is reachable by the arrows
    // only.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
    edit_->installEventFilter(this);

    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(edit_);
    row->addLayout(arrows);

    connect(edit_, &QLineEdit::textEdited, this, &NumberField::textEdited);
    connect(edit_, &QLineEdit::editingFinished, this, &NumberField::showPosition);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    // The field starts out showing the minimum.
    showPosition();
}

void NumberField::setPosition(int value) {
    position_ = std::clamp(value, minimum_, maximum_);
    showPosition();
}

void NumberField::setReadOnly(bool readOnly) {
    edit_->setReadOnly(readOnly);
}

void NumberField::textEdited(const QString& text) {
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    if (!isNumber)
        return;
    // With limits 1..247, typing "300" sets the position to 247 but the text stays "300" until
    // editing finishes.
    position_ = std::clamp(value, minimum_, maximum_);
    emit positionChanged(position_);
}

void NumberField::step(int delta) {
    const int next = std::clamp(position_ + delta, minimum_, maximum_);
    // At a limit, stepping outward changes nothing, so there is no redisplay and no signal.
    if (next == position_)
        return;
    position_ = next;
    showPosition();
    emit positionChanged(position_);
}

void NumberField::showPosition() {
    edit_->setText(QString::number(position_));
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys work the up-down, as they do on the window system's own number fields.
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            // Consuming the key keeps the edit from acting on Up/Down itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
