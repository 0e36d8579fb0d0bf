#pragma once

#include "GuiFixture.h"
#include "mainwindow/Configform.h"

#include <QStringList>

#include <filesystem>
#include <memory>

class QAbstractButton;
class QWidget;

// What a main-window test needs around the window: its own application folder (settings, default
// configurations, error logs), its own ports folder, scripted message boxes and file dialogs, and the
// demo models (or a data root of the test's own).
class WindowFixture {
public:
    explicit WindowFixture(const std::filesystem::path& dataRoot = TESSALINE_DATA_DIR);
    ~WindowFixture();

    std::unique_ptr<TEConfigForm> open(const QStringList& arguments = {}, int startUpScreenMs = 0);

    const std::filesystem::path& appDir() const { return appDir_.path(); }

    PortsFolder ports;
    ScriptedMessageBoxes boxes;

private:
    TempDir appDir_;
    ScopedEnv appDirEnv_{"TESSALINE_APP_DIR", appDir_.path().string()};
};

// The device states of the window's control table.
enum class WindowState { NoDevice, Connected, Offline };
// Compares every control of the table with the state; the first difference as text, empty when none.
QString controlDifference(TEConfigForm& window, WindowState state);

// Picks a model (and a revision) in the model box as the user does.
void chooseModel(TEConfigForm& window, const QString& model, const QString& version = {});
// Chooses model and options and enters offline configuration.
void enterOffline(TEConfigForm& window, const QString& model, const QStringList& options = {},
                  const QString& version = {});
// Clicks a check box of the window as the user does.
void clickOption(TEConfigForm& window, QAbstractButton* box);
// Sets the port and waits until the link is up.
bool linkPort(TEConfigForm& window, int com);
// The view of a page number, or nullptr.
TabView* pageView(TEConfigForm& window, int pageNumber);
QStringList tabCaptions(TEConfigForm& window);
