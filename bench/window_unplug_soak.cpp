// The main window losing its device, over and over: each trial connects, reads all, writes all or reads
// a data log against the simulated device paced at 9600 bit/s, and at a random moment of it the device
// ends (its side of the line closed), stops (it removes its COM link) or loses its COM link first and
// then ends. The message boxes answer from a script; the worker's error box stays open for a random
// while, as a user reads it, so the port list's notices arrive inside it.
//
// Every trial must end with the window usable within 5 s of the loss (the time the boxes stood open
// not counted), at most one worker error box, and a connect to the restarted device that works.
// Prints one line per trial and the figures; exits 1 when any trial broke a rule.
//
//   window_unplug_soak [TRIALS] [SEED]

#include "WindowFixture.h"

#include "gui/Modbus.h"
#include "gui/Modconfig.h"
#include "gui/PortComboBox.h"
#include "logreader/Logdata.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Com = 231;
constexpr double RecoveryLimitMs = 5000;
const std::vector<std::string> PacedDevice = {"--options",     "-EG-TP-ZL", "--serial", "1234",
                                              "--log-records", "3000",      "--pace",   "9600"};

enum class Operation { Connect, ReadAll, WriteAll, LogReadout };
enum class Loss { DeviceEnded, DeviceStopped, LinkRemovedThenEnded };

const char* name(Operation operation) {
    switch (operation) {
    case Operation::Connect:
        return "connect";
    case Operation::ReadAll:
        return "read all";
    case Operation::WriteAll:
        return "write all";
    case Operation::LogReadout:
        return "log readout";
    }
    return "";
}

const char* name(Loss loss) {
    switch (loss) {
    case Loss::DeviceEnded:
        return "device ended";
    case Loss::DeviceStopped:
        return "device stopped, link removed";
    case Loss::LinkRemovedThenEnded:
        return "link removed, then device ended";
    }
    return "";
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct TrialResult {
    bool lossDuringOperation = false;
    double recoveryMs = 0;
    int workerBoxes = 0;
    std::string failure;
};

class Soak {
public:
    explicit Soak(uint32_t seed) : random_(seed) {
        fixture_.boxes.onShown = [this](const ScriptedMessageBoxes::Box& box) { boxShown(box); };
    }

    bool start() {
        if (!startDevice())
            return false;
        window_ = fixture_.open();
        window_->setLogWindowOpener([this](TModbus& modbus, DataController&, QWidget* mainWindow) {
            readLogWithLoss(modbus, mainWindow);
        });
        window_->show();
        setup_ = window_->modbus->ConfigForm();
        return selectPort() && connect(false);
    }

    TrialResult trial(Operation operation, Loss loss) {
        TrialResult result;
        workerBoxes_ = 0;
        boxOpenMs_ = 0;
        lossAt_.reset();
        loss_ = loss;
        lossDelayMs_ = std::uniform_int_distribution<int>(100, 2500)(random_);
        if (operation != Operation::Connect && !connected() && !connect(false)) {
            result.failure = "no connect before the operation";
            return result;
        }
        if (operation == Operation::Connect && connected())
            window_->btnConnectDevice->click();

        run(operation);
        const auto returned = Clock::now();
        result.lossDuringOperation = lossAt_.has_value();
        if (!lossAt_) {
            // The operation ended first: the device goes with the window at rest.
            waitUntil([&] { return lossAt_.has_value(); }, 10000);
        }
        if (!lossAt_) {
            result.failure = "the loss never came";
            return result;
        }
        if (!waitUntil([&] { return window_->isEnabled(); }, 10000)) {
            result.failure = "the window stayed disabled";
            return result;
        }
        const auto usable = std::max(returned, *lossAt_);
        result.recoveryMs = std::max(0.0, msBetween(*lossAt_, usable) - boxOpenMs_);
        result.workerBoxes = workerBoxes_;
        if (result.recoveryMs > RecoveryLimitMs)
            result.failure = "usable only after " + std::to_string(static_cast<int>(result.recoveryMs)) + " ms";
        else if (workerBoxes_ > 1)
            result.failure = std::to_string(workerBoxes_) + " worker error boxes";
        else if (!reconnect())
            result.failure = "no connect to the restarted device: " + window_->statusText(1).toStdString();
        if (!result.failure.empty())
            result.failure += " (boxes: " + fixture_.boxes.texts().join(" | ").toStdString() + ")";
        fixture_.boxes.shown.clear();
        return result;
    }

private:
    bool startDevice() {
        device_ = startLinkedDevice(Com, PacedDevice);
        return device_->started();
    }

    bool connected() const { return window_->btnConnectDevice->text() == "Release device"; }

    // The port chosen in the port dialog as the user does, once the port list shows it.
    bool selectPort() {
        const QString entry = QString("COM%1").arg(Com);
        if (setup_->ddPort->currentText() != entry) {
            if (!waitUntil([&] { return setup_->ddPort->findText(entry) >= 0; }, 10000) ||
                !choosePort(*setup_, entry))
                return false;
        }
        return waitUntil([&] { return window_->modbus->panelText(TModbus::PanelLed) == "1"; }, 10000);
    }

    bool connect(bool readValues) {
        fixture_.boxes.answers = {readValues ? MessageBoxes::Yes : MessageBoxes::No};
        window_->btnConnectDevice->click();
        return connected() && window_->statusText(0).startsWith(" Current device: 0001234/K115FC");
    }

    // The device back on the same number; the window lets go of the one that went and connects it.
    bool reconnect() {
        if (connected())
            window_->btnConnectDevice->click();
        device_.reset();
        return startDevice() && selectPort() && connect(false);
    }

    void scheduleLoss() {
        QTimer::singleShot(lossDelayMs_, [this] { loseDevice(); });
    }

    void loseDevice() {
        if (!device_ || lossAt_)
            return;
        const pid_t pid = device_->pid();
        switch (loss_) {
        case Loss::DeviceEnded:
            ::kill(pid, SIGKILL);
            break;
        case Loss::DeviceStopped:
            ::kill(pid, SIGTERM);
            break;
        case Loss::LinkRemovedThenEnded:
            std::filesystem::remove(fixture_.ports.path() / ("com" + std::to_string(Com)));
            ::kill(pid, SIGKILL);
            break;
        }
        lossAt_ = Clock::now();
    }

    void run(Operation operation) {
        scheduleLossUnlessLog(operation);
        switch (operation) {
        case Operation::Connect:
            fixture_.boxes.answers = {MessageBoxes::Yes};
            window_->btnConnectDevice->click();
            break;
        case Operation::ReadAll:
            window_->btnReadFromDevice->click();
            break;
        case Operation::WriteAll:
            fixture_.boxes.answers = {MessageBoxes::Ok};
            window_->btnWriteToDevice->click();
            break;
        case Operation::LogReadout:
            window_->btnReadLogData->click();
            break;
        }
    }

    void scheduleLossUnlessLog(Operation operation) {
        // The log readout's loss is timed from the readout itself, once the window has its lists.
        if (operation != Operation::LogReadout)
            scheduleLoss();
    }

    void readLogWithLoss(TModbus& modbus, QWidget* mainWindow) {
        TLogdataForm form(&modbus, mainWindow);
        form.show();
        waitUntil([&] { return form.cbLogLists()->count() > 0; }, 10000);
        scheduleLoss();
        if (form.cbLogLists()->count() > 0) {
            form.cbLogLists()->setCurrentIndex(0);
            form.btnReadDataClick();
        }
        fixture_.boxes.answers = {MessageBoxes::No};
        form.close();
    }

    // The user reads the worker's box for a while: whatever the window gets meanwhile (the port
    // list's notices, timers) runs inside the box's event loop.
    void boxShown(const ScriptedMessageBoxes::Box& box) {
        if (!box.caption.startsWith("ModThread"))
            return;
        ++workerBoxes_;
        const int readingMs = std::uniform_int_distribution<int>(0, 1500)(random_);
        const auto opened = Clock::now();
        QTest::qWait(readingMs);
        boxOpenMs_ += msBetween(opened, Clock::now());
    }

    std::mt19937 random_;
    WindowFixture fixture_;
    std::unique_ptr<DevsimProcess> device_;
    std::unique_ptr<TEConfigForm> window_;
    TModConfigForm* setup_ = nullptr;
    Loss loss_ = Loss::DeviceEnded;
    int lossDelayMs_ = 0;
    std::optional<Clock::time_point> lossAt_;
    int workerBoxes_ = 0;
    double boxOpenMs_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const auto seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    QApplication application(argc, argv);
    Soak soak(seed);
    if (!soak.start()) {
        std::fprintf(stderr, "the window did not connect to the simulated device\n");
        return 1;
    }
    constexpr Operation Operations[] = {Operation::Connect, Operation::ReadAll, Operation::WriteAll,
                                        Operation::LogReadout};
    constexpr Loss Losses[] = {Loss::DeviceEnded, Loss::DeviceStopped, Loss::LinkRemovedThenEnded};
    int failed = 0;
    int duringOperation = 0;
    int mostBoxes = 0;
    double worstRecovery = 0;
    for (int i = 0; i < trials; ++i) {
        const Operation operation = Operations[i % 4];
        const Loss loss = Losses[(i / 4) % 3];
        const TrialResult result = soak.trial(operation, loss);
        duringOperation += result.lossDuringOperation ? 1 : 0;
        mostBoxes = std::max(mostBoxes, result.workerBoxes);
        worstRecovery = std::max(worstRecovery, result.recoveryMs);
        failed += result.failure.empty() ? 0 : 1;
        std::printf("trial %3d  %-11s  %-31s  %s  recovery %6.0f ms  worker boxes %d  %s\n", i + 1,
                    name(operation), name(loss), result.lossDuringOperation ? "during" : "after ",
                    result.recoveryMs, result.workerBoxes,
                    result.failure.empty() ? "ok" : ("FAILED: " + result.failure).c_str());
        std::fflush(stdout);
    }
    std::printf("\n%d trials, %d passed, %d with the loss during the operation; worst recovery %.0f ms; "
                "at most %d worker error box(es) in a trial\n",
                trials, trials - failed, duringOperation, worstRecovery, mostBoxes);
    return failed == 0 ? 0 : 1;
}
