/*
 * Sends one-value commands to the device. Each public method picks a register, a byte count and a
 * 16-bit code and hands them to Run. Run checks the port and the session's device before writing,
 * then waits while the device carries the command out. Only FactoryReset changes the bus
 * afterwards: once its write succeeds, the port settings are moved to the device's factory
 * settings so that later exchanges can still reach it.
 */
#include "engine/DeviceCommands.h"

#include "engine/RegisterBus.h"
#include "engine/RegisterCodec.h"

namespace {

constexpr int32_t CommandRegister = 25;
constexpr int32_t ShelfModeRegister = 81;
constexpr int32_t ClearTotalsRegister = 4640;

// Commands are 16-bit values; the shelf-mode switch is a single byte.
constexpr int CommandSize = 2;
constexpr int ShelfModeCommandSize = 1;
constexpr uint16_t FactoryResetCommand = 32694;
constexpr uint16_t RestartCommand = 24801;
constexpr uint16_t EnterShelfModeCommand = 1;
// Clear-total codes: the totals to clear, by bit.
constexpr uint16_t ClearGrandTotal = 257;
constexpr uint16_t ClearTotalA = 258;
constexpr uint16_t ClearTotalB = 260;
constexpr uint16_t ClearAllTotals = 511;
constexpr uint16_t ClearNothing = 0;

// The device carries a command out within this time; it may not answer meanwhile.
constexpr int CommandPauseMs = 4000;
// The bus's port number while no port is selected.
constexpr int NoPort = 0;
constexpr uint8_t FactoryAddress = 1;

const char* const NoPortCheckDevice = "No com port. Check if device is connected.";

} // namespace

// The checks run in this order: a bus with a selected port, then the session check, whose failed
// result is returned unchanged. Only after both is the value encoded and written. The image always
// has CommandSize bytes, but only size of them are sent, so the one-byte shelf-mode write sends
// just the image's first byte.
DeviceResult DeviceCommands::Run(int32_t reg, int size, uint16_t value, const char* noPortText,
                                 const char* failedText) const {
    if (!bus_ || bus_->PortNumber() == NoPort)
        return {DeviceResult::CommandFailed, noPortText};
    if (DeviceResult check = sessionDevice_(); !check.succeeded())
        return check;
    uint8_t bytes[CommandSize] = {};
    RegisterCodec::NumberToImage(value, bytes);
    if (!RegisterBus(bus_).Write(bytes, size, reg))
        return {DeviceResult::CommandFailed, failedText};
    // The pause follows only a successful write; a failed write returns at once without waiting.
    bus_->WaitPumping(CommandPauseMs);
    return {};
}

DeviceResult DeviceCommands::FactoryReset() const {
    DeviceResult result = Run(CommandRegister, CommandSize, FactoryResetCommand, "No com port.",
                              "Unable to send reset command to device. Check if device is connected.");
    if (!result.succeeded())
        return result;
    // The port settings change only after the reset command was taken, so a failed reset leaves
    // the port as it was.
    bus_->SetSpeedIndex(BusInterface::Speed9600);
    bus_->SetDataBitsIndex(BusInterface::DataBits8);
    bus_->SetParityIndex(BusInterface::ParityNone);
    bus_->SetStopBitsIndex(BusInterface::StopBits1);
    bus_->SetProtocol(BusInterface::Rtu);
    bus_->SetBusAddress(FactoryAddress);
    return result;
}

DeviceResult DeviceCommands::Restart() const {
    return Run(CommandRegister, CommandSize, RestartCommand, NoPortCheckDevice,
               "Unable to send restart command to device. Check if device is connected.");
}

DeviceResult DeviceCommands::EnterShelfMode() const {
    return Run(ShelfModeRegister, ShelfModeCommandSize, EnterShelfModeCommand, NoPortCheckDevice,
               "Unable to enter Shelf Mode. Check if device is connected.");
}

DeviceResult DeviceCommands::ClearTotal(const std::string& totalId) const {
    uint16_t code = ClearNothing;
    // An unknown id keeps ClearNothing and still goes through Run, so the device is written to and
    // the pause is kept.
    if (totalId == "GRANDTOTAL")
        code = ClearGrandTotal;
    else if (totalId == "TOTALCOMP")
        code = ClearTotalA;
    else if (totalId == "TOTALBCOMP")
        code = ClearTotalB;
    else if (totalId == "ALLTOTALS")
        code = ClearAllTotals;
    return Run(ClearTotalsRegister, CommandSize, code, NoPortCheckDevice,
               "Unable to send clear total command to device. Check if device is connected.");
}
