#pragma once

#include <cstdint>
#include <string>

// What the configuration engine needs of the Modbus master. The desktop tool's TModbus and the
// headless bus of the command-line tool implement it over the same TModThread.
//
// Values are little-endian byte runs of 1..255 bytes (see TModThread::ReadValue). The setters behave
// like the port setup dialog's: a value equal to the current one changes nothing, values out of range
// are ignored, and nothing changes while the settings are locked.
class BusInterface {
public:
    virtual ~BusInterface() = default;

    // What ReadValue and WriteValue return.
    enum Transfer : int {
        TransferSuccess = 0,
        TransferBusy = 1,   // nothing sent
        TransferFailed = 2, // LastResult() and ExceptionCode() tell why
    };

    // The codes the setters below take, as the settings file and the device store them. The serial
    // layer's framing and port settings use these very enums.
    enum Protocol : int { Ascii = 0, Rtu = 1 };
    enum CommMode : int { Standard = 0, Alternative = 1, Kx300 = 2 };
    enum SpeedIndex : int {
        Speed1200 = 0,
        Speed2400 = 1,
        Speed4800 = 2,
        Speed9600 = 3,
        Speed14400 = 4,
        Speed19200 = 5,
        Speed38400 = 6,
        Speed57600 = 7,
        Speed115200 = 8,
    };
    enum DataBitsIndex : int { DataBits8 = 0, DataBits7 = 1 };
    enum ParityIndex : int { ParityNone = 0, ParityEven = 1, ParityOdd = 2 };
    enum StopBitsIndex : int { StopBits1 = 0, StopBits2 = 1 };

    // Transaction results (LastResult()); the master's framing uses this very enum.
    enum Result : int {
        ResultNone = -1,
        ResultSuccess = 0,
        ResultUnknownProtocol = 1,
        ResultSendingError = 2,
        ResultResponseTimeout = 3,
        ResultAborted = 4,
        ResultStructureCorrupt = 5,
        ResultWrongSlave = 6,
        ResultWriteException = 7,
        ResultReadException = 8,
        ResultWrongFunction = 9,
        ResultWrongRegister = 10,
        ResultWrongByteCount = 11,
        ResultWrongLength = 12,
        ResultBusy = 13,
        ResultInvalidRequest = 14,
    };

    virtual int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) = 0;
    virtual int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) = 0;

    virtual int LastResult() const = 0;
    virtual int ExceptionCode() const = 0;
    // Why the port itself failed in the last transaction, with the port and the system's reason
    // ("/dev/ttyUSB0: Input/output error"); empty when it did not. A run over many values stops on
    // it: nothing more can get through.
    virtual std::string PortFailure() const = 0;

    // Slave addresses a device can have.
    static constexpr int FirstAddress = 1;
    static constexpr int LastAddress = 255;
    // Slave address used for every device access; writing 0 is ignored.
    virtual uint8_t BusAddress() const = 0;
    virtual void SetBusAddress(uint8_t address) = 0;

    // Port selected for use, 0 when none.
    virtual int PortNumber() const = 0;
    virtual void SetPortNumber(int port) = 0;

    // A CommMode: Standard, Alternative (-ZU) or KX300.
    virtual void SetCommMode(int mode) = 0;

    virtual int Tries() const = 0;
    virtual void SetTries(int tries) = 0;                  // 1..10
    virtual void SetResponseTimeout(int milliseconds) = 0; // 1..9999
    virtual void SetRtuTimeout(int milliseconds) = 0;      // 0..9999

    // Line settings by index (SpeedIndex, DataBitsIndex, ParityIndex, StopBitsIndex) and the
    // Protocol, as in TModThread.
    virtual void SetSpeedIndex(int index) = 0;
    virtual void SetDataBitsIndex(int index) = 0;
    virtual void SetParityIndex(int index) = 0;
    virtual void SetStopBitsIndex(int index) = 0;
    virtual void SetProtocol(int protocol) = 0;

    // Waits the given time while the user interface keeps running (the pause after a device command).
    virtual void WaitPumping(int milliseconds) = 0;
};
