#pragma once

#include "platform/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The master side of a pseudo-terminal: the simulated device and the tests play a field device on it,
// and the tool opens the slave side (path()) like any serial port.
class PseudoTerminal {
public:
    // Opens a new pseudo-terminal in raw mode; ok() tells whether that worked, error() why not.
    PseudoTerminal();

    bool ok() const { return master_.valid(); }
    const std::string& error() const { return error_; }
    // The slave device node, for example /dev/pts/7.
    const std::string& path() const { return path_; }
    int masterFd() const { return master_.get(); }

    // Writes all bytes; false on error.
    bool write(const uint8_t* data, size_t size);
    bool write(const std::string& bytes) {
        return write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Reads what arrives until the line has been silent for gapMs after the first byte, or until
    // timeoutMs has passed without any byte. Returns the bytes read (empty on time-out).
    std::string readFrame(int timeoutMs, int gapMs);
    // Waits up to timeoutMs for bytes to read.
    bool waitReadable(int timeoutMs);
    // Reads what has arrived, without waiting; empty when nothing has.
    std::string readAvailable();

private:
    FileDescriptor master_;
    // Kept open so the master never sees a hang-up while the tool has the port closed. Declared after
    // the master so it closes first.
    FileDescriptor slaveKeepAlive_;
    std::string path_;
    std::string error_;
};

} // namespace platform
