#pragma once

#include <optional>
#include <string>

namespace platform {

// A port reached over the network, as the user names it: "socket://HOST:PORT" (a serial device
// server passing the line's bytes as they are), "rfc2217://HOST:PORT" (the same over Telnet, with the
// line settings sent to the server) or "tcp://HOST:PORT" (a Modbus TCP gateway). A numeric IPv6 host
// goes in brackets: "tcp://[::1]:502".
struct NetworkAddress {
    enum class Kind { Raw, Rfc2217, ModbusTcp };
    Kind kind = Kind::Raw;
    std::string host;
    int port = 0;

    // Reads a port name; nullopt for anything else, a device path or "COM3" among them.
    static std::optional<NetworkAddress> parse(const std::string& text);
    // True when the name starts with one of the three schemes, whether or not the rest is sound.
    static bool looksLikeOne(const std::string& text);
    // The name as parse() reads it.
    std::string text() const;
    // The scheme of a kind, with "://".
    static std::string scheme(Kind kind);
};

} // namespace platform
