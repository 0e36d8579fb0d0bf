// The network lines against scripted peers on 127.0.0.1: the names they read, connecting and its
// failures, a connection lost and made again, and the Telnet of RFC 2217.
#include "platform/NetworkAddress.h"
#include "platform/Rfc2217Line.h"
#include "platform/TcpLine.h"
#include "platform/TelnetCodec.h"
#include "support/InjectedFaults.h"
#include "support/LocalPorts.h"
#include "support/ScriptedTcpPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::NetworkAddress;
using platform::TelnetCodec;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t Iac = TelnetCodec::Iac;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Reads until count bytes came or the read time-out ends.
Bytes readLine(platform::Line& line, size_t count) {
    // The buffer starts at count bytes and shrinks to what read reported, so silence gives an
    // empty result.
    Bytes buffer(count);
    size_t got = 0;
    EXPECT_TRUE(line.read(buffer.data(), count, &got, line.readMark(), nullptr)) << line.lastErrorText();
    buffer.resize(got);
    return buffer;
}

bool writeLine(platform::Line& line, const Bytes& data) {
    size_t written = 0;
    return line.write(data.data(), data.size(), &written, 1000) && written == data.size();
}

// A device server's side of RFC 2217: takes the COM-PORT-OPTION offer and binary transmission.
void acceptRfc2217(ScriptedTcpPeer::Connection& c) {
    // 15 bytes, because the line's opening is five commands of three bytes each.
    c.receive(15); // WILL 0, 3, 44 and DO 0, 3
    // These answers accept COM-PORT-OPTION and binary both ways, so the line sees the option
    // accepted.
    c.send({Iac, TelnetCodec::Do, TelnetCodec::ComPort, Iac, TelnetCodec::Do, TelnetCodec::Binary, Iac,
            TelnetCodec::Will, TelnetCodec::Binary});
}

} // namespace

TEST(NetworkAddress, ReadsTheThreeKindsAndRefusesEverythingElse) {
    using Kind = NetworkAddress::Kind;
    struct Case {
        std::string name;
        std::optional<NetworkAddress> expected;
    };
    // A bracketed IPv6 host is stored without brackets, while a bare ::1 with a port is refused,
    // since the port cannot be told from the address. Ports must lie between 1 and 65535, the host
    // must be non-empty and free of blanks, and the scheme, matched regardless of case, must be
    // socket, rfc2217 or tcp.
    const std::vector<Case> cases = {
        {"socket://192.168.1.20:4001", NetworkAddress{Kind::Raw, "192.168.1.20", 4001}},
        {"RFC2217://device-server.plant:2217", NetworkAddress{Kind::Rfc2217, "device-server.plant", 2217}},
        {"tcp://10.0.0.5:502", NetworkAddress{Kind::ModbusTcp, "10.0.0.5", 502}},
        {"tcp://[::1]:502", NetworkAddress{Kind::ModbusTcp, "::1", 502}},
        {"tcp://10.0.0.5", std::nullopt},
        {"tcp://10.0.0.5:0", std::nullopt},
        {"tcp://10.0.0.5:65536", std::nullopt},
        {"tcp://:502", std::nullopt},
        {"tcp://a b:502", std::nullopt},
        {"tcp://::1:502", std::nullopt},
        {"udp://10.0.0.5:502", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"COM3", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = NetworkAddress::parse(c.name);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        EXPECT_EQ(NetworkAddress::looksLikeOne(c.name),
                  c.name.find("://") != std::string::npos && c.name.rfind("udp", 0) != 0)
            << c.name;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->kind, c.expected->kind) << c.name;
        EXPECT_EQ(parsed->host, c.expected->host) << c.name;
        EXPECT_EQ(parsed->port, c.expected->port) << c.name;
        // text() must give a name that parse accepts with the same host, so for ::1 it cannot be
        // the unbracketed form refused above.
        EXPECT_EQ(NetworkAddress::parse(parsed->text())->host, parsed->host) << c.name;
    }
}

TEST(TelnetCodec, SeparatesDataFromCommandsAcrossReads) {
    TelnetCodec codec;
    codec.opening();
    // A reply cut by a doubled IAC, a modem-state notification and an offer of echo, split anywhere.
    const Bytes wire = {0x01,
                        0x03,
                        Iac,
                        Iac,
                        0x02,
                        Iac,
                        TelnetCodec::Sb,
                        TelnetCodec::ComPort,
                        107,
                        0x30,
                        Iac,
                        TelnetCodec::Se,
                        0x41,
                        Iac,
                        TelnetCodec::Will,
                        1,
                        0x42,
                        Iac,
                        TelnetCodec::Do,
                        24};
    // Cuts run from 0 to the full length, so some leave a half empty and others fall inside the
    // doubled IAC, the subnegotiation or an offer; the codec must carry a partial command from one
    // decode call to the next.
    for (size_t split = 0; split <= wire.size(); ++split) {
        TelnetCodec fresh;
        fresh.opening();
        Bytes first(wire.begin(), wire.begin() + static_cast<long>(split));
        Bytes second(wire.begin() + static_cast<long>(split), wire.end());
        // decode moves the data bytes to the front of the buffer it is given and returns their
        // count, so the first count bytes are the data.
        Bytes data(first.begin(),
                   first.begin() + static_cast<long>(fresh.decode(first.data(), first.size())));
        const size_t more = fresh.decode(second.data(), second.size());
        data.insert(data.end(), second.begin(), second.begin() + static_cast<long>(more));
        // Of the 20 wire bytes, six are data: IAC IAC gives a single 0xFF, and the 107
        // subnegotiation, WILL 1 and DO 24 are removed.
        EXPECT_EQ(data, (Bytes{0x01, 0x03, Iac, 0x02, 0x41, 0x42})) << "split at " << split;
        // The subnegotiation is counted as a notification rather than handed on as data.
        EXPECT_EQ(fresh.notifications(), 1);
        // Echo and terminal type are refused; nothing else is answered.
        EXPECT_EQ(bytes(fresh.takeAnswers()), (Bytes{Iac, TelnetCodec::Dont, 1, Iac, TelnetCodec::Wont, 24}));
    }
}

TEST(TelnetCodec, AnswersOnlyWhatChangesAnOptionAndNotesTheServersSpeed) {
    TelnetCodec codec;
    // The opening offers binary (0), option 3 and COM-PORT-OPTION (44), and asks the server for
    // binary and option 3.
    EXPECT_EQ(bytes(codec.opening()),
              (Bytes{Iac, TelnetCodec::Will, 0, Iac, TelnetCodec::Will, 3, Iac, TelnetCodec::Will, 44, Iac,
                     TelnetCodec::Do, 0, Iac, TelnetCodec::Do, 3}));
    EXPECT_FALSE(codec.comPortAnswered());
    Bytes wire = {Iac,
                  TelnetCodec::Do,
                  44,
                  Iac,
                  TelnetCodec::Will,
                  0,
                  Iac,
                  TelnetCodec::Do,
                  0,
                  Iac,
                  TelnetCodec::Sb,
                  44,
                  101,
                  0,
                  0,
                  0x4B,
                  0x00,
                  Iac,
                  TelnetCodec::Se};
    // The server accepts every offer and sends its speed as subnegotiation 101; none of this is
    // data, so decode returns 0.
    EXPECT_EQ(codec.decode(wire.data(), wire.size()), 0u);
    EXPECT_TRUE(codec.comPortAccepted());
    // The four speed bytes 0, 0, 0x4B, 0x00 read big-endian, and 0x4B00 is 19200.
    EXPECT_EQ(codec.reportedBaud(), 19200u);
    // Answers to our own offers and requests call for nothing more: no negotiation loop.
    EXPECT_EQ(codec.takeAnswers(), "");
    // A server that withdraws binary transmission is told we stop too.
    wire = {Iac, TelnetCodec::Dont, 0};
    codec.decode(wire.data(), wire.size());
    EXPECT_EQ(bytes(codec.takeAnswers()), (Bytes{Iac, TelnetCodec::Wont, 0}));
}

TEST(TelnetCodec, EscapesDataAndSettings) {
    TelnetCodec codec;
    codec.opening();
    Bytes accept = {Iac, TelnetCodec::Do, 0};
    codec.decode(accept.data(), accept.size());
    const Bytes data = {0x01, Iac, 0x0D, 0x02};
    // After the server's DO 0 the line is binary, so only IAC is doubled and CR 0x0D goes out as
    // it is.
    EXPECT_EQ(bytes(codec.encode(data.data(), data.size())), (Bytes{0x01, Iac, Iac, 0x0D, 0x02}));
    // 19200 E 7 2: speed big-endian, data size, parity 3 (even), stop size 2.
    EXPECT_EQ(bytes(TelnetCodec::lineSettingsCommands(19200, 7, 'E', 2)),
              (Bytes{Iac, 250, 44,  1,  0, 0, 0x4B, 0,   Iac, 240, Iac, 250, 44, 2,   7,  Iac,
                     240, Iac, 250, 44, 3, 3, Iac,  240, Iac, 250, 44,  4,   2,  Iac, 240}));
    // A value byte equal to IAC is doubled inside the subnegotiation too.
    EXPECT_EQ(bytes(TelnetCodec::comPortCommand(1, std::string("\x00\x00\x00\xFF", 4))),
              (Bytes{Iac, 250, 44, 1, 0, 0, 0, Iac, Iac, Iac, 240}));
}

TEST(TcpLine, ARefusedOrUnknownPeerFailsQuicklyWithTheSystemsReason) {
    // The port from freePort has no listener here, so the connect is refused at once.
    const int closed = localports::freePort();
    struct Case {
        std::string host;
        int port;
        std::string reason;
    };
    for (const Case& c : {Case{"127.0.0.1", closed, "Connection refused"},
                          Case{"no-such-host.invalid", 502, "Name or service not known"}}) {
        platform::TcpLine line;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(line.open(c.host, c.port));
        // Both failures must come well inside 5 s, because neither should wait out a connect
        // time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(line.lastErrorText(), c.reason) << c.host;
    }
}

TEST(TcpLine, AConnectThatNeverCompletesEndsAtTheConnectTimeOut) {
    // A listener that never accepts, its queue of one filled: the next connection attempt hangs.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 on loopback lets the system pick a free port, which getsockname reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 leaves room for one pending connection, which the filler takes, so the next
    // attempt's handshake gets no answer.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    platform::TcpLine filler;
    ASSERT_TRUE(filler.open("127.0.0.1", port));

    platform::TcpLine line;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(line.open("127.0.0.1", port, 300));
    const auto took = std::chrono::steady_clock::now() - start;
    // open was given 300 ms; the bounds allow 10 ms of slack below and room above for a slow
    // machine.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(line.lastErrorText(), "Connection timed out");
    ::close(listener);
}

TEST(TcpLine, InjectedRefusalsAndShortSendsAreTheSystemsToo) {
    // The peer echoes back the first 10 bytes it receives.
    ScriptedTcpPeer peer([](ScriptedTcpPeer::Connection& c) { c.send(c.receive(10)); });
    ASSERT_TRUE(peer.ok());
    {
        InjectedFaults faults;
        // Only the next connect fails, with the injected ECONNREFUSED, and the line reports it as
        // it would a real refusal.
        faults.failNext(InjectedFaults::Call::Connect, ECONNREFUSED);
        platform::TcpLine line;
        EXPECT_FALSE(line.open("127.0.0.1", peer.port()));
        EXPECT_EQ(line.lastErrorText(), "Connection refused");
    }
    InjectedFaults faults;
    // With sends capped at 3 bytes, 10 bytes need at least 4 send calls (3+3+3+1), and the line
    // must keep sending until every byte is out.
    faults.limitWrites(3);
    platform::TcpLine line;
    ASSERT_TRUE(line.open("127.0.0.1", peer.port())) << line.lastErrorText();
    line.setTimeouts(0, 2000);
    ASSERT_TRUE(writeLine(line, bytes("0123456789")));
    EXPECT_EQ(text(readLine(line, 10)), "0123456789");
    EXPECT_GE(faults.calls(InjectedFaults::Call::Send), 4);
}

TEST(TcpLine, APeerThatNeverAnswersIsSilenceNotAFailure) {
    ScriptedTcpPeer peer([](ScriptedTcpPeer::Connection& c) { c.hold(); });
    platform::TcpLine line;
    ASSERT_TRUE(line.open("127.0.0.1", peer.port())) << line.lastErrorText();
    line.setTimeouts(0, 200);
    ASSERT_TRUE(writeLine(line, bytes("ping")));
    const auto start = std::chrono::steady_clock::now();
    // An empty read after at least 190 ms is a time-out, and the line stays connected.
    EXPECT_TRUE(readLine(line, 8).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_TRUE(line.connected());
}

TEST(TcpLine, AConnectionClosedOrResetFailsTheReadAndTheNextWriteConnectsAgain) {
    for (bool reset : {false, true}) {
        ScriptedTcpPeer peer([reset](ScriptedTcpPeer::Connection& c) {
            // A connection that gets ping closes, by reset or in order; a later one gets ask! and
            // answers pong.
            const Bytes request = c.receive(4);
            if (text(request) == "ping")
                c.close(reset);
            else
                c.send(bytes("pong"));
        });
        platform::TcpLine line;
        ASSERT_TRUE(line.open("127.0.0.1", peer.port())) << line.lastErrorText();
        line.setTimeouts(0, 2000);
        ASSERT_TRUE(writeLine(line, bytes("ping")));
        Bytes buffer(8);
        size_t got = 0;
        EXPECT_FALSE(line.read(buffer.data(), buffer.size(), &got, line.readMark(), nullptr));
        // An orderly close and a reset both end as ECONNRESET, so a caller sees one error for a
        // lost connection.
        EXPECT_EQ(line.lastError(), ECONNRESET) << reset;
        EXPECT_FALSE(line.connected());
        // The write after the loss opens a new connection, which is the second one the peer
        // counts.
        ASSERT_TRUE(writeLine(line, bytes("ask!"))) << line.lastErrorText();
        EXPECT_EQ(text(readLine(line, 4)), "pong");
        EXPECT_EQ(peer.connections(), 2);
    }
}

TEST(Rfc2217Line, SendsTheSettingsAndTakesCommandsOutOfTheData) {
    struct Seen {
        Bytes settings;
        Bytes request;
        Bytes answers;
    };
    // Handed over once the peer has seen all: the line's answer to the negotiation leaves after the
    // reply has been read, so the test waits for the peer rather than reading what it fills.
    std::promise<Seen> seenByPeer;
    ScriptedTcpPeer peer([&](ScriptedTcpPeer::Connection& c) {
        acceptRfc2217(c);
        Seen seen;
        // 31 bytes: the speed command takes 10, and the data size, parity and stop size commands
        // take 7 each.
        seen.settings = c.receive(31);
        // 4 bytes, because the IAC in the request goes out doubled.
        seen.request = c.receive(4);
        // The reply arrives with negotiation and a notification in the middle of it, IAC doubled.
        c.send({0x11, Iac, Iac, Iac, TelnetCodec::Will, 1});
        // Across the two sends the reply's data is 0x11, one IAC and 0x22; the line must take out
        // the WILL 1 and the 107 notification between them.
        c.send({Iac, TelnetCodec::Sb, 44, 107, 0x10, Iac, TelnetCodec::Se, 0x22});
        // 3 bytes: the line's refusal of WILL 1, which leaves only after the reply has been read.
        seen.answers = c.receive(3);
        seenByPeer.set_value(seen);
        c.hold();
    });
    platform::Rfc2217Line line;
    ASSERT_TRUE(line.open("127.0.0.1", peer.port())) << line.lastErrorText();
    ASSERT_TRUE(line.applySettings("19200,E,7,2"));
    line.setTimeouts(50, 2000);
    ASSERT_TRUE(writeLine(line, {0x11, Iac, 0x22}));
    EXPECT_EQ(readLine(line, 3), (Bytes{0x11, Iac, 0x22}));
    EXPECT_EQ(line.notifications(), 1);
    std::future<Seen> seenFuture = seenByPeer.get_future();
    ASSERT_EQ(seenFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Seen seen = seenFuture.get();
    EXPECT_EQ(bytes(TelnetCodec::lineSettingsCommands(19200, 7, 'E', 2)), seen.settings);
    EXPECT_EQ(seen.request, (Bytes{0x11, Iac, Iac, 0x22}));
    EXPECT_EQ(seen.answers, (Bytes{Iac, TelnetCodec::Dont, 1}));
}

TEST(Rfc2217Line, AServerWithoutTheComPortOptionIsRefusedAtOpen) {
    ScriptedTcpPeer refusing([](ScriptedTcpPeer::Connection& c) {
        // The refusing server reads the 15-byte opening and answers DONT 44.
        c.receive(15);
        c.send({Iac, TelnetCodec::Dont, TelnetCodec::ComPort});
        c.hold();
    });
    ScriptedTcpPeer silent([](ScriptedTcpPeer::Connection& c) { c.hold(); });
    platform::Rfc2217Line line;
    EXPECT_FALSE(line.open("127.0.0.1", refusing.port()));
    EXPECT_EQ(line.lastErrorText(), "the server refuses the RFC 2217 COM-PORT-OPTION");
    // The same line is opened again after its failed open; a server that never answers ends the
    // attempt at the 300 given, with ETIMEDOUT.
    EXPECT_FALSE(line.open("127.0.0.1", silent.port(), 300));
    EXPECT_EQ(line.lastError(), ETIMEDOUT);
}
