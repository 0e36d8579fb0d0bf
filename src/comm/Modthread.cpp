#include "comm/Modthread.h"

#include "platform/ErrorText.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the user-interface thread waits in one pump before it looks again.
constexpr int PumpTick = 50;
// A transaction whose worker has not finished this long after the write is given up.
constexpr int BusWatchdogMs = 5000;

constexpr const char* SpeedTexts[] = {"1200",  "2400",  "4800",  "9600",  "14400",
                                      "19200", "38400", "57600", "115200"};
constexpr int SpeedCount = 9;

// Indexed by bits per character (9..12) and speed index, in ms.
constexpr int CharTimeTable[4][SpeedCount] = {
    {9, 5, 3, 2, 2, 2, 2, 2, 2},
    {10, 5, 3, 2, 2, 2, 2, 2, 2},
    {11, 6, 3, 2, 2, 2, 2, 2, 2},
    {11, 6, 4, 2, 2, 2, 2, 2, 2},
};
constexpr int FrameGapTable[4][SpeedCount] = {
    {29, 15, 8, 4, 3, 3, 2, 2, 2},
    {32, 16, 9, 5, 4, 3, 2, 2, 2},
    {35, 18, 9, 5, 4, 3, 2, 2, 2},
    {37, 19, 10, 6, 4, 3, 2, 2, 2},
};

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int speedIndexOf(int baud) {
    constexpr int limits[] = {2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    int index = 0;
    for (int limit : limits)
        if (baud >= limit)
            ++index;
    return index;
}

int bitsPerCharacter(const platform::LineSettings& line) {
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return std::clamp(bits, 9, 12);
}

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

} // namespace

TModThread::TModThread(UiHooks& ui) : ui_(ui) {
    refreshStatusTexts(PortClosed);
    worker_ = std::thread([this] { Run(); });
}

TModThread::~TModThread() {
    SetStatusChangeHandler(nullptr);
    owner_ = nullptr;
    traceView_ = nullptr;
    monitorView_ = nullptr;
    leaveIdleWait();
    ClosePort();
    terminate_ = true;
    StopEvent.set();
    // The worker may be waiting for the user-interface thread to run something for it.
    waitUntil([this] { return finished_.load(); });
    worker_.join();
}

// ---- Ports ----

bool TModThread::OpenPort(int n, int speed, int dataBits, int parity, int stopBits) {
    if (n == 0) {
        closeBeforeOpen();
        return true;
    }
    const std::string path = platform::portDevicePath(n);
    return openAt(path, n, speed, dataBits, parity, stopBits);
}

bool TModThread::OpenDevice(const std::string& path, int speed, int dataBits, int parity, int stopBits) {
    const int n = platform::portNumberOf(path);
    return openAt(path, n != 0 ? n : DirectPortNumber, speed, dataBits, parity, stopBits);
}

bool TModThread::openAt(const std::string& path, int n, int speed, int dataBits, int parity, int stopBits) {
    closeBeforeOpen();
    tryCount_ = 0;
    portNumber_ = n;
    storeIndexes(speed, dataBits, parity, stopBits);

    auto port = std::make_unique<platform::SerialPort>();
    if (path.empty()) {
        openError_ = "No device node for COM" + std::to_string(n);
        openErrorNumber_ = ENOENT;
        return false;
    }
    if (!port->open(path)) {
        openError_ = path + ": " + port->lastErrorText();
        openErrorNumber_ = port->lastError();
        return false;
    }
    openError_.clear();
    openErrorNumber_ = 0;
    port_ = std::move(port);
    savedInterval_ = port_->intervalTimeout();
    savedTotal_ = port_->totalTimeout();
    ApplyTimeouts();
    ApplyLineSettings();
    // The line settings may have changed the frame gap the interval time-out comes from.
    ApplyTimeouts();

    portHandle_ = port_.get();
    portHandshake_ = 2;
    WakeEvent.set();
    waitUntil([this] { return linkState_ == Idle || portHandshake_ != 2; });
    return true;
}

// Without a port to close, a port number left by a failed open is dropped, not remembered.
void TModThread::closeBeforeOpen() {
    if (port_) {
        ClosePort();
        return;
    }
    leaveIdleWait();
    portNumber_ = 0;
}

void TModThread::ClosePort() {
    leaveIdleWait();
    if (portNumber_ != 0)
        previousPortNumber_ = portNumber_;
    portNumber_ = 0;
    if (!port_)
        return;
    portHandshake_ = 1;
    WakeEvent.set();
    // A response read may hold the worker for the whole response time-out.
    port_->cancelRead();
    // Only once the worker has let go of the port may it be closed.
    waitUntil([this] { return portHandshake_ == 0; });
    portHandle_ = nullptr;
    port_->purgeInput();
    port_->setTimeouts(savedInterval_, savedTotal_);
    port_->close();
    port_.reset();
}

bool TModThread::AutoOpen() {
    if (portNumber_ != 0)
        return true;
    for (int n = 1; n <= 255; ++n) {
        if (OpenPort(n, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_)) {
            SetLinkState(Idle);
            return true;
        }
    }
    portNumber_ = 0;
    return false;
}

void TModThread::storeIndexes(int speed, int dataBits, int parity, int stopBits) {
    if (inRange(speed, 0, SpeedCount - 1))
        speedIndex_ = speed;
    if (inRange(dataBits, 0, 1))
        dataBitsIndex_ = dataBits;
    if (inRange(parity, 0, 2))
        parityIndex_ = parity;
    if (inRange(stopBits, 0, 1))
        stopBitsIndex_ = stopBits;
}

// ---- Line settings and time-outs ----

std::string TModThread::SettingsString() const {
    static const char parities[] = {'N', 'E', 'O'};
    return std::string(SpeedTexts[speedIndex_]) + "," + parities[parityIndex_] + "," +
           (dataBitsIndex_ == 0 ? "8" : "7") + "," + (stopBitsIndex_ == 0 ? "1" : "2");
}

void TModThread::SetSpeedIndex(int index) {
    changeLineSetting(speedIndex_, index, SpeedCount);
}
void TModThread::SetDataBitsIndex(int index) {
    changeLineSetting(dataBitsIndex_, index, 2);
}
void TModThread::SetParityIndex(int index) {
    changeLineSetting(parityIndex_, index, 3);
}
void TModThread::SetStopBitsIndex(int index) {
    changeLineSetting(stopBitsIndex_, index, 2);
}

void TModThread::changeLineSetting(std::atomic<int>& field, int index, int count) {
    if (!inRange(index, 0, count - 1))
        return;
    leaveIdleWait();
    stateChanged(linkState_);
    field = index;
    if (!port_)
        return;
    if (linkState_ != Idle) {
        // A transaction in flight cannot survive new line settings: it goes on with its next attempt.
        leaveIdleWait();
        SetLinkState(Idle);
        lastResult_ = modbus::ResultAborted;
        // The read still under way would take the reply to the next attempt.
        port_->cancelRead();
    }
    ApplyLineSettings();
    ApplyTimeouts();
}

void TModThread::ApplyLineSettings() {
    const std::string settings = SettingsString();
    platform::LineSettings parsed;
    if (!platform::parseSettingsString(settings, parsed)) {
        ui_.showError("ModThread BuildCommDCB - GetLastError", platform::errorText(EINVAL));
    } else if (!port_->applySettings(settings)) {
        ui_.showError("ModThread SetCommState - GetLastError", port_->lastErrorText());
    } else {
        // A pseudo-terminal or an adapter without modem lines has nothing to switch: not an error.
        port_->setDtr(true);
        if (manualRts_)
            port_->setRts(false);
        else
            port_->setRtsToggle(true);
        ApplyTimeouts();
    }
    const platform::LineSettings line = port_->settings();
    const int row = bitsPerCharacter(line) - 9;
    const int column = speedIndexOf(line.baud);
    charTime_ = CharTimeTable[row][column];
    frameGap_ = FrameGapTable[row][column];
}

void TModThread::ApplyTimeouts() {
    int interval = rtuTimeout_;
    if (interval == 0 && protocol_ == modbus::Rtu)
        interval = (frameGap_ < 16 && manualRts_) ? 16 : frameGap_.load();
    else if (interval == 0)
        interval = 50;
    intervalTimeout_ = interval;
    if (port_ && !port_->setTimeouts(interval, responseTimeout_))
        ui_.showError("ModThread SetCommTimeouts - GetLastError", port_->lastErrorText());
}

void TModThread::SetTries(int tries) {
    if (inRange(tries, 1, 10))
        tries_ = tries;
}

void TModThread::SetResponseTimeout(int milliseconds) {
    if (!inRange(milliseconds, 1, 9999))
        return;
    responseTimeout_ = milliseconds;
    ApplyTimeouts();
}

void TModThread::SetRtuTimeout(int milliseconds) {
    if (!inRange(milliseconds, 0, 9999))
        return;
    rtuTimeout_ = milliseconds;
    ApplyTimeouts();
}

// ---- Link state and status texts ----

void TModThread::leaveIdleWait() {
    waitAllowed_ = false;
    WakeEvent.set();
}

void TModThread::waitUntil(const std::function<bool()>& done) {
    while (!done())
        ui_.pump(PumpTick);
}

void TModThread::SetLinkState(TLinkState state) {
    linkState_ = state;
    stateChanged(state);
}

// The worker moves on only from the state it left: the user-interface thread may have forced the
// link to Idle meanwhile (new line settings, the bus watchdog), and that must stand.
bool TModThread::moveState(TLinkState from, TLinkState to) {
    if (!linkState_.compare_exchange_strong(from, to))
        return false;
    stateChanged(to);
    return true;
}

void TModThread::stateChanged(TLinkState state) {
    waitAllowed_ = state == PortClosed || state == Idle;
    if (!waitAllowed_)
        WakeEvent.set();
    refreshStatusTexts(state);
    ui_.wake();
    bool handled;
    {
        std::lock_guard lock(statusMutex_);
        handled = static_cast<bool>(statusChangeHandler_);
    }
    // Looked up again on the user-interface thread: it may have been taken away while this call
    // waited there.
    if (handled)
        ui_.runOnUiThread([this] { runStatusChangeHandler(); });
}

void TModThread::runStatusChangeHandler() {
    std::function<void()> handler;
    {
        std::lock_guard lock(statusMutex_);
        handler = statusChangeHandler_;
    }
    if (handler)
        handler();
}

void TModThread::refreshStatusTexts(TLinkState state) {
    std::lock_guard lock(statusMutex_);
    tryText_ = std::to_string(tryCount_);
    switch (state) {
    case PortClosed:
        stateText_ = "ModMaster: Port not opened";
        break;
    case Sending:
        stateText_ = "ModMaster: Sending";
        break;
    case Receiving:
        stateText_ = "ModMaster: Receiving";
        break;
    default:
        stateText_ = "ModMaster: Idle";
    }
    const int result = lastResult_;
    if (result == modbus::ResultBusy)
        return;
    lastResultText_ = "Last Result: " + modbus::resultText(result, exceptionCode_);
    if (result == modbus::ResultWriteException || result == modbus::ResultReadException)
        lastResultText_ += " (error code " + std::to_string(exceptionCode_) + ")";
}

std::string TModThread::TryText() const {
    std::lock_guard lock(statusMutex_);
    return tryText_;
}

std::string TModThread::StateText() const {
    std::lock_guard lock(statusMutex_);
    return stateText_;
}

std::string TModThread::LastResultText() const {
    std::lock_guard lock(statusMutex_);
    return lastResultText_;
}

void TModThread::SetStatusChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(statusMutex_);
    statusChangeHandler_ = std::move(handler);
}

void TModThread::SetMonitorView(TextView* view) {
    monitorView_ = view;
    // The worker looks at the bus regularly only while a monitor is attached.
    WakeEvent.set();
}

void TModThread::showErrorFromWorker(const std::string& title, const std::string& text) {
    ui_.runOnUiThread([this, title, text] { ui_.showError(title, text); });
}

// ---- The transaction procedure ----

int TModThread::ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) {
    Request request;
    request.slave = slave;
    request.size = size;
    request.reg = reg;
    request.destination = destination;
    return Transact(request);
}

int TModThread::WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) {
    Request request;
    request.write = true;
    request.slave = slave;
    request.size = size;
    request.reg = reg;
    request.source = source;
    return Transact(request);
}

int TModThread::Transact(const Request& request) {
    clearTrace();
    if (linkState_ != Idle) {
        appendTrace(modbus::resultText(modbus::ResultBusy));
        return 1;
    }
    lastResult_ = modbus::ResultBusy;
    exceptionCode_ = 0;
    // A size of 0 would ask for no registers at all: as invalid as one above 255.
    if (request.size < 1 || request.size > modbus::MaxValueSize) {
        lastResult_ = modbus::ResultInvalidRequest;
        appendTrace(modbus::resultText(lastResult_));
        return 2;
    }
    leaveIdleWait();

    const int quantity = modbus::registerCount(request.size);
    modbus::Expectation expected;
    expected.protocol = protocol_;
    expected.commMode = commMode_;
    expected.slave = request.slave;
    expected.reg = request.reg;
    expected.quantity = quantity;
    expected.write = request.write;
    modbus::Bytes binary;
    if (request.write) {
        expected.function = modbus::writeFunction(commMode_);
        binary = modbus::writeRequest(request.slave, expected.function, request.reg,
                                      modbus::writeData(request.source, request.size, commMode_));
    } else {
        expected.function = modbus::readFunction(commMode_);
        binary = modbus::readRequest(request.slave, expected.function, request.reg, quantity);
    }
    modbus::Bytes frame;
    if (!modbus::encodeFrame(binary, protocol_, frame)) {
        lastResult_ = modbus::ResultUnknownProtocol;
        appendTrace(modbus::resultText(lastResult_));
        return 2;
    }

    tryCount_ = 0;
    while (tryCount_ + 1 <= tries_) {
        ++tryCount_;
        appendTrace(modbus::timeStamp() + " S= " + modbus::frameText(frame.data(), frame.size(), protocol_));
        lastResult_ = modbus::ResultBusy;
        if (!Send(frame)) {
            lastResult_ = modbus::ResultSendingError;
            SetLinkState(Idle);
            appendTrace("\r\n" + modbus::resultText(lastResult_));
            return 2;
        }
        if (!awaitResponse()) {
            lastResult_ = modbus::ResultAborted;
            appendTrace("\r\nError on communications bus");
            SetLinkState(Idle);
            port_->cancelRead();
            return 2;
        }
        const TLinkState state = linkState_;
        if (state == NoResponse) {
            lastResult_ = modbus::ResultResponseTimeout;
            appendTrace("\r\n" + modbus::resultText(lastResult_));
        } else if (state == SendError) {
            lastResult_ = modbus::ResultAborted;
            SetLinkState(Idle);
            appendTrace("\r\nError");
            return 2;
        } else if (state == Received) {
            const size_t count = receivedCount_;
            appendTrace("\r\n" + modbus::timeStamp() +
                        " R= " + modbus::frameText(receiveBuffer_.data(), count, protocol_));
            modbus::Bytes decoded;
            uint8_t exception = 0;
            const int result =
                modbus::validateResponse(expected, receiveBuffer_.data(), count, decoded, exception);
            lastResult_ = result;
            exceptionCode_ = exception;
            SetLinkState(Idle);
            if (result == modbus::ResultWriteException || result == modbus::ResultReadException) {
                // The device understood and refused: asking again would not change its mind.
                appendTrace("\r\n" + modbus::exceptionText(exception));
                return 2;
            }
            appendTrace("\r\n" + modbus::resultText(result));
            if (result == modbus::ResultSuccess) {
                if (!request.write)
                    modbus::deliverReadValue(decoded, protocol_, commMode_, request.size,
                                             request.destination);
                return 0;
            }
        }
        // Any other state: the worker was forced to Idle (new line settings) or lost its port.
        appendTrace("\r\n\r\n");
    }
    tryCount_ = tries_;
    SetLinkState(Idle);
    return 2;
}

// Waits while the worker sends and receives; false when the bus watchdog ran out.
bool TModThread::awaitResponse() {
    const int64_t start = writeDoneMs_;
    for (;;) {
        const TLinkState state = linkState_;
        if (state != Sending && state != Receiving)
            return true;
        const int64_t left = start + BusWatchdogMs - nowMs();
        if (left < 0)
            return false;
        ui_.pump(static_cast<int>(std::min<int64_t>(left + 1, PumpTick)));
    }
}

bool TModThread::Send(const modbus::Bytes& frame) {
    const TLinkState state = linkState_;
    if (!port_ || state == Sending || state == Receiving || state == Received) {
        SetLinkState(SendError);
        return false;
    }
    writing_ = true;
    SetLinkState(Sending);
    // A bus monitor read still under way would take the reply. The worker's own response read comes
    // only after the write, so this cannot reach it.
    port_->cancelRead();
    port_->purgeInput();
    if (manualRts_)
        port_->setRts(true);
    size_t written = 0;
    const bool ok = port_->write(frame.data(), frame.size(), &written);
    writeDoneMs_ = nowMs();
    if (!ok) {
        const std::string error = port_->lastErrorText();
        SetLinkState(SendError);
        writing_ = false;
        WakeEvent.set();
        ui_.showError("ModThread WriteFile - GetLastError", error);
        return false;
    }
    if (written < frame.size()) {
        SetLinkState(SendError);
        writing_ = false;
        WakeEvent.set();
        return false;
    }
    writing_ = false;
    WakeEvent.set();
    return true;
}

void TModThread::clearTrace() {
    traceText_.clear();
    traceChanged();
}

void TModThread::appendTrace(const std::string& text) {
    traceText_ += text;
    traceChanged();
}

void TModThread::traceChanged() {
    if (!traceView_)
        return;
    if (traceText_.empty()) {
        const std::string shown = traceView_->text();
        traceBase_ = memoRemember_ && !shown.empty() ? shown + "\r\n" : std::string();
    }
    traceView_->setText(traceBase_ + traceText_);
}

// ---- The worker ----

// States in which the worker has nothing to do until it is woken.
bool TModThread::mayRest(TLinkState state) const {
    return waitAllowed_ || (state != PortClosed && state != Sending && state != Receiving);
}

void TModThread::Run() {
    while (!terminate_) {
        const TLinkState state = linkState_;
        if (mayRest(state)) {
            std::optional<std::chrono::milliseconds> limit;
            if (state == Idle && monitorView_)
                limit = std::chrono::milliseconds(50);
            waiting_ = true;
            AutoResetEvent::waitAny(StopEvent, WakeEvent, limit);
            waiting_ = false;
            if (terminate_)
                break;
        }
        workerPass();
    }
    finished_ = true;
    ui_.wake();
}

void TModThread::workerPass() {
    platform::SerialPort* port = portHandle_;
    if (!port) {
        SetLinkState(PortClosed);
        return;
    }
    // Taken before the hand-over and the state are looked at: the user-interface thread changes
    // them first and cancels reads after, so a read decided on here never misses that cancel.
    const platform::SerialPort::ReadMark mark = port->readMark();
    if (portHandshake_ != 2) {
        // The link is closed before the close request is acknowledged, so the user-interface thread
        // never finds it Idle without a port. An open just being handed over is never undone.
        linkState_ = PortClosed;
        int closing = 1;
        portHandshake_.compare_exchange_strong(closing, 0);
        stateChanged(PortClosed);
        return;
    }
    size_t waiting = 0;
    port->clearErrors(&waiting);
    switch (linkState_.load()) {
    case PortClosed:
        moveState(PortClosed, Idle);
        break;
    case Idle:
        if (monitorView_ && waiting > 0)
            monitorBus(*port, mark);
        break;
    case Sending:
        finishSending(*port);
        break;
    case Receiving:
        collectResponse(*port, mark);
        break;
    default:
        break;
    }
}

void TModThread::finishSending(platform::SerialPort& port) {
    while (writing_ && linkState_ == Sending && !terminate_)
        WakeEvent.wait(std::chrono::milliseconds(PumpTick));
    port.waitTransmitEmpty();
    // The last character must be off the wire before RTS drops.
    const int64_t until = writeDoneMs_ + charTime_ + 10;
    const int64_t now = nowMs();
    if (until > now)
        std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
    if (manualRts_)
        port.setRts(false);
    if (linkState_ != Sending)
        return;
    receiveBuffer_.fill(0);
    receivedCount_ = 0;
    moveState(Sending, Receiving);
}

void TModThread::collectResponse(platform::SerialPort& port, platform::SerialPort::ReadMark mark) {
    size_t got = 0;
    if (!port.read(receiveBuffer_.data(), receiveBuffer_.size(), &got, mark))
        showErrorFromWorker("ModThread ReadFile - GetLastError", port.lastErrorText());
    receivedCount_ = got;
    moveState(Receiving, got > 0 ? Received : NoResponse);
}

void TModThread::monitorBus(platform::SerialPort& port, platform::SerialPort::ReadMark mark) {
    size_t got = 0;
    if (!port.read(receiveBuffer_.data(), receiveBuffer_.size(), &got, mark))
        showErrorFromWorker("ModThread ReadFile - GetLastError", port.lastErrorText());
    if (got == 0)
        return;
    const std::string block = monitorBlock(receiveBuffer_.data(), got);
    ui_.runOnUiThread([this, block] {
        monitorText_ = block;
        if (TextView* view = monitorView_)
            view->appendToLastLine(block);
    });
}

std::string TModThread::monitorBlock(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        const bool lineEnded =
            (monitorPrevious_ == '\r' && c != '\n') || monitorPrevious_ == '\n' || monitorPrevious_ == '\f';
        if (lineEnded)
            text += "\r\n";
        if (c == '\r')
            text += "<CR>";
        else if (c == '\n')
            text += "<LF>";
        else if (c == '\f')
            text += "<FF>";
        else if (c == '\t')
            text += "<TAB>";
        else if (c >= 0x20 && c < 0x7F)
            text += static_cast<char>(c);
        else
            text += std::string("<0x") + digits[c >> 4] + digits[c & 0x0F] + ">";
        monitorPrevious_ = c;
    }
    return text;
}
