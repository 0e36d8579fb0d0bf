#pragma once

#include "platform/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The line the Modbus master talks through: a serial port, or a serial line reached over the network.
// Every call that fails returns false and leaves an error number and its text in
// lastError()/lastErrorText(); nothing is thrown. Reads happen on the worker thread while the
// user-interface thread writes, purges or changes settings, as the worker's hand-over rules allow.
class Line {
public:
    virtual ~Line() = default;

    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Applies a settings string ("9600,N,8,1") to the line; one that is refused leaves the previous
    // setting in force.
    virtual bool applySettings(const std::string& settingsString) = 0;
    // The line settings now in force.
    virtual LineSettings settings() const = 0;

    // Read time-outs, as SerialPort describes them.
    virtual bool setTimeouts(int intervalMs, int totalMs) = 0;
    virtual int intervalTimeout() const = 0;
    virtual int totalTimeout() const = 0;

    // Modem lines and the RS-485 direction; a line without them has nothing to switch.
    virtual bool setDtr(bool on) = 0;
    virtual bool setRtsToggle(bool on) = 0;
    virtual bool setRts(bool on) = 0;

    // Throws away what has been received and not read yet.
    virtual bool purgeInput() = 0;
    // inQueue gets the number of bytes waiting to be read.
    virtual bool clearErrors(size_t* inQueue) = 0;
    // True when the other end has gone for good and this handle will never carry bytes again (the
    // device side of a pseudo-terminal closed, an adapter removed). A line that reconnects by itself
    // never says so.
    virtual bool hungUp() { return false; }
    // Whether bytes take their wire time on this line at its speed, so that no answer to a request can
    // begin before the request has had that time: a serial port. Not a pseudo-terminal, whose bytes
    // pass at once, nor a network port, where it is unknown what stands behind it.
    virtual bool hasWireTime() const { return false; }

    // Writes the whole buffer within timeoutMs; written gets the bytes taken.
    virtual bool write(const uint8_t* data, size_t size, size_t* written, int timeoutMs) = 0;
    // Waits until the output has left, at most timeoutMs.
    virtual bool waitTransmitEmpty(int timeoutMs) = 0;

    // Reads up to maxSize bytes under the time-outs, ended early by a cancelRead() made after the mark
    // was taken, or as soon as complete(buffer, bytes so far) says nothing more is to come.
    using ReadMark = uint64_t;
    using Complete = std::function<bool(const uint8_t* data, size_t size)>;
    virtual ReadMark readMark() const = 0;
    virtual bool read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since,
                      const Complete& complete) = 0;
    // Called from another thread: wakes the read under way.
    virtual void cancelRead() = 0;

    virtual int lastError() const = 0;
    virtual std::string lastErrorText() const = 0;
};

} // namespace platform
