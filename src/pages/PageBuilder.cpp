/*
 * Builds the controls of a page's frames and wires each one to its parameter through the page's
 * bindings and handlers. forCaption picks the builder by the page caption. The build methods make
 * a frame in the page's flow panel, fill it with choice buttons, an edit, a clock row or a value
 * label, and bind each control under the parameter id, so TabView can later find the parameter,
 * refresh the control and store input. Every change handler goes back to the page
 * (onControlChange, onPickerChanged, writeTime, clearTotal), and the builder keeps no state of its
 * own.
 */
#include "pages/PageBuilder.h"

#include "engine/Datacontrollerclass.h"
#include "engine/EntryText.h"
#include "engine/ExitChecks.h"
#include "engine/PulseTable.h"
#include "gui/Latin1.h"
#include "pages/ChoiceLayout.h"
#include "pages/DataloggingPageBuilder.h"
#include "pages/DeviceInfoPageBuilder.h"
#include "pages/LinearizationPageBuilder.h"
#include "pages/StandardPageBuilder.h"
#include "pages/Tabviewclass.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

// Matches the caption exactly; any caption not listed, the empty one included, gets a
// StandardPageBuilder.
std::unique_ptr<PageBuilder> PageBuilder::forCaption(const QString& caption, TabView& page) {
    if (caption == "Device Info")
        return std::make_unique<DeviceInfoPageBuilder>(page);
    if (caption == "Datalogging")
        return std::make_unique<DataloggingPageBuilder>(page);
    if (caption == "Linearization")
        return std::make_unique<LinearizationPageBuilder>(page);
    return std::make_unique<StandardPageBuilder>(page);
}

// Keeps references to the page and its session, so the builder must not outlive the TabView that
// owns it.
PageBuilder::PageBuilder(TabView& page) : page_(page), session_(page.session_) {}

bool PageBuilder::connected() const {
    // Mode 2 is what the page itself tests before adding its session buttons and writing clock
    // values to the device; every "connected" control here is enabled only in that mode.
    return page_.sessionMode_ == 2;
}

QTime PageBuilder::storedTime(const std::string& text, const QString& format) {
    QTime time = QTime::fromString(QString::fromLatin1(text.c_str()), format);
    // Text that does not parse gives midnight (00:00) instead of an invalid time, so the picker
    // always holds a usable value.
    return time.isValid() ? time : QTime(0, 0);
}

QDate PageBuilder::storedDate(const std::string& text) {
    QDate date = QDate::fromString(QString::fromLatin1(text.c_str()), "yyyy-MM-dd");
    // A stored date that does not parse as yyyy-MM-dd falls back to today's date.
    return date.isValid() ? date : QDate::currentDate();
}

void PageBuilder::addClockRow(const Parameter& parameter, QGroupBox* frame, const ClockRow& row) {
    TabView* page = &page_;
    const bool time = row.kind == ClockRow::Time;
    // The "current" button sits at x 8 and the "custom" one at x 300. Both call the page with
    // custom false or true, and the page sets the picker from the clock only for false.
    newFrameButton(row.currentButton, time ? "Write current time" : "Write current date", frame, 8,
                   [page, time] { time ? page->writeTime(false) : page->writeDate(false); })
        ->setEnabled(connected());
    // The picker is stored on the page as timePicker_ or datePicker_, which is how writeTime and
    // writeDate reach it later.
    QDateTimeEdit* picker = nullptr;
    if (time) {
        auto* timePicker =
            new QTimeEdit(storedTime(EntryText::TimeText(parameter.intValue()), "HH:mm:ss"), frame);
        timePicker->setDisplayFormat("HH:mm:ss");
        timePicker->setGeometry(row.pickerLeft, 20, 100, 20);
        page_.timePicker_ = timePicker;
        picker = timePicker;
    } else {
        auto* datePicker = new QDateEdit(storedDate(EntryText::DateText(parameter.intValue())), frame);
        datePicker->setDisplayFormat("yyyy-MM-dd");
        datePicker->setCalendarPopup(true);
        datePicker->setGeometry(row.pickerLeft, 20, 120, 20);
        page_.datePicker_ = datePicker;
        picker = datePicker;
    }
    picker->setEnabled(connected());
    page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, latin1Text(parameter.name()));
    // Without this connection, edits in the picker reach the page only through the "Write custom"
    // button.
    if (row.pickerReportsChanges)
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, page,
                         [page, picker] { page->onPickerChanged(picker); });
    newFrameButton(row.customButton, time ? "Write custom time" : "Write custom date", frame, 300,
                   [page, time] { time ? page->writeTime(true) : page->writeDate(true); })
        ->setEnabled(connected());
}

// Walks the positions first to n-1, where n is the number of parameters on the page, and scans the
// whole list for each one (quadratic). A parameter whose position is below first or at least n is
// never listed. Parameters that share a position come out in page-list order. A null keep keeps
// all of them.
QList<Parameter*> PageBuilder::parametersInPositionOrder(int first, bool (*keep)(const Parameter&)) const {
    std::vector<Parameter*> params = session_.ParametersOfPage(page_.pageIndex_);
    QList<Parameter*> ordered;
    const int n = static_cast<int>(params.size());
    for (int k = first; k < n; ++k)
        for (Parameter* p : params)
            if (p->position() == k && (!keep || keep(*p)))
                ordered.append(p);
    return ordered;
}

QGroupBox* PageBuilder::addFrame(const Parameter& parameter, int width, int height) {
    auto* frame = new QGroupBox(latin1Text(parameter.name()), page_.flowPanel_);
    frame->setFixedSize(width, height);
    page_.flowPanel_->layout()->addWidget(frame);
    page_.groupBoxes_.append(frame);
    return frame;
}

void PageBuilder::addChoiceButtons(Parameter& parameter, QGroupBox* frame) {
    // Each label's index i is the value the choice stands for: it is bound as the button's tag and
    // compared with the parameter's integer value.
    const std::vector<std::string>& labels = parameter.listEntries();
    const int count = static_cast<int>(labels.size());
    const Device& device = session_.device;
    for (int i = 0; i < count; ++i) {
        VisibilityRules::Choice choice = VisibilityRules::DecodeChoice(
            labels[static_cast<size_t>(i)], page_.switches_.autoKFactorUnit, device.variantLetter());
        auto* button = new QRadioButton(latin1Text(choice.caption), frame);
        button->setEnabled(choice.enabled);
        page_.bindings_.bind(button, {parameter.id(), Role::Choice, i});
        ChoiceLayout::Box box = ChoiceLayout::ChoiceButtonBox(parameter.id(), i, count);
        button->setGeometry(box.left, box.top, box.width, box.height);
        button->setVisible(choice.visible);
        // COMADDLEGONOFF is checked from the device's legacy addressing (button 1 when on, button
        // 0 when off), not from its stored value. Any other choice is checked only when its index
        // equals the value and the choice is enabled, so a disabled choice is never shown as
        // checked.
        bool checked = parameter.id() == "COMADDLEGONOFF" ? i == (device.legacyAddressing() ? 1 : 0)
                                                          : parameter.intValue() == i && choice.enabled;
        button->setChecked(checked);
        TabView* page = &page_;
        // toggled also fires for the button that loses the check; only the newly checked one moves
        // the tab stop and stores, so one click stores once.
        QObject::connect(button, &QRadioButton::toggled, page, [this, page, button, frame](bool on) {
            if (on) {
                keepTabOnChoice(frame);
                page->onControlChange(button);
            }
        });
    }
    // Run once after all buttons exist, so the tab stop starts on the checked choice.
    keepTabOnChoice(frame);
    fitChoiceCaptions(parameter, frame, count);
    // A frame already at full width keeps its size; addPulseOutputBox makes its frame 750 wide
    // before adding the frequencies for this reason. LOGINTERVAL's frame is resized even then.
    if (frame->width() == FrameFull && parameter.id() != "LOGINTERVAL")
        return;
    // For example, 6 choices give a 750 by 50 frame and 3 give 375 by 50.
    ChoiceLayout::Box size = ChoiceLayout::ChoiceFrameSize(count);
    frame->setFixedSize(size.width, size.height);
}

// A choice group is one stop for the Tab key, on the choice that holds (the first one that may be
// chosen when none holds); the arrow keys move between the choices.
void PageBuilder::keepTabOnChoice(QGroupBox* frame) {
    const QList<QRadioButton*> buttons = frame->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const auto checked =
        std::find_if(buttons.begin(), buttons.end(), [](QRadioButton* b) { return b->isChecked(); });
    const auto choosable = std::find_if(buttons.begin(), buttons.end(),
                                        [](QRadioButton* b) { return b->isEnabled() && !b->isHidden(); });
    // When nothing is checked and no button is both enabled and visible, stop is null and every
    // button takes only click focus, so Tab skips the group.
    QRadioButton* stop = checked != buttons.end()     ? *checked
                         : choosable != buttons.end() ? *choosable
                                                      : nullptr;
    for (QRadioButton* button : buttons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// A caption wider than its slot widens its button and moves the buttons after it along the row; the
// buttons whose captions fit keep the slots they were given.
void PageBuilder::fitChoiceCaptions(const Parameter& parameter, QGroupBox* frame, int count) {
    // rowTop starts at -1, so the first button always opens a row.
    if (count == 0)
        return;
    int rowTop = -1;
    int rowEnd = 0;
    for (QRadioButton* button : frame->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        // A frame can also hold another parameter's buttons (the pulse output box holds
        // PULSEFREQ's), and those are left where they are. Hidden buttons take no room.
        if (page_.bindings_.idOf(button) != parameter.id() || button->isHidden())
            continue;
        if (button->y() != rowTop) {
            rowTop = button->y();
            rowEnd = button->x();
        }
        // For example, buttons at x 6 and 108, each 102 wide: if the first needs 130, it becomes
        // 130 wide and ends at 136, so the second moves from 108 to 136.
        const int left = std::max(button->x(), rowEnd);
        const int width = std::max(button->width(), button->sizeHint().width());
        button->setGeometry(left, button->y(), width, button->height());
        rowEnd = left + width;
    }
}

QLineEdit* PageBuilder::newEdit(const Parameter& parameter, QWidget* parent, Keys keys, bool exitChecks) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(10, 20, EditWidth, EditHeight);
    // The page filters this edit's events: focus-in records the entered value, focus-out runs the
    // exit checks and key presses are filtered by the binding's keys.
    edit->installEventFilter(&page_);
    // Keys other than Text (Number, and later PulseWidth) all bind as NumberEdit.
    const Role role = keys == Keys::Text ? Role::TextEdit : Role::NumberEdit;
    page_.bindings_.bind(edit, {parameter.id(), role, 0, keys, exitChecks}, latin1Text(parameter.name()));
    return edit;
}

QLabel* PageBuilder::newLabel(const QString& text, QWidget* parent, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* PageBuilder::newValueLabel(const QString& text, QWidget* parent, int left, int top,
                                   const std::string& id, Role role) {
    QLabel* label = newLabel(text, parent, left, top);
    // When no parameter has that id, the binding gets an empty name.
    const Parameter* p = page_.find(id);
    page_.bindings_.bind(label, {id, role}, p ? latin1Text(p->name()) : QString());
    return label;
}

QPushButton* PageBuilder::newFrameButton(const QString& name, const QString& text, QWidget* frame, int left,
                                         const std::function<void()>& action) {
    auto* button = new QPushButton(text, frame);
    button->setObjectName(name);
    button->setGeometry(left, 18, 120, 26);
    QObject::connect(button, &QPushButton::clicked, &page_, action);
    return button;
}

void PageBuilder::storeOnChange(QLineEdit* edit) {
    TabView* page = &page_;
    QObject::connect(edit, &QLineEdit::textChanged, page, [page, edit] { page->onControlChange(edit); });
}

void PageBuilder::setNumberEditText(const Parameter& parameter, QLineEdit* edit) const {
    const std::string& id = parameter.id();
    // A zero password or tag number is shown as four zeros rather than the usual shown text; a
    // float parameter never takes this path.
    const bool blankCode = (id == "PWDSETTINGS" || id == "TAGNUMBER") && parameter.intValue() == 0;
    const QString text = blankCode && !parameter.isFloatKind() ? QString("0000") : page_.shownText(parameter);
    // The limit is for typing: a stored value is shown whole even where it is longer.
    edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
    edit->setText(text);
}

void PageBuilder::addNumberEdit(Parameter& parameter, QGroupBox* frame) {
    const std::string& id = parameter.id();
    QLineEdit* edit = newEdit(parameter, frame, Keys::Number, true);
    if (parameter.isFloatKind()) {
        // The decimals are set before setNumberEditText, because the shown text depends on them.
        parameter.setDecimals(ExitChecks(session_.parametersById, session_.device).FloatDecimals(parameter));
        edit->setMaxLength(EntryText::FloatEditLength);
    } else {
        // Integer edits accept only digits, except ids beginning "ANALOGRATE". onNumberKey then
        // also lets those take ',', '.' and a sign.
        page_.bindings_.find(edit)->numbersOnly = id.compare(0, 10, "ANALOGRATE") != 0;
        edit->setMaxLength(EntryText::EditLength(parameter));
    }
    setNumberEditText(parameter, edit);
    storeOnChange(edit);
    QLabel* label = nullptr;
    if (parameter.hasTexts())
        label = newValueLabel(latin1Text(parameter.displayText()), frame, 172, 24, id);
    // COMADDLEGACY's edit can be changed only while the device uses legacy addressing.
    edit->setEnabled(id != "COMADDLEGACY" || session_.device.legacyAddressing());
    // The pulse output box is built only when the page also has PULSEFREQ (taken into
    // hasPulseFrequency_ by takeSwitches before the build).
    if (id == "PULSEWIDTH" && page_.hasPulseFrequency_)
        addPulseOutputBox(parameter, frame, edit, label);
}

// The pulse width's frame takes the pulse frequencies too, with the pulse length and the maximum
// frequency the width allows.
void PageBuilder::addPulseOutputBox(Parameter& pulseWidth, QGroupBox* frame, QLineEdit* edit, QLabel* label) {
    // The frame grows to 750 by 90 to hold the frequency rows, the width edit below them and the
    // figures on the right.
    frame->setFixedSize(FrameFull, 90);
    frame->setTitle(latin1Text(pulseWidth.name()));
    if (Parameter* frequency = page_.find("PULSEFREQ"))
        addChoiceButtons(*frequency, frame);
    edit->move(100, 62);
    // The PulseWidth keys make typing in the edit select the free-width frequency choice.
    page_.bindings_.find(edit)->keys = Keys::PulseWidth;
    QLabel* length = newLabel("Pulse length:  ", frame, 525, 32);
    QLabel* maximumCaption = newLabel("Maximum frequency: ", frame, 525, 54);
    // The figures sit at 650 unless the captions are wider in this font.
    const int valueLeft =
        std::max({650, length->geometry().right() + 6, maximumCaption->geometry().right() + 6});
    if (label)
        label->move(valueLeft, 32);
    // The maximum frequency is kept on the page too; updateLabels recomputes it from PULSEWIDTH
    // for this label on each update.
    page_.maxFrequency_ = PulseTable::MaximumFrequency(pulseWidth.intValue());
    QLabel* maximum = newValueLabel({}, frame, valueLeft, 54, "PULSEFREQ", Role::MaximumFrequency);
    maximum->setAccessibleName("Maximum frequency");
    maximum->setText(latin1Text(DataController::FloatText(page_.maxFrequency_, 2)) + " Hz");
    maximum->adjustSize();
}

void PageBuilder::addTextEdit(Parameter& parameter, QGroupBox* frame) {
    QLineEdit* edit = newEdit(parameter, frame, Keys::Text, true);
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    edit->setFont(font);
    // The stored text is normalised first, so the edit's length limit and the text put in it agree
    // with what is stored.
    parameter.setTextValue(EntryText::TextAsShown(parameter.textValue()));
    // The length comes from the parameter and applies to text edits as well as integer edits.
    edit->setMaxLength(EntryText::EditLength(parameter));
    edit->setText(latin1Text(parameter.textValue()));
    storeOnChange(edit);
    if (parameter.hasTexts())
        newValueLabel(latin1Text(parameter.displayText()), frame, 172, 24, parameter.id());
}

void PageBuilder::addValueDisplay(Parameter& parameter, QGroupBox* frame) {
    // Only the frame's title stays bold and underlined; the value label below is switched back to
    // a plain font.
    QFont font = frame->font();
    font.setBold(true);
    font.setUnderline(true);
    frame->setFont(font);
    // A hidden parameter, or one without texts, gets a titled frame with no value in it.
    if (!parameter.hasTexts() || parameter.hidden())
        return;
    QLabel* label = newValueLabel(latin1Text(parameter.displayText()), frame, 75, 20, parameter.id());
    QFont normal = label->font();
    normal.setBold(false);
    normal.setUnderline(false);
    label->setFont(normal);
    label->setGeometry(75, 20, 150, 20);
    const std::string id = parameter.id();
    // Only totals get a clear button: GRANDTOTAL or an id beginning "TOTAL", and only while
    // connected.
    if (connected() && (id == "GRANDTOTAL" || id.compare(0, 5, "TOTAL") == 0)) {
        TabView* page = &page_;
        QPushButton* button = newFrameButton("btnClear" + latin1Text(id), "Clear total", frame, 200,
                                             [page, id] { page->clearTotal(id); });
        button->setGeometry(200, 10, 100, 28);
        button->setFont(normal);
        // The value label gives way to the button beside it.
        label->setGeometry(75, 20, 200 - 75 - 4, 20);
        // The page adds "Clear all totals" to a Runtime page when this count is above one after
        // the build.
        ++page_.clearButtonCount_;
    }
}
