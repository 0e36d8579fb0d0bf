/*
 * Builds the datalogging page. Each parameter, in position order, gets a frame FrameFull wide and
 * 50 high, and a control picked by its identifier: clock rows for the log clock, a time picker for
 * the daily times, and choice buttons for the rest. The page's timeWriteRequested_ flag links
 * build and refreshed.
 */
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
    // The flag is cleared on each build, so on a fresh page refreshed() sets the log clock to now
    // until the flag is set again.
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
    if (parameter.id() == "LOGTIME")
        addClockRow(parameter, frame, {ClockRow::Time, 174, "btnTimeLogCurr", "btnTimeLogCust", true});
    else
        addClockRow(parameter, frame, {ClockRow::Date, 156, "btnDateCurr", "btnDateCust", true});
}

void DataloggingPageBuilder::addDailyClock(const Parameter& parameter, QGroupBox* frame) {
    // The stored number goes through EntryText::DailyTimeText and is parsed back with the same
    // "HH:mm" format the picker shows.
    auto* picker = new QTimeEdit(storedTime(EntryText::DailyTimeText(parameter.intValue()), "HH:mm"), frame);
    picker->setDisplayFormat("HH:mm");
    picker->setGeometry(8, 20, 100, 20);
    page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, latin1Text(parameter.name()));
    TabView* page = &page_;
    // Each change goes to the page's onControlChange with the picker, whose Clock binding names
    // the parameter. The page is the connection's context, so the connection ends with the page.
    QObject::connect(picker, &QTimeEdit::timeChanged, page,
                     [page, picker] { page->onControlChange(picker); });
}
