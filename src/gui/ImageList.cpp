/*
 * Holds pixmaps in order and signals changed after every add and clear.
 */
#include "gui/ImageList.h"

void ImageList::add(const QPixmap& image) {
    images_.push_back(image);
    emit changed();
}

void ImageList::clear() {
    images_.clear();
    emit changed();
}
