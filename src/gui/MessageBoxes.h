#pragma once

#include <QString>

// Every message box of the desktop tool goes through this interface, so tests script the answers and
// read the texts instead of blocking on a modal window. The installed implementation is process-wide
// and used on the user-interface thread only.
class MessageBoxes {
public:
    // Buttons offered; combine with "|".
    // ApplyLimits is the "Apply limits" button of the box that lists values outside their limits.
    // NoByDefault is no button: a box that asks before something that cannot be undone starts on No
    // (or Cancel), so Enter alone does not do it.
    // Write, Save and Discard answer the question before changes not yet written or saved are dropped.
    enum Button {
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        ApplyLimits = 0x10,
        Write = 0x20,
        Save = 0x40,
        Discard = 0x80,
        NoByDefault = 0x100
    };
    enum Icon { NoIcon, Information, Warning, Error, Question };

    virtual ~MessageBoxes() = default;
    // Shows text under caption and returns the button chosen (Cancel when the box is closed
    // without a choice and offers Cancel, otherwise the first button offered).
    virtual Button ask(const QString& text, const QString& caption, int buttons, Icon icon) = 0;
    // The same with details the user may unfold (a list too long for the text). Boxes that show no
    // details (the tests' scripted ones) get them after the text.
    virtual Button askWithDetails(const QString& text, const QString& details, const QString& caption,
                                  int buttons, Icon icon);

    // What a file dialog shows: its title, the filter in Qt's form ("Configuration (*.kxc);;All files
    // (*)"), the extension added to a name typed without one, and the name proposed.
    struct FileDialog {
        QString title;
        QString filter;
        QString defaultSuffix;
        QString fileName;
        // The folder the dialog opens in; the system's choice when empty.
        QString folder = {};
    };
    // The file chosen to open (it must exist) or to save to (an existing one only after the user
    // agreed to replace it); empty when the user cancelled. The window system's dialogs unless
    // overridden.
    virtual QString openFile(const FileDialog& dialog);
    virtual QString saveFile(const FileDialog& dialog);

    // The implementation in use: the tool's real boxes unless one was installed.
    static MessageBoxes& instance();
    // Installs boxes (not owned) in place of the real ones; nullptr restores the real ones.
    static void install(MessageBoxes* boxes);
};

// The message boxes of the window system.
class WindowMessageBoxes : public MessageBoxes {
public:
    Button ask(const QString& text, const QString& caption, int buttons, Icon icon) override;
    Button askWithDetails(const QString& text, const QString& details, const QString& caption, int buttons,
                          Icon icon) override;
};
