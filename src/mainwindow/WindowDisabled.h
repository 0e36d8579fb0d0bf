#pragma once

class QWidget;

// Keeps a window from taking input while a workflow runs; the window still repaints, since the bus
// operations process events while they wait. A workflow run inside another (a read after a restart)
// leaves the window as the outer one wants it.
class WindowDisabled {
public:
    explicit WindowDisabled(QWidget* window);
    ~WindowDisabled();
    WindowDisabled(const WindowDisabled&) = delete;
    WindowDisabled& operator=(const WindowDisabled&) = delete;

private:
    QWidget* window_;
    bool wasEnabled_;
};
