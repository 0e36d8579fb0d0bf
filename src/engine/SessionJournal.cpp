/*
 * Ties a journal recorder to the window's session. When the session knows the device's values, the
 * recorder also gets a copy of the session set back to those values as its old values.
 */
#include "engine/SessionJournal.h"

// held_ is declared before recorder_, so it is built first and the recorder gets a valid pointer,
// or nullptr when no copy was made.
SessionJournal::SessionJournal(DataController& session, Journal journal, JournalRecorder::Complaint complain)
    : held_(DeviceAsLastRead(session)),
      recorder_(session, held_ ? &held_->session() : nullptr, std::move(journal), std::move(complain)) {}

std::string SessionJournal::FailureNotice() const {
    if (Failure().empty())
        return {};
    return "The journal could not be written: " + Failure() + ".\r\nThe device holds what was written.";
}

std::string SessionJournal::ComplaintText(const std::string& failure) {
    return "the journal cannot be written: " + failure;
}

std::unique_ptr<SessionCopy> SessionJournal::DeviceAsLastRead(const DataController& session) {
    if (!session.KnowsDeviceValues())
        return nullptr;
    auto held = std::make_unique<SessionCopy>(session);
    held->session().TakeDeviceValues();
    return held;
}
