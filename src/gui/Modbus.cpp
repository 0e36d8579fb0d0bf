/*
 * Shows the tool's Modbus link in a status bar and forwards every bus call to one TModThread
 * worker. The constructor builds five panels from the Panels table and a popup menu. Unless
 * suppressWorker is set, it also creates its own worker and attaches it through SetModThread,
 * which creates or rewires the TModConfigForm dialog and hands it the stored property values. Bus
 * reads and writes go to worker_, while line settings go through form_; each falls back to a fixed
 * value when that object is absent. The worker's status handler calls UpdateStatusBar, which
 * copies texts into the panels; the LED and port panels are drawn by ModbusDrawPanel from the link
 * state.
 */
#include "gui/Modbus.h"

#include "comm/Modthread.h"
#include "comm/PortSettings.h"
#include "gui/ImageList.h"
#include "gui/Modconfig.h"
#include "gui/QtUiHooks.h"
#include "gui/StatusPanel.h"
#include "gui/TextEditView.h"
#include "platform/IniFile.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

// A panel's starting text, alignment, bevel and width in pixels; the width is fixed for every
// panel but the last, where it is only a minimum.
struct PanelLayout {
    const char* text;
    Qt::Alignment alignment;
    bool bevel;
    int width;
};
// Indexed by the Panel enum: createPanels uses the same index for the table entry and the panels_
// slot, so the rows must stay in PanelLed..PanelResult order.
constexpr PanelLayout Panels[TModbus::PanelCount] = {
    {"StatusLed", Qt::AlignLeft, false, 17},
    {"COMx", Qt::AlignHCenter, true, 50},
    {"0", Qt::AlignHCenter, true, 40},
    {"ModMaster: Not Available", Qt::AlignLeft, true, 150},
    {"Last Result: none", Qt::AlignLeft, true, 50},
};

// ModbusDrawPanel compares colours by value to pick picture 1, so ledColor and portPanelColor must
// return this exact colour for green.
const QColor LedGreen = QColor(Qt::darkGreen);

} // namespace

TModbus::TModbus(QWidget* parent, bool suppressWorker) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    createPanels();
    // The menu is a child of this bar but is deleted explicitly in the destructor, before the
    // worker is let go.
    popupMenu_ = new QMenu(this);
    popupMenu_->addAction("&Modbus Setup", this, &TModbus::ModbusSetupClick);
    if (!suppressWorker) {
        // The worker takes a reference to hooks_, so hooks_ must exist first; the destructor
        // resets ownWorker_ in its body, so the hooks outlive the worker.
        hooks_ = std::make_unique<QtUiHooks>();
        ownWorker_ = std::make_unique<TModThread>(*hooks_);
        // Without a worker no dialog is created either, so every setter that goes through form_
        // does nothing.
        SetModThread(ownWorker_.get());
    }
    // With no worker this fills the panels with the "not available" texts.
    UpdateStatusBar();
}

TModbus::~TModbus() {
    // Stops UpdateStatusBar and the ParentChange handling in event() from touching panels or
    // installing a status handler while children are torn down.
    destroying_ = true;
    if (hooks_)
        hooks_->beginTeardown();
    delete popupMenu_;
    popupMenu_ = nullptr;
    // Keeps the image list's changed signal from reaching a bar that is being destroyed.
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    // The dialog holds worker_ and may own a bus monitor built on it, so it goes before the worker
    // is detached or destroyed.
    delete form_;
    form_ = nullptr;
    // detachWorker needs worker_ still set so it can clear the worker's callbacks; the pointer is
    // copied first so the own port can be closed afterwards.
    TModThread* worker = worker_;
    detachWorker();
    worker_ = nullptr;
    // Only the port of this bar's own worker is closed; a worker attached from outside keeps its
    // port open.
    if (worker && worker == ownWorker_.get())
        worker->ClosePort();
    // Another component that took over this one's worker must let go of it before it ends (this
    // one let go of whatever it served above, so any holder left is another component).
    if (ownWorker_)
        ownWorker_->ReleaseHolder();
    // Ends the worker thread; it may be waiting for this thread to run something, which the worker's
    // own shutdown lets run.
    ownWorker_.reset();
}

void TModbus::createPanels() {
    for (int i = 0; i < PanelCount; ++i) {
        const PanelLayout& layout = Panels[i];
        auto* panel = new StatusPanel(layout.text, layout.alignment, layout.bevel, this);
        panels_[i] = panel;
        // The last panel takes what the others leave.
        if (i == PanelCount - 1)
            panel->setMinimumWidth(layout.width);
        else
            panel->setFixedWidth(layout.width);
        // Stretch 1 on the last panel lets it absorb the bar's spare width; the others get 0.
        addWidget(panel, i == PanelCount - 1 ? 1 : 0);
    }
    // Only the LED and port panels are owner-drawn; the lambdas capture this, which stays valid
    // because the panels are children of the bar.
    panels_[PanelLed]->setDrawFunction(
        [this](QPainter& painter, const QRect& rect) { ModbusDrawPanel(painter, PanelLed, rect); });
    panels_[PanelPort]->setDrawFunction(
        [this](QPainter& painter, const QRect& rect) { ModbusDrawPanel(painter, PanelPort, rect); });
    // eventFilter watches this panel for a double click that opens the bus monitor.
    panels_[PanelResult]->installEventFilter(this);
}

// ---- Worker ----

void TModbus::SetModThread(TModThread* worker) {
    // Returning here matters: releasing the holder of the worker already served would call this
    // bar's own holder callback, SetModThread(nullptr), and detach it.
    if (worker == worker_)
        return;
    // A component serves only its worker_, so a holder of this other worker is another component.
    if (worker)
        worker->ReleaseHolder();
    detachWorker();
    worker_ = worker;
    if (worker_) {
        attachWorker(worker_);
        // An existing dialog is rewired so its window, position and control states survive;
        // otherwise a new dialog is created with this bar as parent.
        if (form_) {
            form_->setWorker(worker_);
        } else {
            form_ = new TModConfigForm(worker_, this);
        }
        // The stored flags and key are reapplied because the dialog may be new.
        form_->setShowAddress(showAddress_);
        form_->setShowMiscellaneous(showMiscellaneous_);
        form_->setConfigRegistry(configRegistry_);
        // The scan goes through this component, as every transfer of the tool does.
        form_->setBus(this);
    } else if (form_) {
        form_->close();
        delete form_;
        form_ = nullptr;
    }
    UpdateStatusBar();
}

void TModbus::attachWorker(TModThread* worker) {
    // Lets another bar that attaches this worker make this one let go of it.
    worker->SetHolder([this] { SetModThread(nullptr); });
    applyStatusHandler();
    worker->SetTraceView(memo_.get());
    worker->SetMemoRemember(memoRemember_);
    worker->SetMonitorView(printerMemo_.get());
}

void TModbus::detachWorker() {
    if (!worker_)
        return;
    // Clears every callback and view pointer the worker holds into this bar, so nothing calls back
    // after a switch or during destruction.
    worker_->SetHolder(nullptr);
    worker_->SetStatusChangeHandler(nullptr);
    worker_->SetTraceView(nullptr);
    worker_->SetMonitorView(nullptr);
}

// The worker reports to a component that sits in a window.
void TModbus::applyStatusHandler() {
    if (!worker_)
        return;
    // Status changes reach only a bar placed in a window; event() reruns this on ParentChange, so
    // reparenting switches the handler on or off.
    if (parentWidget())
        worker_->SetStatusChangeHandler([this] { UpdateStatusBar(); });
    else
        worker_->SetStatusChangeHandler(nullptr);
}

bool TModbus::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && !destroying_)
        applyStatusHandler();
    return QStatusBar::event(event);
}

// ---- Properties ----

void TModbus::SetAutoPort(bool on) {
    // Turning the property off only records it; turning it on opens a port at once.
    autoPort_ = on;
    if (!on || !worker_)
        return;
    // The dialog is refreshed so it shows the port that AutoOpen chose.
    worker_->AutoOpen();
    if (form_)
        form_->RefreshFromWorker();
    UpdateStatusBar();
}

void TModbus::SetMemoRemember(bool on) {
    // Stored so it can be handed to a worker attached later.
    memoRemember_ = on;
    if (worker_)
        worker_->SetMemoRemember(on);
}

void TModbus::SetImages(ImageList* images) {
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    // ImagesChanged also runs once here, so the LED repaints with the new pictures or the drawn
    // circle.
    if (images_)
        connect(images_, &ImageList::changed, this, &TModbus::ImagesChanged);
    ImagesChanged();
}

void TModbus::ImagesChanged() {
    panels_[PanelLed]->update();
}

QPlainTextEdit* TModbus::Memo() const {
    return memo_ ? memo_->edit() : nullptr;
}

void TModbus::SetMemo(QPlainTextEdit* view) {
    // The old TextEditView is destroyed by the assignment below, so the worker is told to drop it
    // first and never holds a dangling view.
    if (worker_)
        worker_->SetTraceView(nullptr);
    memo_ = view ? std::make_unique<TextEditView>(view) : nullptr;
    if (worker_)
        worker_->SetTraceView(memo_.get());
}

QPlainTextEdit* TModbus::PrinterMemo() const {
    return printerMemo_ ? printerMemo_->edit() : nullptr;
}

void TModbus::SetPrinterMemo(QPlainTextEdit* view) {
    // Same order as SetMemo: the worker drops the old view before its wrapper is destroyed.
    if (worker_)
        worker_->SetMonitorView(nullptr);
    printerMemo_ = view ? std::make_unique<TextEditView>(view) : nullptr;
    if (worker_)
        worker_->SetMonitorView(printerMemo_.get());
}

void TModbus::SetShowAddress(bool show) {
    // Stored so SetModThread can apply it to a dialog created later.
    showAddress_ = show;
    if (form_)
        form_->setShowAddress(show);
}

void TModbus::SetShowMiscellaneous(bool show) {
    showMiscellaneous_ = show;
    if (form_)
        form_->setShowMiscellaneous(show);
}

void TModbus::SetConfigRegistry(const QString& key) {
    configRegistry_ = key;
    if (form_)
        form_->setConfigRegistry(key);
}

// ---- Bus ----

int TModbus::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    // With no worker, every transfer fails with TransferFailed and reaches no bus.
    return worker_ ? worker_->ReadValue(destination, slave, size, reg) : TransferFailed;
}

int TModbus::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    return worker_ ? worker_->WriteValue(source, slave, size, reg) : TransferFailed;
}

int TModbus::LastResult() const {
    return worker_ ? worker_->LastResult() : modbus::ResultNone;
}

int TModbus::ExceptionCode() const {
    return worker_ ? worker_->ExceptionCode() : 0;
}

std::string TModbus::PortFailure() const {
    return worker_ ? worker_->PortFailure() : std::string();
}

uint8_t TModbus::BusAddress() const {
    // The slave address lives in the dialog's field; without a dialog this reports the lowest
    // valid address.
    return form_ ? static_cast<uint8_t>(form_->SlaveAddress()) : portsettings::AddressRange.low;
}

void TModbus::SetBusAddress(uint8_t address) {
    // Addresses outside AddressRange are ignored.
    if (form_ && portsettings::AddressRange.contains(address))
        form_->SetSlaveAddress(address);
}

int TModbus::PortNumber() const {
    return form_ ? form_->SelectedPortNumber() : 0;
}

void TModbus::SetPortNumber(int port) {
    if (form_)
        form_->SetPortNumber(port);
}

// The device's options choose the mode during identification, so it goes to the worker directly.
void TModbus::SetCommMode(int mode) {
    // Unlike the other setters, this skips the dialog's lock check in TModConfigForm::SetCommMode
    // and only updates the drop-down through showCommMode.
    if (!worker_ || !portsettings::CommModeRange.contains(mode))
        return;
    worker_->SetCommMode(mode);
    if (form_)
        form_->showCommMode(mode);
}

int TModbus::Tries() const {
    // The dialog's field comes first, then the worker, then DefaultTries.
    if (form_)
        return form_->Tries();
    return worker_ ? worker_->Tries() : portsettings::DefaultTries;
}

void TModbus::SetTries(int tries) {
    // The dialog applies the lock and range check and then passes the value on to the worker;
    // without a dialog nothing changes.
    if (form_)
        form_->SetTries(tries);
}

void TModbus::SetResponseTimeout(int milliseconds) {
    if (form_)
        form_->SetResponseTimeout(milliseconds);
}

void TModbus::SetRtuTimeout(int milliseconds) {
    if (form_)
        form_->SetRtuTimeout(milliseconds);
}

void TModbus::SetSpeedIndex(int index) {
    if (form_)
        form_->SetSpeedIndex(index);
}

void TModbus::SetDataBitsIndex(int index) {
    if (form_)
        form_->SetDataBitsIndex(index);
}

void TModbus::SetParityIndex(int index) {
    if (form_)
        form_->SetParityIndex(index);
}

void TModbus::SetStopBitsIndex(int index) {
    if (form_)
        form_->SetStopBitsIndex(index);
}

void TModbus::SetProtocol(int protocol) {
    if (form_)
        form_->SetProtocol(protocol);
}

void TModbus::WaitPumping(int milliseconds) {
    // Zero or negative returns at once without pumping events.
    if (milliseconds <= 0)
        return;
    // The event loop sleeps between events, so the pause costs no processor while windows repaint.
    QEventLoop loop;
    // The timer quits the nested loop; user input is also handled during the wait, so callers must
    // allow for re-entry.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- Settings file ----

void TModbus::LoadSettings(const platform::IniFile& file) {
    if (form_)
        form_->LoadSettings(file);
    // The panels are refreshed because loading may have opened another port.
    UpdateStatusBar();
}

void TModbus::LoadSettings(const std::filesystem::path& path) {
    // The IniFile is a temporary that lives only for this call.
    LoadSettings(platform::IniFile(path));
}

void TModbus::SaveSettings(platform::IniFile& file) const {
    if (form_)
        form_->SaveSettings(file);
}

// The file is read from path first, so other sections and keys survive when only the "Modbus"
// section is rewritten.
bool TModbus::SaveSettings(const std::filesystem::path& path, std::string& errorText) const {
    platform::IniFile file(path);
    SaveSettings(file);
    if (file.save())
        return true;
    errorText = file.errorText();
    return false;
}

// ---- Panels ----

StatusPanel* TModbus::panel(int index) const {
    // An index outside 0..PanelCount-1 yields nullptr, which the other panel accessors treat as
    // text "" and width 0.
    return index >= 0 && index < PanelCount ? panels_[index] : nullptr;
}

QString TModbus::panelText(int index) const {
    return panel(index) ? panel(index)->text() : QString();
}

int TModbus::panelWidth(int index) const {
    // setFixedWidth also sets the minimum width, so this reports the set width for every panel.
    return panel(index) ? panel(index)->minimumWidth() : 0;
}

void TModbus::setPanelWidth(int index, int width) {
    StatusPanel* target = panel(index);
    if (!target)
        return;
    if (index == PanelCount - 1) {
        target->setMinimumWidth(width);
    } else {
        target->setFixedWidth(width);
    }
    // Recorded so fitPortPanel widens relative to the width the caller chose rather than to a
    // width it set itself.
    if (index == PanelPort)
        portPanelWidth_ = width;
    // Width 0 hides the panel; a hidden LED panel also switches the port panel to plain colours.
    target->setVisible(width > 0);
    // The port panel's colours depend on the LED panel's width, so it is repainted whichever panel
    // changed.
    panels_[PanelPort]->update();
}

void TModbus::setPanelText(int index, const QString& text) {
    // No bounds check here: callers pass Panel values only.
    panels_[index]->setText(text);
}

void TModbus::UpdateStatusBar() {
    if (destroying_)
        return;
    if (!worker_) {
        // One text per panel, in Panel order.
        const QString texts[] = {"0", "----", "0", "ModMaster Not Available", "Last Result: None"};
        for (int i = 0; i < PanelCount; ++i)
            setPanelText(i, texts[i]);
    } else {
        int port = worker_->PortNumber();
        // Port 0 means no port is open: the panel shows the dialog's selection, or the last opened
        // port when there is no dialog; for example a closed worker that last used port 3 shows
        // "COM3".
        if (port == 0)
            port = form_ ? form_->SelectedPortNumber() : worker_->PreviousPortNumber();
        setPanelText(PanelLed, QString::number(worker_->LinkState()));
        QString portText = port != 0 ? "COM" + QString::number(port) : "----";
        // A network port shows as host and TCP port, open or last opened.
        const bool network = worker_->IsNetworkPort() &&
                             (worker_->IsOpen() || (form_ && !form_->SelectedNetworkPort().isEmpty()));
        if (network)
            portText = TModConfigForm::shortNetworkName(worker_->PortName());
        setPanelText(PanelPort, portText);
        // Runs for every port text, so the panel shrinks back once a COM port replaces a network
        // name.
        fitPortPanel(portText, network);
        setPanelText(PanelTries, QString::fromStdString(worker_->TryText()));
        setPanelText(PanelState, QString::fromStdString(worker_->StateText()));
        setPanelText(PanelResult, QString::fromStdString(worker_->LastResultText()));
    }
    // The LED and the port colour follow the state, not the texts.
    panels_[PanelLed]->update();
    panels_[PanelPort]->update();
}

// A COM port fits the panel as laid out; a host name and port may not, and are shown whole.
void TModbus::fitPortPanel(const QString& text, bool network) {
    StatusPanel* target = panels_[PanelPort];
    // -1 marks "not captured yet": the first call records the width as laid out.
    if (portPanelWidth_ < 0)
        portPanelWidth_ = target->minimumWidth();
    // A panel hidden by width 0 is left hidden.
    if (portPanelWidth_ == 0)
        return;
    // Example: laid-out width 50 and a network name 120 pixels wide give a fixed width of 128; a
    // COM text needs 0, so the panel returns to 50.
    const int needed = network ? target->fontMetrics().horizontalAdvance(text) + 8 : 0;
    const int width = std::max(portPanelWidth_, needed);
    if (target->minimumWidth() != width)
        target->setFixedWidth(width);
}

QColor TModbus::ledColor() const {
    // Black for no worker or a closed port, yellow while sending or receiving, otherwise green
    // after no result or a success and red after anything else.
    if (!worker_)
        return Qt::black;
    switch (worker_->LinkState()) {
    case PortClosed:
        return Qt::black;
    case Sending:
    case Receiving:
        return Qt::yellow;
    default:
        return worker_->LastResult() == modbus::ResultNone || worker_->LastResult() == modbus::ResultSuccess
                   ? LedGreen
                   : QColor(Qt::red);
    }
}

QColor TModbus::portPanelColor() const {
    // With the LED panel hidden, the port panel uses the ordinary button colour; otherwise it is
    // green while a port is open and red when it is closed.
    if (panelWidth(PanelLed) == 0)
        return palette().color(QPalette::Button);
    return worker_ && worker_->LinkState() != PortClosed ? LedGreen : QColor(Qt::red);
}

void TModbus::ModbusDrawPanel(QPainter& painter, int index, const QRect& rect) {
    if (index == PanelLed) {
        const QColor colour = ledColor();
        // Picture 0 is black, 1 green, 2 yellow and 3 red; any other colour, such as red, maps to
        // 3.
        const int picture = colour == Qt::black ? 0 : colour == LedGreen ? 1 : colour == Qt::yellow ? 2 : 3;
        // When there is no image list or it has too few pictures, the LED is drawn as a circle
        // instead.
        if (images_ && picture < images_->count()) {
            const QPixmap& image = images_->image(picture);
            painter.drawPixmap(rect.center().x() - image.width() / 2, rect.center().y() - image.height() / 2,
                               image);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        painter.setBrush(colour);
        const QPoint centre = rect.center();
        // A 12-pixel circle placed at (-4, -6) from the panel's centre.
        painter.drawEllipse(QRect(centre.x() - 4, centre.y() - 6, 12, 12));
    } else if (index == PanelPort) {
        const bool plain = panelWidth(PanelLed) == 0;
        painter.fillRect(rect, portPanelColor());
        // White text stands on the green or red background; black stands on the button colour.
        painter.setPen(plain ? QColor(Qt::black) : QColor(Qt::white));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, panelText(PanelPort));
    }
}

// ---- Popup menu and dialog ----

void TModbus::contextMenuEvent(QContextMenuEvent* event) {
    // Every right click on the bar opens the menu at the cursor.
    if (popupMenu_)
        popupMenu_->popup(event->globalPos());
}

bool TModbus::eventFilter(QObject* watched, QEvent* event) {
    // The double click is acted on only when a dialog exists, and it is still passed on to
    // QStatusBar.
    if (event->type() == QEvent::MouseButtonDblClick && form_ && watched == panel(PanelResult))
        form_->btnBusMonitorClick();
    return QStatusBar::eventFilter(watched, event);
}

void TModbus::ModbusSetupClick() {
    if (!form_)
        return;
    // A dialog already shown is restored from minimised and brought to the front instead of shown
    // again.
    if (form_->isVisible()) {
        if (form_->isMinimized())
            form_->showNormal();
        form_->raise();
        form_->activateWindow();
    } else {
        form_->show();
    }
}
