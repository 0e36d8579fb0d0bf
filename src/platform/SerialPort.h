#pragma once

#include "platform/FileDescriptor.h"
#include "platform/Line.h"
#include "platform/LineReader.h"
#include "platform/LineSettings.h"
#include "platform/PortMap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct serial_rs485;
struct termios;

namespace platform {

// One open serial port. Every call that fails returns false and leaves errno's number and text in
// lastError()/lastErrorText(); nothing is thrown. Reads happen on the worker thread while the
// user-interface thread may purge or change settings, as the worker's hand-over rules allow.
class SerialPort : public Line {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device node for reading and writing, exclusively (TIOCEXCL and an advisory lock);
    // a legacy UART node without hardware does not open. Raw mode, DTR on, and the driver asked to
    // pass received bytes on without delay (low latency) where it can. The terminal settings and
    // the latency found at open are restored at close.
    bool open(const std::string& devicePath);
    void close() override;
    bool isOpen() const override { return fd_.valid(); }
    const std::string& devicePath() const { return path_; }

    // Applies a settings string (parseSettingsString) to the open port; a string or speed that is
    // refused leaves the previous setting in force.
    bool applySettings(const std::string& settingsString) override;
    // The line settings now in force on the port.
    LineSettings settings() const override;

    // Read time-outs: the first byte must arrive within totalMs; after a byte, the read ends when the
    // line has been silent for intervalMs (0: no interval limit); never past totalMs from the start
    // (0: only what has already arrived). Negative values are refused.
    bool setTimeouts(int intervalMs, int totalMs) override;
    int intervalTimeout() const override { return reader_.intervalTimeout(); }
    int totalTimeout() const override { return reader_.totalTimeout(); }

    // Modem lines; a driver without them (a pseudo-terminal) has nothing to switch and reports success.
    bool setDtr(bool on) override;
    // RTS raised by the driver only while transmitting: the kernel's RS-485 mode where the driver
    // has it; false (and nothing changed) where it has not. The RS-485 settings found before the
    // first change are restored at close.
    bool setRtsToggle(bool on) override;
    bool setRts(bool on) override;

    // Throws away what has been received and not read yet.
    bool purgeInput() override;
    // Reads and clears the port's error state; inQueue gets the number of bytes waiting to be read.
    bool clearErrors(size_t* inQueue) override;
    bool hungUp() override;
    bool hasWireTime() const override { return wireTime_; }

    // One write of the whole buffer, given at most timeoutMs to find room for it; written gets the
    // number of bytes taken. A line whose other end takes nothing (a terminal nobody reads, flow
    // control held) fails with ETIMEDOUT instead of holding the caller.
    bool write(const uint8_t* data, size_t size, size_t* written,
               int timeoutMs = DefaultWriteTimeoutMs) override;
    static constexpr int DefaultWriteTimeoutMs = 2000;
    // Waits until the output has left the transmitter, at most timeoutMs. Where it has not by then,
    // what is still queued is thrown away, so it cannot reach the line later, and the wait fails
    // with ETIMEDOUT.
    bool waitTransmitEmpty(int timeoutMs) override;
    // Reads up to maxSize bytes under the time-outs above; got may be 0 (time-out). A hang-up of the
    // other end (an adapter pulled out) fails with EIO, got holding what arrived before. A
    // cancelRead() after the read began ends it at once, successfully, with what it has.
    bool read(uint8_t* buffer, size_t maxSize, size_t* got);
    // The same, but cut short by any cancelRead() after the mark was taken: a thread that takes the
    // mark before it decides to read loses no cancel made between that decision and the read.
    ReadMark readMark() const override { return reader_.mark(); }
    bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since);
    // The same, ended as soon as complete(buffer, bytes so far) says nothing more is to come; the
    // time-outs still end it when that never happens.
    bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since,
              const Complete& complete) override;
    // Called from another thread: wakes the read under way (and the one whose mark is older than
    // this call). A read that begins later, with a later mark, is not touched.
    void cancelRead() override;

    int lastError() const override { return lastError_; }
    std::string lastErrorText() const override;

private:
    bool fail(int error);
    bool setModemLine(int line, bool on);
    bool outputQueued(int fd, int* queued);
    bool giveUpOutput(int fd);
    void requestLowLatency(int fd);
    void restoreLatency(int fd);

    // The worker thread reads and the user-interface thread purges or re-applies settings on the
    // same port, so what both see is atomic.
    FileDescriptor fd_;
    std::string path_;
    std::atomic<int> lastError_ = 0;
    LineReader reader_;
    // The terminal settings found at open.
    std::unique_ptr<::termios> savedTermios_;
    bool wireTime_ = false;
    // The low-latency flag was off at open and this port turned it on.
    bool lowLatencyAdded_ = false;
    // The RS-485 settings found before setRtsToggle first changed them; empty while unchanged.
    std::unique_ptr<::serial_rs485> savedRs485_;
};

} // namespace platform
