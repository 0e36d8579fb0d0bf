#pragma once

#include "gui/MessageBoxes.h"
#include "support/DevsimProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTest>

class QWidget;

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
    // Files chosen in the save dialogs, in turn; cancelled once they run out.
    QList<QString> savePaths;
    QList<SaveFile> saveDialogs;

    Button ask(const QString& text, const QString& caption, int buttons, Icon icon) override {
        shown.push_back({text, caption, buttons, icon});
        return answers.isEmpty() ? Ok : answers.takeFirst();
    }
    QString saveFileName(const SaveFile& dialog) override {
        saveDialogs.push_back(dialog);
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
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

// Waits, processing events, until done() holds or timeoutMs has passed.
template <typename Done> bool waitUntil(Done done, int timeoutMs = 10000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// The colour of one pixel of a widget as it paints itself.
QColor pixelOf(QWidget* widget, const QPoint& position);
