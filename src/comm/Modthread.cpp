#include "comm/Modthread.h"

#include "platform/ErrorText.h"
#include "platform/NetworkAddress.h"
#include "platform/Rfc2217Line.h"
#include "platform/SerialPort.h"
#include "platform/TcpLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the user-interface thread waits in one pump before it looks again.
constexpr int PumpTick = 50;
// How often bytes arriving before the reply can begin are looked for, at most.
constexpr int64_t MinimumDropPollMicros = 100;
// How often a drain of the input looks for new bytes.
constexpr int DrainTick = 5;
// A transaction whose worker has not finished this long after the write is given up.
constexpr int BusWatchdogMs = 5000;
// What a request's bytes may take beyond their wire time to be taken by the port and leave it: a
// loaded machine is slow to schedule, a line that takes nothing at all is stuck.
constexpr int LineMarginMs = 1000;

// What a serial line reached over the network may pause mid-frame beyond the line's own pauses.
constexpr int NetworkPauseMs = 100;

// Indexed by bits per character (9..12) and speed index, in ms.
using portsettings::SpeedCount;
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

// Errors after which the handle is of no more use: the device behind it went (its side of the line
// closed, its adapter pulled). A device back on the same port is reached only through a new handle.
bool lineGone(int error) {
    switch (error) {
    case EIO:
    case ENODEV:
    case ENXIO:
    case EBADF:
    case EPIPE:
        return true;
    default:
        return false;
    }
}

int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

} // namespace

TModThread::TModThread(UiHooks& ui) : ui_(ui) {
    refreshStatusTexts();
    worker_ = std::thread([this] { Run(); });
}

TModThread::~TModThread() {
    alive_.reset();
    SetStatusChangeHandler(nullptr);
    letGo_ = nullptr;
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
    // An open asked for while another waits for its connection (a second click on Connect) would
    // leave two lines to one worker.
    if (opening_) {
        openError_ = path + ": " + platform::errorText(EALREADY);
        openErrorNumber_ = EALREADY;
        return false;
    }
    closeBeforeOpen();
    opening_ = true;
    closeAfterOpen_ = false;
    const bool opened = openNow(path, n, speed, dataBits, parity, stopBits);
    opening_ = false;
    // A close asked for while the line connected (its adapter's port list changed, Release) wins.
    if (opened && closeAfterOpen_) {
        ClosePort();
        openError_ = path + ": " + platform::errorText(ECANCELED);
        openErrorNumber_ = ECANCELED;
        return false;
    }
    return opened;
}

bool TModThread::openNow(const std::string& path, int n, int speed, int dataBits, int parity, int stopBits) {
    tryCount_ = 0;
    portNumber_ = n;
    storeIndexes(speed, dataBits, parity, stopBits);

    if (path.empty()) {
        openError_ = "No device node for COM" + std::to_string(n);
        openErrorNumber_ = ENOENT;
        return false;
    }
    auto port = openLine(path);
    if (!port) {
        openError_ = path + ": not a network port (HOST:PORT)";
        openErrorNumber_ = EINVAL;
        return false;
    }
    if (!port->isOpen()) {
        // The lock another program holds is the one refusal the system's text does not explain.
        openError_ = path + ": " +
                     (port->lastError() == EBUSY && !network_
                          ? "in use by another program (" + port->lastErrorText() + ")"
                          : port->lastErrorText());
        openErrorNumber_ = port->lastError();
        return false;
    }
    openError_.clear();
    openErrorNumber_ = 0;
    portFailureShown_ = false;
    lineGone_ = false;
    portPath_ = path;
    port_ = std::move(port);
    savedInterval_ = port_->intervalTimeout();
    savedTotal_ = port_->totalTimeout();
    ApplyTimeouts();
    ApplyLineSettings();
    // The line settings may have changed the frame gap the interval time-out comes from.
    ApplyTimeouts();

    portHandle_ = port_.get();
    portHandshake_ = HandshakeOpen;
    WakeEvent.set();
    waitUntil([this] { return linkState_ == Idle || portHandshake_ != HandshakeOpen; });
    // The end of a reply to an earlier user of the line may still be arriving.
    drainInput(intervalTimeout_);
    staleReplyPossible_ = false;
    return true;
}

// The line behind a port name, opened (or not: isOpen() says, lastError() why): a network port for
// the three network names, a serial port for everything else. nullptr for a network name that does
// not read as one.
std::unique_ptr<platform::Line> TModThread::openLine(const std::string& path) {
    network_ = platform::NetworkAddress::looksLikeOne(path);
    modbusTcp_ = false;
    if (!network_) {
        auto port = std::make_unique<platform::SerialPort>();
        port->open(path);
        return port;
    }
    const auto address = platform::NetworkAddress::parse(path);
    if (!address)
        return nullptr;
    using Kind = platform::NetworkAddress::Kind;
    modbusTcp_ = address->kind == Kind::ModbusTcp;
    auto line = address->kind == Kind::Rfc2217 ? std::make_unique<platform::Rfc2217Line>()
                                               : std::make_unique<platform::TcpLine>();
    connectPumping(*line, address->host, address->port);
    return line;
}

// Resolving the host and connecting may take the whole connect time-out: they run on a thread of
// their own while the window goes on repainting, as it does while a transaction waits.
void TModThread::connectPumping(platform::TcpLine& line, const std::string& host, int port) {
    const int timeout = connectTimeout_;
    std::atomic<bool> done = false;
    std::thread connecting([&] {
        line.open(host, port, timeout);
        done = true;
        ui_.wake();
    });
    waitUntil([&] { return done.load(); });
    connecting.join();
}

void TModThread::SetConnectTimeout(int milliseconds) {
    if (portsettings::ConnectTimeoutRange.contains(milliseconds))
        connectTimeout_ = milliseconds;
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
    if (opening_) {
        closeAfterOpen_ = true;
        return;
    }
    if (!MayWaitForWorker()) {
        std::weak_ptr<bool> alive = alive_;
        WhenMayWaitForWorker([this, alive] {
            if (alive.lock())
                ClosePort();
        });
        return;
    }
    leaveIdleWait();
    if (portNumber_ != 0)
        previousPortNumber_ = portNumber_;
    portNumber_ = 0;
    if (!port_)
        return;
    portHandshake_ = HandshakeClosing;
    WakeEvent.set();
    // A response read may hold the worker for the whole response time-out.
    port_->cancelRead();
    // Only once the worker has let go of the port may it be closed.
    waitUntil([this] { return portHandshake_ == HandshakeReleased; });
    portHandle_ = nullptr;
    port_->purgeInput();
    port_->setTimeouts(savedInterval_, savedTotal_);
    port_->close();
    port_.reset();
}

// Between transactions the line may have hung up without any transfer to fail on it.
bool TModThread::lineWentAway() {
    if (!lineGone_ && port_ && port_->hungUp())
        lineGone_ = true;
    return lineGone_;
}

// The port whose device went is opened anew once a device is back on its number, possibly behind
// another node. Until then the dead handle stays: its failure is the one the caller hears of. False
// when the port could not be opened again.
bool TModThread::reopenGoneLine() {
    const int n = portNumber_;
    if (n == DirectPortNumber)
        return true;
    const std::string path = platform::portDevicePath(n);
    if (path.empty() || !platform::SerialPort().open(path))
        return true;
    ClosePort();
    return openAt(path, n, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_);
}

bool TModThread::AutoOpen() {
    if (portNumber_ != 0)
        return true;
    for (int n = 1; n <= portsettings::PortNumberRange.high; ++n) {
        if (OpenPort(n, speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_)) {
            SetLinkState(Idle);
            return true;
        }
    }
    portNumber_ = 0;
    return false;
}

void TModThread::storeIndexes(int speed, int dataBits, int parity, int stopBits) {
    if (portsettings::SpeedIndexRange.contains(speed))
        speedIndex_ = speed;
    if (portsettings::DataBitsIndexRange.contains(dataBits))
        dataBitsIndex_ = dataBits;
    if (portsettings::ParityIndexRange.contains(parity))
        parityIndex_ = parity;
    if (portsettings::StopBitsIndexRange.contains(stopBits))
        stopBitsIndex_ = stopBits;
}

// ---- Line settings and time-outs ----

std::string TModThread::SettingsString() const {
    return portsettings::SettingsString(speedIndex_, dataBitsIndex_, parityIndex_, stopBitsIndex_);
}

void TModThread::SetSpeedIndex(int index) {
    changeLineSetting(speedIndex_, index, portsettings::SpeedIndexRange);
}
void TModThread::SetDataBitsIndex(int index) {
    changeLineSetting(dataBitsIndex_, index, portsettings::DataBitsIndexRange);
}
void TModThread::SetParityIndex(int index) {
    changeLineSetting(parityIndex_, index, portsettings::ParityIndexRange);
}
void TModThread::SetStopBitsIndex(int index) {
    changeLineSetting(stopBitsIndex_, index, portsettings::StopBitsIndexRange);
}

void TModThread::changeLineSetting(std::atomic<int>& field, int index, portsettings::Range range) {
    if (!range.contains(index))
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
    // The tables have rows for 9 to 12 bits a character.
    const int row = std::clamp(platform::bitsPerCharacter(line), 9, 12) - 9;
    const int column = portsettings::SpeedIndexAtMost(line.baud);
    charTime_ = CharTimeTable[row][column];
    frameGap_ = FrameGapTable[row][column];
    characterMicros_ = platform::characterMicros(line);
}

void TModThread::ApplyTimeouts() {
    int interval = rtuTimeout_;
    // A Modbus TCP frame ends at the length its header gives; a pause between its segments is the
    // network's, not an end of frame.
    if (modbusTcp_)
        interval = 0;
    else if (interval == 0 && protocol_ == modbus::Rtu)
        interval = (frameGap_ < 16 && manualRts_) ? 16 : frameGap_.load();
    else if (interval == 0)
        interval = 50;
    // A device server passes the line on in packets of its own timing, the network adds its own
    // delays: a pause between packets is no end of frame. A whole frame still ends the read at once.
    if (network_ && !modbusTcp_)
        interval += NetworkPauseMs;
    intervalTimeout_ = interval;
    if (port_ && !port_->setTimeouts(interval, responseTimeout_))
        ui_.showError("ModThread SetCommTimeouts - GetLastError", port_->lastErrorText());
}

void TModThread::SetTries(int tries) {
    if (portsettings::TriesRange.contains(tries))
        tries_ = tries;
}

void TModThread::SetResponseTimeout(int milliseconds) {
    if (!portsettings::ResponseTimeoutRange.contains(milliseconds))
        return;
    responseTimeout_ = milliseconds;
    ApplyTimeouts();
}

void TModThread::SetRtuTimeout(int milliseconds) {
    if (!portsettings::RtuTimeoutRange.contains(milliseconds))
        return;
    rtuTimeout_ = milliseconds;
    ApplyTimeouts();
}

// ---- Link state and status texts ----

void TModThread::leaveIdleWait() {
    waitAllowed_ = false;
    WakeEvent.set();
}

// Throws away whatever arrives until the line has been silent for quietMs; a line that never falls
// silent is given up after the bus watchdog time.
void TModThread::drainInput(int quietMs) {
    const int64_t start = nowMs();
    int64_t lastArrival = start;
    for (;;) {
        size_t waiting = 0;
        if (!port_ || !port_->clearErrors(&waiting))
            return;
        const int64_t now = nowMs();
        if (waiting > 0) {
            port_->purgeInput();
            lastArrival = now;
        }
        const int64_t left = lastArrival + quietMs - now;
        if (left <= 0 || now - start >= BusWatchdogMs)
            return;
        ui_.pump(static_cast<int>(std::min<int64_t>(left, DrainTick)));
    }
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
    refreshStatusTexts();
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

// The texts follow the state as it is now, not the state of the change that called: the worker's
// refresh for a change may run after the user-interface thread has moved the link on.
void TModThread::refreshStatusTexts() {
    std::lock_guard lock(statusMutex_);
    const TLinkState state = linkState_;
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
    lastResultText_ = "Last Result: " + modbus::resultTextWithCode(result, exceptionCode_);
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

void TModThread::ReleaseHolder() {
    // Taken out first: letting go clears the holder, which must not destroy the call under way.
    LetGo letGo = std::move(letGo_);
    letGo_ = nullptr;
    if (letGo)
        letGo();
}

// A line that failed fails every read and write after: the user hears of it once, until the port is
// opened again or a transaction gets through.
bool TModThread::firstPortFailure() {
    return !portFailureShown_.exchange(true);
}

void TModThread::showErrorFromWorker(const std::string& title, const std::string& text) {
    if (firstPortFailure())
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

// A transaction: build the frame, make up to Tries() attempts, each sending it and checking the
// response, and leave the link Idle.
int TModThread::Transact(const Request& request) {
    clearTrace();
    if (cancelled_) {
        exceptionCode_ = 0;
        return refuse(modbus::ResultAborted);
    }
    const TLinkState state = linkState_;
    if ((state == Idle || state == PortClosed) && portNumber_ != 0 && lineWentAway() && !reopenGoneLine()) {
        exceptionCode_ = 0;
        notePortError(openErrorNumber_, openError_);
        return refuse(modbus::ResultSendingError);
    }
    if (linkState_ != Idle) {
        appendTrace(modbus::resultText(modbus::ResultBusy));
        return BusInterface::TransferBusy;
    }
    lastResult_ = modbus::ResultBusy;
    exceptionCode_ = 0;
    notePortError(0, {});
    // A size of 0 would ask for no registers at all: as invalid as one above 255.
    if (request.size < 1 || request.size > modbus::MaxValueSize)
        return refuse(modbus::ResultInvalidRequest);
    leaveIdleWait();

    modbus::Expectation expected;
    modbus::Bytes frame;
    if (!buildFrame(request, expected, frame))
        return refuse(modbus::ResultUnknownProtocol);

    responseProtocol_ = expected.protocol;
    unansweredAttempt_ = false;
    tryCount_ = 0;
    stats_.transactionStarted();
    while (tryCount_ + 1 <= tries_ && !cancelled_) {
        ++tryCount_;
        if (modbusTcp_)
            stampTransaction(expected, frame);
        switch (attempt(request, expected, frame)) {
        case Attempt::Succeeded:
            portFailureShown_ = false;
            lineGone_ = false;
            return BusInterface::TransferSuccess;
        case Attempt::Failed:
            return BusInterface::TransferFailed;
        case Attempt::TryAgain:
            break;
        }
    }
    if (cancelled_)
        lastResult_ = modbus::ResultAborted;
    else
        tryCount_ = tries_;
    settle();
    return BusInterface::TransferFailed;
}

// A transaction that cannot start: nothing is sent.
int TModThread::refuse(int result) {
    lastResult_ = result;
    appendTrace(modbus::resultText(result));
    return BusInterface::TransferFailed;
}

// The encoded request and what its response is checked against; false for an unknown protocol.
bool TModThread::buildFrame(const Request& request, modbus::Expectation& expected,
                            modbus::Bytes& frame) const {
    const int quantity = modbus::registerCount(request.size);
    expected.protocol = framing();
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
    if (modbusTcp_) {
        frame = modbus::encodeTcpFrame(binary, transaction_);
        return true;
    }
    return modbus::encodeFrame(binary, protocol_, frame);
}

// Each attempt a transaction of its own: a late reply to an earlier one is then told apart.
void TModThread::stampTransaction(modbus::Expectation& expected, modbus::Bytes& frame) {
    ++transaction_;
    expected.transaction = transaction_;
    frame[0] = static_cast<uint8_t>(transaction_ >> 8);
    frame[1] = static_cast<uint8_t>(transaction_ & 0xFF);
    responseTransaction_ = transaction_;
}

// Sends the frame and waits for the worker to finish with the response.
TModThread::Attempt TModThread::attempt(const Request& request, const modbus::Expectation& expected,
                                        const modbus::Bytes& frame) {
    drainStaleReply();
    appendTrace(modbus::timeStamp() + " S= " + modbus::frameText(frame.data(), frame.size(), framing()));
    lastResult_ = modbus::ResultBusy;
    // Until a reply has passed its checks, this attempt's reply may yet come.
    staleReplyPossible_ = true;
    if (!Send(frame)) {
        lastResult_ = modbus::ResultSendingError;
        settle();
        appendTrace("\r\n" + modbus::resultText(lastResult_));
        return Attempt::Failed;
    }
    if (traffic_)
        traffic_->requestSent(frame, framing());
    if (!awaitResponse()) {
        lastResult_ = modbus::ResultAborted;
        appendTrace(cancelled_ ? "\r\n" + modbus::resultText(lastResult_) : "\r\nError on communications bus");
        settle();
        if (port_)
            port_->cancelRead();
        return Attempt::Failed;
    }
    recordAttempt();
    const Attempt outcome = finishAttempt(request, expected);
    if (outcome == Attempt::TryAgain)
        appendTrace("\r\n\r\n");
    return outcome;
}

void TModThread::recordAttempt() {
    const bool retry = tryCount_ > 1;
    if (linkState_ == Received)
        stats_.answered(std::chrono::microseconds(responseMicros_.load()), retry);
    else if (linkState_ == NoResponse && portErrno_ == 0)
        stats_.timedOut(retry);
}

// A read reply does not name its register: the reply to an attempt given up (no reply in time, or one
// that failed its checks) may still come, and would pass for the answer to the next request. Before
// that request the line must have been quiet for as long as a reply may take. After a good reply
// nothing is waited for, unless bytes came in behind it (a reply sent twice, an echo on the line):
// the rest of them must have passed before the request goes, or they would be taken for its answer.
// Over Modbus TCP a late reply names the transaction it answers and is dropped when it comes.
void TModThread::drainStaleReply() {
    if ((staleReplyPossible_ && !modbusTcp_) || inputWaiting())
        drainInput(responseTimeout_);
    staleReplyPossible_ = false;
}

bool TModThread::inputWaiting() {
    size_t waiting = 0;
    return port_ && port_->clearErrors(&waiting) && waiting > 0;
}

// Judges the attempt by the state the worker left the link in.
TModThread::Attempt TModThread::finishAttempt(const Request& request, const modbus::Expectation& expected) {
    switch (linkState_.load()) {
    case NoResponse:
        // A connection lost under the read is a port failure, as an adapter pulled out is: the run
        // stops here, and the next transaction connects again.
        if (network_ && portErrno_ != 0) {
            lastResult_ = modbus::ResultAborted;
            settle();
            appendTrace("\r\n" + modbus::resultText(lastResult_));
            return Attempt::Failed;
        }
        unansweredAttempt_ = true;
        lastResult_ = modbus::ResultResponseTimeout;
        appendTrace("\r\n" + modbus::resultText(lastResult_));
        return Attempt::TryAgain;
    case SendError:
        lastResult_ = modbus::ResultAborted;
        settle();
        appendTrace("\r\nError");
        return Attempt::Failed;
    case Received:
        return takeResponse(request, expected);
    default:
        // The port was closed under the transaction (its adapter gone from the list, most likely):
        // nothing more can be sent, and the caller must see the port failed, not a silent device.
        if (!port_) {
            if (portErrno_ == 0)
                notePortError(ENODEV, platform::errorText(ENODEV));
            lastResult_ = modbus::ResultAborted;
            appendTrace("\r\n" + modbus::resultText(lastResult_));
            settle();
            return Attempt::Failed;
        }
        // The worker was forced to Idle (new line settings).
        return Attempt::TryAgain;
    }
}

// Checks the response received and, for a read that succeeded, delivers its value.
TModThread::Attempt TModThread::takeResponse(const Request& request, const modbus::Expectation& expected) {
    const size_t count = receivedCount_;
    if (traffic_)
        traffic_->replyReceived(receiveBuffer_.data(), count, framing(), responseMicros_);
    appendTrace("\r\n" + modbus::timeStamp() +
                " R= " + modbus::frameText(receiveBuffer_.data(), count, framing()));
    modbus::Bytes decoded;
    uint8_t exception = 0;
    const int result = modbus::validateResponse(expected, receiveBuffer_.data(), count, decoded, exception);
    lastResult_ = result;
    exceptionCode_ = exception;
    settle();
    // A whole reply that answered this request: nothing more of it is on its way. Unless an earlier
    // attempt went unanswered: a device that was only slow may have sent this as that attempt's reply,
    // and the reply to this attempt is still to come.
    if (result == modbus::ResultSuccess || modbus::isExceptionResult(result))
        staleReplyPossible_ = unansweredAttempt_;
    if (modbus::isExceptionResult(result)) {
        // The device understood and refused: asking again would not change its mind.
        appendTrace("\r\n" + modbus::exceptionText(exception));
        return Attempt::Failed;
    }
    appendTrace("\r\n" + modbus::resultText(result));
    if (result != modbus::ResultSuccess)
        return Attempt::TryAgain;
    if (!request.write)
        modbus::deliverReadValue(decoded, framing(), commMode_, request.size, request.destination);
    return Attempt::Succeeded;
}

// The link at rest after a transaction: Idle while a port is held, PortClosed without one.
void TModThread::settle() {
    SetLinkState(port_ ? Idle : PortClosed);
}

// Waits while the worker sends and receives; false when the bus watchdog ran out or the transactions
// were cancelled.
bool TModThread::awaitResponse() {
    const int64_t start = writeDoneMs_;
    for (;;) {
        const TLinkState state = linkState_;
        if (state != Sending && state != Receiving)
            return true;
        if (cancelled_)
            return false;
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
    sendingBytes_ = frame.size();
    sentMicros_ = nowMicros();
    const bool ok = port_->write(frame.data(), frame.size(), &written, lineLimitMs(frame.size()));
    writeDoneMs_ = nowMs();
    if (!ok) {
        const std::string error = port_->lastErrorText();
        notePortError(port_->lastError(), error);
        SetLinkState(SendError);
        writing_ = false;
        WakeEvent.set();
        if (firstPortFailure())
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

int TModThread::lineLimitMs(size_t bytes) const {
    return static_cast<int>(static_cast<int64_t>(bytes) * characterMicros_ / 1000) + LineMarginMs;
}

std::string TModThread::PortFailure() const {
    const int error = portErrno_;
    if (error == 0)
        return {};
    std::lock_guard lock(statusMutex_);
    const std::string text = portErrorText_.empty() ? platform::errorText(error) : portErrorText_;
    return (portPath_.empty() ? std::string() : portPath_ + ": ") + text;
}

void TModThread::notePortError(int error, const std::string& text) {
    // Kept past the transaction, unlike the error: the next one opens the port anew.
    if (lineGone(error))
        lineGone_ = true;
    std::lock_guard lock(statusMutex_);
    portErrorText_ = text;
    portErrno_ = error;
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
    platform::Line* port = portHandle_;
    if (!port) {
        SetLinkState(PortClosed);
        return;
    }
    // Taken before the hand-over and the state are looked at: the user-interface thread changes
    // them first and cancels reads after, so a read decided on here never misses that cancel.
    const platform::Line::ReadMark mark = port->readMark();
    if (portHandshake_ != HandshakeOpen) {
        // The link is closed before the close request is acknowledged, so the user-interface thread
        // never finds it Idle without a port. An open just being handed over is never undone.
        linkState_ = PortClosed;
        int closing = HandshakeClosing;
        portHandshake_.compare_exchange_strong(closing, HandshakeReleased);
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

void TModThread::finishSending(platform::Line& port) {
    bool woken = false;
    while (writing_ && linkState_ == Sending && !terminate_)
        woken = WakeEvent.wait(std::chrono::milliseconds(PumpTick)) || woken;
    // A wake taken here may have been meant for the loop (a close request made while the write
    // failed): left taken, the worker would rest past it and the close would wait for ever.
    if (woken)
        WakeEvent.set();
    // The driver knows when the request has left; the reply cannot begin before. Any wait beyond
    // that would only add to every transaction. A request that does not leave in time is a send
    // that failed: the caller must not take the silence after it for the device's.
    const bool drained = port.waitTransmitEmpty(lineLimitMs(sendingBytes_));
    if (manualRts_) {
        // Drained, the last character may still be in the transmitter's shift register: RTS drops
        // one character later, or it would cut that character off the line.
        if (drained)
            std::this_thread::sleep_for(std::chrono::microseconds(characterMicros_.load()));
        port.setRts(false);
    }
    if (!drained) {
        notePortError(port.lastError(), port.lastErrorText());
        // Shown before the state moves on, so the caller has seen the box when its attempt ends.
        if (linkState_ == Sending)
            showErrorFromWorker("ModThread WriteFile - GetLastError", port.lastErrorText());
        moveState(Sending, SendError);
        return;
    }
    if (linkState_ != Sending)
        return;
    if (port.hasWireTime() || assumeWireTime_)
        dropBytesBeforeTheReply(port);
    receiveBuffer_.fill(0);
    receivedCount_ = 0;
    moveState(Sending, Receiving);
}

// No answer to the request can begin before the request has had its wire time to reach the device
// (an RTU device waits out the frame gap on top of it): what arrives until then is something else, the
// copy of a doubled reply trailing it or an echo of the request, and would pass for the answer to a
// read of the same size. It is dropped as it comes, once a character time, until that time is up; a
// thread that wakes too late drops nothing more, for the answer may have begun by then. The reply
// itself cannot have begun meanwhile, so a healthy line pays nothing.
void TModThread::dropBytesBeforeTheReply(platform::Line& port) {
    const int64_t character = characterMicros_;
    const int64_t replyMayBegin = sentMicros_ + static_cast<int64_t>(sendingBytes_) * character;
    const int64_t pollMicros = std::max<int64_t>(character, MinimumDropPollMicros);
    for (int64_t now = nowMicros(); now < replyMayBegin && linkState_ == Sending && !terminate_;
         now = nowMicros()) {
        size_t waiting = 0;
        if (port.clearErrors(&waiting) && waiting > 0)
            port.purgeInput();
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(replyMayBegin - now, pollMicros)));
    }
}

// A response that is whole by its own framing ends the read at once; everything else ends at the
// interval or total time-out, as the line falls silent. Over Modbus TCP the reply to an earlier
// transaction (one given up) is dropped, and the read goes on for this one's.
void TModThread::collectResponse(platform::Line& port, platform::Line::ReadMark mark) {
    const int protocol = responseProtocol_;
    auto whole = [protocol](const uint8_t* data, size_t size) {
        if (protocol == modbus::ModbusTcp) {
            const size_t length = modbus::tcpFrameLength(data, size);
            return length > 0 && size >= length;
        }
        return modbus::responseComplete(data, size, protocol);
    };
    size_t got = 0;
    for (;;) {
        size_t more = 0;
        const bool ok =
            port.read(receiveBuffer_.data() + got, receiveBuffer_.size() - got, &more, mark,
                      [&](const uint8_t*, size_t size) { return whole(receiveBuffer_.data(), got + size); });
        got += more;
        if (!ok) {
            notePortError(port.lastError(), port.lastErrorText());
            showErrorFromWorker("ModThread ReadFile - GetLastError", port.lastErrorText());
            break;
        }
        if (protocol != modbus::ModbusTcp || more == 0)
            break;
        const size_t kept = dropOlderTransactions(got);
        if (kept == got)
            break;
        got = kept;
        if (whole(receiveBuffer_.data(), got))
            break;
    }
    receivedCount_ = got;
    responseMicros_ = nowMicros() - sentMicros_;
    moveState(Receiving, got > 0 ? Received : NoResponse);
}

// Removes the whole Modbus TCP frames at the start of the buffer that answer another transaction;
// returns the bytes left.
size_t TModThread::dropOlderTransactions(size_t got) {
    uint8_t* data = receiveBuffer_.data();
    for (;;) {
        const size_t length = modbus::tcpFrameLength(data, got);
        if (length == 0 || got < length || modbus::tcpTransaction(data) == responseTransaction_)
            return got;
        std::copy(data + length, data + got, data);
        got -= length;
    }
}

void TModThread::monitorBus(platform::Line& port, platform::Line::ReadMark mark) {
    size_t got = 0;
    if (!port.read(receiveBuffer_.data(), receiveBuffer_.size(), &got, mark, nullptr))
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
        else {
            text += "<0x";
            modbus::appendHex(text, c);
            text += ">";
        }
        monitorPrevious_ = c;
    }
    return text;
}
