#include "platform/SerialPort.h"

#include "platform/ErrorText.h"
#include "platform/LineSpeed.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Raw eight-bit line without flow control, echo or translation; the receiver is on and the modem
// status lines are ignored, so a read never waits for carrier.
void makeRaw(termios& tio) {
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~CRTSCTS;
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

void applyCharacterFormat(termios& tio, const LineSettings& settings) {
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
    if (settings.parity != 'N')
        tio.c_cflag |= PARENB;
    if (settings.parity == 'O')
        tio.c_cflag |= PARODD;
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
}

// A node of the legacy UART driver with no chip behind it: the driver knows the port, reports the
// type unknown, and every byte written would vanish. Drivers without this query (USB adapters,
// pseudo-terminals) are real ports.
bool isUartWithoutHardware(int fd) {
    serial_struct info{};
    return sys::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
}

// The device side of a pseudo-terminal (a simulator, a bridge) hands bytes over at once, not at the
// speed the line is set to.
bool isPseudoTerminal(int fd) {
    constexpr unsigned FirstPtySlaveMajor = 136;
    constexpr unsigned LastPtySlaveMajor = 143;
    struct stat node {};
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode))
        return false;
    const unsigned number = major(node.st_rdev);
    return number >= FirstPtySlaveMajor && number <= LastPtySlaveMajor;
}

int elapsedMs(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

} // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::fail(int error) {
    lastError_ = error;
    return false;
}

std::string SerialPort::lastErrorText() const {
    return errorText(lastError_);
}

bool SerialPort::open(const std::string& devicePath) {
    close();
    // Non-blocking, so a port waiting for carrier does not hang the open, and a write to a line that
    // takes nothing does not hang the writer: reads wait in poll() and writes wait for room there,
    // each under its own time limit. A refusal below closes the descriptor on the way out.
    FileDescriptor opened(sys::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = opened.get();
    if (fd < 0)
        return fail(errno);
    if (!::isatty(fd))
        return fail(ENOTTY);
    if (isUartWithoutHardware(fd))
        return fail(ENODEV);
    // The advisory lock keeps out other programs that lock (and a second opener here); TIOCEXCL
    // keeps out every other opener without privileges.
    if (sys::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (sys::ioctl(fd, TIOCEXCL) != 0)
        return fail(errno);
    auto saved = std::make_unique<termios>();
    if (sys::tcgetattr(fd, saved.get()) != 0)
        return fail(errno);
    termios raw = *saved;
    makeRaw(raw);
    if (sys::tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int error = errno;
        sys::ioctl(fd, TIOCNXCL);
        return fail(error);
    }
    savedTermios_ = std::move(saved);
    path_ = devicePath;
    fd_ = std::move(opened);
    wireTime_ = !isPseudoTerminal(fd_.get());
    setDtr(true);
    requestLowLatency(fd_.get());
    return true;
}

// USB adapters hold received bytes back for their latency timer (16 ms on many) before they pass
// them on; their drivers take the low-latency flag as a request for the shortest timer. A driver
// without the query, or one that refuses the change, is used as it is.
void SerialPort::requestLowLatency(int fd) {
    serial_struct info{};
    if (sys::ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY))
        return;
    info.flags |= ASYNC_LOW_LATENCY;
    lowLatencyAdded_ = sys::ioctl(fd, TIOCSSERIAL, &info) == 0;
}

// Only the flag this port turned on is taken back; whatever else changed meanwhile stays.
void SerialPort::restoreLatency(int fd) {
    if (!lowLatencyAdded_)
        return;
    lowLatencyAdded_ = false;
    serial_struct info{};
    if (sys::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    sys::ioctl(fd, TIOCSSERIAL, &info);
}

void SerialPort::close() {
    FileDescriptor closing(fd_.release());
    if (!closing)
        return;
    restoreLatency(closing.get());
    // The driver keeps RS-485 mode past the close: the next program would find RTS still toggled.
    // A driver that refuses now cannot be helped.
    if (savedRs485_)
        sys::ioctl(closing.get(), TIOCSRS485, savedRs485_.get());
    if (savedTermios_)
        sys::tcsetattr(closing.get(), TCSANOW, savedTermios_.get());
    // The exclusive mark belongs to the terminal, not to this descriptor: a pseudo-terminal kept
    // open elsewhere would otherwise stay closed to everybody else.
    sys::ioctl(closing.get(), TIOCNXCL);
    closing.reset();
    savedTermios_.reset();
    savedRs485_.reset();
    path_.clear();
}

bool SerialPort::applySettings(const std::string& settingsString) {
    LineSettings settings;
    if (!parseSettingsString(settingsString, settings))
        return fail(EINVAL);
    const int fd = fd_.get();
    if (fd < 0)
        return fail(EBADF);
    termios previous{};
    if (sys::tcgetattr(fd, &previous) != 0)
        return fail(errno);
    termios tio = previous;
    makeRaw(tio);
    applyCharacterFormat(tio, settings);
    if (sys::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(errno);
    if (!setLineSpeed(fd, settings.baud)) {
        // A speed the driver cannot make: the whole previous setting stays in force.
        const int error = errno;
        sys::tcsetattr(fd, TCSANOW, &previous);
        return fail(error);
    }
    return true;
}

LineSettings SerialPort::settings() const {
    LineSettings settings;
    termios tio{};
    const int fd = fd_.get();
    if (fd < 0 || sys::tcgetattr(fd, &tio) != 0)
        return settings;
    settings.dataBits = (tio.c_cflag & CSIZE) == CS7 ? 7 : 8;
    settings.parity = !(tio.c_cflag & PARENB) ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    if (const int baud = lineSpeed(fd); baud > 0)
        settings.baud = baud;
    return settings;
}

bool SerialPort::setTimeouts(int intervalMs, int totalMs) {
    return reader_.setTimeouts(intervalMs, totalMs) ? true : fail(EINVAL);
}

bool SerialPort::setModemLine(int line, bool on) {
    if (!fd_)
        return fail(EBADF);
    if (sys::ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    // A pseudo-terminal has no modem lines: nothing to switch.
    return errno == ENOTTY || errno == EINVAL ? true : fail(errno);
}

bool SerialPort::setDtr(bool on) {
    return setModemLine(TIOCM_DTR, on);
}

bool SerialPort::setRts(bool on) {
    return setModemLine(TIOCM_RTS, on);
}

bool SerialPort::setRtsToggle(bool on) {
    if (!fd_)
        return fail(EBADF);
    serial_rs485 rs485{};
    if (sys::ioctl(fd_.get(), TIOCGRS485, &rs485) != 0)
        return fail(errno);
    const serial_rs485 found = rs485;
    if (on) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~SER_RS485_RTS_AFTER_SEND;
    } else {
        rs485.flags &= ~SER_RS485_ENABLED;
    }
    if (sys::ioctl(fd_.get(), TIOCSRS485, &rs485) != 0)
        return fail(errno);
    if (!savedRs485_)
        savedRs485_ = std::make_unique<serial_rs485>(found);
    return true;
}

bool SerialPort::purgeInput() {
    if (!fd_)
        return fail(EBADF);
    return sys::tcflush(fd_.get(), TCIFLUSH) == 0 ? true : fail(errno);
}

bool SerialPort::clearErrors(size_t* inQueue) {
    if (!fd_)
        return fail(EBADF);
    int waiting = 0;
    if (sys::ioctl(fd_.get(), FIONREAD, &waiting) != 0)
        return fail(errno);
    if (inQueue)
        *inQueue = static_cast<size_t>(std::max(waiting, 0));
    return true;
}

bool SerialPort::hungUp() {
    if (!fd_)
        return false;
    pollfd ready{fd_.get(), POLLIN, 0};
    if (sys::poll(&ready, 1, 0) <= 0)
        return false;
    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return false;
    fail(EIO);
    return true;
}

bool SerialPort::write(const uint8_t* data, size_t size, size_t* written, int timeoutMs) {
    if (written)
        *written = 0;
    const int fd = fd_.get();
    if (fd < 0)
        return fail(EBADF);
    const auto start = std::chrono::steady_clock::now();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = sys::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            if (written)
                *written = done;
            continue;
        }
        // A write that takes nothing and reports no error would otherwise be repeated forever.
        if (n == 0 || errno != EAGAIN)
            return fail(n == 0 ? EIO : errno);
        const int left = timeoutMs - elapsedMs(start);
        if (left <= 0)
            return giveUpOutput(fd);
        pollfd p{fd, POLLOUT, 0};
        if (sys::poll(&p, 1, left) < 0)
            return fail(errno);
    }
    return true;
}

// What is still on its way out: the driver's queue, and where the driver tells it (a UART), the
// transmitter itself. Drivers that keep no such count (a pseudo-terminal) have nothing queued.
bool SerialPort::outputQueued(int fd, int* queued) {
    *queued = 0;
    if (sys::ioctl(fd, TIOCOUTQ, queued) != 0)
        return fail(errno);
    if (*queued > 0)
        return true;
    unsigned int lineStatus = 0;
    if (sys::ioctl(fd, TIOCSERGETLSR, &lineStatus) == 0) {
        if (!(lineStatus & TIOCSER_TEMT))
            *queued = 1;
    } else if (errno != ENOTTY && errno != EINVAL) {
        return fail(errno);
    }
    return true;
}

// The bytes that did not leave in time must not reach the line later, mixed into the next request.
bool SerialPort::giveUpOutput(int fd) {
    sys::tcflush(fd, TCOFLUSH);
    return fail(ETIMEDOUT);
}

// Polled rather than left to tcdrain(): the drain waits without limit, and a line whose flow control
// is held, or an adapter that stops sending, would hold the caller for good.
bool SerialPort::waitTransmitEmpty(int timeoutMs) {
    const int fd = fd_.get();
    if (fd < 0)
        return fail(EBADF);
    const auto start = std::chrono::steady_clock::now();
    int characterUs = 0;
    for (;;) {
        int queued = 0;
        if (!outputQueued(fd, &queued))
            return false;
        if (queued == 0)
            return true;
        const int left = timeoutMs - elapsedMs(start);
        if (left <= 0)
            return giveUpOutput(fd);
        if (characterUs == 0)
            characterUs = characterMicros(settings());
        // The queue empties one character a character time: looking sooner would find it still full.
        const int64_t pauseUs = std::min<int64_t>(int64_t{queued} * characterUs, int64_t{left} * 1000);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
}

bool SerialPort::read(uint8_t* buffer, size_t maxSize, size_t* got) {
    return read(buffer, maxSize, got, readMark());
}

bool SerialPort::read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since) {
    return read(buffer, maxSize, got, since, nullptr);
}

bool SerialPort::read(uint8_t* buffer, size_t maxSize, size_t* got, ReadMark since,
                      const Complete& complete) {
    if (got)
        *got = 0;
    const int fd = fd_.get();
    if (fd < 0)
        return fail(EBADF);
    auto receive = [fd](uint8_t* into, size_t size, size_t* taken, short revents) {
        const ssize_t n = sys::read(fd, into, size);
        if (n < 0 && errno != EAGAIN)
            return errno;
        // Nothing to read although readable: the other end has hung up (an adapter pulled out), or
        // a purge took the bytes first.
        if (n == 0 && (revents & (POLLHUP | POLLERR)))
            return EIO;
        *taken = n > 0 ? static_cast<size_t>(n) : 0;
        return 0;
    };
    const int error = reader_.read(fd, buffer, maxSize, got, since, complete, receive);
    return error == 0 ? true : fail(error);
}

void SerialPort::cancelRead() {
    reader_.cancel();
}

} // namespace platform
