#pragma once

#include <functional>
#include <string>

// What the bus worker needs of the user-interface thread. The desktop tool hands in its event loop;
// the command-line tool and the tests use HeadlessUi.
class UiHooks {
public:
    virtual ~UiHooks() = default;

    // Called over and over on the user-interface thread while it waits for the worker: runs pending
    // user-interface work, then returns when wake() is called or maxWaitMs has passed.
    virtual void pump(int maxWaitMs) = 0;
    // Any thread: something a waiting pump looks at has changed.
    virtual void wake() = 0;
    // Runs task on the user-interface thread and returns once it has run; on that thread at once.
    virtual void runOnUiThread(const std::function<void()>& task) = 0;
    // User-interface thread: an error box with the error icon and no owner window.
    virtual void showError(const std::string& title, const std::string& text) = 0;

    // User-interface thread: true while it runs a task a worker waits for (runOnUiThread), such as
    // the worker's error box with its own event loop. Waiting for the worker from inside that task
    // would wait for ever: the worker is waiting for the task.
    virtual bool runningWorkerTask() const { return false; }
    // User-interface thread: runs work once no task a worker waits for is running, at once when none is.
    virtual void afterWorkerTasks(std::function<void()> work) { work(); }
};

// A text view the worker writes to (trace, bus monitor). Used on the user-interface thread only.
class TextView {
public:
    virtual ~TextView() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    // Appends to the view's last line.
    virtual void appendToLastLine(const std::string& text) = 0;
};
