/*
 * Buffers the bytes a slave receives, cuts them into checked requests for either framing, and
 * builds the wire form of answers. push appends to one buffer and passes it to the RTU or ASCII
 * cutter. An RTU request whose length its function code does not give waits in the buffer until
 * lineSilent is called; an ASCII request needs only its line end. Every frame that fails its
 * check, and any buffer that grows past kMaxFrame, is counted in dropped_ and discarded without an
 * answer.
 */
#include "FrameAssembler.h"

#include "comm/ModbusFraming.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kMinRtuFrame = 4; // address, function code, CRC
constexpr size_t kMaxFrame = 520;  // longer than any request: the line carries noise

} // namespace

std::vector<Bytes> FrameAssembler::push(const uint8_t* data, size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    return framing_ == Framing::Rtu ? pushRtu() : pushAscii();
}

// Read requests have a fixed length and write requests carry their byte count, so a request is
// complete long before the line falls silent.
size_t FrameAssembler::expectedRtuLength() const {
    // With fewer than two bytes there is no function code yet; 0 means the length cannot be told
    // from the bytes so far.
    if (buffer_.size() < 2)
        return 0;
    switch (buffer_[1]) {
    // Codes 3 and 106 have the fixed eight bytes: address, code, two-byte start, two-byte count
    // and CRC.
    case 3:
    case 106:
        return 8;
    case 16:
    case 107:
        // Codes 16 and 107 carry a byte count at offset 6, so the length is 9 plus that count:
        // writing two registers gives count 4 and 13 bytes. Until that byte arrives the length is
        // unknown.
        return buffer_.size() < 7 ? 0 : 9u + buffer_[6];
    default:
        return 0;
    }
}

bool FrameAssembler::takeRtu(size_t length, std::vector<Bytes>& requests) {
    // The CRC of a frame together with its own CRC is zero when the frame is intact; anything
    // shorter than address, code and CRC fails. The request leaves out the two CRC bytes.
    bool valid = length >= kMinRtuFrame && modbus::crc16(buffer_.data(), length) == 0;
    if (valid)
        requests.emplace_back(buffer_.begin(), buffer_.begin() + static_cast<long>(length - 2));
    else
        ++dropped_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
    return valid;
}

std::vector<Bytes> FrameAssembler::pushRtu() {
    std::vector<Bytes> requests;
    // Takes one complete request after another while the buffer holds the length its head implies;
    // an unknown length ends the loop and is settled by lineSilent.
    for (size_t length = expectedRtuLength(); length != 0 && buffer_.size() >= length;
         length = expectedRtuLength()) {
        if (!takeRtu(length, requests)) {
            // A frame that fails its check leaves nothing to synchronise on.
            buffer_.clear();
            break;
        }
    }
    // Unknown function codes never get a length, so without this limit noise would pile up until
    // the line fell silent.
    if (buffer_.size() > kMaxFrame) {
        buffer_.clear();
        ++dropped_;
    }
    return requests;
}

std::vector<Bytes> FrameAssembler::pushAscii() {
    std::vector<Bytes> requests;
    for (;;) {
        // Everything before a ":" is noise; a ":" inside a frame starts it again.
        auto colon = std::find(buffer_.rbegin(), buffer_.rend(), ':');
        auto end = std::find(buffer_.begin(), buffer_.end(), '\n');
        if (end == buffer_.end()) {
            // With no line end yet, only the bytes from the last ":" are kept; with no ":" at all
            // the buffer is noise and is emptied.
            if (colon == buffer_.rend())
                buffer_.clear();
            else
                buffer_.erase(buffer_.begin(), colon.base() - 1);
            if (buffer_.size() > kMaxFrame) {
                buffer_.clear();
                ++dropped_;
            }
            return requests;
        }
        Bytes line(buffer_.begin(), end + 1);
        buffer_.erase(buffer_.begin(), end + 1);
        auto start = std::find(line.rbegin(), line.rend(), ':');
        // A line without ":" is discarded without being counted as dropped.
        if (start == line.rend())
            continue;
        line.erase(line.begin(), start.base() - 1);

        Bytes frame;
        // A line carrying n bytes is ":", 2n hex digits, CR and LF, so its length is odd. At least
        // 11 characters means address, function code, one data byte and LRC: 1 + 8 + 2 = 11.
        bool valid = line.size() >= 11 && line.size() % 2 == 1 && line[line.size() - 2] == '\r';
        // Each pair of hex digits from index 1 up to the CR gives one byte, high digit first; a
        // bad digit ends the loop with the frame invalid.
        for (size_t i = 1; valid && i + 2 < line.size(); i += 2) {
            int high = modbus::hexDigit(line[i]), low = modbus::hexDigit(line[i + 1]);
            valid = high >= 0 && low >= 0;
            frame.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        // The LRC of the bytes including their own LRC is zero when intact; the LRC byte is then
        // popped off.
        valid = valid && modbus::lrc(frame.data(), frame.size()) == 0;
        if (valid) {
            frame.pop_back();
            requests.push_back(frame);
        } else {
            ++dropped_;
        }
    }
}

std::vector<Bytes> FrameAssembler::lineSilent() {
    std::vector<Bytes> requests;
    // Whatever RTU bytes remain are checked as one frame; an unfinished ASCII frame can no longer
    // be completed and is only counted.
    if (framing_ == Framing::Rtu && !buffer_.empty())
        takeRtu(buffer_.size(), requests);
    else if (!buffer_.empty())
        ++dropped_;
    buffer_.clear();
    return requests;
}

Bytes FrameAssembler::encode(Framing framing, const Bytes& frame, bool badChecksum) {
    if (framing == Framing::Rtu) {
        Bytes wire = frame;
        uint16_t crc = modbus::crc16(frame.data(), frame.size());
        if (badChecksum)
            crc ^= 0x5A5A;
        wire.push_back(static_cast<uint8_t>(crc));
        wire.push_back(static_cast<uint8_t>(crc >> 8));
        return wire;
    }
    Bytes binary = frame;
    uint8_t lrc = modbus::lrc(frame.data(), frame.size());
    binary.push_back(badChecksum ? static_cast<uint8_t>(lrc ^ 0x5A) : lrc);
    Bytes wire = {':'};
    for (uint8_t byte : binary) {
        // Each byte becomes two hex characters, high nibble first.
        wire.push_back(static_cast<uint8_t>(modbus::hexDigitChar(byte >> 4)));
        wire.push_back(static_cast<uint8_t>(modbus::hexDigitChar(byte)));
    }
    wire.push_back('\r');
    wire.push_back('\n');
    return wire;
}

} // namespace sim
