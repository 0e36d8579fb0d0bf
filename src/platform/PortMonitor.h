#pragma once

#include "platform/PortCatalog.h"
#include "platform/UdevHandle.h"

#include <vector>

namespace platform {

// A port that came or went between two looks at the catalog.
struct PortChange {
    enum class Kind { Arrived, Removed };
    Kind kind = Kind::Arrived;
    PortInfo port;
};

// Watches the ports of this computer. The caller polls fd() (when it is not -1) for the udev
// daemon's arrival and removal notices and calls check() when it is readable, and also calls check()
// every RescanIntervalMs: where no udev daemon runs that is the only way to see adapters come and
// go, and links in the ports folder never cause a udev notice.
class PortMonitor {
public:
    static constexpr int RescanIntervalMs = 2000;

    enum class Source {
        Automatic, // udev notices when the udev daemon runs, rescans in any case
        Rescan,    // rescans only
    };

    explicit PortMonitor(Source source = Source::Automatic);

    // The ports seen by the last look.
    const std::vector<PortInfo>& ports() const { return ports_; }
    // The udev monitor's socket, or -1.
    int fd() const;
    // Takes the pending notices, looks at the catalog again and returns what changed since the last
    // look: removals first, then arrivals, each by ascending number.
    std::vector<PortChange> check();

private:
    UdevHandle<udev> context_;
    UdevHandle<udev_monitor> monitor_;
    std::vector<PortInfo> ports_;
};

} // namespace platform
