#include "gui/QtUiHooks.h"

#include "gui/MessageBoxes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

namespace {

// Posted by wake(): its only purpose is to end the event loop's wait.
const QEvent::Type WakeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QtUiHooks::QtUiHooks() = default;

QtUiHooks::~QtUiHooks() {
    std::lock_guard lock(handover_->mutex);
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
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (woken_.exchange(false))
        return;
    // The timer bounds the wait; any event, the worker's wake-up among them, ends it sooner.
    const int timer = startTimer(std::max(maxWaitMs, 1));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    killTimer(timer);
    woken_ = false;
}

void QtUiHooks::pumpHandoverOnly(int maxWaitMs) {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::unique_lock lock(handover_->mutex);
        handover_->changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                                    [&] { return handover_->woken || !handover_->pending.empty(); });
        handover_->woken = false;
        tasks = handover_->pending;
    }
    for (const auto& task : tasks)
        runTask(handover_, task);
}

void QtUiHooks::wake() {
    {
        std::lock_guard lock(handover_->mutex);
        handover_->woken = true;
    }
    handover_->changed.notify_all();
    woken_ = true;
    // One wake-up event in the queue is enough however often the worker calls.
    if (!wakePosted_.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(WakeEventType));
}

void QtUiHooks::customEvent(QEvent* event) {
    if (event->type() == WakeEventType)
        wakePosted_ = false;
}

void QtUiHooks::timerEvent(QTimerEvent*) {}

void QtUiHooks::runOnUiThread(const std::function<void()>& task) {
    if (onUiThread()) {
        task();
        return;
    }
    const std::shared_ptr<Handover> handover = handover_;
    auto queued = std::make_shared<Task>();
    queued->run = task;
    {
        std::lock_guard lock(handover->mutex);
        if (handover->closing)
            return;
        handover->pending.push_back(queued);
    }
    handover->changed.notify_all();
    // Queued on this object: the task is dropped, and the waiter released, if the object goes first.
    QMetaObject::invokeMethod(
        this, [handover, queued] { runTask(handover, queued); }, Qt::QueuedConnection);
    std::unique_lock lock(handover->mutex);
    handover->changed.wait(lock, [&] { return queued->done; });
}

// Runs on the GUI thread only, so a task is never run twice: once done, its queued call finds it so.
void QtUiHooks::runTask(const std::shared_ptr<Handover>& handover, const std::shared_ptr<Task>& task) {
    {
        std::lock_guard lock(handover->mutex);
        if (task->done)
            return;
    }
    task->run();
    std::lock_guard lock(handover->mutex);
    task->done = true;
    std::erase(handover->pending, task);
    handover->changed.notify_all();
}

void QtUiHooks::showError(const std::string& title, const std::string& text) {
    MessageBoxes::instance().ask(QString::fromLocal8Bit(text), QString::fromLocal8Bit(title),
                                 MessageBoxes::Ok, MessageBoxes::Information);
}
