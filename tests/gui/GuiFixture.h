#pragma once

#include "gui/MessageBoxes.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>

class QWidget;

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Message boxes that answer from a script and keep what they were asked, installed for the life of
// the object.
class ScriptedMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QString text;
        QString caption;
        int buttons = 0;
        Icon icon = NoIcon;
    };

    ScriptedMessageBoxes() { install(this); }
    ~ScriptedMessageBoxes() override { install(nullptr); }

    // Answers given in turn; Ok once they run out.
    QList<Button> answers;
    QList<Box> shown;

    // Called with each box as it is shown, before it is answered.
    std::function<void(const Box&)> onShown;

    // Files chosen in the file dialogs in turn; the dialog is cancelled ("") once they run out.
    QStringList files;
    QList<FileDialog> fileDialogs;

    Button ask(const QString& text, const QString& caption, int buttons, Icon icon) override {
        shown.push_back({text, caption, buttons, icon});
        if (onShown)
            onShown(shown.back());
        return answers.isEmpty() ? Ok : answers.takeFirst();
    }
    QString openFile(const FileDialog& dialog) override { return chooseFile(dialog); }
    QString saveFile(const FileDialog& dialog) override { return chooseFile(dialog); }
    QStringList texts() const {
        QStringList all;
        for (const Box& box : shown)
            all.append(box.text);
        return all;
    }

private:
    QString chooseFile(const FileDialog& dialog) {
        fileDialogs.push_back(dialog);
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};

// A ports folder of the test's own, so simulated devices linked as comN appear only to this test,
// and a settings folder beside it.
class PortsFolder {
public:
    PortsFolder() : env_("TESSALINE_PORTS_DIR", folder_.path().string()) {}
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TempDir folder_;
    ScopedEnv env_;
};

// A simulated demo flow computer on a pseudo-terminal, linked as port COMn in the ports folder.
std::unique_ptr<DevsimProcess> startLinkedDevice(int com, const std::vector<std::string>& extra = {});

// Waits, processing events, until done() holds or timeoutMs has passed. The limit only ends a wait
// that would never end: a busy machine (sanitizers, other builds) may take many seconds for what
// takes a moment on a quiet one, so it says nothing about speed.
template <typename Done> bool waitUntil(Done done, int timeoutMs = 60000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// The colour of one pixel of a widget as it paints itself.
QColor pixelOf(QWidget* widget, const QPoint& position);

class TModConfigForm;
// Chooses an entry of the port dialog's port list as the user does; false when it is not listed.
bool choosePort(TModConfigForm& setup, const QString& entry);

// Saves a picture of a widget as NAME.png into $TESSALINE_SHOTS_DIR when that is set.
void saveShot(QWidget* widget, const QString& name);
