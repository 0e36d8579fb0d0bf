// The full read of the demo flow computer (K115FC -EG-TP-ZL) through the desktop tool's Modbus
// component (TModbus in a shown window, its status bar following every state, the Qt event loop
// pumping while the worker waits) next to the same read through the command-line tool's headless
// bus, against the simulated device with its line paced at 9600 and 115200 bit/s.
//
// Also the median of single reads, which a stall of the busy machine moves less than a total.
//
//   modbus_window_bench [FULL_READS]

#include "BenchSupport.h"

#include "comm/HeadlessBus.h"
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "gui/Modbus.h"
#include "platform/AppPaths.h"
#include "support/DevsimProcess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

// The number the simulated device takes in the ports folder, so the component finds it as COMn.
constexpr int DevicePort = 201;

struct Figures {
    std::optional<double> fullRead;
    std::optional<double> singleRead; // median of a read of the serial number
};

// Medians stand up to the odd stall of a busy machine better than the total of a full read does.
std::optional<double> singleReads(BusInterface& bus) {
    std::vector<double> times;
    uint8_t value[4];
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (bus.ReadValue(value, 1, 4, 2) != 0)
            return std::nullopt;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

std::optional<double> readsOver(BusInterface& bus, int fullReads) {
    std::vector<double> times;
    for (int i = 0; i < fullReads; ++i) {
        std::string error;
        const auto ms = fullRead(bus, error);
        if (!ms) {
            std::fprintf(stderr, "full read: %s\n", error.c_str());
            return std::nullopt;
        }
        times.push_back(*ms);
    }
    return median(times);
}

Figures measure(BusInterface& bus, int fullReads) {
    return Figures{readsOver(bus, fullReads), singleReads(bus)};
}

Figures headless(const std::string& path, int baud, int protocol, int fullReads) {
    HeadlessUi ui;
    TModThread master(ui);
    HeadlessBus bus(master, ui);
    bus.SetProtocol(protocol);
    bus.SetRtuTimeout(20);
    bus.SetSpeedIndex(speedIndexOf(baud));
    if (!bus.OpenDevice(path))
        return {};
    return measure(bus, fullReads);
}

Figures window(int baud, int protocol, int fullReads) {
    QWidget window;
    auto* bus = new TModbus(&window);
    // As the main window sets it up.
    bus->SetShowAddress(true);
    bus->SetProtocol(protocol);
    bus->SetRtuTimeout(20);
    bus->SetSpeedIndex(speedIndexOf(baud));
    window.resize(800, 120);
    window.show();
    bus->SetPortNumber(DevicePort);
    if (bus->PortNumber() != DevicePort)
        return {};
    return measure(*bus, fullReads);
}

} // namespace

int main(int argc, char** argv) {
    const int fullReads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TempDir appDir;
    TempDir ports;
    setenv("TESSALINE_APP_DIR", appDir.path().c_str(), 1);
    setenv("TESSALINE_PORTS_DIR", ports.path().c_str(), 1);
    platform::setDataRoot(TESSALINE_DATA_DIR);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    std::printf("full read (median of %d) and a read of 4 bytes (median of 50), ms\n", fullReads);
    std::printf("%-7s %-6s %10s %10s %7s %10s %10s %7s\n", "line", "frame", "headless", "TModbus", "ratio",
                "headless", "TModbus", "ratio");
    for (int baud : {9600, 115200}) {
        for (int protocol : {modbus::Rtu, modbus::Ascii}) {
            DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                                 devsimArguments(baud, protocol, {"--com", std::to_string(DevicePort)}));
            if (!devsim.started()) {
                std::fprintf(stderr, "devsim: %s\n", devsim.error().c_str());
                continue;
            }
            const Figures cli = headless(devsim.ptyPath(), baud, protocol, fullReads);
            const Figures gui = window(baud, protocol, fullReads);
            std::printf("%-7d %-6s %10s %10s %7s %10s %10s %7s\n", baud,
                        protocol == modbus::Rtu ? "rtu" : "ascii", figure(cli.fullRead).c_str(),
                        figure(gui.fullRead).c_str(), ratio(gui.fullRead, cli.fullRead).c_str(),
                        figure(cli.singleRead).c_str(), figure(gui.singleRead).c_str(),
                        ratio(gui.singleRead, cli.singleRead).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
