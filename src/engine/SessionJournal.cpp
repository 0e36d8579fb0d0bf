#include "engine/SessionJournal.h"

SessionJournal::SessionJournal(DataController& session, Journal journal, JournalRecorder::Complaint complain)
    : held_(DeviceAsLastRead(session)),
      recorder_(session, held_ ? &held_->session() : nullptr, std::move(journal), std::move(complain)) {}

std::unique_ptr<SessionCopy> SessionJournal::DeviceAsLastRead(const DataController& session) {
    if (!session.KnowsDeviceValues())
        return nullptr;
    auto held = std::make_unique<SessionCopy>(session);
    held->session().TakeDeviceValues();
    return held;
}
