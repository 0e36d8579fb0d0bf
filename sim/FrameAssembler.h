#pragma once

#include "DeviceSettings.h"
#include "RegisterStore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The slave side of the two serial framings: collects received bytes into requests and encodes
// answers. A request that fails its check is dropped without an answer, as a Modbus slave must.
class FrameAssembler {
public:
    explicit FrameAssembler(Framing framing) : framing_(framing) {}

    Framing framing() const { return framing_; }

    // Takes received bytes; returns every request they complete that passed its check, as address,
    // function code and data without checksum. An RTU request ends when it reaches the length its
    // function code implies; an ASCII request at CR LF.
    std::vector<Bytes> push(const uint8_t* data, size_t size);
    // The line has been silent long enough to end a frame: an RTU frame of unknown length ends here;
    // whatever is incomplete is dropped.
    std::vector<Bytes> lineSilent();
    bool hasPartial() const { return !buffer_.empty(); }
    // Requests dropped because they failed their check.
    int dropped() const { return dropped_; }

    // An answer on the wire: with CRC (low byte first) or as ":", hex digits, LRC, CR LF. With
    // badChecksum the check value is deliberately wrong.
    static Bytes encode(Framing framing, const Bytes& frame, bool badChecksum = false);

private:
    std::vector<Bytes> pushRtu();
    std::vector<Bytes> pushAscii();
    size_t expectedRtuLength() const;
    bool takeRtu(size_t length, std::vector<Bytes>& requests);

    Framing framing_;
    Bytes buffer_;
    int dropped_ = 0;
};

} // namespace sim
