#pragma once

#include <QString>

// Every message box of the desktop tool goes through this interface, so tests script the answers and
// read the texts instead of blocking on a modal window. The installed implementation is process-wide
// and used on the user-interface thread only.
class MessageBoxes {
public:
    // Buttons offered; combine with "|".
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    enum Icon { NoIcon, Information, Warning, Error, Question };

    virtual ~MessageBoxes() = default;
    // Shows text under caption and returns the button chosen (Cancel when the box is closed
    // without a choice and offers Cancel, otherwise the first button offered).
    virtual Button ask(const QString& text, const QString& caption, int buttons, Icon icon) = 0;

    // A save-file dialog. The filter lists name and pattern in turn: "Comma separated|*.csv|Any
    // file|*.*"; fileName is the initial file name, with the folder to start in.
    struct SaveFile {
        QString caption;
        QString defaultExtension;
        QString fileName;
        QString filter;
        bool confirmOverwrite = true;
    };
    // The file chosen, empty when the dialog was cancelled.
    virtual QString saveFileName(const SaveFile& dialog) = 0;

    // The implementation in use: the tool's real boxes unless one was installed.
    static MessageBoxes& instance();
    // Installs boxes (not owned) in place of the real ones; nullptr restores the real ones.
    static void install(MessageBoxes* boxes);
};

// The message boxes of the window system.
class WindowMessageBoxes : public MessageBoxes {
public:
    Button ask(const QString& text, const QString& caption, int buttons, Icon icon) override;
    QString saveFileName(const SaveFile& dialog) override;
};
