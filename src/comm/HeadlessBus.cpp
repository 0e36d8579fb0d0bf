/*
 * Adapts a TModThread master to the bus interface used without a window. Transfers, results and
 * failures pass straight through to the master. The port settings are copied from the master when
 * the bus is built, with port number zero when the master is not open. Later they change only
 * through setters that check the range and the lock before handing the new value to the master.
 */
#include "comm/HeadlessBus.h"

#include "comm/Modthread.h"

#include <chrono>

HeadlessBus::HeadlessBus(TModThread& master, UiHooks& ui)
    : master_(master), ui_(ui), portNumber_(master.IsOpen() ? master.PortNumber() : 0),
      speedIndex_(master.SpeedIndex()), dataBitsIndex_(master.DataBitsIndex()),
      parityIndex_(master.ParityIndex()), stopBitsIndex_(master.StopBitsIndex()),
      protocol_(master.Protocol()), commMode_(master.CommMode()), tries_(master.Tries()),
      responseTimeout_(master.ResponseTimeout()), rtuTimeout_(master.RtuTimeout()) {}

int HeadlessBus::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    return master_.ReadValue(destination, slave, size, reg);
}

int HeadlessBus::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    return master_.WriteValue(source, slave, size, reg);
}

int HeadlessBus::LastResult() const {
    return master_.LastResult();
}

int HeadlessBus::ExceptionCode() const {
    return master_.ExceptionCode();
}

std::string HeadlessBus::PortFailure() const {
    return master_.PortFailure();
}

bool HeadlessBus::IsConnected() const {
    return master_.IsOpen();
}

void HeadlessBus::SetBusAddress(uint8_t address) {
    // An address outside the range is ignored, and the previous one is kept.
    if (portsettings::AddressRange.contains(address))
        address_ = address;
}

void HeadlessBus::SetPortNumber(int port) {
    // The port goes through the same range and lock check as the other settings, and a new port is
    // opened at once.
    if (!portsettings::Changes(locked_, portNumber_, port, portsettings::PortNumberRange))
        return;
    portNumber_ = port;
    openSelected();
}

void HeadlessBus::openSelected() {
    // Port zero closes the port. Any other number opens it with the stored serial settings.
    if (portNumber_ == 0)
        master_.ClosePort();
    else
        master_.OpenPort(portNumber_, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_);
}

bool HeadlessBus::OpenDevice(const std::string& path) {
    const bool opened = master_.OpenDevice(path, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_);
    // The port number is taken from the master only after a successful open; after a failure the
    // previous one stays.
    if (opened)
        portNumber_ = master_.PortNumber();
    return opened;
}

void HeadlessBus::apply(int& field, int value, portsettings::Range range, void (TModThread::*setter)(int)) {
    // The stored field and the master are changed together, and only when Changes accepts the
    // value, so they stay in step.
    if (!portsettings::Changes(locked_, field, value, range))
        return;
    field = value;
    (master_.*setter)(value);
}

// The communication mode is the session's to choose (identification falls back to the alternative
// mode, ZUMODE switches it), so the lock of the port settings does not hold it back.
void HeadlessBus::SetCommMode(int mode) {
    // An out-of-range mode is ignored.
    if (!portsettings::CommModeRange.contains(mode))
        return;
    commMode_ = mode;
    master_.SetCommMode(mode);
}
void HeadlessBus::SetTries(int tries) {
    apply(tries_, tries, portsettings::TriesRange, &TModThread::SetTries);
}
void HeadlessBus::SetResponseTimeout(int milliseconds) {
    apply(responseTimeout_, milliseconds, portsettings::ResponseTimeoutRange,
          &TModThread::SetResponseTimeout);
}
void HeadlessBus::SetRtuTimeout(int milliseconds) {
    apply(rtuTimeout_, milliseconds, portsettings::RtuTimeoutRange, &TModThread::SetRtuTimeout);
}
void HeadlessBus::SetSpeedIndex(int index) {
    apply(speedIndex_, index, portsettings::SpeedIndexRange, &TModThread::SetSpeedIndex);
}
void HeadlessBus::SetDataBitsIndex(int index) {
    apply(dataBitsIndex_, index, portsettings::DataBitsIndexRange, &TModThread::SetDataBitsIndex);
}
void HeadlessBus::SetParityIndex(int index) {
    apply(parityIndex_, index, portsettings::ParityIndexRange, &TModThread::SetParityIndex);
}
void HeadlessBus::SetStopBitsIndex(int index) {
    apply(stopBitsIndex_, index, portsettings::StopBitsIndexRange, &TModThread::SetStopBitsIndex);
}
void HeadlessBus::SetProtocol(int protocol) {
    apply(protocol_, protocol, portsettings::ProtocolRange, &TModThread::SetProtocol);
}

void HeadlessBus::WaitPumping(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Zero or a negative time does not pump at all. Each pump gets the time left plus one
    // millisecond, so a remainder under a millisecond, which the cast truncates to 0, still asks
    // for a positive wait.
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        ui_.pump(static_cast<int>(left) + 1);
    }
}
