/*
 * Reads and prints network port names. The scheme is matched without regard to case on a lowered
 * copy, while the host is cut from the original text so its spelling survives. Host and port split
 * at the last colon, which lets a bracketed IPv6 host carry colons. text() puts the brackets back
 * for any host containing a colon, so its result parses to the same address.
 */
#include "platform/NetworkAddress.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {
namespace {

constexpr std::array Kinds = {NetworkAddress::Kind::Raw, NetworkAddress::Kind::Rfc2217,
                              NetworkAddress::Kind::ModbusTcp};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// At most five digits keeps stoi in range; "0" and "70000" fail the range check.
std::optional<int> portNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// A host name or numeric address: no spaces, slashes or further colons outside brackets.
bool plausibleHost(const std::string& host) {
    return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isspace(c) || c == '/' || c == '@' || c == '[' || c == ']';
    });
}

} // namespace

std::string NetworkAddress::scheme(Kind kind) {
    switch (kind) {
    case Kind::Rfc2217:
        return "rfc2217://";
    case Kind::ModbusTcp:
        return "tcp://";
    case Kind::Raw:
        break;
    }
    return "socket://";
}

bool NetworkAddress::looksLikeOne(const std::string& text) {
    const std::string lower = lowered(text);
    return std::any_of(Kinds.begin(), Kinds.end(),
                       [&](Kind kind) { return lower.starts_with(scheme(kind)); });
}

std::optional<NetworkAddress> NetworkAddress::parse(const std::string& text) {
    const std::string lower = lowered(text);
    for (Kind kind : Kinds) {
        const std::string prefix = scheme(kind);
        if (!lower.starts_with(prefix))
            continue;
        // Lowering changes no byte count, so the prefix length found on the lowered copy cuts the
        // original text at the same place.
        const std::string rest = text.substr(prefix.size());
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos)
            return std::nullopt;
        std::string host = rest.substr(0, colon);
        // Needing more than two characters means "[]" keeps its brackets, which plausibleHost then
        // refuses.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string::npos) {
            return std::nullopt;
        }
        const auto port = portNumber(rest.substr(colon + 1));
        if (!port || !plausibleHost(host))
            return std::nullopt;
        return NetworkAddress{kind, host, *port};
    }
    // No scheme matched, as for "COM3" or a device path.
    return std::nullopt;
}

std::string NetworkAddress::text() const {
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return scheme(kind) + shownHost + ":" + std::to_string(port);
}

} // namespace platform
