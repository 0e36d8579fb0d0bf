#pragma once

#include "RegisterStore.h"

#include "platform/FileDescriptor.h"
#include "platform/TcpListener.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimulatedDevice;

// The simulated device as a Modbus TCP server on 127.0.0.1, beside its serial line: each whole frame
// a client sends is handed to the device with its unit identifier as the slave address, and the
// answer goes back with the request's transaction identifier. A request the device does not answer
// (another address, shelf mode) gets no answer, as on the serial line.
class ModbusTcpServer {
public:
    ModbusTcpServer(SimulatedDevice& device, int port);
    bool ok() const { return listener_.ok(); }
    const std::string& error() const { return listener_.error(); }
    int port() const { return listener_.port(); }

    // The descriptors to wait on: the listener first, then each client.
    std::vector<int> fds() const;
    // Serves the descriptors of fds() that ready marks readable.
    void serve(const std::vector<bool>& ready);

private:
    struct Client {
        platform::FileDescriptor fd;
        Bytes pending;
    };

    bool receive(Client& client);
    void answer(Client& client);

    SimulatedDevice& device_;
    platform::TcpListener listener_;
    std::vector<std::unique_ptr<Client>> clients_;
};

} // namespace sim
