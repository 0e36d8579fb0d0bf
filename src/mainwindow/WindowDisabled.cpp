/*
 * Scoped guard: disables a window and restores its earlier enabled state on destruction.
 */
#include "mainwindow/WindowDisabled.h"

#include <QWidget>

WindowDisabled::WindowDisabled(QWidget* window) : window_(window), wasEnabled_(window->isEnabled()) {
    window_->setEnabled(false);
}

WindowDisabled::~WindowDisabled() {
    window_->setEnabled(wasEnabled_);
}
