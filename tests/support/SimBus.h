#pragma once

#include "SimulatedDevice.h"
#include "engine/BusInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// The engine's bus over an in-process simulated device: requests are built as the Modbus master builds
// them (function code by communication mode, odd-sized values padded, registers big-endian), handed to
// the device, and its answers checked and delivered the same way. No answer is a response time-out
// (3), an exception answer is 8 for a read and 7 for a write with its code. The port settings behave
// like the port setup's: a locked setter changes nothing, except the bus address.
class SimBus : public BusInterface {
public:
    explicit SimBus(sim::SimulatedDevice& device) : device_(device) {}

    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) override;
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) override;
    int LastResult() const override { return lastResult_; }
    int ExceptionCode() const override { return exceptionCode_; }

    uint8_t BusAddress() const override { return address_; }
    void SetBusAddress(uint8_t address) override {
        if (address != 0)
            address_ = address;
    }
    int PortNumber() const override { return port_; }
    void SetPortNumber(int port) override { port_ = port; }
    void SetCommMode(int mode) override { commMode_ = mode; }
    int Tries() const override { return tries_; }
    void SetTries(int tries) override {
        if (tries >= 1 && tries <= 10)
            tries_ = tries;
    }
    void SetResponseTimeout(int) override {}
    void SetRtuTimeout(int) override {}
    void SetSpeedIndex(int index) override { setLocked(speedIndex, index, 0, 8); }
    void SetDataBitsIndex(int index) override { setLocked(dataBitsIndex, index, 0, 1); }
    void SetParityIndex(int index) override { setLocked(parityIndex, index, 0, 2); }
    void SetStopBitsIndex(int index) override { setLocked(stopBitsIndex, index, 0, 1); }
    void SetProtocol(int value) override { setLocked(protocol, value, 0, 1); }
    // Records the pause instead of waiting.
    void WaitPumping(int milliseconds) override { pauses.push_back(milliseconds); }

    int commMode() const { return commMode_; }

    // One request as it left: slave, function code, register, and for a write the data bytes in the
    // order they were sent.
    struct Request {
        uint8_t slave = 0;
        uint8_t function = 0;
        uint16_t reg = 0;
        std::vector<uint8_t> data;
    };
    std::vector<Request> requests;
    std::vector<int> pauses;

    // Port setup values (defaults of the port setup: 9600 bit/s, 8N1, RTU).
    int speedIndex = 3;
    int dataBitsIndex = 0;
    int parityIndex = 0;
    int stopBitsIndex = 0;
    int protocol = 1;
    bool locked = false;

    // Faults: requests touching a register are answered with an exception code, or not at all.
    std::map<int, uint8_t> exceptionAt;
    std::set<int> silentAt;
    // Answers lost on the way back: the device carries the request out, the master sees a corrupt
    // answer (5).
    std::function<bool(const Request&)> loseAnswer;

private:
    void setLocked(int& setting, int value, int low, int high) {
        if (!locked && value >= low && value <= high)
            setting = value;
    }
    // Sends a request and checks the answer's address and function code; 0 with the answer's bytes,
    // otherwise the failure's result code.
    int transact(const sim::Bytes& request, bool isWrite, sim::Bytes& answer);

    sim::SimulatedDevice& device_;
    int lastResult_ = -1;
    int exceptionCode_ = 0;
    uint8_t address_ = 1;
    int port_ = 1;
    int commMode_ = 0;
    int tries_ = 3;
};
