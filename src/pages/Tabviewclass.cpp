/*
 * Hosts one configuration page as a tab: a scroll area whose flow panel holds the builder's
 * frames, and a band of page buttons along the bottom. User input reaches onControlChange, which
 * stores it in the parameter, applies dependent values (which may rebuild the page), updates
 * labels and emits valueChanged. refreshValues goes the other way, bringing controls up to date
 * with the parameters. The programmatic_ count marks changes made by the page itself, and
 * generation_ lets a loop notice that a rebuild replaced its controls.
 */
#include "pages/Tabviewclass.h"

#include "engine/Datacontrollerclass.h"
#include "engine/DependentValues.h"
#include "engine/EntryText.h"
#include "engine/ExitChecks.h"
#include "engine/LimitCheck.h"
#include "engine/PulseTable.h"
#include "engine/SessionJournal.h"
#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"
#include "pages/FlowLayout.h"
#include "pages/PageBuilder.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimeEdit>

#include <algorithm>
#include <utility>

namespace {

constexpr int PagePadding = 8;
constexpr int ButtonBand = 56;

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Checks or unchecks a choice button; an exclusive group would refuse to uncheck its checked button.
void setChoiceChecked(QRadioButton* button, bool checked) {
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
    // turned off around the uncheck and then restored.
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// Increments a counter for the life of the object.
class Nesting {
public:
    // Used with programmatic_ and quietPickers_; the count stays raised on every path out of the
    // scope, returns included.
    explicit Nesting(int& counter) : counter_(counter) { ++counter_; }
    ~Nesting() { --counter_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& counter_;
};

} // namespace

TabView::TabView(QTabWidget* pageControl, DataController& session, bool isFirstPage, bool isLastPage,
                 int32_t pageIndex, bool* liveUpdateFlag)
    : QWidget(pageControl), pageControl_(pageControl), session_(session), pageIndex_(pageIndex),
      sessionMode_(session.sessionMode), liveUpdateFlag_(liveUpdateFlag) {
    auto name = session.device.pageNames().find(pageIndex);
    caption_ = name == session.device.pageNames().end() ? QString() : latin1Text(name->second);
    // The builder must exist before buildPage below calls it.
    builder_ = PageBuilder::forCaption(caption_, *this);
    pageControl->addTab(this, caption_);

    scrollArea_ = new QScrollArea(this);
    // The edits inside take the focus; the area itself would be a stop that shows nothing.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    // The frames are laid out for the fixed window width; a few pixels of right padding under the
    // vertical scroll bar are not worth a horizontal one.
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    flowPanel_ = new QWidget;
    flowPanel_->setObjectName("flowPanel");
    flowPanel_->setAutoFillBackground(true);
    QPalette palette = flowPanel_->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    flowPanel_->setPalette(palette);
    auto* flow = new FlowLayout(flowPanel_);
    flow->setContentsMargins(PagePadding, PagePadding, PagePadding, PagePadding);
    scrollArea_->setWidget(flowPanel_);

    // Session buttons come after the build, because addSessionButtons reads clearButtonCount_,
    // which the build fills.
    buildPage();
    addNavigationButtons(isFirstPage, isLastPage);
    if (sessionMode_ == 2)
        addSessionButtons();
    placePageButtons();
}

TabView::~TabView() = default;

// --- Building -------------------------------------------------------------------------------------

void TabView::rebuild() {
    // A refresh loop that is running compares this number and stops, since its controls belong to
    // the old frames.
    ++generation_;
    for (QGroupBox* frame : groupBoxes_) {
        // A handler of a control in this frame may still be running: the frame goes when it returns.
        frame->hide();
        flowPanel_->layout()->removeWidget(frame);
        frame->setParent(nullptr);
        frame->deleteLater();
    }
    groupBoxes_.clear();
    // Bindings are cleared along with the frames, so parameterOf no longer finds any control of
    // the old page.
    bindings_.clear();
    buildPage();
}

void TabView::buildPage() {
    // Control changes during the build count as programmatic: no valueChanged is emitted, and
    // storeEdit keeps values whose edit shows the stored text.
    Nesting building(programmatic_);
    // Every page takes the switches, so a change on a page without rules compares with their values
    // and not with zeros: that would rebuild the page under the user's first keystroke.
    takeSwitches();
    builder_->build();
    updateLabels();
}

void TabView::takeSwitches() {
    switches_ = DependentValues(session_.parametersById, session_.device).ReadSwitches();
    hasPulseFrequency_ = find("PULSEFREQ") != nullptr;
    session_.MirrorKFactorSettings();
    const Parameter* analogRate = find("ANALOGRATEMIN");
    analogRatePage_ = analogRate ? analogRate->page() : -1;
}

// --- Page buttons -------------------------------------------------------------------------------

QPushButton* TabView::addPageButton(const QString& name, const QString& text, int width, ButtonPlace place,
                                    const std::function<void()>& action) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->resize(width, 40);
    // An empty action leaves the button unconnected; the refresh button connects itself because
    // its handler needs the button.
    if (action)
        connect(button, &QPushButton::clicked, this, action);
    pageButtons_.append({button, place});
    return button;
}

void TabView::addNavigationButtons(bool isFirstPage, bool isLastPage) {
    const QString tabIndex = QString::number(pageControl_->indexOf(this));
    if (isLastPage)
        addPageButton("btnFinish", "Finish", 100, ButtonPlace::Next, [this] { finish(); });
    else
        addPageButton("btnNext" + tabIndex, "Next", 100, ButtonPlace::Next, [this] { selectNeighbour(1); });
    if (!isFirstPage)
        addPageButton("btnPrev" + tabIndex, "Previous", 100, ButtonPlace::Previous,
                      [this] { selectNeighbour(-1); });
}

void TabView::addSessionButtons() {
    if (clearButtonCount_ > 1 && caption_ == "Runtime")
        addPageButton("btnClear", "Clear all totals", 120, ButtonPlace::ClearAll, [this] { clearTotal({}); });
    if (liveUpdateFlag_) {
        QPushButton* refresh = addPageButton("btnRefresh", "Stop updating", 120, ButtonPlace::Left, {});
        connect(refresh, &QPushButton::clicked, this, [this, refresh] { toggleLiveUpdate(refresh); });
    }
    if (session_.device.firmwareVersion() > 30700 && caption_ == "Device Info")
        addPageButton("btnShelf", "Write config and enter Shelf Mode", 200, ButtonPlace::Left,
                      [this] { enterShelfMode(); });
}

// The buttons keep their distance from the page's lower edge and right edge as the page resizes.
void TabView::placePageButtons() {
    const int w = width();
    const int h = height();
    // The buttons' top sits 48 pixels above the lower edge. For example, on a page 800 wide, Next
    // is at x 690 and Previous at 590; ClearAll is at 150 and every other button at 10.
    const int top = h - static_cast<int>(1.2 * 40);
    QList<QPushButton*> reading;
    for (const auto& [button, place] : pageButtons_) {
        int left = 10;
        if (place == ButtonPlace::Next)
            left = w - static_cast<int>(1.1 * 100);
        else if (place == ButtonPlace::Previous)
            left = w - static_cast<int>(2.1 * 100);
        else if (place == ButtonPlace::ClearAll)
            left = 150;
        button->move(left, top);
        reading.append(button);
    }
    // The scroll area keeps the page above the 56-pixel button band.
    scrollArea_->setGeometry(0, 0, w, std::max(0, h - ButtonBand));
    // Tab goes through the buttons as they read, left to right, not in the order they were made.
    std::sort(reading.begin(), reading.end(), [](const QPushButton* a, const QPushButton* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (qsizetype i = 1; i < reading.size(); ++i)
        setTabOrder(reading[i - 1], reading[i]);
}

void TabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePageButtons();
}

// --- Storing input ------------------------------------------------------------------------------

Parameter* TabView::find(const std::string& id) const {
    auto it = session_.parametersById.find(id);
    return it == session_.parametersById.end() ? nullptr : it->second;
}

Parameter* TabView::parameterOf(const QObject* control) const {
    return find(bindings_.idOf(control));
}

int64_t TabView::intValueOf(const std::string& id, int64_t missing) const {
    const Parameter* p = find(id);
    return p ? p->intValue() : missing;
}

void TabView::showMessage(const std::string& text) const {
    MessageBoxes::instance().ask(latin1Text(text), "Tessaline", MessageBoxes::Ok, MessageBoxes::NoIcon);
}

void TabView::showError(const std::string& text) const {
    MessageBoxes::instance().ask(latin1Text(text), "Tessaline", MessageBoxes::Ok, MessageBoxes::Error);
}

QString TabView::shownText(const Parameter& parameter) const {
    return latin1Text(ExitChecks(session_.parametersById, session_.device).ShownText(parameter));
}

bool TabView::storeEdit(QLineEdit* edit) {
    Parameter* parameter = parameterOf(edit);
    if (!parameter)
        return false;
    // The page showing a value is no input: a float shown with fewer decimals than it holds must keep
    // what it holds, or merely looking at a page would round the device's values.
    if (programmatic_ > 0 && edit->text() == shownText(*parameter))
        return true;
    std::string text = latin1Bytes(edit->text());
    if (parameter->isTextKind()) {
        parameter->setTextValue(text);
        return true;
    }
    // An empty field stores 0. Appended rather than assigned: GCC 12 misreads assigning a literal
    // to a string here as an overlapping copy.
    if (text.empty())
        text.push_back('0');
    std::string error;
    if (parameter->isFloatKind()) {
        std::optional<float> value = EntryText::TextToFloat(text, error);
        if (!value) {
            showError(error);
            return false;
        }
        parameter->setFloatValue(*value);
        return true;
    }
    if (ExitChecks::IsSignedRate(parameter->id()))
        text = EntryText::WithoutSign(text);
    std::optional<int32_t> value = EntryText::ReadInteger(text, error);
    if (!value) {
        showError(error);
        return false;
    }
    parameter->setIntValue(*value);
    return true;
}

void TabView::storeChoice(QRadioButton* button) {
    Parameter* parameter = parameterOf(button);
    if (!parameter)
        return;
    const int32_t tag = bindings_.tagOf(button);
    // ZUMODE switches the device's ZU mode (any nonzero tag turns it on) and rebuilds the page,
    // because ZuName then names other parameters.
    if (parameter->id() == "ZUMODE") {
        session_.device.setZuMode(tag != 0);
        parameter->setIntValue(tag);
        rebuild();
    } else if (parameter->id() == "PULSEFREQ") {
        // A frequency choice goes through the dependent values, and the page refreshes because the
        // pulse width changes with it.
        choosePulseFrequency(tag);
    } else {
        parameter->setIntValue(tag);
    }
}

void TabView::choosePulseFrequency(int32_t index) {
    DependentValues(session_.parametersById, session_.device).ChoosePulseFrequency(index);
    refreshValues();
}

void TabView::storeClock(QDateTimeEdit* picker) {
    Parameter* parameter = parameterOf(picker);
    if (!parameter)
        return;
    const std::string& id = parameter->id();
    const QTime time = picker->time();
    // Daily log times store hours and minutes only and are never written to the device here.
    if (beginsWith(id, "LOGDAI")) {
        parameter->setIntValue(EntryText::DailyTimeValue(time.hour(), time.minute()));
        return;
    }
    if (id == "NZLTIME" || id == "LOGTIME") {
        // The picker's time is used only after a write was asked for through a button or the
        // picker; otherwise the clock's time is stored.
        const QTime source = timeWriteRequested_ ? time : QTime::currentTime();
        parameter->setIntValue(EntryText::TimeValue(source.hour(), source.minute(), source.second()));
    } else {
        const QDate date = picker->date();
        parameter->setIntValue(EntryText::DateValue(date.year(), date.month(), date.day()));
    }
    // Clock values are written to the device at once while connected, inside a journal.
    if (sessionMode_ == 2)
        journaled([this, parameter] { session_.WriteParameter(parameter); });
}

void TabView::onControlChange(QObject* sender) {
    if (auto* edit = qobject_cast<QLineEdit*>(sender)) {
        // Input that does not parse stops here: no dependent values and no signal.
        if (!storeEdit(edit))
            return;
    } else if (auto* button = qobject_cast<QRadioButton*>(sender)) {
        storeChoice(button);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(sender)) {
        storeClock(picker);
    }
    // This may rebuild the page, so sender and its frame may be gone once it returns.
    applyDependentValues();
    updateLabels();
    if (programmatic_ == 0)
        emit valueChanged();
}

// --- Dependent values ----------------------------------------------------------------------------

bool TabView::rereadSwitch(const std::string& id, int32_t& cached) const {
    return DependentValues(session_.parametersById, session_.device).Reread(id, cached);
}

void TabView::applyDependentValues() {
    const DependentValues::Change change =
        DependentValues(session_.parametersById, session_.device).Follow(latin1Bytes(caption_), switches_);
    for (const std::string& message : change.messages)
        showMessage(message);
    if (change.rebuild)
        rebuild();
}

// --- Leaving an edit -----------------------------------------------------------------------------

void TabView::onEditExit(QObject* sender) {
    // The sender can be a QLineEdit that is not bound to a parameter, and then nothing happens.
    auto* edit = qobject_cast<QLineEdit*>(sender);
    Parameter* parameter = edit ? parameterOf(edit) : nullptr;
    if (!parameter)
        return;
    // The note is cleared first so that a note left from an earlier exit is never reported.
    rewriteNote_.clear();
    if (!parameter->isTextKind()) {
        // An empty number field is checked as "0", the same value storeEdit stores for it.
        if (edit->text().isEmpty())
            edit->setText("0");
        if (!runExitChecks(edit, *parameter))
            return;
    }
    if (!storeEdit(edit))
        return;
    onControlChange(edit);
    updateLabels();
    // Told after the change itself, so that it is the last word in the status bar.
    if (!rewriteNote_.isEmpty())
        emit valueRewritten(std::exchange(rewriteNote_, QString()));
}

// The engine's checks on the entry; the edit shows what they make of it. False when the entry is no
// number: nothing is stored then.
bool TabView::runExitChecks(QLineEdit* edit, const Parameter& parameter) {
    const ExitChecks::Outcome outcome =
        ExitChecks(session_.parametersById, session_.device).Check(parameter, latin1Bytes(edit->text()));
    if (!outcome.error.empty()) {
        showError(outcome.error);
        return false;
    }
    for (const std::string& message : outcome.messages)
        showMessage(message);
    const std::string& id = parameter.id();
    // The SIGN parameter exists only for some ids; when there is none, the sign is dropped.
    if (Parameter* sign = outcome.sign ? find("SIGN" + id) : nullptr)
        sign->setIntValue(*outcome.sign);
    // An entered width also selects its frequency choice, and the refresh shows it.
    if (outcome.pulseFrequency && outcome.value) {
        DependentValues(session_.parametersById, session_.device).EnterPulseWidth(*outcome.value);
        refreshValues();
    }
    if (outcome.clash) {
        // A clashing entry is refused: the edit gets back the value its parameter had when the user
        // entered the field.
        Parameter* p = find(id);
        // The value recorded at focus-in is used only when this edit was the one entered;
        // otherwise the parameter's current value is kept.
        const int64_t restored = enteredEdit_ == edit ? enteredValue_ : p->intValue();
        edit->setText(QString::number(restored));
        p->setIntValue(restored);
        return true;
    }
    if (!outcome.corrections.empty())
        rewriteNote_ = latin1Text(LimitCheck::ShortLine(
            {id, parameter.name(), latin1Bytes(edit->text()), ExitChecks::RulesOf(outcome), outcome.text}));
    // Skipped when equal, since setText would fire textChanged and store again.
    if (edit->text() != latin1Text(outcome.text))
        edit->setText(latin1Text(outcome.text));
    return true;
}

// --- Refresh and labels ----------------------------------------------------------------------------

void TabView::refreshValues() {
    const Device& device = session_.device;
    bool changed = rereadSwitch("FLOWMTRAUTOKUNIT", switches_.autoKFactorUnit);
    changed = rereadSwitch("KFACTFLOWMTR", switches_.kFactorFlowmeter) || changed;
    changed = rereadSwitch(VisibilityRules::ZuName("DISPTOTALS", device), switches_.displayTotals) || changed;
    // A change to one of these three switches can change which frames the page has, so the page is
    // rebuilt instead of refreshed.
    if (changed || builder_->rebuildsOnRefresh()) {
        rebuild();
        return;
    }
    Nesting refreshing(programmatic_);
    const int generation = generation_;
    // The list is copied as guarded pointers: a control deleted during the loop becomes null and
    // is skipped.
    const QList<QPointer<QWidget>> controls = bindings_.controls();
    for (const QPointer<QWidget>& control : controls) {
        // Setting a control's text can reach onControlChange and rebuild the page; the remaining
        // controls are then stale.
        if (generation != generation_)
            return;
        if (control)
            refreshControl(control);
    }
    builder_->refreshed();
}

void TabView::refreshControl(QObject* control) {
    Parameter* parameter = parameterOf(control);
    if (!parameter)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (bindings_.find(edit)->role == PageBindings::Role::InfoField)
            return; // an information field shows the device's identity, not a value
        if (!parameter->isTextKind() && edit->text().isEmpty())
            edit->setText("0");
        const QString text = shownText(*parameter);
        edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
        // Rewriting the same text would only lose the user's cursor and selection.
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* button = qobject_cast<QRadioButton*>(control)) {
        const int64_t tag = bindings_.tagOf(button);
        // COMADDLEGONOFF follows the device's legacy addressing, as when it was built.
        const int64_t value = parameter->id() == "COMADDLEGONOFF"
                                  ? (session_.device.legacyAddressing() ? 1 : 0)
                                  : parameter->intValue();
        setChoiceChecked(button, tag == value);
    }
}

void TabView::updateLabels() {
    session_.ApplyLabels();
    for (const QPointer<QWidget>& control : bindings_.controls()) {
        auto* label = qobject_cast<QLabel*>(control.data());
        if (!label)
            continue;
        const PageBindings::Binding& binding = *bindings_.find(label);
        const std::string& hint = binding.id;
        if (binding.role == PageBindings::Role::MaximumFrequency) {
            maxFrequency_ = PulseTable::MaximumFrequency(intValueOf("PULSEWIDTH"));
            label->setText(latin1Text(DataController::FloatText(maxFrequency_, 2)) + " Hz");
        } else if (const Parameter* p = hint.empty() ? nullptr : find(hint); p && !p->hidden()) {
            label->setText(latin1Text(p->displayText()));
        }
        // Labels only grow, so a shorter text keeps the width laid out, such as the value label's
        // room beside a clear button.
        if (label->width() < label->sizeHint().width())
            label->adjustSize();
    }
}

// --- Keys and focus ------------------------------------------------------------------------------

bool TabView::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const PageBindings::Binding* binding = edit ? bindings_.find(edit) : nullptr;
    if (!binding)
        return QWidget::eventFilter(watched, event);
    // Records the value at entry, which a clashing entry restores in runExitChecks.
    if (event->type() == QEvent::FocusIn) {
        if (const Parameter* p = parameterOf(edit)) {
            enteredEdit_ = edit;
            enteredValue_ = p->intValue();
        }
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or a menu taking the focus is no leaving of the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && binding->exitChecks)
            onEditExit(edit);
    } else if (event->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent*>(event)->text();
        switch (binding->keys) {
        case PageBindings::Keys::Any:
            break;
        case PageBindings::Keys::Number:
            // Returning true swallows the key, so the edit never sees it.
            return onNumberKey(edit, key);
        case PageBindings::Keys::Text:
            return onTextKey(edit, key);
        case PageBindings::Keys::PulseWidth:
            // Only keys that type something count, backspace among them.
            if (!key.isEmpty() && key.at(0).unicode() != 127)
                onPulseWidthKey();
            return onNumberKey(edit, key);
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Keys without a printable character: arrows, backspace, delete, tab, return.
bool isControlKey(const QString& key) {
    // Backspace (8) and delete (127) count as control keys, so they always pass.
    return key.isEmpty() || key.at(0).unicode() < 32 || key.at(0).unicode() == 127;
}

} // namespace

// True when the key is refused. Control keys always pass.
bool TabView::onNumberKey(QLineEdit* edit, const QString& key) {
    if (isControlKey(key))
        return false;
    const QChar c = key.at(0);
    // Digits always pass; for a numbersOnly edit every other printable key is refused.
    if (c.isDigit())
        return false;
    const PageBindings::Binding& binding = *bindings_.find(edit);
    if (binding.numbersOnly)
        return true;
    if (c == ',' || c == '.')
        return false;
    if (beginsWith(binding.id, "ANALOGRATEM") && (c == '+' || c == '-'))
        return edit->text().contains('-');
    return true;
}

// Characters outside printable ASCII become a blank: the device's display has no others.
bool TabView::onTextKey(QLineEdit* edit, const QString& key) {
    if (isControlKey(key))
        return false;
    const char16_t c = key.at(0).unicode();
    // Printable ASCII runs from 32 to 126 once control keys are gone. For example, 'é' (233)
    // inserts a blank and the key itself is swallowed.
    if (c <= 126)
        return false;
    edit->insert(" ");
    return true;
}

// Typing a pulse width of one's own selects the free width among the frequencies.
void TabView::onPulseWidthKey() {
    const QList<QPointer<QWidget>> controls = bindings_.controls();
    for (const QPointer<QWidget>& control : controls) {
        auto* button = qobject_cast<QRadioButton*>(control.data());
        const bool freeWidth = bindings_.tagOf(button) == PulseTable::FreeWidth;
        if (button && bindings_.idOf(button) == "PULSEFREQ" && freeWidth)
            button->setChecked(true);
    }
}

// --- Buttons -------------------------------------------------------------------------------------

void TabView::selectNeighbour(int step) {
    // Hidden tabs are skipped; when none is visible in that direction, the current tab stays.
    for (int i = pageControl_->indexOf(this) + step; i >= 0 && i < pageControl_->count(); i += step)
        if (pageControl_->isTabVisible(i)) {
            pageControl_->setCurrentIndex(i);
            return;
        }
}

void TabView::clearTotal(const std::string& totalId) {
    if (MessageBoxes::instance().ask("Are you sure?\r\nThis action will clear the selected total.",
                                     "Clear Total",
                                     MessageBoxes::Yes | MessageBoxes::No | MessageBoxes::NoByDefault,
                                     MessageBoxes::Warning) != MessageBoxes::Yes)
        return;
    journaled([this, &totalId] {
        // An empty id clears every total at once.
        if (const DeviceResult cleared = session_.ClearTotal(totalId.empty() ? "ALLTOTALS" : totalId);
            !cleared.succeeded()) {
            showMessage(cleared.message());
            return;
        }
        rereadTotals(totalId);
    });
}

// The totals a clear changed show their new values at once, not at the next refresh, and the
// journal has them.
void TabView::rereadTotals(const std::string& totalId) {
    for (const QPointer<QWidget>& control : bindings_.controls()) {
        auto* label = qobject_cast<QLabel*>(control.data());
        const std::string hint = label ? bindings_.idOf(label) : std::string();
        const bool total = hint == "GRANDTOTAL" || beginsWith(hint, "TOTAL");
        // With an empty id every total label is reread; otherwise only the one cleared.
        if (total && (totalId.empty() || hint == totalId))
            if (Parameter* parameter = find(hint))
                session_.ReadChangedParameter(parameter);
    }
    updateLabels();
}

void TabView::writeAllAndReport() {
    journaled([this] {
        const DeviceResult written = session_.WriteAllValues(0);
        // An empty message from the write counts as success.
        showMessage(written.message().empty() ? "Values were successfully written to the device!"
                                              : written.message());
    });
}

// The device is the truth: a journal that cannot be written is said, and the write goes on.
void TabView::journaled(const std::function<void()>& write) {
    // The journal exists for the duration of the write; its failures go out through journalFailed
    // while the write runs.
    SessionJournal journal(session_, Journal::OfUser(), [this](const std::string& failure) {
        emit journalFailed(QString::fromStdString(failure));
    });
    write();
    if (!journal.Failure().empty())
        MessageBoxes::instance().ask(QString::fromStdString(journal.FailureNotice()), "Tessaline",
                                     MessageBoxes::Ok, MessageBoxes::Warning);
}

void TabView::finish() {
    // Only a connected page offers to write at the last page.
    if (sessionMode_ != 2)
        return;
    if (MessageBoxes::instance().ask(
            "You have reached the last page, would you like to save your configuration to the device?",
            "Tessaline", MessageBoxes::Yes | MessageBoxes::No, MessageBoxes::NoIcon) == MessageBoxes::Yes)
        writeAllAndReport();
}

void TabView::enterShelfMode() {
    if (MessageBoxes::instance().ask(
            "Are you sure?\r\nThis action will write the current configuration and set "
            "the device in shelf mode. After this you cannot communicate with the "
            "device anymore.",
            "Enter Shelf Mode", MessageBoxes::Yes | MessageBoxes::No | MessageBoxes::NoByDefault,
            MessageBoxes::Warning) != MessageBoxes::Yes)
        return;
    writeAllAndReport();
    // The shelf command goes out even when the write reported a failure.
    const DeviceResult shelved = session_.EnterShelfMode();
    showMessage(shelved.succeeded() ? "Device has entered Shelf mode." : shelved.message());
}

void TabView::toggleLiveUpdate(QPushButton* button) {
    if (!liveUpdateFlag_)
        return;
    *liveUpdateFlag_ = !*liveUpdateFlag_;
    // The text names what the next click does: "Stop updating" while live updates are on.
    button->setText(*liveUpdateFlag_ ? "Stop updating" : "Update constantly");
}

void TabView::writeTime(bool custom) {
    timeWriteRequested_ = true;
    // The picker is set to now under quietPickers_, so onPickerChanged ignores the change and the
    // value is stored once, below. A custom write stores the picker's value as it stands.
    if (timePicker_ && !custom) {
        Nesting quiet(quietPickers_);
        timePicker_->setTime(QTime::currentTime());
    }
    if (timePicker_)
        onControlChange(timePicker_);
}

void TabView::writeDate(bool custom) {
    if (datePicker_ && !custom) {
        Nesting quiet(quietPickers_);
        datePicker_->setDate(QDate::currentDate());
    }
    if (datePicker_)
        onControlChange(datePicker_);
}

// A picker changed by the user writes its value to the device at once.
void TabView::onPickerChanged(QDateTimeEdit* picker) {
    if (quietPickers_ > 0)
        return;
    Parameter* parameter = parameterOf(picker);
    if (!parameter)
        return;
    // Marking the write as requested makes storeClock use the picker's time rather than the
    // clock's.
    if (parameter->id() == "NZLTIME" || parameter->id() == "LOGTIME") {
        const QTime time = picker->time();
        parameter->setIntValue(EntryText::TimeValue(time.hour(), time.minute(), time.second()));
        timeWriteRequested_ = true;
    }
    onControlChange(picker);
    updateLabels();
}
