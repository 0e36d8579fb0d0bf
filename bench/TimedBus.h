#pragma once

#include "engine/BusInterface.h"

#include <cstdint>
#include <vector>

// A bus that passes every call on to another and notes each transaction it carries, with its result
// and its time, so that another master can send exactly the same requests afterwards.
class TimedBus : public BusInterface {
public:
    struct Transaction {
        bool write = false;
        uint8_t slave = 1;
        uint16_t reg = 0;
        std::vector<uint8_t> value; // what was written, or as many bytes as were read
        int result = 0;             // what the inner bus returned
        double ms = 0;              // how long it took
    };

    explicit TimedBus(BusInterface& inner) : inner_(inner) {}

    const std::vector<Transaction>& transactions() const { return transactions_; }

    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) override;
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) override;
    int LastResult() const override { return inner_.LastResult(); }
    int ExceptionCode() const override { return inner_.ExceptionCode(); }
    std::string PortFailure() const override { return inner_.PortFailure(); }
    uint8_t BusAddress() const override { return inner_.BusAddress(); }
    void SetBusAddress(uint8_t address) override { inner_.SetBusAddress(address); }
    int PortNumber() const override { return inner_.PortNumber(); }
    void SetPortNumber(int port) override { inner_.SetPortNumber(port); }
    void SetCommMode(int mode) override { inner_.SetCommMode(mode); }
    int Tries() const override { return inner_.Tries(); }
    void SetTries(int tries) override { inner_.SetTries(tries); }
    void SetResponseTimeout(int milliseconds) override { inner_.SetResponseTimeout(milliseconds); }
    void SetRtuTimeout(int milliseconds) override { inner_.SetRtuTimeout(milliseconds); }
    void SetSpeedIndex(int index) override { inner_.SetSpeedIndex(index); }
    void SetDataBitsIndex(int index) override { inner_.SetDataBitsIndex(index); }
    void SetParityIndex(int index) override { inner_.SetParityIndex(index); }
    void SetStopBitsIndex(int index) override { inner_.SetStopBitsIndex(index); }
    void SetProtocol(int protocol) override { inner_.SetProtocol(protocol); }
    void WaitPumping(int milliseconds) override { inner_.WaitPumping(milliseconds); }

private:
    BusInterface& inner_;
    std::vector<Transaction> transactions_;
};
