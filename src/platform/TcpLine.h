#pragma once

#include "platform/FileDescriptor.h"
#include "platform/Line.h"
#include "platform/LineReader.h"
#include "platform/LineSettings.h"

#include <atomic>
#include <mutex>
#include <string>

struct addrinfo;

namespace platform {

// A line carried over one outbound TCP connection: the bytes of a serial line passed on as they are
// by a serial device server, or the frames of a Modbus TCP gateway. The host name is resolved when
// the line opens; the connection must be made within the connect time-out. A connection the other
// end closes or resets fails the call that finds it (ECONNRESET); the next write connects again.
// Failures name the system's reason, or the resolver's for a host that cannot be found.
class TcpLine : public Line {
public:
    TcpLine();
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    static constexpr int DefaultConnectTimeoutMs = 3000;

    bool open(const std::string& host, int port, int connectTimeoutMs = DefaultConnectTimeoutMs);
    void close() override;
    bool isOpen() const override { return open_; }
    // Connected now: false after the other end went, until the next write connects again.
    bool connected() const { return fd_.valid() && !broken_; }

    // The server's line keeps the settings it was given by its own configuration: these are only
    // kept, for the master's timing.
    bool applySettings(const std::string& settingsString) override;
    LineSettings settings() const override;

    bool setTimeouts(int intervalMs, int totalMs) override;
    int intervalTimeout() const override { return reader_.intervalTimeout(); }
    int totalTimeout() const override { return reader_.totalTimeout(); }

    // No modem lines to switch over the network.
    bool setDtr(bool) override { return true; }
    bool setRtsToggle(bool) override { return true; }
    bool setRts(bool) override { return true; }

    bool purgeInput() override;
    bool clearErrors(size_t* inQueue) override;
    bool write(const uint8_t* data, size_t size, size_t* written, int timeoutMs) override;
    // Once the kernel has taken the bytes, only the network can hold them up; a write that failed
    // has said so itself.
    bool waitTransmitEmpty(int) override { return true; }

    ReadMark readMark() const override { return reader_.mark(); }
    bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since,
              const Complete& complete) override;
    void cancelRead() override { reader_.cancel(); }

    int lastError() const override { return lastError_; }
    std::string lastErrorText() const override;

protected:
    // After the connection is made, before the line is used: false (with fail()) refuses it.
    virtual bool startSession(int /*timeoutMs*/) { return true; }
    // Turns what came from the network (size bytes in place) into the line's data; returns the data
    // bytes left at the start of buffer.
    virtual size_t takeIncoming(uint8_t* /*buffer*/, size_t size) { return size; }
    // The bytes on the wire for data of the line.
    virtual std::string outgoing(const uint8_t* data, size_t size) const;
    // Sends bytes as they are, whole, within timeoutMs; from any thread.
    bool sendRaw(const std::string& bytes, int timeoutMs);
    // Receives what is there (no wait): bytes into buffer, got the count; false (fail()) when the
    // connection is gone, with ECONNRESET for one the other end closed.
    bool receiveRaw(uint8_t* buffer, size_t size, size_t* got);
    // Waits up to timeoutMs for input; false on time-out.
    bool waitInput(int timeoutMs);
    bool fail(int error, const std::string& text = {});
    const LineSettings& keptSettings() const { return settings_; }

private:
    bool connectNow();
    bool connectTo(const ::addrinfo& address, int timeoutMs);
    bool ensureConnected();

    FileDescriptor fd_;
    std::atomic<bool> open_ = false;
    std::atomic<bool> broken_ = false;
    std::string host_;
    int port_ = 0;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    LineSettings settings_;
    LineReader reader_;
    std::atomic<int> lastError_ = 0;
    mutable std::mutex errorMutex_;
    std::string lastErrorText_;
    // Data goes out on the user-interface thread, Telnet answers on the worker's: never interleaved.
    std::mutex sendMutex_;
};

} // namespace platform
