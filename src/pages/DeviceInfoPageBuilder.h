#pragma once

#include "pages/PageBuilder.h"

#include <string>

// The page "Device Info": the device's identity (model, firmware, serial number) as fields that are
// shown and never stored, the key lock and quick set-up choices, and the device's clock with the
// buttons that set it at once.
class DeviceInfoPageBuilder : public PageBuilder {
public:
    using PageBuilder::PageBuilder;
    void build() override;
    // The identity comes from the device, not from the values: the page is made anew.
    bool rebuildsOnRefresh() const override { return true; }

private:
    void addInfoField(const Parameter& parameter, QGroupBox* frame, const std::string& text);
    void addDeviceClock(const Parameter& parameter, QGroupBox* frame);
};
