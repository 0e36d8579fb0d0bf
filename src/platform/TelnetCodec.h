#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The Telnet side of a serial line reached over RFC 2217: splits what the server sends into the
// line's data and Telnet commands, answers the option negotiation, and builds the COM-PORT-OPTION
// commands that carry the line settings. Knows nothing of the connection: its caller sends what it
// returns. We offer binary transmission, suppress-go-ahead and the COM-PORT-OPTION, ask the server for
// binary and suppress-go-ahead, and refuse everything else.
class TelnetCodec {
public:
    static constexpr uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
    static constexpr uint8_t Binary = 0, SuppressGoAhead = 3, ComPort = 44;
    // COM-PORT-OPTION commands from the client; the server's answers add 100.
    static constexpr uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4;
    static constexpr uint8_t ServerOffset = 100;
    static constexpr uint8_t NotifyLineState = 6, NotifyModemState = 7;

    // What the client sends first: its offers and requests.
    std::string opening();

    // Takes size bytes from the server in place: the data is left at the start of buffer, its count
    // returned. Commands never count as data; what they call for is added to the answers.
    size_t decode(uint8_t* buffer, size_t size);
    // The answers decode() made since the last call, to be sent to the server.
    std::string takeAnswers();

    // The line's data as it goes on the wire: IAC doubled, and CR followed by NUL while the server has
    // not agreed to binary transmission.
    std::string encode(const uint8_t* data, size_t size) const;
    // A COM-PORT-OPTION command with its value, IAC bytes in the value doubled.
    static std::string comPortCommand(uint8_t command, const std::string& value);
    // The four commands that give the server's line these settings.
    static std::string lineSettingsCommands(int baud, int dataBits, char parity, int stopBits);

    // Whether the server has answered the COM-PORT-OPTION offer, and how.
    bool comPortAnswered() const { return us_[ComPort] != Option::WantYes; }
    bool comPortAccepted() const { return us_[ComPort] == Option::Yes; }
    // The speed the server last reported for its line (the answer to SET-BAUDRATE), 0 before any.
    uint32_t reportedBaud() const { return reportedBaud_; }
    // Notifications of line or modem state the server sent.
    int notifications() const { return notifications_; }

private:
    enum class Option : uint8_t { No, WantYes, Yes };
    enum class State { Data, Command, Verb, Sub, SubIac, AfterCr };

    void command(uint8_t byte);
    void negotiate(uint8_t verb, uint8_t option);
    void subnegotiation();
    static bool offered(uint8_t option);
    static bool requested(uint8_t option);
    void answer(uint8_t verb, uint8_t option);

    std::array<Option, 256> us_{};
    std::array<Option, 256> him_{};
    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::string sub_;
    std::string answers_;
    uint32_t reportedBaud_ = 0;
    int notifications_ = 0;
};

} // namespace platform
