/*
 * Runs user-interface work only inside pump, on the thread that built the object. runOnUiThread
 * blocks a caller on another thread until pump marks its task done; post returns at once. One
 * mutex and one condition variable guard the queue, the woken flag, each task's done flag and the
 * error list, and every change notifies all waiters. That wakes pump for work or a wake(), and
 * wakes blocked callers when their task finishes.
 */
#include "comm/HeadlessUi.h"

#include <chrono>

HeadlessUi::HeadlessUi() : uiThread_(std::this_thread::get_id()) {}

void HeadlessUi::pump(int maxWaitMs) {
    std::deque<std::shared_ptr<Task>> tasks;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                          [&] { return woken_ || !queue_.empty(); });
        woken_ = false;
        // The whole queue is taken under the lock and run without it, so tasks may queue more
        // work; that work waits for the next pump.
        tasks.swap(queue_);
    }
    for (const auto& task : tasks) {
        task->run();
        {
            std::lock_guard lock(mutex_);
            task->done = true;
        }
        changed_.notify_all();
    }
}

void HeadlessUi::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void HeadlessUi::runOnUiThread(const std::function<void()>& task) {
    // Queuing from the user-interface thread would block for ever, since only this thread pumps.
    if (onUiThread()) {
        task();
        return;
    }
    auto queued = std::make_shared<Task>();
    queued->run = task;
    std::unique_lock lock(mutex_);
    queue_.push_back(queued);
    changed_.notify_all();
    changed_.wait(lock, [&] { return queued->done; });
}

void HeadlessUi::post(std::function<void()> task) {
    auto queued = std::make_shared<Task>();
    queued->run = std::move(task);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(queued);
    }
    changed_.notify_all();
}

void HeadlessUi::showError(const std::string& title, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        errors_.emplace_back(title, text);
    }
    if (errorHandler_)
        errorHandler_(title, text);
}

std::vector<std::pair<std::string, std::string>> HeadlessUi::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}
