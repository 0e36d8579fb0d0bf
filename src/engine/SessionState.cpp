#include "engine/SessionState.h"

#include <utility>

bool SessionState::begin(Run run) {
    if (busy() || run == Run::Idle)
        return false;
    run_ = run;
    return true;
}

void SessionState::end() {
    run_ = Run::Idle;
    // The work may start a run of its own or put off more work: it is taken out first.
    if (std::function<void()> work = std::exchange(putOff_, nullptr))
        work();
}

void SessionState::whenIdle(std::function<void()> work) {
    if (busy()) {
        putOff_ = std::move(work);
        return;
    }
    work();
}

bool SessionState::mayRefresh() const {
    return mode_ == DataController::DeviceConnected && !busy() && !readPending_ && liveUpdate_;
}

void SessionState::reset() {
    mode_ = DataController::NoModel;
    readPending_ = false;
    changesAtStake_ = false;
}
