#pragma once

#include "comm/UiHooks.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The user-interface side without a window: work for the user-interface thread is queued and run
// by pump(), which blocks until there is work, a wake() or its time limit; it never spins.
// The thread that constructs it is the user-interface thread.
class HeadlessUi : public UiHooks {
public:
    using ErrorHandler = std::function<void(const std::string& title, const std::string& text)>;

    HeadlessUi();

    void pump(int maxWaitMs) override;
    void wake() override;
    void runOnUiThread(const std::function<void()>& task) override;
    void showError(const std::string& title, const std::string& text) override;

    // Any thread: queues task for the next pump without waiting for it.
    void post(std::function<void()> task);
    // Error boxes shown so far (title, text); the handler also sees each one as it comes.
    std::vector<std::pair<std::string, std::string>> errors() const;
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

private:
    struct Task {
        std::function<void()> run;
        bool done = false;
    };

    bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }

    const std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool woken_ = false;
    std::vector<std::pair<std::string, std::string>> errors_;
    ErrorHandler errorHandler_;
};
