#pragma once

#include <cstdint>

// What the configuration engine needs of the Modbus master. The desktop tool's TModbus and the
// headless bus of the command-line tool implement it over the same TModThread.
//
// Values are little-endian byte runs of 1..255 bytes (see TModThread::ReadValue). The setters behave
// like the port setup dialog's: a value equal to the current one changes nothing, values out of range
// are ignored, and nothing changes while the settings are locked.
class BusInterface {
public:
    virtual ~BusInterface() = default;

    // 0 success, 1 busy (nothing sent), 2 failed: LastResult() and ExceptionCode() tell why.
    virtual int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) = 0;
    virtual int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) = 0;

    virtual int LastResult() const = 0;
    virtual int ExceptionCode() const = 0;

    // Slave address used for every device access; writing 0 is ignored.
    virtual uint8_t BusAddress() const = 0;
    virtual void SetBusAddress(uint8_t address) = 0;

    // Port selected for use, 0 when none.
    virtual int PortNumber() const = 0;
    virtual void SetPortNumber(int port) = 0;

    // 0 Standard, 1 Alternative (-ZU), 2 KX300.
    virtual void SetCommMode(int mode) = 0;

    virtual int Tries() const = 0;
    virtual void SetTries(int tries) = 0;                  // 1..10
    virtual void SetResponseTimeout(int milliseconds) = 0; // 1..9999
    virtual void SetRtuTimeout(int milliseconds) = 0;      // 0..9999

    // Line settings by index, as in TModThread: speed 0..8 (1200..115200), data bits 0 = 8 / 1 = 7,
    // parity 0 none / 1 even / 2 odd, stop bits 0 = 1 / 1 = 2, protocol 0 ASCII / 1 RTU.
    virtual void SetSpeedIndex(int index) = 0;
    virtual void SetDataBitsIndex(int index) = 0;
    virtual void SetParityIndex(int index) = 0;
    virtual void SetStopBitsIndex(int index) = 0;
    virtual void SetProtocol(int protocol) = 0;

    // Waits the given time while the user interface keeps running (the pause after a device command).
    virtual void WaitPumping(int milliseconds) = 0;
};
