/*
 * Implements the flowing layout on a list of owned layout items. A single routine, arrange, both
 * measures the height for a width and places the items, so heightForWidth and setGeometry always
 * agree. The destructor deletes the items.
 */
#include "pages/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {
    setSpacing(0);
}

FlowLayout::~FlowLayout() {
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // QList::value gives null for an index out of range, as QLayout expects of itemAt.
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The minimum is the widest and tallest single item plus the margins, since items can always
    // wrap to one per row.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        // Hidden widgets take no room.
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // QRect::right is inclusive, hence the +1: in a 750-wide area, two 375-wide frames fill a
        // row and a third wraps. An item wider than the area still goes alone on its row.
        if (x + size.width() > area.right() + 1 && x > area.x()) {
            x = area.x();
            y += rowHeight;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // The height is measured from rect's top, so the top margin is included along with the bottom
    // one.
    return y + rowHeight - rect.y() + m.bottom();
}
