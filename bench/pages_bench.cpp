// Times building every page of the demo flow computer, and one rebuild after a switch change, on the
// offscreen platform. With --render DIR it also saves a picture of every page there.
//
//   pages_bench [--runs N] [--render DIR]

#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "pages/Tabviewclass.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The session loads the model once, with the device's fields set first; a failed load prints the
// error and ends the program with 1.
struct Session {
    DataController session;
    Session() {
        session.device.setModelCode("K115FC");
        session.device.setOptions("-EG-TP-ZL-ZP");
        session.device.setUnitType(115);
        session.device.setFirmwareVersion(30702);
        session.device.setSerialNumber(0);
        std::string error;
        if (!session.LoadModel("K115FC", "", "030702", error)) {
            std::fprintf(stderr, "pages_bench: %s\n", error.c_str());
            std::exit(1);
        }
        session.sessionMode = 1;
    }
    ~Session() { session.ReleaseParameters(); }
};

// Builds one TabView per entry of the device's page list, in its order; only the first gets true
// as its first flag, and only the page captioned "Device Info" gets true as its second. The pages
// take the tab widget as parent.
std::vector<TabView*> buildAll(QTabWidget& tabs, DataController& session) {
    std::vector<TabView*> pages;
    bool first = true;
    for (const auto& [number, caption] : session.device.pageNames()) {
        pages.push_back(new TabView(&tabs, session, first, caption == "Device Info", number, nullptr));
        first = false;
    }
    return pages;
}

// Sorts a copy, so the caller's times keep their order; with an even count it takes the upper
// middle, e.g. sorted {1, 2, 3, 5} gives values[2] = 3. An empty vector is never passed, since
// runs is at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processing events after each tab switch lets the page lay out and paint before it is grabbed.
// Names are the two-digit index and the caption with spaces turned to underscores, e.g. tab 3
// "Pulse Output" gives 03-Pulse_Output.png.
void render(QTabWidget& tabs, const QString& folder) {
    QDir().mkpath(folder);
    tabs.show();
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(i);
        QApplication::processEvents();
        QString name = QString("%1/%2-%3.png").arg(folder).arg(i, 2, 10, QChar('0')).arg(tabs.tabText(i));
        name.replace(' ', '_');
        tabs.grab().save(name);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 20;
    QString renderFolder;
    // A flag without a following value is ignored; a value that is not a number reads as 0 and
    // becomes 1 run.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--render") == 0 && i + 1 < argc)
            renderFolder = argv[++i];
    }
    // The data root must be set before Session, whose constructor loads the model files.
    platform::setDataRoot(TESSALINE_DATA_DIR);
    Session s;

    std::vector<double> buildTimes;
    std::vector<double> rebuildTimes;
    size_t frames = 0;
    // Each run builds into a new tab widget, so the time covers every page from scratch; the pages
    // go with the widget at the end of the run.
    for (int run = 0; run < runs; ++run) {
        QTabWidget tabs;
        tabs.resize(1024, 720);
        QElapsedTimer timer;
        timer.start();
        std::vector<TabView*> pages = buildAll(tabs, s.session);
        buildTimes.push_back(timer.nsecsElapsed() / 1e6);
        // Reset each run, so the printed frame count is the last run's.
        frames = 0;
        for (TabView* page : pages)
            frames += static_cast<size_t>(page->groupBoxes().size());

        // The pulse output switched off and on again: each click rebuilds the page "Pulse Output".
        TabView* pulse = pages[6];
        QList<QRadioButton*> modes;
        for (QRadioButton* b : pulse->findChildren<QRadioButton*>())
            if (pulse->bindings().idOf(b) == "PULSEMODE")
                modes.append(b);
        timer.restart();
        // The fifth radio button bound to PULSEMODE; the time covers the rebuild that its check
        // causes.
        modes.value(4)->setChecked(true);
        rebuildTimes.push_back(timer.nsecsElapsed() / 1e6);
        // Setting the parameter back to 0 directly makes every run's click start from the same
        // value.
        s.session.parametersById.at("PULSEMODE")->setIntValue(0);
        // Pictures are made only in the last run, from pages built into a separate widget, so no
        // timed widget is ever shown.
        if (run == runs - 1 && !renderFolder.isEmpty()) {
            QTabWidget shown;
            shown.resize(1024, 720);
            buildAll(shown, s.session);
            render(shown, renderFolder);
        }
    }
    std::printf("pages of K115FC 03:07:02 (-EG-TP-ZL-ZP): %d pages, %zu frames, %d runs\n",
                static_cast<int>(s.session.device.pageNames().size()), frames, runs);
    std::printf("build all pages: median %.2f ms, best %.2f ms\n", median(buildTimes),
                *std::min_element(buildTimes.begin(), buildTimes.end()));
    std::printf("rebuild after a switch change (PULSEMODE Off): median %.2f ms, best %.2f ms\n",
                median(rebuildTimes), *std::min_element(rebuildTimes.begin(), rebuildTimes.end()));
    return 0;
}
