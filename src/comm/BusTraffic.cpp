/*
 * Decodes Modbus frames for the bus monitor and keeps the latest ones in a bounded ring.
 * requestSent and replyReceived decode a frame, and add stamps it with the wall-clock time and the
 * gap since the previous frame, dropping the oldest once Capacity is reached. Decoding strips the
 * framing, notes whether the check held, and reads address, function, register, count and values
 * from what remains. csvRow then turns a frame into one semicolon-separated line.
 */
#include "comm/BusTraffic.h"

#include <cstdio>

namespace {

using modbus::Bytes;

// The frame's bytes without their framing, and whether its check holds. A frame that fails its check
// is still read as far as it goes: the monitor shows what came.
bool unframe(const uint8_t* data, size_t size, int framing, Bytes& binary) {
    if (modbus::checkFrame(data, size, framing, binary)) {
        // After a good check the check bytes are cut off: two for RTU, one for ASCII, none for
        // TCP.
        const size_t checksum = framing == modbus::Rtu ? 2 : framing == modbus::Ascii ? 1 : 0;
        binary.resize(binary.size() - checksum);
        return true;
    }
    binary.clear();
    if (framing == modbus::Rtu) {
        // A failed RTU frame is kept as it came, CRC bytes included.
        binary.assign(data, data + size);
    } else if (framing == modbus::ModbusTcp) {
        // For TCP the MBAP prefix is skipped, but only when something follows it.
        if (size > modbus::MbapPrefixSize)
            binary.assign(data + modbus::MbapPrefixSize, data + size);
    } else {
        // ASCII skips the first character and turns each following pair of hex digits into one
        // byte, stopping at the first pair that is not hex.
        for (size_t i = 1; i + 1 < size; i += 2) {
            const int high = modbus::hexDigit(data[i]), low = modbus::hexDigit(data[i + 1]);
            if (high < 0 || low < 0)
                break;
            binary.push_back(static_cast<uint8_t>(high << 4 | low));
        }
    }
    return false;
}

std::string checkName(int framing, bool ok) {
    const char* kind = framing == modbus::Rtu ? "CRC" : framing == modbus::Ascii ? "LRC" : "MBAP";
    return std::string(kind) + (ok ? " ok" : " bad");
}

// The big-endian 16-bit word at the given offset, or -1 when fewer than two bytes remain: {0x00,
// 0x10} at 0 gives 16.
int word(const Bytes& b, size_t at) {
    return at + 1 < b.size() ? b[at] << 8 | b[at + 1] : -1;
}

void readWords(const Bytes& b, size_t from, size_t bytes, std::vector<uint16_t>& values) {
    // Stops at whichever ends first, the data or the declared byte count; an odd trailing byte is
    // skipped.
    for (size_t at = from; at + 1 < b.size() && at + 1 < from + bytes; at += 2)
        values.push_back(static_cast<uint16_t>(word(b, at)));
}

bool isRead(int function) {
    // Functions 3 and 106 count as reads; every other code is treated as a write.
    return function == 3 || function == 106;
}

// The fields of a request or a reply of the two transactions the master makes (read and write of
// holding registers, in either mode's function codes) and of an exception reply.
void fields(const Bytes& b, bool request, MonitorFrame& frame) {
    frame.address = b.empty() ? -1 : b[0];
    frame.function = b.size() < 2 ? -1 : b[1];
    if (frame.function < 0)
        return;
    // For an exception reply only the exception's name is taken, from the third byte.
    if (frame.function & modbus::ExceptionBit) {
        if (b.size() > 2)
            frame.exception = modbus::exceptionText(b[2]);
        return;
    }
    // Requests and write replies carry the register at byte 2 and the count at byte 4. Only a
    // write request carries values, starting at byte 7, with their byte count at byte 6.
    if (request || !isRead(frame.function)) {
        frame.reg = word(b, 2);
        frame.count = word(b, 4);
        if (request && !isRead(frame.function) && b.size() > 7)
            readWords(b, 7, b[6], frame.values);
        return;
    }
    // A read reply carries its byte count at byte 2 and the values from byte 3.
    frame.count = b.size() > 2 ? b[2] : -1;
    if (frame.count > 0)
        readWords(b, 3, static_cast<size_t>(frame.count), frame.values);
}

std::string millis(int64_t micros) {
    // A negative time (not set) leaves the column empty; 1234 microseconds gives "1.2".
    if (micros < 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(micros) / 1000.0);
    return text;
}

std::string number(int value) {
    // -1 (not known) leaves the column empty.
    return value < 0 ? std::string() : std::to_string(value);
}

} // namespace

MonitorFrame BusTraffic::decode(const uint8_t* data, size_t size, int framing, bool request) {
    MonitorFrame frame;
    frame.request = request;
    Bytes binary;
    frame.check = checkName(framing, unframe(data, size, framing, binary));
    fields(binary, request, frame);
    // The byte text is built from the raw data, so it still shows the framing.
    frame.bytes = modbus::frameText(data, size, framing);
    return frame;
}

void BusTraffic::requestSent(const modbus::Bytes& frame, int framing) {
    add(decode(frame.data(), frame.size(), framing, true));
}

void BusTraffic::replyReceived(const uint8_t* data, size_t size, int framing, int64_t responseMicros) {
    MonitorFrame frame = decode(data, size, framing, false);
    frame.responseMicros = responseMicros;
    add(std::move(frame));
}

void BusTraffic::add(MonitorFrame frame) {
    const auto now = std::chrono::steady_clock::now();
    frame.time = std::chrono::system_clock::now();
    // The gap is measured from the second frame on. recorded_ is not reset by clear(), so the
    // first frame after a clear still gets a gap.
    if (recorded_ > 0)
        frame.gapMicros = std::chrono::duration_cast<std::chrono::microseconds>(now - lastFrame_).count();
    lastFrame_ = now;
    // Dropping the oldest frame keeps the ring at Capacity frames at most.
    if (frames_.size() == Capacity)
        frames_.pop_front();
    frames_.push_back(std::move(frame));
    ++recorded_;
}

void BusTraffic::clear() {
    // Only the kept frames go; recorded_ and the time of the last frame stay.
    frames_.clear();
}

std::string BusTraffic::timeText(const MonitorFrame& frame) {
    return modbus::timeStamp(frame.time);
}

std::string BusTraffic::csvHeader() {
    return "time;direction;address;function;register;count;values;check;exception;gap ms;response ms";
}

std::string BusTraffic::csvRow(const MonitorFrame& frame) {
    std::string values;
    // The values share one column, separated by spaces.
    for (size_t i = 0; i < frame.values.size(); ++i)
        values += (i ? " " : "") + std::to_string(frame.values[i]);
    return timeText(frame) + ";" + (frame.request ? "request" : "reply") + ";" + number(frame.address) + ";" +
           number(frame.function) + ";" + number(frame.reg) + ";" + number(frame.count) + ";" + values + ";" +
           frame.check + ";" + frame.exception + ";" + millis(frame.gapMicros) + ";" +
           millis(frame.responseMicros);
}
