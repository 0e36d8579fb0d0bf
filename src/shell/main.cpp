// The desktop tool: one instance per session, the main window, the event loop.

#include "engine/Datacontrollerclass.h"
#include "gui/MessageBoxes.h"
#include "logreader/Logdata.h"
#include "mainwindow/Configform.h"
#include "platform/AppPaths.h"
#include "platform/InstanceLock.h"
#include "shell/WindowUsage.h"

#include <QApplication>

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    // Answered before any window or lock: the manual page is made from this at build time.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << windowUsage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << DataController().ToolVersionText() << "\n";
        return 0;
    }
    // A second instance of this user ends at once and silently; without a lock to be had the tool
    // still starts.
    platform::InstanceLock instance("$myprogram$");
    if (instance.heldByOtherInstance())
        return -1;

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tessaline");
    platform::useInstalledDataWhenAbsent();
    try {
        TEConfigForm window(TEConfigForm::StartOptions{QApplication::arguments()});
        window.setLogWindowOpener([](TModbus& modbus, DataController&, QWidget* mainWindow) {
            TLogdataForm logdata(&modbus, mainWindow);
            logdata.exec();
        });
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        MessageBoxes::instance().ask(QString::fromLocal8Bit(error.what()), "Tessaline", MessageBoxes::Ok,
                                     MessageBoxes::Error);
        return 1;
    }
}
