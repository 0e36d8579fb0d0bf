/*
 * Lets engine tests run bus code with no device: a test fills `registers` and the result codes,
 * runs the code under test, then reads `calls`, `slaves`, `writes` and `pauses` to see what
 * reached the bus. `commMode` starts equal to `answeringMode`, so reads answer until a different
 * mode is set.
 */
#pragma once

#include "engine/BusInterface.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A bus without a device: reads answer from `registers` (little-endian values by register) while the
// bus is in `answeringMode`, writes are recorded; every call that reaches the bus is counted.
class RecordingBus : public BusInterface {
public:
    // A read is counted and its slave recorded even when it fails; a missing register or another
    // mode returns `failure` and leaves the destination untouched, a shorter stored value is
    // padded with zeros and a longer one cut to `size`.
    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) override {
        ++calls;
        slaves.push_back(slave);
        auto found = registers.find(reg);
        if (commMode != answeringMode || found == registers.end())
            return failure;
        for (int i = 0; i < size; ++i)
            destination[i] = static_cast<std::size_t>(i) < found->second.size() ? found->second[i] : 0;
        return 0;
    }
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) override {
        ++calls;
        slaves.push_back(slave);
        // Every write is recorded, whatever `writeResult` it returns.
        writes.push_back({reg, std::vector<uint8_t>(source, source + size)});
        return writeResult;
    }
    int LastResult() const override { return 0; }
    int ExceptionCode() const override { return 0; }
    uint8_t BusAddress() const override { return address; }
    void SetBusAddress(uint8_t value) override { address = value; }
    int PortNumber() const override { return port; }
    void SetPortNumber(int value) override { port = value; }
    void SetCommMode(int mode) override { commMode = mode; }
    // One try is always reported, and setting tries has no effect.
    int Tries() const override { return 1; }
    void SetTries(int) override {}
    void SetResponseTimeout(int) override {}
    void SetRtuTimeout(int) override {}
    void SetSpeedIndex(int index) override { speedIndex = index; }
    void SetDataBitsIndex(int index) override { dataBitsIndex = index; }
    void SetParityIndex(int index) override { parityIndex = index; }
    void SetStopBitsIndex(int index) override { stopBitsIndex = index; }
    void SetProtocol(int value) override { protocol = value; }
    // Records the pause instead of waiting, so tests run at once and can check the pauses.
    void WaitPumping(int milliseconds) override { pauses.push_back(milliseconds); }

    struct Write {
        uint16_t reg;
        std::vector<uint8_t> data;
    };

    std::map<uint16_t, std::vector<uint8_t>> registers;
    int answeringMode = 0;
    // Any non-zero code counts as a failure; tests change it to check other codes.
    int failure = 2;
    int writeResult = 0;
    int calls = 0;
    std::vector<uint8_t> slaves;
    std::vector<Write> writes;
    std::vector<int> pauses;
    // The address RegisterBus sends reads and writes to, so `slaves` shows 7 when it uses the bus
    // address.
    uint8_t address = 7;
    int port = 1;
    int commMode = 0;
    // -1 shows that the setting was never made.
    int speedIndex = -1, dataBitsIndex = -1, parityIndex = -1, stopBitsIndex = -1, protocol = -1;
};
