/*
 * Joins a bus worker thread and the Qt GUI thread. runOnUiThread puts a Task in the shared
 * Handover under its mutex, bumps the event counter, and blocks on the condition variable until
 * the task is done. On the GUI thread, a socket notifier on that counter calls onSignalled, which
 * drains it and runs each pending task once. pump lets the GUI thread sleep in its event loop
 * until a timeout or wake(); after beginTeardown it waits on the condition variable and runs
 * handed-over tasks only. Work given to afterWorkerTasks while a worker task runs waits until none
 * does.
 */
#include "gui/QtUiHooks.h"

#include "gui/MessageBoxes.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

QtUiHooks::QtUiHooks() {
    // The notifier is a child of this object and lives on the thread that constructs it, the GUI
    // thread.
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(signal_.fd()), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QtUiHooks::onSignalled);
}

QtUiHooks::~QtUiHooks() {
    std::lock_guard lock(handover_->mutex);
    // Under the mutex: a later runOnUiThread returns without queuing, and every waiting worker
    // finds its task done and returns.
    handover_->closing = true;
    for (const auto& task : handover_->pending)
        task->done = true;
    handover_->pending.clear();
    handover_->changed.notify_all();
}

bool QtUiHooks::onUiThread() const {
    return QThread::currentThread() == thread();
}

void QtUiHooks::pump(int maxWaitMs) {
    if (teardown_) {
        pumpHandoverOnly(maxWaitMs);
        return;
    }
    // Events already waiting are handled first; if a wake-up came meanwhile, the pump returns
    // without sleeping.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (woken_.exchange(false))
        return;
    // The timer bounds the wait; any event, the worker's wake-up among them, ends it sooner.
    const int timer = startTimer(std::max(maxWaitMs, 1));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    killTimer(timer);
    // Cleared so a wake-up that this wait already used does not cut the next pump short.
    woken_ = false;
}

void QtUiHooks::pumpHandoverOnly(int maxWaitMs) {
    {
        std::unique_lock lock(handover_->mutex);
        // The predicate also covers a wake-up that came before the wait began.
        handover_->changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                                    [&] { return handover_->woken || !handover_->pending.empty(); });
        handover_->woken = false;
    }
    runPendingTasks();
}

void QtUiHooks::runPendingTasks() {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(handover_->mutex);
        // The tasks run outside the lock, because runTask takes the same non-recursive mutex and
        // the waiting workers need it.
        tasks = handover_->pending;
    }
    for (const auto& task : tasks)
        runTask(task);
}

void QtUiHooks::wake() {
    std::lock_guard lock(handover_->mutex);
    handover_->woken = true;
    handover_->changed.notify_all();
    woken_ = true;
    // The counter wakes the event loop out of its wait however often the worker calls.
    if (!handover_->closing)
        signal_.signal();
}

void QtUiHooks::onSignalled() {
    signal_.drain();
    runPendingTasks();
}

// The timer only exists to end the event loop's wait; its event needs no handling.
void QtUiHooks::timerEvent(QTimerEvent*) {}

void QtUiHooks::runOnUiThread(const std::function<void()>& task) {
    // On the GUI thread the task runs at once; queuing it would leave this thread waiting for
    // itself.
    if (onUiThread()) {
        task();
        return;
    }
    // The local copy keeps the Handover alive even if the hooks are destroyed while this worker
    // waits.
    const std::shared_ptr<Handover> handover = handover_;
    auto queued = std::make_shared<Task>();
    queued->run = task;
    std::unique_lock lock(handover->mutex);
    if (handover->closing)
        return;
    handover->pending.push_back(queued);
    handover->changed.notify_all();
    signal_.signal();
    // done is set either by runTask after the task or by the destructor without running it.
    handover->changed.wait(lock, [&] { return queued->done; });
}

// Runs on the GUI thread only. A task may show a dialog whose event loop signals again: started, it
// is never run a second time.
void QtUiHooks::runTask(const std::shared_ptr<Task>& task) {
    const std::shared_ptr<Handover> handover = handover_;
    {
        std::lock_guard lock(handover->mutex);
        if (task->started || task->done)
            return;
        task->started = true;
    }
    ++runningTasks_;
    task->run();
    --runningTasks_;
    {
        std::lock_guard lock(handover->mutex);
        task->done = true;
        std::erase(handover->pending, task);
        handover->changed.notify_all();
    }
    // From the event loop, not from inside the hand-over: the worker is free by then.
    if (runningTasks_ == 0 && !deferred_.empty())
        QTimer::singleShot(0, this, &QtUiHooks::runDeferredWork);
}

bool QtUiHooks::runningWorkerTask() const {
    return onUiThread() && runningTasks_ > 0;
}

void QtUiHooks::afterWorkerTasks(std::function<void()> work) {
    if (!runningWorkerTask()) {
        work();
        return;
    }
    deferred_.push_back(std::move(work));
}

void QtUiHooks::runDeferredWork() {
    // A task may have started since this was scheduled; its own end schedules the work again.
    if (runningTasks_ > 0)
        return;
    std::vector<std::function<void()>> work;
    // Work added while these items run goes into an empty deferred_ and waits for a later round.
    work.swap(deferred_);
    for (auto& item : work)
        item();
}

void QtUiHooks::showError(const std::string& title, const std::string& text) {
    MessageBoxes::instance().ask(QString::fromLocal8Bit(text), QString::fromLocal8Bit(title),
                                 MessageBoxes::Ok, MessageBoxes::Error);
}
