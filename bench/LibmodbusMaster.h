#pragma once

#include <cstdint>
#include <string>

struct _modbus;

// A libmodbus RTU master on a serial device node, slave address 1: the peer our master is measured
// against. It sends the same requests our master sends for a value of size bytes.
class LibmodbusMaster {
public:
    LibmodbusMaster(const std::string& path, int baud);
    ~LibmodbusMaster();
    LibmodbusMaster(const LibmodbusMaster&) = delete;
    LibmodbusMaster& operator=(const LibmodbusMaster&) = delete;

    bool ok() const { return connected_; }
    const std::string& error() const { return error_; }

    // A read of the registers holding size bytes, or a write of a little-endian value of size bytes
    // (our master's layout); false when libmodbus reports a failure, with error() telling why.
    bool transact(bool write, uint16_t reg, const uint8_t* value, int size);

private:
    _modbus* context_ = nullptr;
    bool connected_ = false;
    std::string error_;
};
