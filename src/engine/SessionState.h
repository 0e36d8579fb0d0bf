#pragma once

#include "engine/Datacontrollerclass.h"

#include <functional>

// What the configuration session is doing, as one state with its transitions: the kind of session
// (no model, offline, a connected device), the run that holds the bus (a read of all values, a write
// with its read-back, a live refresh), whether the values are still to be read after a failed read,
// and the operator page's live-update switch. The window asks it instead of keeping flags of its own.
//
// Bus transactions keep the window's events flowing while they wait, so a click can arrive in the
// middle of a run: work that needs the bus or replaces the session waits for the run's end
// (whenIdle), and a second run never starts inside the first.
class SessionState {
public:
    enum class Run { Idle, ReadingAll, WritingAll, Refreshing };

    // Holds the bus for one run while it lives; `held()` is false when another run had it already.
    class Hold {
    public:
        Hold(SessionState& state, Run run) : state_(state), held_(state.begin(run)) {}
        ~Hold() {
            if (held_)
                state_.end();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool held() const { return held_; }

    private:
        SessionState& state_;
        bool held_;
    };

    DataController::SessionMode mode() const { return mode_; }
    void setMode(DataController::SessionMode mode) { mode_ = mode; }

    Run run() const { return run_; }
    bool busy() const { return run_ != Run::Idle; }
    // Starts a run; false, and nothing changes, while another run holds the bus.
    bool begin(Run run);
    // Ends the run, then does the work put off meanwhile.
    void end();
    // Does the work at once when no run holds the bus, otherwise when the run ends. One piece of work
    // waits at most: asking again replaces it, as a second click on a button would.
    void whenIdle(std::function<void()> work);
    bool workWaiting() const { return static_cast<bool>(putOff_); }

    // A read of all values began; until one succeeds the values are half read and the live refresh
    // waits.
    void readStarted() { readPending_ = true; }
    void readSucceeded() { readPending_ = false; }
    bool readPending() const { return readPending_; }

    // The user changed values (on the pages, from a file) and has neither written nor saved them.
    void changed() { changesAtStake_ = true; }
    void kept() { changesAtStake_ = false; }
    bool changesAtStake() const { return changesAtStake_; }

    // The operator page's switch: its values may be re-read from the device.
    bool liveUpdate() const { return liveUpdate_; }
    void setLiveUpdate(bool on) { liveUpdate_ = on; }
    bool* liveUpdateSwitch() { return &liveUpdate_; }
    // Whether the live refresh may read now: a connected device, no run, nothing left half read, the
    // switch on.
    bool mayRefresh() const;

    // Back to no model after a device is let go or offline configuration is left, nothing changed;
    // the put-off work and the switch stay.
    void reset();

private:
    DataController::SessionMode mode_ = DataController::NoModel;
    Run run_ = Run::Idle;
    bool readPending_ = false;
    bool changesAtStake_ = false;
    bool liveUpdate_ = false;
    std::function<void()> putOff_;
};
