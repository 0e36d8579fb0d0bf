/*
 * Accepts Modbus TCP clients and answers their requests through the simulated device, inside the
 * caller's wait loop. fds gives the descriptors to wait on, and serve handles those the wait
 * marked readable: it accepts new clients, reads into each client's pending bytes and answers
 * every whole frame. A client whose read ends or fails is removed after the pass.
 */
#include "ModbusTcpServer.h"

#include "SimulatedDevice.h"

#include "comm/ModbusFraming.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>

namespace sim {

ModbusTcpServer::ModbusTcpServer(SimulatedDevice& device, int port) : device_(device), listener_(port) {}

std::vector<int> ModbusTcpServer::fds() const {
    std::vector<int> fds = {listener_.fd()};
    for (const auto& client : clients_)
        fds.push_back(client->fd.get());
    return fds;
}

void ModbusTcpServer::serve(const std::vector<bool>& ready) {
    if (!ready.empty() && ready[0]) {
        // Accepts until accept reports no further connection.
        for (int fd = listener_.accept(); fd >= 0; fd = listener_.accept())
            clients_.push_back(std::make_unique<Client>(Client{platform::FileDescriptor(fd), {}}));
    }
    // ready holds the clients of fds() as they were; those accepted since come after them.
    std::vector<size_t> gone;
    // Entry i + 1 of ready belongs to client i; clients accepted above lie beyond ready and are
    // read on a later pass.
    for (size_t i = 0; i + 1 < ready.size() && i < clients_.size(); ++i) {
        if (!ready[i + 1])
            continue;
        if (receive(*clients_[i]))
            answer(*clients_[i]);
        else
            gone.push_back(i);
    }
    // Erased from the back, so the indices still to be erased stay valid.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(*it));
}

// False once the client has gone.
bool ModbusTcpServer::receive(Client& client) {
    uint8_t buffer[1024];
    const ssize_t n = platform::sys::read(client.fd.get(), buffer, sizeof buffer);
    // EAGAIN means nothing to read yet, not a closed connection; a read of 0 bytes means the peer
    // closed.
    if (n < 0 && errno == EAGAIN)
        return true;
    if (n <= 0)
        return false;
    client.pending.insert(client.pending.end(), buffer, buffer + n);
    return true;
}

void ModbusTcpServer::answer(Client& client) {
    for (;;) {
        const size_t length = modbus::tcpFrameLength(client.pending.data(), client.pending.size());
        if (client.pending.size() >= modbus::MbapPrefixSize && length == 0) {
            // Not a Modbus TCP header: nothing after it can be trusted to start a frame.
            client.pending.clear();
            return;
        }
        // An incomplete frame stays in pending until more bytes arrive.
        if (length == 0 || client.pending.size() < length)
            return;
        const Bytes request(client.pending.begin() + modbus::MbapPrefixSize,
                            client.pending.begin() + static_cast<std::ptrdiff_t>(length));
        // Read before the erase below removes the header from pending.
        const uint16_t transaction = modbus::tcpTransaction(client.pending.data());
        client.pending.erase(client.pending.begin(),
                             client.pending.begin() + static_cast<std::ptrdiff_t>(length));
        // A request the device does not answer gets nothing back, and the loop moves on to the
        // next frame.
        if (const auto reply = device_.handle(request)) {
            const Bytes wire = modbus::encodeTcpFrame(*reply, transaction);
            platform::sys::writeAll(client.fd.get(), wire.data(), wire.size());
        }
    }
}

} // namespace sim
