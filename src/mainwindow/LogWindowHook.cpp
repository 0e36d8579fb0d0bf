/*
 * Holds a single process-wide opener in a function-local static, built on first use. Registering
 * again replaces the earlier opener.
 */
#include "mainwindow/LogWindowHook.h"

namespace {

LogWindowOpener& registered() {
    static LogWindowOpener opener;
    return opener;
}

} // namespace

void setLogWindowOpener(LogWindowOpener opener) {
    registered() = std::move(opener);
}

bool openLogWindow(TModbus& modbus, DataController& session, QWidget* mainWindow) {
    if (!registered())
        return false;
    registered()(modbus, session, mainWindow);
    return true;
}
