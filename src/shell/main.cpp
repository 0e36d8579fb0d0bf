// The desktop tool: one instance per session, the main window, the event loop.

#include "gui/MessageBoxes.h"
#include "logreader/Logdata.h"
#include "mainwindow/Configform.h"
#include "mainwindow/LogWindowHook.h"
#include "platform/AppPaths.h"
#include "platform/InstanceLock.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv) {
    // A second instance of this user ends at once and silently; without a lock to be had the tool
    // still starts.
    platform::InstanceLock instance("$myprogram$");
    if (instance.heldByOtherInstance())
        return -1;

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessaline");
    platform::useInstalledDataWhenAbsent();
    setLogWindowOpener([](TModbus& modbus, DataController&, QWidget* mainWindow) {
        TLogdataForm logdata(&modbus, mainWindow);
        logdata.exec();
    });
    try {
        TEConfigForm window(TEConfigForm::StartOptions{QApplication::arguments()});
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        MessageBoxes::instance().ask(QString::fromLocal8Bit(error.what()), "Tessaline", MessageBoxes::Ok,
                                     MessageBoxes::Error);
        return 1;
    }
}
