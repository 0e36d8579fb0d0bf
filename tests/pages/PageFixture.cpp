/*
 * Sets up a data controller session for page tests: either offline, with the device fields filled
 * in by hand, or connected, through a simulated bus to a simulated device in this process. It then
 * loads the model's definitions and creates the tab widget that built pages are handed. The
 * constructor must run first, because build and buildAll rely on the session it loaded and on
 * tabs. deviceValue reads a parameter's register bytes straight from the simulated device, so it
 * needs the connected mode. The free helpers find a page's controls by asking the page's bindings
 * which parameter identifier each control carries, while typeAndLeave and settle drive Qt events
 * as a user and a rebuild would.
 */
#include "PageFixture.h"

#include "ModelDefinitions.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

PageFixture::Model PageFixture::demoFlowComputer(const std::string& options) {
    // The connected constructor turns this six-digit version text into a number with ReadInt for
    // the firmware version; the last two fields are the unit type and the variant letter.
    return {TESSALINE_DATA_DIR, "K115FC", "030702", options, 115, "K"};
}

PageFixture::Model PageFixture::fixtureModel(const std::string& options) {
    return {TESSALINE_PAGES_DATA_DIR, "F100PG", "030701", options, 100, "F"};
}

PageFixture::PageFixture(const Model& model, bool connected) {
    platform::setDataRoot(model.dataRoot);
    if (connected) {
        sim::DeviceIdentity identity;
        identity.modelCode = model.code;
        identity.optionText = model.options;
        identity.firmwareVersion = StringHelper::ReadInt(model.version);
        identity.serialNumber = 4711;
        identity.unitType = model.unitType;
        // An empty variant letter gives the identity a zero letter, so [0] is only read from a
        // non-empty string.
        identity.variantLetter = model.variantLetter.empty() ? 0 : model.variantLetter[0];
        std::vector<sim::RegisterDefinition> definitions;
        std::string error;
        // The result of this load is not checked here; only the session's LoadModel below ends the
        // test on failure.
        sim::loadModelDefinitions(model.code, "", model.version, definitions, error);
        device = std::make_unique<sim::SimulatedDevice>(identity, definitions, sim::LinkSettings{});
        // The bus is given the device by reference and the session gets the raw bus pointer, so
        // the fixture must keep owning both for as long as the session talks to them.
        bus = std::make_unique<SimBus>(*device);
        session = DataController(bus.get());
        // Identification must succeed before the model loads, since LoadModel below takes the
        // model code from session.device.
        if (const DeviceResult identity = session.IdentifyDevice(); !identity.succeeded())
            qFatal("identify: %s", identity.message().c_str());
    } else {
        // Offline, the device description is filled in directly and the serial number is zero.
        session.device.setModelCode(model.code);
        session.device.setOptions(model.options);
        session.device.setUnitType(model.unitType);
        session.device.setFirmwareVersion(StringHelper::ReadInt(model.version));
        session.device.setVariantLetter(model.variantLetter);
        session.device.setSerialNumber(0);
    }
    std::string error;
    // Both branches meet here: the model is loaded by whatever code session.device now holds,
    // which offline is model.code.
    if (!session.LoadModel(session.device.modelCode(), "", model.version, error))
        qFatal("load: %s", error.c_str());
    session.sessionMode = connected ? 2 : 1;
    tabs = std::make_unique<QTabWidget>();
    tabs->resize(1000, 700);
}

// Order matters: the tab widget and the pages built on it go first, while the session's parameters
// still exist, and the data root is cleared last so the next fixture starts unset.
PageFixture::~PageFixture() {
    tabs.reset();
    session.ReleaseParameters();
    platform::setDataRoot({});
}

TabView* PageFixture::build(int pageNumber, bool isFirst, bool isLast, bool* live) {
    return new TabView(tabs.get(), session, isFirst, isLast, pageNumber, live);
}

QList<TabView*> PageFixture::buildAll(bool* live) {
    QList<TabView*> pages;
    bool first = true;
    for (const auto& [number, caption] : session.device.pageNames()) {
        // Only the first entry is marked first, the page captioned "Device Info" is marked last,
        // and the live flag goes only to page number 10; every other page gets a null flag.
        pages.append(build(number, first, caption == "Device Info", number == 10 ? live : nullptr));
        first = false;
    }
    return pages;
}

Parameter& PageFixture::parameter(const std::string& id) {
    auto found = session.parametersById.find(id);
    if (found == session.parametersById.end())
        qFatal("no parameter %s", id.c_str());
    return *found->second;
}

// Joins the register's bytes most significant first: bytes 0x01 0x2C give 1*256 + 44 = 300, and
// the result is reinterpreted as signed. It dereferences device, so it is meant for a connected
// fixture, and at() throws on an unknown id.
int64_t PageFixture::deviceValue(const std::string& id) const {
    const Parameter* p = session.parametersById.at(id);
    uint64_t number = 0;
    for (uint8_t b : device->registers().valueBytes(p->registerAddress()))
        number = number << 8 | b;
    return static_cast<int64_t>(number);
}

namespace {

bool carries(TabView* page, const QObject* control, const QString& id) {
    return page->bindings().idOf(control) == id.toStdString();
}

// Controls of frames a rebuild let go are no longer below the page.
template <typename T> QList<T*> controlsOf(TabView* page, const QString& id) {
    // findChildren searches the whole tree, so controls inside frames and scroll areas are found;
    // a control matches when the bindings map it to exactly this id.
    QList<T*> found;
    for (T* control : page->findChildren<T*>())
        if (carries(page, control, id))
            found.append(control);
    return found;
}

} // namespace

QLineEdit* editOf(TabView* page, const QString& id) {
    QList<QLineEdit*> edits = controlsOf<QLineEdit>(page, id);
    // When several edits carry the id, the first one found is taken; none gives null.
    return edits.isEmpty() ? nullptr : edits.first();
}

QList<QRadioButton*> choicesOf(TabView* page, const QString& id) {
    QList<QRadioButton*> buttons = controlsOf<QRadioButton>(page, id);
    // The buttons are ordered by binding tag rather than by child order, so index i is the button
    // tagged i when tags run from zero.
    std::sort(buttons.begin(), buttons.end(), [page](QRadioButton* a, QRadioButton* b) {
        return page->bindings().tagOf(a) < page->bindings().tagOf(b);
    });
    return buttons;
}

QGroupBox* frameOf(TabView* page, const QString& caption) {
    // Matches the exact title, so a caption with surrounding spaces must be passed with them; the
    // first match wins.
    for (QGroupBox* frame : page->groupBoxes())
        if (frame->title() == caption)
            return frame;
    return nullptr;
}

QStringList frameCaptions(TabView* page) {
    QStringList captions;
    for (QGroupBox* frame : page->groupBoxes())
        captions.append(frame->title());
    return captions;
}

QString labelTextOf(TabView* page, const QString& id) {
    QList<QLabel*> labels = controlsOf<QLabel>(page, id);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

void typeAndLeave(QLineEdit* edit, const QString& text) {
    QWidget* window = edit->window();
    // Key clicks only edit a focused widget in an active window, so a hidden window is shown and
    // activated first; a failed activation only warns.
    if (!window->isVisible()) {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the page's window did not become active");
    }
    edit->setFocus(Qt::TabFocusReason);
    // Select all and Delete empty the edit before typing, and clearing focus afterwards ends
    // editing the way tabbing away would.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    edit->clearFocus();
}

void settle() {
    // Only DeferredDelete events are sent, for every receiver, so objects passed to deleteLater
    // are destroyed now without processing other queued events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
