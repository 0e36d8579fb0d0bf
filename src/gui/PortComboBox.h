#pragma once

#include <QComboBox>
#include <QTimer>

#include <functional>

class QLabel;

// The drop-down list of COM ports. It says when it is about to drop down (so the list can be
// refreshed first) and, while dropped down, shows a hint for the entry under the mouse or chosen with
// the keyboard: the text the hint source gives for the entry, none when it gives an empty text.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int HintHideMs = 5000;
    // The mouse hint's offset from the pointer.
    static constexpr int HintOffset = 16;

    explicit PortComboBox(QWidget* parent = nullptr);
    ~PortComboBox() override;

    void setHintSource(std::function<QString(const QString& entry)> source) {
        hintSource_ = std::move(source);
    }
    // The hint on screen, empty when none is shown.
    QString visibleHint() const;
    QLabel* hintWindow() const { return hint_; }
    // Shows the hint of entry row at a global position after the hint pause (row -1: none).
    void scheduleHint(int row, const QPoint& globalPos);

    void showPopup() override;
    void hidePopup() override;

signals:
    void aboutToDropDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showScheduledHint();
    void hideHint();
    void keyboardMoved();

    std::function<QString(const QString&)> hintSource_;
    QLabel* hint_;
    QTimer pauseTimer_;
    QTimer hideTimer_;
    int hoveredRow_ = -1;
    QPoint hintPos_;
};
