#include "pages/DataloggingPageBuilder.h"

#include "engine/Datacontrollerclass.h"
#include "engine/EntryText.h"
#include "gui/Latin1.h"
#include "pages/Tabviewclass.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTimeEdit>

void DataloggingPageBuilder::build() {
    page_.timeWriteRequested_ = false;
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
}

void DataloggingPageBuilder::refreshed() {
    if (!page_.timeWriteRequested_)
        session_.SetLogClockToNow(false);
}

void DataloggingPageBuilder::addLogClock(const Parameter& parameter, QGroupBox* frame) {
    TabView* page = &page_;
    const QString accessible = latin1Text(parameter.name());
    if (parameter.id() == "LOGTIME") {
        newFrameButton("btnTimeLogCurr", "Write current time", frame, 8, [page] {
            page->writeTime(false);
        })->setEnabled(connected());
        auto* picker =
            new QTimeEdit(storedTime(EntryText::TimeText(parameter.intValue()), "HH:mm:ss"), frame);
        picker->setDisplayFormat("HH:mm:ss");
        picker->setGeometry(174, 20, 100, 20);
        picker->setEnabled(connected());
        page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, accessible);
        page_.timePicker_ = picker;
        QObject::connect(picker, &QTimeEdit::timeChanged, page,
                         [page, picker] { page->onPickerChanged(picker); });
        newFrameButton("btnTimeLogCust", "Write custom time", frame, 300, [page] {
            page->writeTime(true);
        })->setEnabled(connected());
        return;
    }
    newFrameButton("btnDateCurr", "Write current date", frame, 8, [page] {
        page->writeDate(false);
    })->setEnabled(connected());
    auto* picker = new QDateEdit(storedDate(EntryText::DateText(parameter.intValue())), frame);
    picker->setDisplayFormat("yyyy-MM-dd");
    picker->setCalendarPopup(true);
    picker->setGeometry(156, 20, 120, 20);
    picker->setEnabled(connected());
    page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, accessible);
    page_.datePicker_ = picker;
    QObject::connect(picker, &QDateEdit::dateChanged, page,
                     [page, picker] { page->onPickerChanged(picker); });
    newFrameButton("btnDateCust", "Write custom date", frame, 300, [page] {
        page->writeDate(true);
    })->setEnabled(connected());
}

void DataloggingPageBuilder::addDailyClock(const Parameter& parameter, QGroupBox* frame) {
    auto* picker = new QTimeEdit(storedTime(EntryText::DailyTimeText(parameter.intValue()), "HH:mm"), frame);
    picker->setDisplayFormat("HH:mm");
    picker->setGeometry(8, 20, 100, 20);
    page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, latin1Text(parameter.name()));
    TabView* page = &page_;
    QObject::connect(picker, &QTimeEdit::timeChanged, page,
                     [page, picker] { page->onControlChange(picker); });
}
