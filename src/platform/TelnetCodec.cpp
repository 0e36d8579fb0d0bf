#include "platform/TelnetCodec.h"

namespace platform {
namespace {

constexpr uint8_t Cr = '\r';
constexpr uint8_t Nul = 0;

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

} // namespace

bool TelnetCodec::offered(uint8_t option) {
    return option == Binary || option == SuppressGoAhead || option == ComPort;
}

bool TelnetCodec::requested(uint8_t option) {
    return option == Binary || option == SuppressGoAhead;
}

void TelnetCodec::answer(uint8_t verb, uint8_t option) {
    answers_ += static_cast<char>(Iac);
    answers_ += static_cast<char>(verb);
    answers_ += static_cast<char>(option);
}

std::string TelnetCodec::opening() {
    answers_.clear();
    for (uint8_t option : {Binary, SuppressGoAhead, ComPort}) {
        us_[option] = Option::WantYes;
        answer(Will, option);
    }
    for (uint8_t option : {Binary, SuppressGoAhead}) {
        him_[option] = Option::WantYes;
        answer(Do, option);
    }
    return takeAnswers();
}

std::string TelnetCodec::takeAnswers() {
    std::string taken;
    taken.swap(answers_);
    return taken;
}

size_t TelnetCodec::decode(uint8_t* buffer, size_t size) {
    size_t data = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = buffer[i];
        switch (state_) {
        case State::AfterCr:
            state_ = State::Data;
            // CR NUL is a bare CR outside binary transmission.
            if (byte == Nul)
                break;
            [[fallthrough]];
        case State::Data:
            if (byte == Iac) {
                state_ = State::Command;
                break;
            }
            buffer[data++] = byte;
            if (byte == Cr && him_[Binary] != Option::Yes)
                state_ = State::AfterCr;
            break;
        case State::Command:
            command(byte);
            // A doubled IAC is the data byte 255.
            if (byte == Iac)
                buffer[data++] = byte;
            break;
        case State::Verb:
            negotiate(verb_, byte);
            state_ = State::Data;
            break;
        case State::Sub:
            if (byte == Iac)
                state_ = State::SubIac;
            else
                sub_ += static_cast<char>(byte);
            break;
        case State::SubIac:
            if (byte == Se) {
                subnegotiation();
                state_ = State::Data;
            } else {
                // IAC IAC inside a subnegotiation is 255; anything else ends it malformed but kept.
                sub_ += static_cast<char>(byte);
                state_ = State::Sub;
            }
            break;
        }
    }
    return data;
}

// The byte after IAC: a negotiation verb, the start of a subnegotiation, or a two-byte command
// (NOP, go-ahead, ...) that means nothing for the line.
void TelnetCodec::command(uint8_t byte) {
    state_ = State::Data;
    if (byte == Will || byte == Wont || byte == Do || byte == Dont) {
        verb_ = byte;
        state_ = State::Verb;
    } else if (byte == Sb) {
        sub_.clear();
        state_ = State::Sub;
    }
}

// The option negotiation of RFC 1143, reduced to what we offer: a request answers only when it
// changes an option's state, so the two ends never loop.
void TelnetCodec::negotiate(uint8_t verb, uint8_t option) {
    if (verb == Do || verb == Dont) {
        Option& state = us_[option];
        if (verb == Do && !offered(option)) {
            answer(Wont, option);
        } else if (verb == Do) {
            if (state == Option::No)
                answer(Will, option);
            state = Option::Yes;
        } else {
            if (state == Option::Yes)
                answer(Wont, option);
            state = Option::No;
        }
        return;
    }
    Option& state = him_[option];
    if (verb == Will && !requested(option)) {
        answer(Dont, option);
    } else if (verb == Will) {
        if (state == Option::No)
            answer(Do, option);
        state = Option::Yes;
    } else {
        if (state == Option::Yes)
            answer(Dont, option);
        state = Option::No;
    }
}

// The server's side of the COM-PORT-OPTION: answers to our settings and notifications. None of it
// changes the data; only the speed is kept, to be seen in the tests and the trace.
void TelnetCodec::subnegotiation() {
    if (sub_.size() < 2 || static_cast<uint8_t>(sub_[0]) != ComPort)
        return;
    const auto command = static_cast<uint8_t>(sub_[1]);
    if (command == ServerOffset + SetBaudRate && sub_.size() >= 6) {
        reportedBaud_ = 0;
        for (size_t i = 2; i < 6; ++i)
            reportedBaud_ = reportedBaud_ << 8 | static_cast<uint8_t>(sub_[i]);
    } else if (command == ServerOffset + NotifyLineState || command == ServerOffset + NotifyModemState) {
        ++notifications_;
    }
}

std::string TelnetCodec::encode(const uint8_t* data, size_t size) const {
    std::string wire;
    wire.reserve(size + 4);
    const bool binary = us_[Binary] == Option::Yes;
    for (size_t i = 0; i < size; ++i) {
        wire += static_cast<char>(data[i]);
        if (data[i] == Iac)
            wire += static_cast<char>(Iac);
        else if (data[i] == Cr && !binary)
            wire += static_cast<char>(Nul);
    }
    return wire;
}

std::string TelnetCodec::comPortCommand(uint8_t command, const std::string& value) {
    std::string wire = {static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(ComPort),
                        static_cast<char>(command)};
    for (char c : value) {
        wire += c;
        if (static_cast<uint8_t>(c) == Iac)
            wire += c;
    }
    wire += static_cast<char>(Iac);
    wire += static_cast<char>(Se);
    return wire;
}

std::string TelnetCodec::lineSettingsCommands(int baud, int dataBits, char parity, int stopBits) {
    // Parity codes of RFC 2217: 1 none, 2 odd, 3 even.
    const char parityCode = parity == 'O' ? 2 : parity == 'E' ? 3 : 1;
    return comPortCommand(SetBaudRate, bigEndian(static_cast<uint32_t>(baud))) +
           comPortCommand(SetDataSize, std::string(1, static_cast<char>(dataBits))) +
           comPortCommand(SetParity, std::string(1, parityCode)) +
           comPortCommand(SetStopSize, std::string(1, static_cast<char>(stopBits)));
}

} // namespace platform
