#pragma once

#include "platform/TcpListener.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A TCP server on 127.0.0.1 that serves each connection, one at a time, with a script the test
// gives: answer, close half-way, send Telnet commands, or say nothing at all.
//
//   ScriptedTcpPeer peer([](ScriptedTcpPeer::Connection& c) { c.receive(8); c.close(); });
//   ... connect to "socket://127.0.0.1:" + std::to_string(peer.port()) ...
class ScriptedTcpPeer {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
        // Waits up to timeoutMs for at least count bytes (fewer when the other end goes).
        std::vector<uint8_t> receive(size_t count, int timeoutMs = 3000);
        void send(const std::vector<uint8_t>& bytes);
        // Holds the connection without answering until the peer goes or the test ends.
        void hold();
        // Ends the connection at once; with reset, with an RST instead of an orderly close.
        void close(bool reset = false);

    private:
        int fd_;
        const std::atomic<bool>& stopping_;
    };
    using Script = std::function<void(Connection&)>;

    explicit ScriptedTcpPeer(Script script);
    ~ScriptedTcpPeer();
    ScriptedTcpPeer(const ScriptedTcpPeer&) = delete;
    ScriptedTcpPeer& operator=(const ScriptedTcpPeer&) = delete;

    bool ok() const { return listener_.ok(); }
    int port() const { return listener_.port(); }
    std::string address(const std::string& scheme) const;
    int connections() const { return connections_; }

private:
    void serve();

    platform::TcpListener listener_{0};
    Script script_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0;
    std::thread thread_;
};
