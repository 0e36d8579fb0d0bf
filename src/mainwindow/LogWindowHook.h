#pragma once

#include <functional>

class DataController;
class QWidget;
class TModbus;

// How the main window reaches the log reader window, which lives in its own folder: the program
// registers an opener at start; the "Read log data" button calls openLogWindow. The opener creates the
// window for the Modbus component, shows it and returns once the user closed it.
using LogWindowOpener = std::function<void(TModbus& modbus, DataController& session, QWidget* mainWindow)>;

void setLogWindowOpener(LogWindowOpener opener);
// False when no log reader is registered; otherwise runs it.
bool openLogWindow(TModbus& modbus, DataController& session, QWidget* mainWindow);
