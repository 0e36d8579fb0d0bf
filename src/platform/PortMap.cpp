/*
 * Translates between the COMn numbers the tool shows and the device nodes behind them, in both
 * directions. A link "comN" in the ports folder takes precedence over the fixed ranges, both when
 * portDevicePath looks up a node and when portNumberOf looks up a number. Every lookup reads the
 * environment and the ports folder again, so a link made or removed while the tool runs counts at
 * the next call.
 */
#include "platform/PortMap.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int HighestPortNumber = 255;

// The fixed ranges: 32 numbers for each family of serial nodes.
struct FixedRange {
    const char* prefix;
    int first;
};
// For example, COM40 falls in the range that starts at 33, so it maps to /dev/ttyUSB7.
constexpr FixedRange FixedRanges[] = {{"/dev/ttyS", 1}, {"/dev/ttyUSB", 33}, {"/dev/ttyACM", 65}};
constexpr int FixedRangeSize = 32;

// The value of a decimal text without sign or leading zeros ("0" itself allowed), or -1.
int plainNumber(std::string_view text) {
    // Rejecting leading zeros and more than three digits makes each number have only one spelling,
    // so "com01" and "com0005" are never read as ports.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0'))
        return -1;
    int number = 0;
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && rest == text.data() + text.size() ? number : -1;
}

// The number N of a link name "comN" (lower case), or 0.
int linkNumber(std::string_view name) {
    if (name.substr(0, 3) != "com")
        return 0;
    const int number = plainNumber(name.substr(3));
    return number >= 1 && number <= HighestPortNumber ? number : 0;
}

// The node a link points at, relative targets taken from the link's folder; empty when it is gone.
std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    // canonical() follows every link in the chain and fails when the end of it is missing, so a
    // dangling link gives an empty string.
    fs::path target = fs::canonical(link, ec);
    if (ec || !fs::exists(target, ec))
        return {};
    return target.string();
}

} // namespace

std::string portsFolder() {
    // The folder is chosen in this order: the explicit variable, then XDG_CONFIG_HOME, then HOME,
    // then /tmp when HOME is unset or empty.
    if (const char* dir = std::getenv("TESSALINE_PORTS_DIR"); dir && *dir)
        return dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return (fs::path(config) / "tessaline" / "ports").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : "/tmp") / ".config" / "tessaline" / "ports").string();
}

std::string portDevicePath(int number) {
    if (number < 1 || number > HighestPortNumber)
        return {};
    const fs::path link = fs::path(portsFolder()) / ("com" + std::to_string(number));
    std::error_code ec;
    // symlink_status checks the link itself, so a dangling "comN" still returns here with an empty
    // path instead of falling back to the fixed range.
    if (fs::is_symlink(fs::symlink_status(link, ec)))
        return linkTarget(link);
    for (const auto& range : FixedRanges) {
        if (number >= range.first && number < range.first + FixedRangeSize)
            return range.prefix + std::to_string(number - range.first);
    }
    return {};
}

std::vector<PortLink> portLinks() {
    std::vector<PortLink> links;
    std::error_code ec;
    // A missing or unreadable folder ends the loop without an error, which gives an empty list.
    for (fs::directory_iterator it(portsFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const int number = linkNumber(it->path().filename().string());
        if (number == 0 || !it->is_symlink(ec))
            continue;
        if (std::string target = linkTarget(it->path()); !target.empty())
            links.push_back({number, target});
    }
    // Sorting makes the lowest number win in portNumberOf when two links point at the same node.
    std::sort(links.begin(), links.end(),
              [](const PortLink& a, const PortLink& b) { return a.number < b.number; });
    return links;
}

int fixedPortNumber(const std::string& devicePath) {
    const std::string_view node = devicePath;
    for (const auto& range : FixedRanges) {
        const std::string_view prefix = range.prefix;
        if (node.substr(0, prefix.size()) != prefix)
            continue;
        // For example, "/dev/ttyACM3" matches the third prefix with index 3 and gives 65 + 3 = 68.
        const int index = plainNumber(node.substr(prefix.size()));
        if (index >= 0 && index < FixedRangeSize)
            return range.first + index;
    }
    return 0;
}

std::string resolvedNode(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved.string();
}

int portNumberOf(const std::string& devicePath) {
    // Resolving first lets an alias such as a by-id link match the canonical targets stored in the
    // links.
    const std::string node = resolvedNode(devicePath);
    for (const auto& link : portLinks()) {
        if (link.target == node)
            return link.number;
    }
    return fixedPortNumber(node);
}

} // namespace platform
