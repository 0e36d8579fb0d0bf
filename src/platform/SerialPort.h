#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The device node of port COMn: a link "comN" in the ports folder ($TESSALINE_PORTS_DIR, by default
// $XDG_CONFIG_HOME/tessaline/ports) first, otherwise COM1-32 = /dev/ttyS0-31, COM33-64 =
// /dev/ttyUSB0-31, COM65-96 = /dev/ttyACM0-31. Empty for numbers without a node.
std::string portDevicePath(int number);
// The ports folder of the map above.
std::string portsFolder();

// One open serial port. Every call that fails returns false and leaves errno's number and text in
// lastError()/lastErrorText(); nothing is thrown. Reads happen on the worker thread while the
// user-interface thread may purge or change settings, as the worker's hand-over rules allow.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device node for reading and writing, exclusively (TIOCEXCL and an advisory lock);
    // a legacy UART node without hardware does not open. Raw mode, DTR on.
    bool open(const std::string& devicePath);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& devicePath() const { return path_; }

    // Applies a settings string (parseSettingsString) to the open port.
    bool applySettings(const std::string& settingsString);
    // The line settings now in force on the port.
    LineSettings settings() const;

    // Read time-outs: the first byte must arrive within totalMs; after a byte, the read ends when the
    // line has been silent for intervalMs (0: no interval limit); never past totalMs from the start.
    bool setTimeouts(int intervalMs, int totalMs);
    int intervalTimeout() const { return intervalMs_; }
    int totalTimeout() const { return totalMs_; }

    bool setDtr(bool on);
    // RTS raised by the driver only while transmitting: the kernel's RS-485 mode where the driver
    // has it; false (and nothing changed) where it has not.
    bool setRtsToggle(bool on);
    bool setRts(bool on);

    // Throws away what has been received and not read yet.
    bool purgeInput();
    // Reads and clears the port's error state; inQueue gets the number of bytes waiting to be read.
    bool clearErrors(size_t* inQueue);

    // One synchronous write; written gets the number of bytes written.
    bool write(const uint8_t* data, size_t size, size_t* written);
    // Waits until the output has left the transmitter.
    bool waitTransmitEmpty();
    // Reads up to maxSize bytes under the time-outs above; got may be 0 (time-out).
    bool read(uint8_t* buffer, size_t maxSize, size_t* got);

    int lastError() const { return lastError_; }
    std::string lastErrorText() const;

private:
    bool fail();

    int fd_ = -1;
    std::string path_;
    int intervalMs_ = 0;
    int totalMs_ = 0;
    int lastError_ = 0;
};

} // namespace platform
