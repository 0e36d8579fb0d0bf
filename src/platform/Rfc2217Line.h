#pragma once

#include "platform/TcpLine.h"
#include "platform/TelnetCodec.h"

#include <mutex>

namespace platform {

// A serial line on a device server that speaks Telnet with the COM-PORT-OPTION (RFC 2217): the line
// settings go to the server when the connection is made and whenever they change; data bytes equal
// to IAC are doubled on the way out and undoubled on the way in; the server's negotiation and
// notifications are answered or noted, never taken for data.
class Rfc2217Line : public TcpLine {
public:
    bool applySettings(const std::string& settingsString) override;

    // The speed the server last reported for its line, 0 before it did; notifications it sent.
    uint32_t reportedBaud() const;
    int notifications() const;

protected:
    bool startSession(int timeoutMs) override;
    size_t takeIncoming(uint8_t* buffer, size_t size) override;
    std::string outgoing(const uint8_t* data, size_t size) const override;

private:
    bool sendSettings();
    void sendAnswers(std::string answers);

    // Read on the worker thread, purged and opened on the user-interface thread.
    mutable std::mutex codecMutex_;
    TelnetCodec codec_;
    bool settingsGiven_ = false;
};

} // namespace platform
