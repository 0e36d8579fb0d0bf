#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A number edit with an up-down beside it. Only digits (and deleting) can be typed, at most
// maxDigits of them; while typing, the up-down position follows the text within its limits (a text
// that is not a number keeps the old position); leaving the field writes the position back as text.
// A read-only field changes by its arrows only.
class NumberField : public QWidget {
    Q_OBJECT
public:
    NumberField(int minimum, int maximum, int maxDigits, QWidget* parent = nullptr);

    int position() const { return position_; }
    // Moves the up-down and shows the position; no signal.
    void setPosition(int value);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setReadOnly(bool readOnly);

    QLineEdit* edit() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    // The user typed or clicked the position to this value.
    void positionChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited(const QString& text);
    void step(int delta);
    void showPosition();

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
    int position_;
};
