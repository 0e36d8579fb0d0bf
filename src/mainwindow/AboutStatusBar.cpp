/*
 * A row of three fixed-width status panels that also acts as the About button. The panels let
 * mouse events through to the bar, which tracks whether the pointer lies from aboutLeft_
 * rightward. It emits aboutClicked on a left release there or on Space or Enter, and draws a focus
 * frame round the third panel while focused.
 */
#include "mainwindow/AboutStatusBar.h"

#include "gui/StatusPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// With the spacing of 2, the panels take 320 + 2 + 370 + 2 + 55 = 749 pixels; the stretch takes
// the rest.
constexpr int PanelWidths[AboutStatusBar::PanelCount] = {320, 370, 55};

} // namespace

AboutStatusBar::AboutStatusBar(int aboutLeft, QWidget* parent) : QWidget(parent), aboutLeft_(aboutLeft) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const char* const texts[PanelCount] = {"", "", "About..."};
    for (int i = 0; i < PanelCount; ++i) {
        panels_[i] = new StatusPanel(texts[i], Qt::AlignLeft, true, this);
        panels_[i]->setFixedWidth(PanelWidths[i]);
        layout->addWidget(panels_[i]);
    }
    panels_[2]->setToolTip("About this program");
    layout->addStretch();
    // Mouse tracking delivers moves without a button held, so aboutHot stays current for the
    // pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName("About...");
    for (StatusPanel* p : panels_)
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutStatusBar::track(const QPoint& position) {
    // Example: with aboutLeft 694 in a bar 800 wide, x from 694 to 799 counts.
    aboutHot_ =
        position.x() >= aboutLeft_ && position.x() < width() && position.y() >= 0 && position.y() < height();
}

void AboutStatusBar::mousePressEvent(QMouseEvent* event) {
    track(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void AboutStatusBar::mouseMoveEvent(QMouseEvent* event) {
    track(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void AboutStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    track(event->position().toPoint());
    if (event->button() == Qt::LeftButton && aboutHot_)
        emit aboutClicked();
    QWidget::mouseReleaseEvent(event);
}

void AboutStatusBar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit aboutClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The focus shows around "About...", the one thing here a key acts on.
void AboutStatusBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = panels_[2]->geometry();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
