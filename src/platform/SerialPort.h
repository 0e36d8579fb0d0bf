#pragma once

#include "platform/EventFd.h"
#include "platform/FileDescriptor.h"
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

// Line settings of a serial port, as the settings string "9600,N,8,1" gives them.
struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // 'N', 'E' or 'O'
    int dataBits = 8;  // 7 or 8
    int stopBits = 1;  // 1 or 2
};

// Reads a settings string "speed,parity,databits,stopbits" ("9600,N,8,1", parity letter in either
// case). Every speed the tool lists is accepted, 14400 included. False for anything else.
bool parseSettingsString(const std::string& text, LineSettings& settings);
// The bits one character takes on the line: start, data, parity and stop bits.
int bitsPerCharacter(const LineSettings& settings);
// The time one character takes on the line, in microseconds.
int characterMicros(const LineSettings& settings);
// The settings string of line settings, for example "9600,N,8,1".
std::string formatSettingsString(const LineSettings& settings);

// One open serial port. Every call that fails returns false and leaves errno's number and text in
// lastError()/lastErrorText(); nothing is thrown. Reads happen on the worker thread while the
// user-interface thread may purge or change settings, as the worker's hand-over rules allow.
class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device node for reading and writing, exclusively (TIOCEXCL and an advisory lock);
    // a legacy UART node without hardware does not open. Raw mode, DTR on, and the driver asked to
    // pass received bytes on without delay (low latency) where it can. The terminal settings and
    // the latency found at open are restored at close.
    bool open(const std::string& devicePath);
    void close();
    bool isOpen() const { return fd_.valid(); }
    const std::string& devicePath() const { return path_; }

    // Applies a settings string (parseSettingsString) to the open port; a string or speed that is
    // refused leaves the previous setting in force.
    bool applySettings(const std::string& settingsString);
    // The line settings now in force on the port.
    LineSettings settings() const;

    // Read time-outs: the first byte must arrive within totalMs; after a byte, the read ends when the
    // line has been silent for intervalMs (0: no interval limit); never past totalMs from the start
    // (0: only what has already arrived). Negative values are refused.
    bool setTimeouts(int intervalMs, int totalMs);
    int intervalTimeout() const { return intervalMs_; }
    int totalTimeout() const { return totalMs_; }

    // Modem lines; a driver without them (a pseudo-terminal) has nothing to switch and reports success.
    bool setDtr(bool on);
    // RTS raised by the driver only while transmitting: the kernel's RS-485 mode where the driver
    // has it; false (and nothing changed) where it has not. The RS-485 settings found before the
    // first change are restored at close.
    bool setRtsToggle(bool on);
    bool setRts(bool on);

    // Throws away what has been received and not read yet.
    bool purgeInput();
    // Reads and clears the port's error state; inQueue gets the number of bytes waiting to be read.
    bool clearErrors(size_t* inQueue);
    // True when the other end of the line has gone (the device side of a pseudo-terminal closed, an
    // adapter removed): this handle will never carry bytes again.
    bool hungUp();

    // One write of the whole buffer, given at most timeoutMs to find room for it; written gets the
    // number of bytes taken. A line whose other end takes nothing (a terminal nobody reads, flow
    // control held) fails with ETIMEDOUT instead of holding the caller.
    bool write(const uint8_t* data, size_t size, size_t* written, int timeoutMs = DefaultWriteTimeoutMs);
    static constexpr int DefaultWriteTimeoutMs = 2000;
    // Waits until the output has left the transmitter, at most timeoutMs. Where it has not by then,
    // what is still queued is thrown away, so it cannot reach the line later, and the wait fails
    // with ETIMEDOUT.
    bool waitTransmitEmpty(int timeoutMs);
    // Reads up to maxSize bytes under the time-outs above; got may be 0 (time-out). A hang-up of the
    // other end (an adapter pulled out) fails with EIO, got holding what arrived before. A
    // cancelRead() after the read began ends it at once, successfully, with what it has.
    bool read(uint8_t* buffer, size_t maxSize, size_t* got);
    // The same, but cut short by any cancelRead() after the mark was taken: a thread that takes the
    // mark before it decides to read loses no cancel made between that decision and the read.
    using ReadMark = uint64_t;
    ReadMark readMark() const { return cancels_; }
    bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since);
    // The same, ended as soon as complete(buffer, bytes so far) says nothing more is to come; the
    // time-outs still end it when that never happens.
    using Complete = std::function<bool(const uint8_t* data, size_t size)>;
    bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since, const Complete& complete);
    // Called from another thread: wakes the read under way (and the one whose mark is older than
    // this call). A read that begins later, with a later mark, is not touched.
    void cancelRead();

    int lastError() const { return lastError_; }
    std::string lastErrorText() const;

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
    std::atomic<int> intervalMs_ = 0;
    std::atomic<int> totalMs_ = 0;
    std::atomic<int> lastError_ = 0;
    // Counts cancels; a read compares it with its mark. The descriptor wakes a read blocked in poll.
    std::atomic<ReadMark> cancels_ = 0;
    EventFd cancelSignal_;
    // The terminal settings found at open.
    std::unique_ptr<::termios> savedTermios_;
    // The low-latency flag was off at open and this port turned it on.
    bool lowLatencyAdded_ = false;
    // The RS-485 settings found before setRtsToggle first changed them; empty while unchanged.
    std::unique_ptr<::serial_rs485> savedRs485_;
};

} // namespace platform
