#pragma once

#include "engine/Datacontrollerclass.h"
#include "pages/Tabviewclass.h"
#include "support/ScopedEnv.h"
#include "support/SimBus.h"
#include "support/TempDir.h"

#include <QList>
#include <QString>
#include <QTabWidget>

#include <memory>
#include <string>

class QGroupBox;
class QLineEdit;
class QRadioButton;

// A model loaded into a session, and its pages built on a tab widget as the main window hosts them.
// Offline (session mode 1) the session has no bus; connected (mode 2) it talks to a simulated device
// of the model in this process, so every write the pages make can be read back from the device.
class PageFixture {
public:
    struct Model {
        std::string dataRoot;
        std::string code;
        std::string version; // six digits
        std::string options;
        int unitType = 0;
        std::string variantLetter;
    };
    static Model demoFlowComputer(const std::string& options = "-EG-TP-ZL-ZP");
    // With option ZL the fixture has its Datalogging page and no device clock on Device Info.
    static Model fixtureModel(const std::string& options = "-ZL");

    explicit PageFixture(const Model& model, bool connected = false);
    ~PageFixture();
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    // Builds the page of that page number, the only page or one of many.
    TabView* build(int pageNumber, bool isFirst = false, bool isLast = false, bool* live = nullptr);
    // Builds every page of the model as the main window does.
    QList<TabView*> buildAll(bool* live = nullptr);

    Parameter& parameter(const std::string& id);
    int64_t deviceValue(const std::string& id) const;

    DataController session;
    std::unique_ptr<QTabWidget> tabs;
    std::unique_ptr<sim::SimulatedDevice> device;
    std::unique_ptr<SimBus> bus;

private:
    TempDir appDir_;
    ScopedEnv appDirEnv_{"TESSALINE_APP_DIR", appDir_.path().string()};
};

// The controls of a page that carry a parameter, found by the parameter's identifier.
QLineEdit* editOf(TabView* page, const QString& id);
QList<QRadioButton*> choicesOf(TabView* page, const QString& id);
QGroupBox* frameOf(TabView* page, const QString& caption);
QStringList frameCaptions(TabView* page);
QString labelTextOf(TabView* page, const QString& id);

// Types into an edit and leaves it for the next control, as a user does.
void typeAndLeave(QLineEdit* edit, const QString& text);
// Deletes the frames a rebuild has let go.
void settle();
