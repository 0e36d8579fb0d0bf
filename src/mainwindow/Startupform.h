#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

// The start-up screen: the program's name, version, logo and contact line on a borderless window
// that stays on top. At start it stays at least as long as its timer runs; shown again as an
// information window it closes on any click or key.
class TStartUpForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 400;
    static constexpr int Height = 283;
    static constexpr int StartUpMs = 1000;

    // Pictures come from "img/<style>/" below the data root; style 1 is the tool's own.
    TStartUpForm(QWidget* owner, int style, const QString& versionText);

    // Shows the screen and starts its one-shot timer of durationMs.
    void showAsStartUp(int durationMs = StartUpMs);
    // Waits, processing events, until the timer has run out.
    void waitForTimer();
    bool timerRunning() const { return timer_.isActive(); }
    // Shows the screen modally until a click or key.
    void showAsInformation();

    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* logoLabel() const { return logo_; }
    QLabel* contactLabel() const { return contact_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadPictures(int style);
    QLabel* addLine(const QString& text, int pointSize, bool bold);

    QColor background_;
    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* contact_ = nullptr;
    QTimer timer_;
    bool information_ = false;
};
