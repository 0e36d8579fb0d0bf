#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the tool's command line asks for: the service pass code ("/" followed by it) and the first
// configuration file (an argument ending in "kxc", compared case-sensitively). An argument that names
// an existing file is taken as it is; otherwise its first character is dropped and the rest is looked
// for in the program's folder ("-setup.kxc").
class CommandLine {
public:
    static constexpr int ServicePassCode = 592614;

    // arguments[0] is the program itself and is examined like the others.
    CommandLine(const QStringList& arguments, const QString& programFolder);

    std::optional<int> passCode() const { return passCode_; }
    // Empty when no argument names a configuration file.
    const QString& configurationFile() const { return configurationFile_; }

private:
    std::optional<int> passCode_;
    QString configurationFile_;
};
