#pragma once

#include "mainwindow/ConfigformControls.h"

#include <QWidget>

// The main window's first sheet, "HOME": the instructions, the device buttons and the offline
// configuration group. It makes the controls and puts them into the window's controls; the window
// connects them and enables them for the device state.
class HomeSheet : public QWidget {
    Q_OBJECT
public:
    explicit HomeSheet(ConfigformControls& controls);

private:
    void addDeviceButtons();
    void addOfflineGroup();
    void showInstructions();

    ConfigformControls& controls_;
};
