// The bus worker's hooks into the Qt event loop: waiting without spinning, waking, and blocking
// queued calls to the GUI thread that survive the hooks going away.
#include "GuiFixture.h"

#include "gui/QtUiHooks.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

class QtUiHooksTest : public QObject {
    Q_OBJECT
private slots:
    void pumpSleepsUntilWoken();
    void pumpRunsTimersAndPostedWork();
    void runOnUiThreadWaitsForGuiThread();
    void taskWithItsOwnEventLoopRunsOnce();
    void destroyedHooksReleaseWaitingWorker();
    void errorsGoThroughMessageBoxes();
};

void QtUiHooksTest::pumpSleepsUntilWoken() {
    QtUiHooks hooks;
    // With nothing happening, a second of 50 ms pumps costs next to no processor time.
    const double before = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1000)
        hooks.pump(50);
    const double used = processorSeconds() - before;
    QVERIFY2(used < 0.5, qPrintable(QString("pumping used %1 s of processor time").arg(used)));

    // A wake-up from another thread ends a long wait early.
    std::thread waker([&] {
        QThread::msleep(200);
        hooks.wake();
    });
    wall.restart();
    hooks.pump(20000);
    const qint64 waited = wall.elapsed();
    waker.join();
    QVERIFY2(waited < 10000, qPrintable(QString("woken after %1 ms").arg(waited)));
}

void QtUiHooksTest::pumpRunsTimersAndPostedWork() {
    QtUiHooks hooks;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer wall;
    wall.start();
    while (ticks < 3 && wall.elapsed() < 10000)
        hooks.pump(50);
    QVERIFY(ticks >= 3);
}

void QtUiHooksTest::runOnUiThreadWaitsForGuiThread() {
    QtUiHooks hooks;
    std::atomic<bool> returned = false;
    QThread* ranOn = nullptr;
    int value = 0;
    std::thread worker([&] {
        hooks.runOnUiThread([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        returned = true;
        hooks.wake();
    });
    // The GUI thread does not pump yet: the worker must still be waiting.
    QThread::msleep(200);
    QVERIFY(!returned);
    QCOMPARE(value, 0);
    QElapsedTimer wall;
    wall.start();
    while (!returned && wall.elapsed() < 10000)
        hooks.pump(50);
    worker.join();
    QVERIFY(returned);
    QCOMPARE(value, 42);
    QCOMPARE(ranOn, QThread::currentThread());

    // On the GUI thread itself the task runs at once.
    hooks.runOnUiThread([&] { value = 7; });
    QCOMPARE(value, 7);
}

// A task that opens a dialog runs an event loop of its own; another worker's hand-over arriving
// meanwhile is run there, and the task itself is not run a second time.
void QtUiHooksTest::taskWithItsOwnEventLoopRunsOnce() {
    QtUiHooks hooks;
    std::atomic<int> dialogRuns = 0;
    std::atomic<int> otherRuns = 0;
    std::atomic<int> returned = 0;
    std::thread other;
    std::thread first([&] {
        hooks.runOnUiThread([&] {
            ++dialogRuns;
            other = std::thread([&] {
                hooks.runOnUiThread([&] { ++otherRuns; });
                ++returned;
            });
            QElapsedTimer wall;
            wall.start();
            while (otherRuns == 0 && wall.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        });
        ++returned;
    });
    QElapsedTimer wall;
    wall.start();
    while (returned < 2 && wall.elapsed() < 10000)
        hooks.pump(50);
    first.join();
    other.join();
    QCOMPARE(dialogRuns.load(), 1);
    QCOMPARE(otherRuns.load(), 1);
}

void QtUiHooksTest::destroyedHooksReleaseWaitingWorker() {
    auto hooks = std::make_unique<QtUiHooks>();
    QtUiHooks* const used = hooks.get();
    std::atomic<bool> returned = false;
    std::atomic<bool> ran = false;
    std::thread worker([&] {
        used->runOnUiThread([&] { ran = true; });
        returned = true;
    });
    QThread::msleep(200);
    QVERIFY(!returned);
    hooks.reset();
    QElapsedTimer wall;
    wall.start();
    while (!returned && wall.elapsed() < 10000)
        QThread::msleep(10);
    QVERIFY(returned);
    worker.join();
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void QtUiHooksTest::errorsGoThroughMessageBoxes() {
    ScriptedMessageBoxes boxes;
    QtUiHooks hooks;
    hooks.showError("ModThread ReadFile - GetLastError", "Input/output error");
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].caption, QString("ModThread ReadFile - GetLastError"));
    QCOMPARE(boxes.shown[0].text, QString("Input/output error"));
    QCOMPARE(boxes.shown[0].icon, MessageBoxes::Error);
}

QTEST_MAIN(QtUiHooksTest)
#include "QtUiHooksTest.moc"
