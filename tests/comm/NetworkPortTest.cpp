// The master through network ports: the simulated device's Modbus TCP server, ser2net in front of its
// pseudo-terminal (raw and RFC 2217), pymodbus as an independent gateway, and scripted peers for the
// failures and the late replies.
#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "support/DevsimProcess.h"
#include "support/LocalPorts.h"
#include "support/PymodbusServer.h"
#include "support/ScriptedTcpPeer.h"
#include "support/Ser2netProcess.h"
#include "platform/SystemCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Registers of the K115FC demo device: unit type, serial number, model code text.
struct Value {
    // First register of the value; size is its length in bytes, used both for the buffer and as
    // the count passed to ReadValue.
    uint16_t reg;
    int size;
};
// identity() reads these in this order, so two runs compare element by element; the three values
// take 2, 4 and 32 bytes.
const std::vector<Value> IdentityValues = {{160, 2}, {165, 4}, {4616, 32}};

class NetworkPortTest : public ::testing::Test {
protected:
    // Each call replaces the previous master, so a test can reconnect to another port; the
    // protocol and both time-outs are set before OpenDevice so the open port starts with them.
    TModThread& connected(const std::string& port, int speedIndex = portsettings::Speed9600) {
        master = std::make_unique<TModThread>(ui);
        master->SetProtocol(modbus::Rtu);
        master->SetRtuTimeout(20);
        master->SetResponseTimeout(500);
        // A failed open is only an expectation: the test goes on, and callers that depend on the
        // port check IsOpen themselves.
        EXPECT_TRUE(master->OpenDevice(port, speedIndex, 0, 0, 0)) << master->OpenError();
        return *master;
    }

    // Reads through unit 1; a failed transfer is reported with the port, register, result text,
    // port failure and trace, and the buffer is still returned, so the caller's comparison fails
    // as well.
    Bytes read(uint16_t reg, int size) {
        Bytes value(static_cast<size_t>(size));
        EXPECT_EQ(master->ReadValue(value.data(), 1, size, reg), BusInterface::TransferSuccess)
            << master->PortName() << " " << reg << ": " << master->LastResultText() << " "
            << master->PortFailure() << " " << master->TraceText();
        return value;
    }

    std::vector<Bytes> identity() {
        std::vector<Bytes> values;
        for (const Value& v : IdentityValues)
            values.push_back(read(v.reg, v.size));
        return values;
    }

    HeadlessUi ui;
    std::unique_ptr<TModThread> master;
};

// Simulator arguments for the K115FC demo model at firmware 030701 with serial 4711; the tests
// read its TCP port back through tcpPort().
std::vector<std::string> demoDevice() {
    return {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC", "--version",
            "030701",    "--serial",         "4711",    "--tcp",  "0"};
}

int ptySpeed(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting on the line.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    const bool ok = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    // -1 means the terminal could not be opened or queried; 0 means a speed other than the three
    // the tests set.
    if (!ok)
        return -1;
    switch (cfgetospeed(&tio)) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    default:
        return 0;
    }
}

// A Modbus TCP reply of unit 1 to a read of one register.
Bytes tcpReply(uint16_t transaction, uint16_t value) {
    // The value goes high byte first after unit 1, function 3 and byte count 2; for 0x0102 the PDU
    // is 1, 3, 2, 0x01, 0x02.
    return modbus::encodeTcpFrame({1, 3, 2, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)},
                                  transaction);
}

} // namespace

TEST(ModbusTcpFraming, FramesAndChecksTheMbapHeader) {
    // Transaction 0xABCD, protocol 0 and length 6, which counts the unit byte and the five bytes
    // of the read request.
    const Bytes frame = modbus::encodeTcpFrame(modbus::readRequest(7, 3, 0x1234, 2), 0xABCD);
    EXPECT_EQ(frame, (Bytes{0xAB, 0xCD, 0, 0, 0, 6, 7, 3, 0x12, 0x34, 0, 2}));
    // Five bytes do not yet hold the whole length field, so no frame length can be known and 0
    // comes back.
    EXPECT_EQ(modbus::tcpFrameLength(frame.data(), 5), 0u);
    // 6 header bytes plus the 6 the length field counts give 12.
    EXPECT_EQ(modbus::tcpFrameLength(frame.data(), frame.size()), 12u);
    EXPECT_TRUE(modbus::responseComplete(frame.data(), frame.size(), modbus::ModbusTcp));
    EXPECT_FALSE(modbus::responseComplete(frame.data(), frame.size() - 1, modbus::ModbusTcp));

    modbus::Expectation expected;
    expected.protocol = modbus::ModbusTcp;
    expected.transaction = 9;
    Bytes decoded;
    uint8_t exception = 0;
    struct Case {
        Bytes reply;
        int result;
    };
    // protocolTwo carries protocol identifier 2 with a matching length; longer claims 6 bytes
    // while only 5 follow the length field.
    const Bytes protocolTwo = {0, 9, 0, 2, 0, 5, 1, 3, 2, 0, 1};
    const Bytes longer = {0, 9, 0, 0, 0, 6, 1, 3, 2, 0, 1};
    // In order: the right transaction, a wrong transaction id (8 against 9), the two bad headers,
    // and an exception reply with function 0x83 and code 11.
    for (const Case& c :
         {Case{tcpReply(9, 0x0102), modbus::ResultSuccess},
          Case{tcpReply(8, 0x0102), modbus::ResultStructureCorrupt},
          Case{protocolTwo, modbus::ResultStructureCorrupt}, Case{longer, modbus::ResultStructureCorrupt},
          Case{modbus::encodeTcpFrame({1, 0x83, 11}, 9), modbus::ResultReadException}}) {
        EXPECT_EQ(modbus::validateResponse(expected, c.reply.data(), c.reply.size(), decoded, exception),
                  c.result);
    }
    // The exception reply is the last case, so its code 11 is what remains in exception.
    EXPECT_EQ(exception, 11);
    EXPECT_EQ(modbus::exceptionText(exception), "Gateway target device failed to respond");
}

TEST_F(NetworkPortTest, EveryKindOfPortReadsWhatThePseudoTerminalReads) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    // The pseudo-terminal read is the reference; the master is reset before the network ports
    // reach the same device.
    connected(devsim.ptyPath());
    const std::vector<Bytes> expected = identity();
    master.reset();

    // The simulator's own Modbus TCP server is always tried; ser2net's raw and RFC 2217 ports are
    // added only when it is installed.
    std::vector<std::string> ports = {"tcp://127.0.0.1:" + std::to_string(devsim.tcpPort())};
    std::unique_ptr<Ser2netProcess> ser2net;
    if (Ser2netProcess::installed()) {
        ser2net = std::make_unique<Ser2netProcess>(devsim.ptyPath());
        ASSERT_TRUE(ser2net->started()) << ser2net->error();
        ports.push_back(ser2net->rawAddress());
        ports.push_back(ser2net->rfc2217Address());
    }
    for (const std::string& port : ports) {
        connected(port);
        ASSERT_TRUE(master->IsOpen()) << port;
        EXPECT_TRUE(master->IsNetworkPort());
        EXPECT_EQ(master->PortName(), port);
        EXPECT_EQ(identity(), expected) << port;
        // A write through the port is what the device then holds.
        const Bytes written = {static_cast<uint8_t>(0x30 + ports.size())};
        EXPECT_EQ(master->WriteValue(written.data(), 1, 1, 1101), BusInterface::TransferSuccess) << port;
        EXPECT_EQ(read(1101, 1), written) << port;
        master.reset();
        // ser2net lets the device go in its own time after a client leaves; until then it turns the
        // next client away ("Port's device already in use").
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (ser2net && HasFailure())
        ADD_FAILURE() << ser2net->output();
    // The skip comes after the loop, so the Modbus TCP port has been checked even without ser2net.
    if (!ser2net)
        GTEST_SKIP() << "only Modbus TCP was tried: " << Ser2netProcess::missing();
}

TEST_F(NetworkPortTest, SettingsSentThroughRfc2217ReachTheSerialLine) {
    if (!Ser2netProcess::installed())
        GTEST_SKIP() << Ser2netProcess::missing();
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, demoDevice());
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Ser2netProcess ser2net(devsim.ptyPath());
    ASSERT_TRUE(ser2net.started()) << ser2net.error();

    // SpeedIndexOf is dereferenced, so 19200 and 38400 must be listed speeds.
    connected(ser2net.rfc2217Address(), *portsettings::SpeedIndexOf(19200));
    // A transaction runs before each check, and the speed is then read from the pseudo-terminal
    // that ser2net drives.
    read(160, 2);
    EXPECT_EQ(ptySpeed(devsim.ptyPath()), 19200);
    // A change made while connected follows at once.
    master->SetSpeedIndex(*portsettings::SpeedIndexOf(38400));
    read(160, 2);
    EXPECT_EQ(ptySpeed(devsim.ptyPath()), 38400);
}

TEST_F(NetworkPortTest, AGatewayOfAnotherMakeAnswersAndRefusesAsItsOwn) {
    if (!PymodbusServer::installed())
        GTEST_SKIP() << PymodbusServer::missing();
    PymodbusServer gateway;
    ASSERT_TRUE(gateway.started()) << gateway.error();
    connected(gateway.address());
    // Register 5 holds 15, delivered low byte first.
    EXPECT_EQ(read(5, 2), (Bytes{15, 0}));
    // Registers 10 and 11 hold 30 and 33: one big-endian number, delivered little-endian.
    EXPECT_EQ(read(10, 4), (Bytes{33, 0, 30, 0}));
    const Bytes value = {0x09, 0x03};
    // Two bytes to register 10, then read back unchanged through the same gateway.
    EXPECT_EQ(master->WriteValue(value.data(), 1, 2, 10), BusInterface::TransferSuccess)
        << master->TraceText();
    EXPECT_EQ(read(10, 2), value);
    Bytes beyond(2);
    // Fifty registers past the server's count draw exception 2; TryCount 1 shows an exception
    // reply is not retried, unlike the three tries of a time-out.
    EXPECT_EQ(master->ReadValue(beyond.data(), 1, 2, PymodbusServer::RegisterCount + 50),
              BusInterface::TransferFailed);
    EXPECT_EQ(master->LastResult(), modbus::ResultReadException);
    EXPECT_EQ(master->ExceptionCode(), 2);
    EXPECT_EQ(master->TryCount(), 1);
}

TEST_F(NetworkPortTest, AReplyToAnEarlierTransactionIsDroppedForTheCurrentOne) {
    ScriptedTcpPeer gateway([](ScriptedTcpPeer::Connection& c) {
        // Each request is 12 bytes: 7 of MBAP header and 5 of PDU. The second wait is long because
        // it only ends when the master retries after its time-out.
        const Bytes first = c.receive(12);
        const Bytes second = c.receive(12, 5000);
        if (first.size() < 12 || second.size() < 12)
            return;
        // The late reply to the first attempt comes just before the reply to the second.
        Bytes both = tcpReply(modbus::tcpTransaction(first.data()), 0x1111);
        const Bytes current = tcpReply(modbus::tcpTransaction(second.data()), 0x2222);
        both.insert(both.end(), current.begin(), current.end());
        // Both replies go in one send, so the master meets the stale transaction in the same read
        // as the current one.
        c.send(both);
        c.hold();
    });
    connected(gateway.address("tcp"));
    // 200 ms lets the first attempt time out quickly, well inside the peer's 5000 ms wait for the
    // retry.
    master->SetResponseTimeout(200);
    // 0x2222 comes from the reply whose transaction id matches the retry; the 0x1111 reply is
    // dropped.
    EXPECT_EQ(read(7, 2), (Bytes{0x22, 0x22}));
    EXPECT_EQ(master->TryCount(), 2);
}

TEST_F(NetworkPortTest, ARefusedOrUnknownPortIsNamedWithItsReasonWithinFiveSeconds) {
    // A number from freePort, on which no listener is expected, so the connection is refused.
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(localports::freePort());
    struct Case {
        std::string port;
        std::string error;
    };
    // Each error names the port as given, then the reason: refused, an unresolvable .invalid host,
    // and an address without a port.
    for (const Case& c : {Case{refused, refused + ": Connection refused"},
                          Case{"socket://no-such-host.invalid:4001",
                               "socket://no-such-host.invalid:4001: Name or service not known"},
                          Case{"rfc2217://10.0.0.5", "rfc2217://10.0.0.5: not a network port (HOST:PORT)"}}) {
        TModThread port(ui);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(port.OpenDevice(c.port, portsettings::Speed9600, 0, 0, 0));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(port.OpenError(), c.error);
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(NetworkPortTest, AServerThatClosesMidTransactionFailsThePortAndTheNextTransactionConnectsAgain) {
    ScriptedTcpPeer server([](ScriptedTcpPeer::Connection& c) {
        const Bytes request = c.receive(12);
        // Byte 9 is the low byte of the register address, so a read of register 1 closes the
        // connection and any other read gets 0x0042.
        if (request.size() == 12 && request[9] == 1)
            c.close();
        else if (request.size() == 12)
            c.send(tcpReply(modbus::tcpTransaction(request.data()), 0x0042));
    });
    connected(server.address("tcp"));
    Bytes value(2);
    // The first read hits the close: the transfer fails after one try, with the reset named in
    // PortFailure.
    EXPECT_EQ(master->ReadValue(value.data(), 1, 2, 1), BusInterface::TransferFailed);
    EXPECT_EQ(master->PortFailure(), server.address("tcp") + ": Connection reset by peer");
    EXPECT_EQ(master->TryCount(), 1);
    // The next read connects again, as the peer's connection count of 2 confirms, and clears
    // PortFailure; 0x0042 arrives low byte first.
    EXPECT_EQ(read(2, 2), (Bytes{0x42, 0}));
    EXPECT_EQ(master->PortFailure(), "");
    EXPECT_EQ(server.connections(), 2);
}

// A name server that takes its time: the host is resolved after a pause.
class SlowNameServer : public platform::SystemCalls {
public:
    // Delays every name lookup by 400 ms before doing the real one, so an open stays in progress
    // long enough for the posted event to run.
    int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** found) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return SystemCalls::getaddrinfo(host, service, hints, found);
    }
};

// While a network port connects, the user-interface thread goes on with its events; an open asked
// for meanwhile is refused, a close asked for meanwhile wins.
TEST_F(NetworkPortTest, EventsGoOnWhileAPortConnects) {
    ScriptedTcpPeer server([](ScriptedTcpPeer::Connection& c) { c.hold(); });
    static SlowNameServer slow;
    platform::SystemCalls::Override calls(slow);
    TModThread port(ui);
    bool nestedOpen = true;
    std::string nestedError;
    // Runs on the ui thread while the outer OpenDevice is still connecting: its own open is
    // refused as already in progress, and its ClosePort cancels the outer open.
    ui.post([&] {
        nestedOpen = port.OpenDevice(server.address("socket"), portsettings::Speed9600, 0, 0, 0);
        nestedError = port.OpenError();
        port.ClosePort();
    });
    EXPECT_FALSE(port.OpenDevice(server.address("tcp"), portsettings::Speed9600, 0, 0, 0));
    EXPECT_FALSE(nestedOpen);
    EXPECT_EQ(nestedError, server.address("socket") + ": Operation already in progress");
    EXPECT_EQ(port.OpenError(), server.address("tcp") + ": Operation canceled");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LinkState(), PortClosed);

    // After the cancel, the same object opens the same address normally; the slow lookup only
    // delays it.
    EXPECT_TRUE(port.OpenDevice(server.address("tcp"), portsettings::Speed9600, 0, 0, 0)) << port.OpenError();
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(NetworkPortTest, AServerThatNeverAnswersIsASilentDevice) {
    ScriptedTcpPeer server([](ScriptedTcpPeer::Connection& c) { c.hold(); });
    connected(server.address("socket"));
    master->SetResponseTimeout(100);
    Bytes value(2);
    EXPECT_EQ(master->ReadValue(value.data(), 1, 2, 1), BusInterface::TransferFailed);
    EXPECT_EQ(master->LastResult(), modbus::ResultResponseTimeout);
    // Three tries of silence; PortFailure stays empty since the connection itself never failed.
    EXPECT_EQ(master->TryCount(), 3);
    EXPECT_EQ(master->PortFailure(), "");
}
