/*
 * Tests HeadlessBus, the settings and port front end over a TModThread master with no window. Each
 * setter must behave like a setup dialog: out-of-range values are ignored, locking freezes the
 * port settings, an unchanged value causes no change, and accepted values reach the worker, which
 * the bus reads back. Port numbers resolve through the directory named by TESSALINE_PORTS_DIR.
 * WaitPumping keeps posted UI work running while it waits.
 */
#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

// One port setting in table form: its name, how to set it on the bus, how to read it back from the
// bus and from the worker, and the inclusive range low..high the setter accepts.
struct Setting {
    const char* name;
    std::function<void(HeadlessBus&, int)> set;
    std::function<int(const HeadlessBus&)> held;
    std::function<int(const TModThread&)> worker;
    int low, high;
};

// Built once on first use. The ranges are what each setter is expected to accept, so low - 1 and
// high + 1 must both be rejected.
const std::vector<Setting>& settings() {
    static const std::vector<Setting> list = {
        {"speed", [](HeadlessBus& b, int v) { b.SetSpeedIndex(v); },
         [](const HeadlessBus& b) { return b.SpeedIndex(); },
         [](const TModThread& m) { return m.SpeedIndex(); }, 0, 8},
        {"data bits", [](HeadlessBus& b, int v) { b.SetDataBitsIndex(v); },
         [](const HeadlessBus& b) { return b.DataBitsIndex(); },
         [](const TModThread& m) { return m.DataBitsIndex(); }, 0, 1},
        {"parity", [](HeadlessBus& b, int v) { b.SetParityIndex(v); },
         [](const HeadlessBus& b) { return b.ParityIndex(); },
         [](const TModThread& m) { return m.ParityIndex(); }, 0, 2},
        {"stop bits", [](HeadlessBus& b, int v) { b.SetStopBitsIndex(v); },
         [](const HeadlessBus& b) { return b.StopBitsIndex(); },
         [](const TModThread& m) { return m.StopBitsIndex(); }, 0, 1},
        {"protocol", [](HeadlessBus& b, int v) { b.SetProtocol(v); },
         [](const HeadlessBus& b) { return b.Protocol(); }, [](const TModThread& m) { return m.Protocol(); },
         0, 1},
        {"tries", [](HeadlessBus& b, int v) { b.SetTries(v); },
         [](const HeadlessBus& b) { return b.Tries(); }, [](const TModThread& m) { return m.Tries(); }, 1,
         10},
        {"response time-out", [](HeadlessBus& b, int v) { b.SetResponseTimeout(v); },
         [](const HeadlessBus& b) { return b.ResponseTimeout(); },
         [](const TModThread& m) { return m.ResponseTimeout(); }, 1, 9999},
        {"rtu time-out", [](HeadlessBus& b, int v) { b.SetRtuTimeout(v); },
         [](const HeadlessBus& b) { return b.RtuTimeout(); },
         [](const TModThread& m) { return m.RtuTimeout(); }, 0, 9999},
    };
    return list;
}

} // namespace

TEST(HeadlessBus, SettersBehaveLikeThePortSetupDialog) {
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    for (const Setting& s : settings()) {
        // A fresh bus reports the worker's current value rather than a default of its own.
        EXPECT_EQ(s.held(bus), s.worker(master)) << s.name << " starts from the worker";
        s.set(bus, s.high);
        EXPECT_EQ(s.held(bus), s.high) << s.name;
        EXPECT_EQ(s.worker(master), s.high) << s.name;
        // Both values lie just outside the range, so neither may replace the high value set above.
        s.set(bus, s.low - 1);
        s.set(bus, s.high + 1);
        EXPECT_EQ(s.held(bus), s.high) << s.name << " out of range";
        EXPECT_EQ(s.worker(master), s.high) << s.name << " out of range";
        // While locked, even a valid value must be ignored, leaving high in place on both sides.
        bus.SetLocked(true);
        s.set(bus, s.low);
        EXPECT_EQ(s.held(bus), s.high) << s.name << " locked";
        EXPECT_EQ(s.worker(master), s.high) << s.name << " locked";
        bus.SetLocked(false);
        s.set(bus, s.low);
        EXPECT_EQ(s.worker(master), s.low) << s.name;
    }
    // The bus address still changes while locked: 17 is accepted, and 0 is then rejected, leaving
    // 17.
    bus.SetLocked(true);
    bus.SetBusAddress(17);
    EXPECT_EQ(bus.BusAddress(), 17);
    bus.SetBusAddress(0);
    EXPECT_EQ(bus.BusAddress(), 17);
}

TEST(HeadlessBus, CommunicationModeFollowsTheSessionEvenWhenLocked) {
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    bus.SetLocked(true);
    // The mode is taken even while locked; 3 and -1 are outside the accepted modes and leave 1 in
    // place.
    bus.SetCommMode(1);
    EXPECT_EQ(master.CommMode(), 1);
    bus.SetCommMode(3);
    bus.SetCommMode(-1);
    EXPECT_EQ(master.CommMode(), 1);
    EXPECT_EQ(bus.CommMode(), 1);
    bus.SetCommMode(0);
    EXPECT_EQ(master.CommMode(), 0);
}

TEST(HeadlessBus, AnEqualValueChangesNothing) {
    // Re-applying the speed while a transaction is under way would abort it; the same value must not.
    int changes = 0;
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    // Counts every status change the worker reports. The handler is cleared at the end because the
    // lambda captures a local.
    master.SetStatusChangeHandler([&] { ++changes; });
    bus.SetSpeedIndex(master.SpeedIndex());
    bus.SetParityIndex(master.ParityIndex());
    EXPECT_EQ(changes, 0);
    // A different speed index is exactly one change.
    bus.SetSpeedIndex(5);
    EXPECT_EQ(changes, 1);
    master.SetStatusChangeHandler(nullptr);
}

TEST(HeadlessBus, SelectingAPortOpensIt) {
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    TempDir ports;
    // Port numbers resolve through this directory, where com4 is a symlink to the scripted
    // device's terminal; selecting port 4 must open it at once.
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    std::filesystem::create_symlink(device.path(), ports.path() / "com4");
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    bus.SetProtocol(1);
    bus.SetPortNumber(4);
    EXPECT_EQ(bus.PortNumber(), 4);
    ASSERT_TRUE(bus.IsConnected());
    // The scripted reply carries one register, 00 03. Reading one byte delivers its low byte 3
    // with a result of 0.
    device.answer(rtuFrame({1, 3, 2, 0, 3}));
    uint8_t value[1];
    EXPECT_EQ(bus.ReadValue(value, 1, 1, 0), 0);
    EXPECT_EQ(value[0], 3);
    EXPECT_EQ(bus.LastResult(), 0);

    // A port that does not open stays selected, without a connection.
    bus.SetPortNumber(9);
    EXPECT_EQ(bus.PortNumber(), 9);
    EXPECT_FALSE(bus.IsConnected());
    bus.SetPortNumber(0);
    EXPECT_EQ(bus.PortNumber(), 0);
    // Opening the device by path reports port 4 again, the number whose link names that device.
    EXPECT_TRUE(bus.OpenDevice(device.path()));
    EXPECT_EQ(bus.PortNumber(), 4);
}

TEST(HeadlessBus, WaitPumpingKeepsTheUserInterfaceRunning) {
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    bool ran = false;
    // Posted before the wait; ran becomes true only if the UI queue is run while waiting.
    ui.post([&] { ran = true; });
    const auto start = std::chrono::steady_clock::now();
    bus.WaitPumping(300);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(ran);
}
