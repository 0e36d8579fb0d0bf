#pragma once

#include "comm/AutoResetEvent.h"
#include "comm/BusTraffic.h"
#include "comm/ModbusFraming.h"
#include "comm/PortSettings.h"
#include "comm/ResponseStats.h"
#include "comm/UiHooks.h"
#include "engine/BusInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class Line;
class TcpLine;
}

// Where the worker is in a transaction.
enum TLinkState {
    PortClosed = 0,
    Idle = 1,
    Sending = 2,
    Receiving = 3,
    Received = 4,
    SendError = 5,
    NoResponse = 6,
};

// The Modbus master on one line (a serial port, or a serial line or Modbus TCP gateway reached over
// the network): it owns the line, runs a worker thread that moves the bytes
// of each transaction, and runs the transactions themselves (ReadValue, WriteValue) on the calling
// user-interface thread. The two threads meet only through atomics and two auto-reset events.
class TModThread {
public:
    // The user-interface hooks must outlive the worker.
    explicit TModThread(UiHooks& ui);
    ~TModThread();
    TModThread(const TModThread&) = delete;
    TModThread& operator=(const TModThread&) = delete;

    // Opens port COMn with the given line-setting indexes after closing any open port; n = 0 only
    // closes. False when the port cannot be opened (PortNumber() then stays n, no port is held).
    bool OpenPort(int n, int speed, int dataBits, int parity, int stopBits);
    // Opens a device node directly; PortNumber() becomes its number in the port map, or
    // DirectPortNumber when the map gives it none. A network port name ("socket://HOST:PORT",
    // "rfc2217://HOST:PORT", "tcp://HOST:PORT") connects to it instead, within ConnectTimeout();
    // PortNumber() is then DirectPortNumber.
    bool OpenDevice(const std::string& path, int speed, int dataBits, int parity, int stopBits);
    // The name of the port open now, or of the last one opened: its device node or network name.
    const std::string& PortName() const { return portPath_; }
    // Whether the port open now is a network port, and whether it carries Modbus TCP.
    bool IsNetworkPort() const { return network_; }
    bool IsModbusTcp() const { return modbusTcp_; }
    // How long a network port may take to connect, in ms (portsettings::ConnectTimeoutRange); read
    // by the next open.
    int ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(int milliseconds);
    // Closes the open port and restores the time-outs it had before. Called from inside work the
    // worker waits for (its error box), the close happens once that work has returned.
    void ClosePort();
    // User-interface thread: false while it runs work the worker waits for (the worker's error box
    // with its own event loop); anything that waits for the worker must wait until then.
    bool MayWaitForWorker() const { return !ui_.runningWorkerTask(); }
    // Runs work on the user-interface thread once it may wait for the worker: at once when it may.
    void WhenMayWaitForWorker(std::function<void()> work) { ui_.afterWorkerTasks(std::move(work)); }
    // Without an open port, opens the first of COM1..COM255 that opens.
    bool AutoOpen();
    bool IsOpen() const { return port_ != nullptr; }
    int PortNumber() const { return portNumber_; }
    int PreviousPortNumber() const { return previousPortNumber_; }
    // Why the last open failed, as the system says it, and its error number (0 after an open that
    // succeeded).
    const std::string& OpenError() const { return openError_; }
    int OpenErrorNumber() const { return openErrorNumber_; }
    static constexpr int DirectPortNumber = 256;

    // Line settings by index; they apply at once to an open port.
    int SpeedIndex() const { return speedIndex_; }
    int DataBitsIndex() const { return dataBitsIndex_; }
    int ParityIndex() const { return parityIndex_; }
    int StopBitsIndex() const { return stopBitsIndex_; }
    // Indexes as in portsettings; one out of range changes nothing.
    void SetSpeedIndex(int index);
    void SetDataBitsIndex(int index);
    void SetParityIndex(int index);
    void SetStopBitsIndex(int index);
    // The line settings as the port is told them, for example "9600,N,8,1".
    std::string SettingsString() const;

    // Read by the next transaction.
    // Protocol and mode as modbus::Protocol and modbus::CommMode.
    int Protocol() const { return protocol_; }
    void SetProtocol(int protocol) { protocol_ = protocol; }
    int CommMode() const { return commMode_; }
    void SetCommMode(int mode) { commMode_ = mode; }
    int Tries() const { return tries_; }
    void SetTries(int tries); // portsettings::TriesRange

    // Time-outs in ms; setting one re-applies them at once. Ranges in portsettings; the RTU time-out
    // 0 takes the interval from the line settings.
    int ResponseTimeout() const { return responseTimeout_; }
    int RtuTimeout() const { return rtuTimeout_; }
    void SetResponseTimeout(int milliseconds);
    void SetRtuTimeout(int milliseconds);
    // Takes the line for one whose bytes take their wire time even where the port cannot say so (a
    // simulator pacing its bytes behind a pseudo-terminal): what arrives before a request could have
    // reached the device is then dropped, as on a serial port.
    void AssumeWireTime(bool on) { assumeWireTime_ = on; }
    // The interval between received bytes last applied, and the tables it comes from.
    int IntervalTimeout() const { return intervalTimeout_; }
    int CharTime() const { return charTime_; }
    int FrameGap() const { return frameGap_; }

    // The worker raises and drops RTS itself; clear on current systems, settable for old drivers.
    bool ManualRts() const { return manualRts_; }
    void SetManualRts(bool on) { manualRts_ = on; }

    // The hand-over of the port between the two threads.
    enum Handshake : int {
        HandshakeReleased = 0, // the worker holds no port
        HandshakeClosing = 1,  // the port is being taken back; the worker acknowledges with Released
        HandshakeOpen = 2,     // the worker may use the port
    };
    TLinkState LinkState() const { return linkState_; }
    int PortHandshake() const { return portHandshake_; }
    int LastResult() const { return lastResult_; }
    int ExceptionCode() const { return exceptionCode_; }
    int TryCount() const { return tryCount_; }
    // Why the port itself failed in the last transaction ("<port>: Input/output error" when an
    // adapter is pulled out); empty when it did not.
    std::string PortFailure() const;

    // A value of size bytes (1..255), little-endian in memory, at register reg of slave. The return
    // is a BusInterface::Transfer: success, busy (nothing sent) or failed, when LastResult() and
    // ExceptionCode() tell why.
    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg);
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg);

    // User-interface thread, from inside a transaction's wait (a Cancel button): the attempt under way
    // stops waiting for its reply, no further attempt is made, and every transaction fails as aborted
    // without sending until AllowTransactions().
    void CancelTransactions() { cancelled_ = true; }
    void AllowTransactions() { cancelled_ = false; }
    bool TransactionsCancelled() const { return cancelled_; }

    // The response times, retries and time-outs of every transaction since the worker began (or the
    // statistics were cleared).
    const ResponseStats& Stats() const { return stats_; }
    void ClearStats() { stats_.clear(); }
    // Where every request sent and every reply taken goes for the bus monitor; nullptr: nowhere. Must
    // outlive the worker or be taken away first.
    void SetTraffic(BusTraffic* traffic) { traffic_ = traffic; }

    // The trace of the current transaction.
    const std::string& TraceText() const { return traceText_; }
    // The last block the bus monitor showed.
    const std::string& MonitorText() const { return monitorText_; }
    // Status texts, rebuilt on every change of LinkState.
    std::string TryText() const;
    std::string StateText() const;
    std::string LastResultText() const;

    // The component serving the worker gives a request to let go of it; another component that
    // takes the worker over asks it first (ReleaseHolder). nullptr: no component serves it.
    using LetGo = std::function<void()>;
    void SetHolder(LetGo letGo) { letGo_ = std::move(letGo); }
    bool HasHolder() const { return static_cast<bool>(letGo_); }
    // Asks the component serving the worker, if any, to let go of it; afterwards none does.
    void ReleaseHolder();
    // Run on the user-interface thread after every change of LinkState.
    void SetStatusChangeHandler(std::function<void()> handler);
    void SetTraceView(TextView* view) { traceView_ = view; }
    void SetMemoRemember(bool on) { memoRemember_ = on; }
    void SetMonitorView(TextView* view);

    // Used by the transaction procedure: hands a request to the port, and moves the worker.
    bool Send(const modbus::Bytes& frame);
    void SetLinkState(TLinkState state);

private:
    struct Request {
        bool write = false;
        uint8_t slave = 1;
        int size = 0;
        uint16_t reg = 0;
        const uint8_t* source = nullptr;
        uint8_t* destination = nullptr;
    };

    void closeBeforeOpen();
    bool openAt(const std::string& path, int n, int speed, int dataBits, int parity, int stopBits);
    bool openNow(const std::string& path, int n, int speed, int dataBits, int parity, int stopBits);
    void connectPumping(platform::TcpLine& line, const std::string& host, int port);
    std::unique_ptr<platform::Line> openLine(const std::string& path);
    int framing() const { return modbusTcp_ ? modbus::ModbusTcp : protocol_; }
    void stampTransaction(modbus::Expectation& expected, modbus::Bytes& frame);
    void notePortError(int error, const std::string& text);
    void storeIndexes(int speed, int dataBits, int parity, int stopBits);
    void changeLineSetting(std::atomic<int>& field, int index, portsettings::Range range);
    void ApplyLineSettings();
    void ApplyTimeouts();
    void leaveIdleWait();
    void waitUntil(const std::function<bool()>& done);
    void drainInput(int quietMs);
    void drainStaleReply();
    bool inputWaiting();

    // How one attempt of a transaction ended.
    enum class Attempt { Succeeded, Failed, TryAgain };

    int Transact(const Request& request);
    int refuse(int result);
    void settle();
    bool buildFrame(const Request& request, modbus::Expectation& expected, modbus::Bytes& frame) const;
    Attempt attempt(const Request& request, const modbus::Expectation& expected, const modbus::Bytes& frame);
    Attempt finishAttempt(const Request& request, const modbus::Expectation& expected);
    Attempt takeResponse(const Request& request, const modbus::Expectation& expected);
    bool awaitResponse();
    void recordAttempt();
    void clearTrace();
    void appendTrace(const std::string& text);
    void traceChanged();
    bool moveState(TLinkState from, TLinkState to);
    void stateChanged(TLinkState state);
    void refreshStatusTexts();
    void runStatusChangeHandler();
    bool firstPortFailure();
    bool lineWentAway();
    bool reopenGoneLine();
    void showErrorFromWorker(const std::string& title, const std::string& text);

    void Run();
    bool mayRest(TLinkState state) const;
    void workerPass();
    void finishSending(platform::Line& port);
    void dropBytesBeforeTheReply(platform::Line& port);
    // How long a request of this many bytes may take to be written and to leave the port.
    int lineLimitMs(size_t bytes) const;
    void collectResponse(platform::Line& port, uint64_t readMark);
    size_t dropOlderTransactions(size_t got);
    void monitorBus(platform::Line& port, uint64_t readMark);
    std::string monitorBlock(const uint8_t* data, size_t size);

    UiHooks& ui_;
    // Dropped first by the destructor: a close put off until later looks here before it runs.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // User-interface thread only.
    std::unique_ptr<platform::Line> port_;
    std::atomic<int> portNumber_ = 0;
    int previousPortNumber_ = 0;
    std::string openError_;
    int openErrorNumber_ = 0;
    int connectTimeout_ = portsettings::DefaultConnectTimeout;
    // The port open now is a network port; it carries Modbus TCP.
    bool network_ = false;
    // An open is under way (it pumps events while it waits).
    bool opening_ = false;
    bool closeAfterOpen_ = false;
    bool modbusTcp_ = false;
    uint16_t transaction_ = 0;
    // The node of the port opened last, kept past its close to name it in a failure.
    std::string portPath_;
    std::atomic<int> speedIndex_ = portsettings::DefaultSpeedIndex;
    std::atomic<int> dataBitsIndex_ = portsettings::DataBits8;
    std::atomic<int> parityIndex_ = portsettings::ParityNone;
    std::atomic<int> stopBitsIndex_ = portsettings::StopBits1;
    int protocol_ = modbus::Ascii;
    int commMode_ = modbus::Standard;
    int tries_ = portsettings::DefaultTries;
    int responseTimeout_ = portsettings::DefaultResponseTimeout;
    int rtuTimeout_ = portsettings::DefaultRtuTimeout;
    int intervalTimeout_ = 0;
    int savedInterval_ = 0;
    int savedTotal_ = 0;
    std::string traceText_;
    std::string traceBase_;
    std::string monitorText_;
    LetGo letGo_;
    TextView* traceView_ = nullptr;
    bool memoRemember_ = false;
    // An attempt ended without a reply that passed its checks: its reply may still be on its way.
    bool staleReplyPossible_ = false;
    // An attempt of this transaction got no reply in time: the device may be slow rather than silent.
    bool unansweredAttempt_ = false;

    // Shared by both threads.
    std::atomic<platform::Line*> portHandle_ = nullptr;
    std::atomic<TLinkState> linkState_ = PortClosed;
    std::atomic<int> portHandshake_ = HandshakeReleased;
    std::atomic<bool> manualRts_ = false;
    std::atomic<int> charTime_ = 2;
    std::atomic<int> frameGap_ = 5;
    // One character on the line in force, in microseconds: the RS-485 turnaround.
    std::atomic<int> characterMicros_ = 1042;
    std::atomic<bool> assumeWireTime_ = false;
    // The framing of the request under way, which tells the worker when its response is whole.
    std::atomic<int> responseProtocol_ = modbus::Ascii;
    // Modbus TCP: the transaction identifier the response must carry.
    std::atomic<int> responseTransaction_ = 0;
    std::atomic<int> lastResult_ = modbus::ResultNone;
    std::atomic<int> exceptionCode_ = 0;
    std::atomic<int> tryCount_ = 0;
    std::atomic<int> portErrno_ = 0;
    // The failing line's error box has been shown.
    std::atomic<bool> portFailureShown_ = false;
    // The open port's device went: the next transaction opens the port anew.
    std::atomic<bool> lineGone_ = false;
    // The port's own words for portErrno_ (guarded by statusMutex_): a resolver's reason has no number.
    std::string portErrorText_;
    std::atomic<bool> writing_ = false;
    std::atomic<size_t> sendingBytes_ = 0;
    std::atomic<int64_t> writeDoneMs_ = 0;
    std::atomic<bool> waitAllowed_ = false;
    std::atomic<bool> waiting_ = false;
    std::atomic<bool> terminate_ = false;
    std::atomic<bool> cancelled_ = false;
    std::atomic<bool> finished_ = false;
    std::atomic<size_t> receivedCount_ = 0;
    // When the request was handed to the port, and how long after that the reply of the attempt just
    // made was whole (the request's own time on the line included: a device cannot answer before).
    std::atomic<int64_t> sentMicros_ = 0;
    std::atomic<int64_t> responseMicros_ = 0;
    std::atomic<TextView*> monitorView_ = nullptr;
    AutoResetEvent::Group eventGroup_;
    AutoResetEvent StopEvent{eventGroup_};
    AutoResetEvent WakeEvent{eventGroup_};

    // Owned by whichever thread the link state says (see the worker). 521 bytes hold the largest reply,
    // an ASCII read answered with a byte count of 255: ":", two hex digits for each of 259 bytes
    // (address, function, count, 255 data bytes, LRC), CR LF.
    static constexpr size_t ReceiveBufferSize = 521;
    std::array<uint8_t, ReceiveBufferSize> receiveBuffer_{};

    // Worker thread only: the bus monitor's memory of the previous byte.
    uint8_t monitorPrevious_ = 0;

    // User-interface thread only.
    ResponseStats stats_;
    BusTraffic* traffic_ = nullptr;

    mutable std::mutex statusMutex_;
    std::string tryText_;
    std::string stateText_;
    std::string lastResultText_;
    std::function<void()> statusChangeHandler_;

    std::thread worker_;
};
