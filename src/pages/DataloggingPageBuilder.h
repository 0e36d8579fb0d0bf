#pragma once

#include "pages/PageBuilder.h"

// The page "Datalogging": the log clock with the buttons that set it at once, the daily log times
// (stored with the configuration) and the log's choices.
class DataloggingPageBuilder : public PageBuilder {
public:
    using PageBuilder::PageBuilder;
    void build() override;
    // Until the user sets the log clock, a write sets it from the PC's clock.
    void refreshed() override;

private:
    void addLogClock(const Parameter& parameter, QGroupBox* frame);
    void addDailyClock(const Parameter& parameter, QGroupBox* frame);
};
