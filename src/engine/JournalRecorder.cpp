/*
 * Journals one write through the session's written callback. The constructor hooks Written into
 * the session and the destructor unhooks it, and copying is deleted so the captured this stays
 * valid. Written takes the old text from before_ and the new text from the session, and remembers
 * each value sent without failure. ReadBack later compares what the session holds with each
 * remembered value. Append hides the pass code, converts the texts to UTF-8 and reports only the
 * first failed append.
 */
#include "engine/JournalRecorder.h"

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"

namespace {

// The service pass code opens the device's service settings: the journal, a plain file any later user
// reads, names that it was written, never the code.
constexpr const char* HiddenValue = "(not shown)";

bool secret(const Parameter& p) {
    return StringHelper::EqualsIgnoringCase(p.id(), "PASSCODE");
}

} // namespace

JournalRecorder::JournalRecorder(DataController& session, const DataController* before, Journal journal,
                                 Complaint complain)
    : session_(session), before_(before), journal_(std::move(journal)), complain_(std::move(complain)) {
    // The new values as the pages show them, with the units the other values select.
    session_.ApplyLabels();
    session_.written = [this](const Parameter& p, const std::string& failure) { Written(p, failure); };
}

JournalRecorder::~JournalRecorder() {
    session_.written = nullptr;
}

void JournalRecorder::Written(const Parameter& p, const std::string& failure) {
    std::string oldValue;
    // The old value stays empty when there is no before_ or it lacks this id.
    if (before_)
        if (auto found = before_->parametersById.find(p.id()); found != before_->parametersById.end())
            oldValue = Compare::ShownText(*before_, *found->second);
    std::string newValue = Compare::ShownText(session_, p);
    // Failed sends are not remembered, so ReadBack reports only values the device took.
    if (failure.empty())
        sent_.push_back({p, newValue});
    Append(p, std::move(oldValue), std::move(newValue),
           failure.empty() ? std::string(Journal::Written) : Journal::FailedPrefix + failure);
}

void JournalRecorder::ReadBack() {
    session_.ApplyLabels();
    for (const Sent& sent : sent_) {
        auto held = session_.parametersById.find(sent.value.id());
        // Skips a value the session no longer has or still holds as it was sent.
        if (held == session_.parametersById.end() || Compare::HoldsSent(sent.value, *held->second))
            continue;
        Append(*held->second, sent.text, Compare::ShownText(session_, *held->second),
               Journal::ReadBackDifferent);
    }
}

void JournalRecorder::Append(const Parameter& p, std::string oldValue, std::string newValue,
                             std::string result) {
    const Device& device = session_.device;
    if (secret(p)) {
        // An empty old value stays empty, so the line still shows that none was read.
        oldValue = oldValue.empty() ? oldValue : HiddenValue;
        newValue = HiddenValue;
    }
    // Only the device's and the parameter's texts are converted from Latin-1; the time, serial,
    // firmware and id are used as they are.
    auto utf8 = [](const std::string& text) { return StringHelper::Utf8FromLatin1(text); };
    const JournalEntry entry{Journal::TimeText(platform::localNow()),
                             device.serialNumberText(),
                             utf8(device.modelCode()),
                             device.firmwareVersionText(),
                             p.id(),
                             utf8(p.name()),
                             utf8(oldValue),
                             utf8(newValue),
                             utf8(result)};
    if (journal_.Append(entry))
        return;
    // Only the first failure of this recorder is reported; failure_ then keeps the latest reason.
    const bool firstFailure = failure_.empty();
    failure_ = journal_.Failure();
    if (firstFailure && complain_)
        complain_(failure_);
}
