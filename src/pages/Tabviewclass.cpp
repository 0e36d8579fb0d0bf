#include "pages/Tabviewclass.h"

#include "engine/Datacontrollerclass.h"
#include "engine/DependentValues.h"
#include "engine/EntryText.h"
#include "engine/ExitChecks.h"
#include "engine/LimitCheck.h"
#include "engine/PulseTable.h"
#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"
#include "pages/ChoiceLayout.h"
#include "pages/FlowLayout.h"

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

constexpr int FrameHalf = 375;
constexpr int FrameFull = 750;
constexpr int PagePadding = 8;
constexpr int ButtonBand = 56;
constexpr int EditWidth = 121;
constexpr int EditHeight = 21;

const char* const ExitCheckProperty = "exitChecks";
const char* const KeyFilterProperty = "keyFilter";
const char* const NumbersOnlyProperty = "numbersOnly";

std::string hintOf(const QObject* control) {
    return latin1Bytes(control->property(TabView::HintProperty).toString());
}

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Checks or unchecks a choice button; an exclusive group would refuse to uncheck its checked button.
void setChoiceChecked(QRadioButton* button, bool checked) {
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
    setProperty(TagProperty, pageIndex);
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

    buildPage();
    addNavigationButtons(isFirstPage, isLastPage);
    if (sessionMode_ == 2)
        addSessionButtons();
    placePageButtons();
}

// --- Building -------------------------------------------------------------------------------------

void TabView::rebuild() {
    ++generation_;
    for (QGroupBox* frame : groupBoxes_) {
        // A handler of a control in this frame may still be running: the frame goes when it returns.
        frame->hide();
        flowPanel_->layout()->removeWidget(frame);
        frame->setParent(nullptr);
        frame->deleteLater();
    }
    groupBoxes_.clear();
    controls_.clear();
    buildPage();
}

void TabView::buildPage() {
    Nesting building(programmatic_);
    // Every page takes the switches, so a change on a page without rules compares with their values
    // and not with zeros: that would rebuild the page under the user's first keystroke.
    takeSwitches();
    if (caption_ == "Device Info")
        buildDeviceInfoPage();
    else if (caption_ == "Datalogging")
        buildDataloggingPage();
    else if (caption_ == "Linearization")
        buildLinearizationPage();
    else
        buildStandardPage();
}

QList<Parameter*> TabView::parametersInPositionOrder(int first, bool (*keep)(const Parameter&)) const {
    std::vector<Parameter*> params = session_.ParametersOfPage(pageIndex_);
    QList<Parameter*> ordered;
    const int n = static_cast<int>(params.size());
    for (int k = first; k < n; ++k)
        for (Parameter* p : params)
            if (p->position() == k && (!keep || keep(*p)))
                ordered.append(p);
    return ordered;
}

void TabView::takeSwitches() {
    switches_ = DependentValues(session_.parametersById, session_.device).ReadSwitches();
    hasPulseFrequency_ = find("PULSEFREQ") != nullptr;
    session_.MirrorKFactorSettings();
    const Parameter* analogRate = find("ANALOGRATEMIN");
    analogRatePage_ = analogRate ? analogRate->page() : -1;
}

void TabView::buildStandardPage() {
    const VisibilityRules::Context context{latin1Bytes(caption_), session_.device.unitType(),
                                           analogRatePage_};
    auto notHidden = [](const Parameter& p) { return !p.hidden(); };
    for (Parameter* p : parametersInPositionOrder(0, notHidden))
        if (VisibilityRules::Shows(p->id(), p->page(), switches_, context))
            addStandardFrame(*p);
    updateLabels();
}

QGroupBox* TabView::addFrame(const Parameter& parameter, int width, int height) {
    auto* frame = new QGroupBox(latin1Text(parameter.name()), flowPanel_);
    frame->setFixedSize(width, height);
    flowPanel_->layout()->addWidget(frame);
    groupBoxes_.append(frame);
    return frame;
}

void TabView::addStandardFrame(Parameter& parameter) {
    if (parameter.access() == 0) {
        QGroupBox* frame = addFrame(parameter, FrameFull, caption_ == "Runtime" ? 40 : 44);
        addValueDisplay(parameter, frame);
        return;
    }
    QGroupBox* frame = addFrame(parameter, FrameHalf, 50);
    if (parameter.hasList())
        addChoiceButtons(parameter, frame);
    else if (parameter.isTextKind())
        addTextEdit(parameter, frame);
    else
        addNumberEdit(parameter, frame);
}

void TabView::tagControl(QWidget* control, const std::string& hint, const QString& accessibleName) {
    control->setProperty(HintProperty, latin1Text(hint));
    control->setToolTip(latin1Text(hint));
    if (!accessibleName.isEmpty())
        control->setAccessibleName(accessibleName);
    controls_.append(control);
}

void TabView::addChoiceButtons(Parameter& parameter, QGroupBox* frame) {
    const std::vector<std::string>& labels = parameter.listEntries();
    const int count = static_cast<int>(labels.size());
    const Device& device = session_.device;
    for (int i = 0; i < count; ++i) {
        VisibilityRules::Choice choice = VisibilityRules::DecodeChoice(
            labels[static_cast<size_t>(i)], switches_.autoKFactorUnit, device.variantLetter());
        auto* button = new QRadioButton(latin1Text(choice.caption), frame);
        button->setEnabled(choice.enabled);
        button->setProperty(TagProperty, i);
        tagControl(button, parameter.id(), {});
        ChoiceLayout::Box box = ChoiceLayout::ChoiceButtonBox(parameter.id(), i, count);
        button->setGeometry(box.left, box.top, box.width, box.height);
        button->setVisible(choice.visible);
        bool checked = parameter.id() == "COMADDLEGONOFF" ? i == (device.legacyAddressing() ? 1 : 0)
                                                          : parameter.intValue() == i && choice.enabled;
        button->setChecked(checked);
        connect(button, &QRadioButton::toggled, this, [this, button, frame](bool on) {
            if (on) {
                keepTabOnChoice(frame);
                onControlChange(button);
            }
        });
    }
    keepTabOnChoice(frame);
    fitChoiceCaptions(parameter, frame, count);
    if (frame->width() == FrameFull && parameter.id() != "LOGINTERVAL")
        return;
    ChoiceLayout::Box size = ChoiceLayout::ChoiceFrameSize(count);
    frame->setFixedSize(size.width, size.height);
}

// A choice group is one stop for the Tab key, on the choice that holds (the first one that may be
// chosen when none holds); the arrow keys move between the choices.
void TabView::keepTabOnChoice(QGroupBox* frame) {
    const QList<QRadioButton*> buttons = frame->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const auto checked = std::find_if(buttons.begin(), buttons.end(), [](QRadioButton* b) { return b->isChecked(); });
    const auto choosable = std::find_if(buttons.begin(), buttons.end(),
                                        [](QRadioButton* b) { return b->isEnabled() && !b->isHidden(); });
    QRadioButton* stop = checked != buttons.end() ? *checked : choosable != buttons.end() ? *choosable : nullptr;
    for (QRadioButton* button : buttons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// A caption wider than its slot widens its button and moves the buttons after it along the row; the
// buttons whose captions fit keep the slots they were given.
void TabView::fitChoiceCaptions(const Parameter& parameter, QGroupBox* frame, int count) {
    if (count == 0)
        return;
    int rowTop = -1;
    int rowEnd = 0;
    for (QRadioButton* button : frame->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->property(HintProperty).toString() != latin1Text(parameter.id()) || button->isHidden())
            continue;
        if (button->y() != rowTop) {
            rowTop = button->y();
            rowEnd = button->x();
        }
        const int left = std::max(button->x(), rowEnd);
        const int width = std::max(button->width(), button->sizeHint().width());
        button->setGeometry(left, button->y(), width, button->height());
        rowEnd = left + width;
    }
}

QLineEdit* TabView::newEdit(const Parameter& parameter, QWidget* parent, KeyFilter filter, bool exitChecks) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(10, 20, EditWidth, EditHeight);
    edit->setProperty(KeyFilterProperty, static_cast<int>(filter));
    edit->setProperty(ExitCheckProperty, exitChecks);
    edit->installEventFilter(this);
    QString accessible = latin1Text(parameter.name());
    tagControl(edit, parameter.id(), accessible);
    return edit;
}

QLabel* TabView::newLabel(const QString& text, QWidget* parent, int left, int top, const std::string& hint) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    if (!hint.empty()) {
        const Parameter* p = find(hint);
        tagControl(label, hint, p ? latin1Text(p->name()) : QString());
    }
    return label;
}

void TabView::setNumberEditText(const Parameter& parameter, QLineEdit* edit) const {
    const std::string& id = parameter.id();
    const bool blankCode = (id == "PWDSETTINGS" || id == "TAGNUMBER") && parameter.intValue() == 0;
    const QString text = blankCode && !parameter.isFloatKind() ? QString("0000") : shownText(parameter);
    // The limit is for typing: a stored value is shown whole even where it is longer.
    edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
    edit->setText(text);
}

void TabView::addNumberEdit(Parameter& parameter, QGroupBox* frame) {
    const std::string& id = parameter.id();
    QLineEdit* edit = newEdit(parameter, frame, KeyFilter::Number, true);
    if (parameter.isFloatKind()) {
        parameter.setDecimals(ExitChecks(session_.parametersById, session_.device).FloatDecimals(parameter));
        edit->setMaxLength(EntryText::FloatEditLength);
    } else {
        edit->setProperty(NumbersOnlyProperty, !beginsWith(id, "ANALOGRATE"));
        edit->setMaxLength(parameter.maxLength() != 0 ? parameter.maxLength() : 7);
    }
    setNumberEditText(parameter, edit);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { onControlChange(edit); });
    QLabel* label = nullptr;
    if (parameter.hasTexts())
        label = newLabel(latin1Text(parameter.displayText()), frame, 172, 24, id);
    edit->setEnabled(id != "COMADDLEGACY" || session_.device.legacyAddressing());
    if (id == "PULSEWIDTH" && hasPulseFrequency_)
        addPulseOutputBox(parameter, frame, edit, label);
}

void TabView::addTextEdit(Parameter& parameter, QGroupBox* frame) {
    QLineEdit* edit = newEdit(parameter, frame, KeyFilter::Text, true);
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    edit->setFont(font);
    if (parameter.textValue() == "VORNIQUEL")
        parameter.setTextValue("   VORNIQUEL");
    else if (parameter.textValue() == "blank")
        parameter.setTextValue("");
    edit->setMaxLength(parameter.maxLength() != 0 ? parameter.maxLength() : 7);
    edit->setText(latin1Text(parameter.textValue()));
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { onControlChange(edit); });
    if (parameter.hasTexts())
        newLabel(latin1Text(parameter.displayText()), frame, 172, 24, parameter.id());
}

void TabView::addValueDisplay(Parameter& parameter, QGroupBox* frame) {
    QFont font = frame->font();
    font.setBold(true);
    font.setUnderline(true);
    frame->setFont(font);
    if (!parameter.hasTexts() || parameter.hidden())
        return;
    QLabel* label = newLabel(latin1Text(parameter.displayText()), frame, 75, 20, parameter.id());
    QFont normal = label->font();
    normal.setBold(false);
    normal.setUnderline(false);
    label->setFont(normal);
    label->setGeometry(75, 20, 150, 20);
    const std::string& id = parameter.id();
    if (sessionMode_ == 2 && (id == "GRANDTOTAL" || beginsWith(id, "TOTAL"))) {
        QPushButton* button = newFrameButton("btnClear" + latin1Text(id), "Clear total", frame, 200);
        button->setGeometry(200, 10, 100, 28);
        button->setFont(normal);
        // The value label gives way to the button beside it.
        label->setGeometry(75, 20, 200 - 75 - 4, 20);
        ++clearButtonCount_;
    }
}

void TabView::addInfoField(const Parameter& parameter, QGroupBox* frame, const std::string& text) {
    auto* edit = new QLineEdit(latin1Text(text), frame);
    edit->setGeometry(10, 20, EditWidth, EditHeight);
    edit->setEnabled(false);
    edit->setProperty(ExitCheckProperty, false);
    tagControl(edit, parameter.id(), latin1Text(parameter.name()));
}

void TabView::addPulseOutputBox(Parameter& pulseWidth, QGroupBox* frame, QLineEdit* edit, QLabel* label) {
    frame->setFixedSize(FrameFull, 90);
    frame->setTitle(latin1Text(pulseWidth.name()));
    if (Parameter* frequency = find("PULSEFREQ"))
        addChoiceButtons(*frequency, frame);
    edit->move(100, 62);
    edit->setProperty(KeyFilterProperty, static_cast<int>(KeyFilter::PulseWidth));
    QLabel* length = newLabel("Pulse length:  ", frame, 525, 32);
    QLabel* maximumCaption = newLabel("Maximum frequency: ", frame, 525, 54);
    // The figures sit at 650 unless the captions are wider in this font.
    const int valueLeft =
        std::max({650, length->geometry().right() + 6, maximumCaption->geometry().right() + 6});
    if (label)
        label->move(valueLeft, 32);
    maxFrequency_ = PulseTable::MaximumFrequency(pulseWidth.intValue());
    QLabel* maximum = newLabel({}, frame, valueLeft, 54, "PULSEFREQ");
    maximum->setAccessibleName("Maximum frequency");
    maximum->setText(latin1Text(DataController::FloatText(maxFrequency_, 2)) + " Hz");
    maximum->adjustSize();
}

QPushButton* TabView::newFrameButton(const QString& name, const QString& text, QWidget* frame, int left) {
    auto* button = new QPushButton(text, frame);
    button->setObjectName(name);
    button->setGeometry(left, 18, 120, 26);
    connect(button, &QPushButton::clicked, this, [this, button] { onButtonClick(button); });
    controls_.append(button);
    return button;
}

void TabView::buildDeviceInfoPage() {
    const Device& device = session_.device;
    for (Parameter* p : parametersInPositionOrder(0, nullptr)) {
        QGroupBox* frame = addFrame(*p, FrameFull, 50);
        const std::string& id = p->id();
        if (id == "UNITTYPE")
            addInfoField(*p, frame, device.modelCode());
        else if (id == "SWVERSION")
            addInfoField(*p, frame, device.firmwareVersionText());
        else if (id == "SERIALNO")
            addInfoField(*p, frame, device.serialNumberText());
        else if (id == "KEYLOCK" || id == "QUICKSET")
            addChoiceButtons(*p, frame);
        else if (id == "NZLTIME" || id == "NZLDATE")
            addDeviceClock(*p, frame);
        else
            addNumberEdit(*p, frame);
    }
    updateLabels();
}

void TabView::buildDataloggingPage() {
    timeWriteRequested_ = false;
    for (Parameter* p : parametersInPositionOrder(0, nullptr)) {
        QGroupBox* frame = addFrame(*p, FrameFull, 50);
        const std::string& id = p->id();
        if (id == "LOGTIME" || id == "LOGDATE")
            addLogClock(*p, frame);
        else if (id == "LOGDAILY1" || id == "LOGDAILY2")
            addDailyClock(*p, frame);
        else
            addChoiceButtons(*p, frame);
    }
    updateLabels();
}

// --- Clock controls -----------------------------------------------------------------------------

namespace {

// The stored time, or the picker's empty time when the digits spell no time of day.
QTime storedTime(const std::string& text, const QString& format) {
    QTime time = QTime::fromString(QString::fromLatin1(text.c_str()), format);
    return time.isValid() ? time : QTime(0, 0);
}

QDate storedDate(const std::string& text) {
    QDate date = QDate::fromString(QString::fromLatin1(text.c_str()), "yyyy-MM-dd");
    return date.isValid() ? date : QDate::currentDate();
}

} // namespace

void TabView::addDeviceClock(const Parameter& parameter, QGroupBox* frame) {
    const bool connected = sessionMode_ == 2;
    const QString accessible = latin1Text(parameter.name());
    if (parameter.id() == "NZLTIME") {
        newFrameButton("btnTimeDevCurr", "Write current time", frame, 8)->setEnabled(connected);
        auto* picker =
            new QTimeEdit(storedTime(EntryText::TimeText(parameter.intValue()), "HH:mm:ss"), frame);
        picker->setDisplayFormat("HH:mm:ss");
        picker->setGeometry(180, 20, 100, 20);
        picker->setEnabled(connected);
        tagControl(picker, parameter.id(), accessible);
        timePicker_ = picker;
        newFrameButton("btnTimeDevOth", "Write custom time", frame, 3 * 100)->setEnabled(connected);
        return;
    }
    newFrameButton("btnDateDevCurr", "Write current date", frame, 8)->setEnabled(connected);
    auto* picker = new QDateEdit(storedDate(EntryText::DateText(parameter.intValue())), frame);
    picker->setDisplayFormat("yyyy-MM-dd");
    picker->setCalendarPopup(true);
    picker->setGeometry(162, 20, 120, 20);
    picker->setEnabled(connected);
    tagControl(picker, parameter.id(), accessible);
    datePicker_ = picker;
    connect(picker, &QDateEdit::dateChanged, this, [this, picker] { onPickerChanged(picker); });
    newFrameButton("btnDateDevCust", "Write custom date", frame, 300)->setEnabled(connected);
}

void TabView::addLogClock(const Parameter& parameter, QGroupBox* frame) {
    const bool connected = sessionMode_ == 2;
    const QString accessible = latin1Text(parameter.name());
    if (parameter.id() == "LOGTIME") {
        newFrameButton("btnTimeLogCurr", "Write current time", frame, 8)->setEnabled(connected);
        auto* picker =
            new QTimeEdit(storedTime(EntryText::TimeText(parameter.intValue()), "HH:mm:ss"), frame);
        picker->setDisplayFormat("HH:mm:ss");
        picker->setGeometry(174, 20, 100, 20);
        picker->setEnabled(connected);
        tagControl(picker, parameter.id(), accessible);
        timePicker_ = picker;
        connect(picker, &QTimeEdit::timeChanged, this, [this, picker] { onPickerChanged(picker); });
        newFrameButton("btnTimeLogCust", "Write custom time", frame, 300)->setEnabled(connected);
        return;
    }
    newFrameButton("btnDateCurr", "Write current date", frame, 8)->setEnabled(connected);
    auto* picker = new QDateEdit(storedDate(EntryText::DateText(parameter.intValue())), frame);
    picker->setDisplayFormat("yyyy-MM-dd");
    picker->setCalendarPopup(true);
    picker->setGeometry(156, 20, 120, 20);
    picker->setEnabled(connected);
    tagControl(picker, parameter.id(), accessible);
    datePicker_ = picker;
    connect(picker, &QDateEdit::dateChanged, this, [this, picker] { onPickerChanged(picker); });
    newFrameButton("btnDateCust", "Write custom date", frame, 300)->setEnabled(connected);
}

void TabView::addDailyClock(const Parameter& parameter, QGroupBox* frame) {
    auto* picker = new QTimeEdit(storedTime(EntryText::DailyTimeText(parameter.intValue()), "HH:mm"), frame);
    picker->setDisplayFormat("HH:mm");
    picker->setGeometry(8, 20, 100, 20);
    tagControl(picker, parameter.id(), latin1Text(parameter.name()));
    connect(picker, &QTimeEdit::timeChanged, this, [this, picker] { onControlChange(picker); });
}

// --- Linearization --------------------------------------------------------------------------------

void TabView::buildLinearizationPage() {
    QList<Parameter*> frequencies;
    QList<Parameter*> mFactors;
    for (Parameter* p : parametersInPositionOrder(0, nullptr)) {
        if (p->position() >= 15)
            continue;
        if (beginsWith(p->id(), "FREQ"))
            frequencies.append(p);
        else if (beginsWith(p->id(), "MFACT"))
            mFactors.append(p);
    }
    auto* frame = new QGroupBox(" Linearization Entries ", flowPanel_);
    frame->setFixedSize(FrameFull, 270);
    flowPanel_->layout()->addWidget(frame);
    auto* scroll = new QScrollArea(frame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setGeometry(4, 36, 742, 230);
    auto* rows = new QWidget;
    const int rowCount = static_cast<int>(frequencies.size());
    rows->resize(720, 22 * rowCount + 8);
    scroll->setWidget(rows);
    const std::pair<const char*, int> headings[] = {
        {"#", 16}, {"Frequencies", 64}, {"M-Factors", 210}, {"Frequency", 360}, {"M-Factor", 500}};
    for (const auto& [text, left] : headings)
        newLabel(text, frame, left, 16);
    for (int i = 0; i < rowCount; ++i)
        addLinearizationRow(i + 1, *frequencies[i], i < mFactors.size() ? mFactors[i] : nullptr, rows);
    groupBoxes_.append(frame);

    for (Parameter* p : parametersInPositionOrder(rowCount, nullptr)) {
        QGroupBox* other = addFrame(*p, FrameHalf, 50);
        if (p->access() == 0) {
            addValueDisplay(*p, other);
            other->setFixedSize(FrameFull, 50);
        } else if (p->hasList()) {
            addChoiceButtons(*p, other);
        } else {
            addNumberEdit(*p, other);
        }
    }
    updateLabels();
}

void TabView::addLinearizationRow(int row, Parameter& frequency, Parameter* mFactor, QWidget* box) {
    const int top = 22 * (row - 1);
    newLabel(QString::number(row), box, 12, top + 6);
    addLinearizationEdit(frequency, box, 60, top + 4, false);
    if (frequency.hasTexts())
        newLabel(latin1Text(frequency.displayText()), box, 360, top + 6, frequency.id());
    if (!mFactor)
        return;
    addLinearizationEdit(*mFactor, box, 200, top + 4, true);
    if (mFactor->hasTexts())
        newLabel(latin1Text(mFactor->displayText()), box, 500, top + 6, mFactor->id());
}

QLineEdit* TabView::addLinearizationEdit(Parameter& parameter, QWidget* box, int left, int top,
                                         bool exitChecks) {
    QLineEdit* edit = newEdit(parameter, box, KeyFilter::Number, exitChecks);
    edit->move(left, top);
    edit->setProperty(TagProperty, parameter.position());
    if (parameter.isFloatKind()) {
        edit->setText(QString::number(parameter.floatValue(), 'g', 15));
    } else {
        edit->setProperty(NumbersOnlyProperty, true);
        if (parameter.maxLength() != 0)
            edit->setMaxLength(parameter.maxLength());
        edit->setText(QString::number(parameter.intValue()));
    }
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { onControlChange(edit); });
    return edit;
}

// --- Page buttons -------------------------------------------------------------------------------

QPushButton* TabView::addPageButton(const QString& name, const QString& text, int width) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->resize(width, 40);
    connect(button, &QPushButton::clicked, this, [this, button] { onButtonClick(button); });
    pageButtons_.append(button);
    return button;
}

void TabView::addNavigationButtons(bool isFirstPage, bool isLastPage) {
    const QString tabIndex = QString::number(pageControl_->indexOf(this));
    if (isLastPage)
        addPageButton("btnFinish", "Finish", 100);
    else
        addPageButton("btnNext" + tabIndex, "Next", 100);
    if (!isFirstPage)
        addPageButton("btnPrev" + tabIndex, "Previous", 100);
}

void TabView::addSessionButtons() {
    if (clearButtonCount_ > 1 && caption_ == "Runtime")
        addPageButton("btnClear", "Clear all totals", 120);
    if (liveUpdateFlag_)
        addPageButton("btnRefresh", "Stop updating", 120);
    if (session_.device.firmwareVersion() > 30700 && caption_ == "Device Info")
        addPageButton("btnShelf", "Write config and enter Shelf Mode", 200);
}

// The buttons keep their distance from the page's lower edge and right edge as the page resizes.
void TabView::placePageButtons() {
    const int w = width();
    const int h = height();
    const int top = h - static_cast<int>(1.2 * 40);
    for (QPushButton* button : pageButtons_) {
        const QString name = button->objectName();
        int left = 10;
        if (name.startsWith("btnNext") || name == "btnFinish")
            left = w - static_cast<int>(1.1 * 100);
        else if (name.startsWith("btnPrev"))
            left = w - static_cast<int>(2.1 * 100);
        else if (name == "btnClear")
            left = 150;
        button->move(left, top);
    }
    scrollArea_->setGeometry(0, 0, w, std::max(0, h - ButtonBand));
    // Tab goes through the buttons as they read, left to right, not in the order they were made.
    QList<QPushButton*> reading = pageButtons_;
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
    return find(hintOf(control));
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
    const int32_t tag = button->property(TagProperty).toInt();
    if (parameter->id() == "ZUMODE") {
        session_.device.setZuMode(tag != 0);
        parameter->setIntValue(tag);
        rebuild();
    } else if (parameter->id() == "PULSEFREQ") {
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
    if (beginsWith(id, "LOGDAI")) {
        parameter->setIntValue(EntryText::DailyTimeValue(time.hour(), time.minute()));
        return;
    }
    if (id == "NZLTIME" || id == "LOGTIME") {
        const QTime source = timeWriteRequested_ ? time : QTime::currentTime();
        parameter->setIntValue(EntryText::TimeValue(source.hour(), source.minute(), source.second()));
    } else {
        const QDate date = picker->date();
        parameter->setIntValue(EntryText::DateValue(date.year(), date.month(), date.day()));
    }
    if (sessionMode_ == 2)
        session_.WriteParameter(parameter);
}

void TabView::onControlChange(QObject* sender) {
    if (auto* edit = qobject_cast<QLineEdit*>(sender)) {
        if (!storeEdit(edit))
            return;
    } else if (auto* button = qobject_cast<QRadioButton*>(sender)) {
        storeChoice(button);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(sender)) {
        storeClock(picker);
    }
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
    auto* edit = qobject_cast<QLineEdit*>(sender);
    Parameter* parameter = edit ? parameterOf(edit) : nullptr;
    if (!parameter)
        return;
    rewriteNote_.clear();
    if (!parameter->isTextKind()) {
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
    if (Parameter* sign = outcome.sign ? find("SIGN" + id) : nullptr)
        sign->setIntValue(*outcome.sign);
    if (outcome.pulseFrequency && outcome.value) {
        DependentValues(session_.parametersById, session_.device).EnterPulseWidth(*outcome.value);
        refreshValues();
    }
    if (outcome.clash) {
        // A clashing entry is refused: the edit gets back the value its parameter had when the user
        // entered the field.
        Parameter* p = find(id);
        const int64_t restored = enteredEdit_ == edit ? enteredValue_ : p->intValue();
        edit->setText(QString::number(restored));
        p->setIntValue(restored);
        return true;
    }
    if (!outcome.corrections.empty())
        rewriteNote_ = latin1Text(LimitCheck::ShortLine(
            {id, parameter.name(), latin1Bytes(edit->text()), ExitChecks::RulesOf(outcome), outcome.text}));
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
    if (changed || caption_ == "Device Info") {
        rebuild();
        return;
    }
    Nesting refreshing(programmatic_);
    const int generation = generation_;
    const QList<QPointer<QWidget>> controls = controls_;
    for (const QPointer<QWidget>& control : controls) {
        if (generation != generation_)
            return;
        if (control)
            refreshControl(control);
    }
    refreshDataloggingClock();
}

void TabView::refreshControl(QObject* control) {
    Parameter* parameter = parameterOf(control);
    if (!parameter)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (!edit->isEnabled() && !edit->property(ExitCheckProperty).toBool())
            return; // an information field shows the device's identity, not a value
        if (!parameter->isTextKind() && edit->text().isEmpty())
            edit->setText("0");
        const QString text = shownText(*parameter);
        edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
        // Rewriting the same text would only lose the user's cursor and selection.
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* button = qobject_cast<QRadioButton*>(control)) {
        const int64_t tag = button->property(TagProperty).toInt();
        const int64_t value = parameter->id() == "COMADDLEGONOFF"
                                  ? (session_.device.legacyAddressing() ? 1 : 0)
                                  : parameter->intValue();
        setChoiceChecked(button, tag == value);
    }
}

void TabView::refreshDataloggingClock() {
    if (timeWriteRequested_ || caption_ != "Datalogging")
        return;
    session_.SetLogClockToNow(false);
}

void TabView::updateLabels() {
    session_.ApplyLabels();
    for (const QPointer<QWidget>& control : controls_) {
        auto* label = qobject_cast<QLabel*>(control.data());
        if (!label)
            continue;
        const std::string hint = hintOf(label);
        if (hint == "PULSEFREQ") {
            maxFrequency_ = PulseTable::MaximumFrequency(intValueOf("PULSEWIDTH"));
            label->setText(latin1Text(DataController::FloatText(maxFrequency_, 2)) + " Hz");
        } else if (const Parameter* p = hint.empty() ? nullptr : find(hint); p && !p->hidden()) {
            label->setText(latin1Text(p->displayText()));
        }
        if (label->width() < label->sizeHint().width())
            label->adjustSize();
    }
}

// --- Keys and focus ------------------------------------------------------------------------------

bool TabView::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (const Parameter* p = parameterOf(edit)) {
            enteredEdit_ = edit;
            enteredValue_ = p->intValue();
        }
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or a menu taking the focus is no leaving of the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            edit->property(ExitCheckProperty).toBool())
            onEditExit(edit);
    } else if (event->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent*>(event)->text();
        switch (static_cast<KeyFilter>(edit->property(KeyFilterProperty).toInt())) {
        case KeyFilter::Number:
            return onNumberKey(edit, key);
        case KeyFilter::Text:
            return onTextKey(edit, key);
        case KeyFilter::PulseWidth:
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
    return key.isEmpty() || key.at(0).unicode() < 32 || key.at(0).unicode() == 127;
}

} // namespace

// True when the key is refused. Control keys always pass.
bool TabView::onNumberKey(QLineEdit* edit, const QString& key) {
    if (isControlKey(key))
        return false;
    const QChar c = key.at(0);
    if (c.isDigit())
        return false;
    if (edit->property(NumbersOnlyProperty).toBool())
        return true;
    if (c == ',' || c == '.')
        return false;
    if (hintOf(edit).compare(0, 11, "ANALOGRATEM") == 0 && (c == '+' || c == '-'))
        return edit->text().contains('-');
    return true;
}

// Characters outside printable ASCII become a blank: the device's display has no others.
bool TabView::onTextKey(QLineEdit* edit, const QString& key) {
    if (isControlKey(key))
        return false;
    const char16_t c = key.at(0).unicode();
    if (c <= 126)
        return false;
    edit->insert(" ");
    return true;
}

// Typing a pulse width of one's own selects the free width among the frequencies.
void TabView::onPulseWidthKey() {
    const QList<QPointer<QWidget>> controls = controls_;
    for (const QPointer<QWidget>& control : controls) {
        auto* button = qobject_cast<QRadioButton*>(control.data());
        if (button && hintOf(button) == "PULSEFREQ" && button->property(TagProperty).toInt() == 12)
            button->setChecked(true);
    }
}

// --- Buttons -------------------------------------------------------------------------------------

void TabView::onButtonClick(QPushButton* button) {
    const QString name = button->objectName();
    if (name.startsWith("btnNext"))
        selectNeighbour(1);
    else if (name.startsWith("btnPrev"))
        selectNeighbour(-1);
    else if (name.startsWith("btnClear"))
        clearTotal(name.mid(8));
    else if (name.startsWith("btnTime"))
        writeClock(button, true);
    else if (name.startsWith("btnDate"))
        writeClock(button, false);
    else if (name.startsWith("btnFini"))
        finish();
    else if (name.startsWith("btnRefr"))
        toggleLiveUpdate(button);
    else if (name == "btnShelf")
        enterShelfMode();
}

void TabView::selectNeighbour(int step) {
    for (int i = pageControl_->indexOf(this) + step; i >= 0 && i < pageControl_->count(); i += step)
        if (pageControl_->isTabVisible(i)) {
            pageControl_->setCurrentIndex(i);
            return;
        }
}

void TabView::clearTotal(const QString& totalId) {
    if (MessageBoxes::instance().ask("Are you sure?\r\nThis action will clear the selected total.",
                                     "Clear Total",
                                     MessageBoxes::Yes | MessageBoxes::No | MessageBoxes::NoByDefault,
                                     MessageBoxes::Warning) != MessageBoxes::Yes)
        return;
    if (const DeviceResult cleared =
            session_.ClearTotal(totalId.isEmpty() ? "ALLTOTALS" : latin1Bytes(totalId));
        !cleared.succeeded()) {
        showMessage(cleared.message());
        return;
    }
    rereadTotals(totalId);
}

// The totals a clear changed show their new values at once, not at the next refresh.
void TabView::rereadTotals(const QString& totalId) {
    for (const QPointer<QWidget>& control : controls_) {
        auto* label = qobject_cast<QLabel*>(control.data());
        const std::string hint = label ? hintOf(label) : std::string();
        const bool total = hint == "GRANDTOTAL" || beginsWith(hint, "TOTAL");
        if (total && (totalId.isEmpty() || hint == latin1Bytes(totalId)))
            if (Parameter* parameter = find(hint))
                session_.ReadNumberParameter(parameter);
    }
    updateLabels();
}

void TabView::writeAllAndReport() {
    const DeviceResult written = session_.WriteAllValues(0);
    showMessage(written.message().empty() ? "Values were successfully written to the device!"
                                          : written.message());
}

void TabView::finish() {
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
    button->setText(*liveUpdateFlag_ ? "Stop updating" : "Update constantly");
}

void TabView::writeClock(QPushButton* button, bool time) {
    if (time) {
        timeWriteRequested_ = true;
        if (timePicker_ && button->text() != "Write custom time") {
            Nesting quiet(quietPickers_);
            timePicker_->setTime(QTime::currentTime());
        }
        if (timePicker_)
            onControlChange(timePicker_);
        return;
    }
    if (datePicker_ && button->text() != "Write custom date") {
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
    if (parameter->id() == "NZLTIME" || parameter->id() == "LOGTIME") {
        const QTime time = picker->time();
        parameter->setIntValue(EntryText::TimeValue(time.hour(), time.minute(), time.second()));
        timeWriteRequested_ = true;
    }
    onControlChange(picker);
    updateLabels();
}
