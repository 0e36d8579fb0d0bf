#pragma once

#include "comm/PortSettings.h"
#include "engine/BusInterface.h"

#include <string>

class TModThread;
class UiHooks;

// The bus of the command-line tool and the engine tests: what the desktop tool's port setup dialog
// holds (line settings, protocol, mode, slave address, tries, time-outs, the selected port and the
// lock), applied to a TModThread as the dialog applies them.
class HeadlessBus : public BusInterface {
public:
    // Starts from the worker's own settings; both must outlive the bus.
    HeadlessBus(TModThread& master, UiHooks& ui);

    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) override;
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) override;
    int LastResult() const override;
    int ExceptionCode() const override;
    std::string PortFailure() const override;

    uint8_t BusAddress() const override { return address_; }
    void SetBusAddress(uint8_t address) override;

    // Selecting a port opens it (0 closes); the selection stays when the port does not open.
    int PortNumber() const override { return portNumber_; }
    void SetPortNumber(int port) override;
    // Opens a device node directly and selects the number the port map gives it.
    bool OpenDevice(const std::string& path);

    void SetCommMode(int mode) override;
    int Tries() const override { return tries_; }
    void SetTries(int tries) override;
    void SetResponseTimeout(int milliseconds) override;
    void SetRtuTimeout(int milliseconds) override;
    void SetSpeedIndex(int index) override;
    void SetDataBitsIndex(int index) override;
    void SetParityIndex(int index) override;
    void SetStopBitsIndex(int index) override;
    void SetProtocol(int protocol) override;

    void WaitPumping(int milliseconds) override;

    // While locked, every setter but the slave address's changes nothing.
    bool Locked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }
    bool IsConnected() const;

    int SpeedIndex() const { return speedIndex_; }
    int DataBitsIndex() const { return dataBitsIndex_; }
    int ParityIndex() const { return parityIndex_; }
    int StopBitsIndex() const { return stopBitsIndex_; }
    int Protocol() const { return protocol_; }
    int CommMode() const { return commMode_; }
    int ResponseTimeout() const { return responseTimeout_; }
    int RtuTimeout() const { return rtuTimeout_; }

private:
    // Applies a setting as the dialog does: to the held value and to the worker, when it changes
    // under the rule of portsettings::Changes.
    void apply(int& field, int value, portsettings::Range range, void (TModThread::*setter)(int));
    void openSelected();

    TModThread& master_;
    UiHooks& ui_;
    uint8_t address_ = 1;
    int portNumber_ = 0;
    int speedIndex_;
    int dataBitsIndex_;
    int parityIndex_;
    int stopBitsIndex_;
    int protocol_;
    int commMode_;
    int tries_;
    int responseTimeout_;
    int rtuTimeout_;
    bool locked_ = false;
};
