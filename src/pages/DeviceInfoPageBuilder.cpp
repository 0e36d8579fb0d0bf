#include "pages/DeviceInfoPageBuilder.h"

#include "engine/Datacontrollerclass.h"
#include "engine/EntryText.h"
#include "gui/Latin1.h"
#include "pages/Tabviewclass.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

void DeviceInfoPageBuilder::build() {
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
}

void DeviceInfoPageBuilder::addInfoField(const Parameter& parameter, QGroupBox* frame,
                                         const std::string& text) {
    auto* edit = new QLineEdit(latin1Text(text), frame);
    edit->setGeometry(10, 20, EditWidth, EditHeight);
    edit->setEnabled(false);
    page_.bindings_.bind(edit, {parameter.id(), Role::InfoField}, latin1Text(parameter.name()));
}

void DeviceInfoPageBuilder::addDeviceClock(const Parameter& parameter, QGroupBox* frame) {
    TabView* page = &page_;
    const QString accessible = latin1Text(parameter.name());
    if (parameter.id() == "NZLTIME") {
        newFrameButton("btnTimeDevCurr", "Write current time", frame, 8, [page] {
            page->writeTime(false);
        })->setEnabled(connected());
        auto* picker =
            new QTimeEdit(storedTime(EntryText::TimeText(parameter.intValue()), "HH:mm:ss"), frame);
        picker->setDisplayFormat("HH:mm:ss");
        picker->setGeometry(180, 20, 100, 20);
        picker->setEnabled(connected());
        page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, accessible);
        page_.timePicker_ = picker;
        newFrameButton("btnTimeDevOth", "Write custom time", frame, 3 * 100, [page] {
            page->writeTime(true);
        })->setEnabled(connected());
        return;
    }
    newFrameButton("btnDateDevCurr", "Write current date", frame, 8, [page] {
        page->writeDate(false);
    })->setEnabled(connected());
    auto* picker = new QDateEdit(storedDate(EntryText::DateText(parameter.intValue())), frame);
    picker->setDisplayFormat("yyyy-MM-dd");
    picker->setCalendarPopup(true);
    picker->setGeometry(162, 20, 120, 20);
    picker->setEnabled(connected());
    page_.bindings_.bind(picker, {parameter.id(), Role::Clock}, accessible);
    page_.datePicker_ = picker;
    QObject::connect(picker, &QDateEdit::dateChanged, page,
                     [page, picker] { page->onPickerChanged(picker); });
    newFrameButton("btnDateDevCust", "Write custom date", frame, 300, [page] {
        page->writeDate(true);
    })->setEnabled(connected());
}
