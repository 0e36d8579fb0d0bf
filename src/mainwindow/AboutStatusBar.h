#pragma once

#include <QWidget>

class StatusPanel;

// The status bar under the main window's top buttons: the device text, the status text and
// "About...". Its right part (from x = aboutLeft) is the About area: a click there, pressed and
// released inside it, reports aboutClicked; so does Space or Enter while the bar has the focus, which
// the Tab key gives it.
class AboutStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelCount = 3;

    AboutStatusBar(int aboutLeft, QWidget* parent = nullptr);

    StatusPanel* panel(int index) const { return panels_[index]; }
    bool aboutHot() const { return aboutHot_; }

signals:
    void aboutClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void track(const QPoint& position);

    StatusPanel* panels_[PanelCount] = {};
    int aboutLeft_;
    bool aboutHot_ = false;
};
