#pragma once

#include "engine/JournalRecorder.h"
#include "engine/SessionCopy.h"

#include <memory>

// The journal of a write of the window's session, for as long as it lives: the main window's write
// and the pages' own writes (write all from a page, the clock buttons) alike. The old values are what
// the device held when the session last read (or wrote) them, and stay empty when it never read them
// in this connection.
class SessionJournal {
public:
    SessionJournal(DataController& session, Journal journal, JournalRecorder::Complaint complain);

    // After the read-back: the values the device holds otherwise than sent.
    void ReadBack() { recorder_.ReadBack(); }
    const std::string& Failure() const { return recorder_.Failure(); }
    // What the user is told after the write when the journal could not be written; empty otherwise.
    std::string FailureNotice() const;
    // What the user is told at once when a line cannot be written.
    static std::string ComplaintText(const std::string& failure);

private:
    static std::unique_ptr<SessionCopy> DeviceAsLastRead(const DataController& session);

    std::unique_ptr<SessionCopy> held_;
    JournalRecorder recorder_;
};
