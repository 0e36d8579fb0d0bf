#pragma once

#include "engine/Journal.h"
#include "model/Parameterclass.h"

#include <functional>
#include <string>
#include <vector>

class DataController;

// Keeps the journal of one write to a device while it lives: a line for each value the session
// sends, as the device took it or why not, each on the disk before the next transfer, and after the
// read-back a line for each value the device holds otherwise. A journal that cannot be written is
// told at once (once per write) and never stops the write: the device is the truth.
class JournalRecorder {
public:
    using Complaint = std::function<void(const std::string& failure)>;

    // `before` holds what the device held before the write, with its display texts (the values read
    // from it); null when they were not read, and the old values stay empty.
    JournalRecorder(DataController& session, const DataController* before, Journal journal,
                    Complaint complain);
    ~JournalRecorder();
    JournalRecorder(const JournalRecorder&) = delete;
    JournalRecorder& operator=(const JournalRecorder&) = delete;

    // After the session read the values back: a line for each value the device holds otherwise
    // than it was sent, the sent value as old, the device's as new.
    void ReadBack();
    // Why the journal could not be written; empty while it could.
    const std::string& Failure() const { return failure_; }

private:
    void Written(const Parameter& parameter, const std::string& failure);
    void Append(const Parameter& parameter, std::string oldValue, std::string newValue, std::string result);

    struct Sent {
        Parameter value;
        std::string text;
    };

    DataController& session_;
    const DataController* before_;
    Journal journal_;
    Complaint complain_;
    std::string failure_;
    std::vector<Sent> sent_;
};
