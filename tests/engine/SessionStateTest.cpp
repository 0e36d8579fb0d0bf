// The session's one state: runs that fence one another, work put off until a run ends, and when the
// live refresh may read.

#include "engine/SessionState.h"

#include <gtest/gtest.h>

#include <string>

using SessionRun = SessionState::Run;

TEST(SessionStateTest, ARunNeverStartsInsideAnother) {
    SessionState state;
    {
        // A Hold takes the run in its constructor and gives it up when it goes out of scope.
        SessionState::Hold write(state, SessionRun::WritingAll);
        ASSERT_TRUE(write.held());
        // The read-back's live-refresh tick: refused, the write keeps the bus.
        SessionState::Hold refresh(state, SessionRun::Refreshing);
        EXPECT_FALSE(refresh.held());
        EXPECT_EQ(state.run(), SessionRun::WritingAll);
    }
    // Once both holds are gone, the state is back at Idle.
    EXPECT_EQ(state.run(), SessionRun::Idle);
    // Idle cannot be begun as a run.
    EXPECT_FALSE(state.begin(SessionRun::Idle));
}

TEST(SessionStateTest, WorkAskedForDuringARunWaitsForItsEnd) {
    SessionState state;
    std::string done;
    // With no run going, the work runs inside whenIdle itself.
    state.whenIdle([&] { done += "at once;"; });
    EXPECT_EQ(done, "at once;");
    {
        SessionState::Hold refresh(state, SessionRun::Refreshing);
        state.whenIdle([&] { done += "first click;"; });
        // A second click replaces the first: the button is done once.
        state.whenIdle([&] {
            done += "release;";
            EXPECT_FALSE(state.busy());
            // The work may run a read of its own.
            SessionState::Hold read(state, SessionRun::ReadingAll);
            EXPECT_TRUE(read.held());
        });
        // Queued work stays waiting and has not run while the refresh holds the state.
        EXPECT_TRUE(state.workWaiting());
        EXPECT_EQ(done, "at once;");
    }
    // Only the last work queued ran, once the refresh's hold ended and the state was no longer
    // busy. The work's own read hold ended inside it.
    EXPECT_EQ(done, "at once;release;");
    EXPECT_FALSE(state.workWaiting());
    EXPECT_EQ(state.run(), SessionRun::Idle);
}

TEST(SessionStateTest, WhenTheLiveRefreshMayRead) {
    struct Case {
        DataController::SessionMode mode;
        SessionRun run;
        bool readPending;
        bool liveUpdate;
        bool mayRefresh;
    };
    // Only the first row may refresh: connected, idle, no read pending and live update on. Every
    // other row changes exactly one of these.
    const Case cases[] = {
        {DataController::DeviceConnected, SessionRun::Idle, false, true, true},
        {DataController::DeviceConnected, SessionRun::Idle, false, false, false},
        {DataController::DeviceConnected, SessionRun::Idle, true, true, false},
        {DataController::DeviceConnected, SessionRun::WritingAll, false, true, false},
        {DataController::DeviceConnected, SessionRun::ReadingAll, false, true, false},
        {DataController::DeviceConnected, SessionRun::Refreshing, false, true, false},
        {DataController::OfflineConfiguration, SessionRun::Idle, false, true, false},
        {DataController::NoModel, SessionRun::Idle, false, true, false},
    };
    for (const Case& c : cases) {
        SessionState state;
        state.setMode(c.mode);
        // For Idle rows begin fails and leaves the state idle.
        state.begin(c.run);
        if (c.readPending)
            state.readStarted();
        state.setLiveUpdate(c.liveUpdate);
        EXPECT_EQ(state.mayRefresh(), c.mayRefresh)
            << c.mode << " run " << int(c.run) << " pending " << c.readPending << " live " << c.liveUpdate;
    }
}

TEST(SessionStateTest, AReadThatSucceedsEndsThePause) {
    SessionState state;
    state.setMode(DataController::DeviceConnected);
    state.setLiveUpdate(true);
    // A started read pauses the refresh until readSucceeded.
    state.readStarted();
    EXPECT_FALSE(state.mayRefresh());
    state.readSucceeded();
    EXPECT_TRUE(state.mayRefresh());
    state.readStarted();
    // reset restores the defaults: no model, no read pending, live update on.
    state.reset();
    EXPECT_EQ(state.mode(), DataController::NoModel);
    EXPECT_FALSE(state.readPending());
    EXPECT_TRUE(state.liveUpdate());
}
