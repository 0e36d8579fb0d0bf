/*
 * Builds the simulated device's command line, maps a baud to a speed index, counts the characters
 * of Modbus requests and replies and turns them into wire time, and turns timed runs into table
 * cells. fullRead runs an identify, load-model and read-all session over any bus. It returns only
 * the time spent in the bus calls.
 */
#include "BenchSupport.h"

#include "comm/ModbusFraming.h"
#include "comm/PortSettings.h"
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace benchsupport {

std::vector<std::string> devsimArguments(int baud, int protocol, std::vector<std::string> more) {
    // The model, version and options are fixed, so every benchmark talks to the same device.
    // modbus::Rtu gives "rtu" and any other protocol value gives "ascii".
    std::vector<std::string> arguments = {"--cfg-dir",  TESSALINE_DATA_DIR,
                                          "--model",    "K115FC",
                                          "--version",  "030701",
                                          "--options",  "-EG-TP-ZL",
                                          "--protocol", protocol == modbus::Rtu ? "rtu" : "ascii",
                                          "--pace",     std::to_string(baud)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

int speedIndexOf(int baud) {
    // A baud the port settings do not know falls back to the default speed index instead of
    // failing.
    return portsettings::SpeedIndexOf(baud).value_or(portsettings::DefaultSpeedIndex);
}

namespace {

// RTU: the bytes and two of CRC; ASCII: ':', two digits a byte and the LRC, CR LF.
int encodedCharacters(int binary, int protocol) {
    // A 6-byte read request is 8 characters in RTU and 2*7+3 = 17 in ASCII.
    return protocol == modbus::Rtu ? binary + 2 : 2 * (binary + 1) + 3;
}

} // namespace

int requestCharacters(bool write, int size, int protocol) {
    const int registers = modbus::registerCount(size);
    // With r registers, a write request carries 7 + 2r binary bytes and a read request 6.
    return encodedCharacters(write ? 7 + 2 * registers : 6, protocol);
}

int responseCharacters(bool write, int size, int protocol) {
    const int registers = modbus::registerCount(size);
    return encodedCharacters(write ? 6 : 3 + 2 * registers, protocol);
}

double wireMs(int characters, int baud) {
    // At ten bits a character, 8 characters at 9600 bit/s take 8*10*1000/9600 ≈ 8.33 ms.
    return characters * 10 * 1000.0 / baud;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values: of four, the third
    // smallest.
    return values[values.size() / 2];
}

std::string figure(const std::optional<double>& ms) {
    char text[32];
    if (!ms)
        return "-";
    std::snprintf(text, sizeof text, "%.2f", *ms);
    return text;
}

std::string ratio(const std::optional<double>& a, const std::optional<double>& b) {
    char text[32];
    // A zero or negative denominator yields "-" rather than an infinite or negative ratio.
    if (!a || !b || *b <= 0)
        return "-";
    std::snprintf(text, sizeof text, "%.2f", *a / *b);
    return text;
}

std::optional<double> fullRead(BusInterface& bus, std::string& error) {
    using Clock = std::chrono::steady_clock;
    DataController session(&bus);
    auto start = Clock::now();
    if (const DeviceResult identity = session.IdentifyDevice(); !identity.succeeded()) {
        error = identity.message();
        return std::nullopt;
    }
    // Only identification and the read count as bus time; LoadModel between them is left out.
    Clock::duration onTheBus = Clock::now() - start;
    const Device& device = session.device;
    if (!session.LoadModel(device.modelCode(), device.internalId(),
                           StringHelper::SixDigitVersionText(device.firmwareVersion()), error))
        return std::nullopt;
    session.sessionMode = DataController::DeviceConnected;
    start = Clock::now();
    const DeviceResult read = session.ReadAllValues(0);
    onTheBus += Clock::now() - start;
    // Parameters are released before the result is checked, so a failed read releases them too.
    session.ReleaseParameters();
    if (!read.succeeded()) {
        error = read.message();
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(onTheBus).count();
}

} // namespace benchsupport
