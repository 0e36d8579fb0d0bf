#pragma once

#include <QFrame>

#include <functional>

// One panel of a status bar: a text drawn on one line, or, for an owner-drawn panel, whatever its
// draw function paints.
class StatusPanel : public QFrame {
    Q_OBJECT
public:
    using DrawFunction = std::function<void(QPainter& painter, const QRect& rect)>;

    StatusPanel(const QString& text, Qt::Alignment alignment, bool bevel, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // Owner-drawn panels paint through draw; their text is kept but not drawn.
    void setDrawFunction(DrawFunction draw);
    bool ownerDrawn() const { return static_cast<bool>(draw_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
    DrawFunction draw_;
};
