/*
 * Scans every argument for the "/" pass-code argument and keeps the first one ending in "kxc": as
 * given when it is an existing file, else without its first character in the program folder.
 */
#include "mainwindow/CommandLine.h"

#include <QDir>
#include <QFileInfo>

CommandLine::CommandLine(const QStringList& arguments, const QString& programFolder) {
    const QString passCodeArgument = "/" + QString::number(ServicePassCode);
    for (const QString& argument : arguments) {
        if (argument == passCodeArgument) {
            passCode_ = ServicePassCode;
        } else if (argument.endsWith("kxc") && configurationFile_.isEmpty()) {
            configurationFile_ =
                QFileInfo(argument).isFile() ? argument : QDir(programFolder).filePath(argument.mid(1));
        }
    }
}
