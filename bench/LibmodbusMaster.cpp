/*
 * Wraps a libmodbus RTU context. The constructor creates and connects it, and on failure stores
 * libmodbus's text for errno. The destructor closes the context only if it connected, and frees
 * it.
 */
#include "LibmodbusMaster.h"

#include "comm/ModbusFraming.h"

#include <cerrno>
#include <modbus/modbus.h>
#include <vector>

LibmodbusMaster::LibmodbusMaster(const std::string& path, int baud) {
    context_ = modbus_new_rtu(path.c_str(), baud, 'N', 8, 1);
    if (!context_) {
        error_ = modbus_strerror(errno);
        return;
    }
    modbus_set_slave(context_, 1);
    // If the connection fails, the context stays allocated and the destructor still frees it.
    connected_ = modbus_connect(context_) == 0;
    if (!connected_)
        error_ = modbus_strerror(errno);
}

LibmodbusMaster::~LibmodbusMaster() {
    if (!context_)
        return;
    if (connected_)
        modbus_close(context_);
    modbus_free(context_);
}

bool LibmodbusMaster::transact(bool write, uint16_t reg, const uint8_t* value, int size) {
    const int registers = modbus::registerCount(size);
    std::vector<uint16_t> words(static_cast<size_t>(registers));
    int done;
    if (write) {
        const modbus::Bytes data = modbus::writeData(value, size, modbus::Standard);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
        done = modbus_write_registers(context_, reg, registers, words.data());
    } else {
        done = modbus_read_registers(context_, reg, registers, words.data());
    }
    // libmodbus returns the count of registers moved, so any other count is a failure.
    if (done != registers)
        error_ = modbus_strerror(errno);
    return done == registers;
}
