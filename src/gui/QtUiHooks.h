#pragma once

#include "comm/UiHooks.h"
#include "platform/EventFd.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The bus worker's view of the Qt user-interface thread. The waiting thread sleeps in the event loop
// until the worker wakes it or an event arrives, so a transaction costs no processor while the window
// keeps repainting; work the worker hands over runs as a blocking call on the GUI thread.
// Nothing the worker hands over travels through Qt's event queue: it sits in the hand-over under its
// mutex, and an event counter watched by the GUI thread's event loop only says that something is
// there. So every meeting of the two threads is one a thread checker sees.
// Construct it on the GUI thread; it must outlive the workers that use it.
class QtUiHooks : public QObject, public UiHooks {
    Q_OBJECT
public:
    QtUiHooks();
    // Lets go of every worker still waiting for a task to run, without running it.
    ~QtUiHooks() override;

    // From now on pump() runs only the work the workers hand over and no other events: the owner is
    // being destroyed, and widgets half gone must not see events.
    void beginTeardown() { teardown_ = true; }

    void pump(int maxWaitMs) override;
    void wake() override;
    void runOnUiThread(const std::function<void()>& task) override;
    // An error box with no owner window, through MessageBoxes.
    void showError(const std::string& title, const std::string& text) override;
    bool runningWorkerTask() const override;
    void afterWorkerTasks(std::function<void()> work) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Task {
        std::function<void()> run;
        bool started = false;
        bool done = false;
    };
    // Shared with the waiting workers, so one released by the destructor never touches a freed mutex.
    struct Handover {
        std::mutex mutex;
        // A task was queued or done, or a wake-up came.
        std::condition_variable changed;
        std::vector<std::shared_ptr<Task>> pending;
        bool woken = false;
        bool closing = false;
    };

    bool onUiThread() const;
    void pumpHandoverOnly(int maxWaitMs);
    void onSignalled();
    void runPendingTasks();
    void runTask(const std::shared_ptr<Task>& task);
    void runDeferredWork();

    std::atomic<bool> woken_ = false;
    bool teardown_ = false;
    // GUI thread only: the worker tasks running now (one inside another's event loop counts twice),
    // and the work waiting until none is.
    int runningTasks_ = 0;
    std::vector<std::function<void()>> deferred_;
    std::shared_ptr<Handover> handover_ = std::make_shared<Handover>();
    // Signalled by wake() and runOnUiThread() with the hand-over's mutex held, so never after the
    // destructor has let the workers go.
    platform::EventFd signal_;
};
