#pragma once

#include <QObject>
#include <QPixmap>
#include <QVector>

// Pictures by index, shared by the widgets that draw them; they repaint when it changes.
class ImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int count() const { return static_cast<int>(images_.size()); }
    const QPixmap& image(int index) const { return images_.at(index); }
    void add(const QPixmap& image);
    void clear();

signals:
    void changed();

private:
    QVector<QPixmap> images_;
};
