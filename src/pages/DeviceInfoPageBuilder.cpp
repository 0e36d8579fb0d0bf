/*
 * Builds the device info page. Each parameter, in position order, gets a frame FrameFull wide and
 * 50 high, and a control picked by its identifier. Model, firmware and serial number are read from
 * session_.device rather than from the parameter. Key lock and quick set-up get choice buttons,
 * the device clock gets clock rows, and any other parameter gets a number edit.
 */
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
    // The text is the device's, converted from Latin-1, not the parameter's value.
    auto* edit = new QLineEdit(latin1Text(text), frame);
    edit->setGeometry(10, 20, EditWidth, EditHeight);
    // Disabled so it cannot be typed in; controlOf skips disabled controls, so it never returns an
    // info field.
    edit->setEnabled(false);
    page_.bindings_.bind(edit, {parameter.id(), Role::InfoField}, latin1Text(parameter.name()));
}

void DeviceInfoPageBuilder::addDeviceClock(const Parameter& parameter, QGroupBox* frame) {
    // The device clock's time picker only holds the time its custom button writes.
    if (parameter.id() == "NZLTIME")
        addClockRow(parameter, frame, {ClockRow::Time, 180, "btnTimeDevCurr", "btnTimeDevOth", false});
    else
        addClockRow(parameter, frame, {ClockRow::Date, 162, "btnDateDevCurr", "btnDateDevCust", true});
}
