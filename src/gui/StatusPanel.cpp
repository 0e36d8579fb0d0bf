/*
 * A framed status-bar panel that paints one of two things: its own text, elided to fit on one
 * line, or, once a draw function is set, whatever that function paints into the contents
 * rectangle. The accessible name follows the text.
 */
#include "gui/StatusPanel.h"

#include <QPainter>

StatusPanel::StatusPanel(const QString& text, Qt::Alignment alignment, bool bevel, QWidget* parent)
    : QFrame(parent), text_(text), alignment_(alignment) {
    setFrameStyle(bevel ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    // The panel paints its text itself; assistive technology reads it from the accessible name.
    setAccessibleName(text_);
}

void StatusPanel::setText(const QString& text) {
    // Equal text returns before update(), so setting the same text again causes no repaint.
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    update();
}

void StatusPanel::setDrawFunction(DrawFunction draw) {
    draw_ = std::move(draw);
    update();
}

void StatusPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inside = contentsRect();
    if (draw_) {
        draw_(painter, inside);
        return;
    }
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, inside.width() - 4);
    painter.drawText(inside.adjusted(2, 0, -2, 0), int(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine),
                     shown);
}
