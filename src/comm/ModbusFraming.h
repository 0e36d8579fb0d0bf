#pragma once

#include "engine/BusInterface.h"
#include "platform/LineSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Modbus framings: the two serial ones (RTU, ASCII) and Modbus TCP's; checksums, requests, the
// checks of a response and the trace text.
namespace modbus {

using Bytes = std::vector<uint8_t>;

// The framing and the mode are the codes the bus interface takes.
using Protocol = BusInterface::Protocol;
using enum BusInterface::Protocol;
using CommMode = BusInterface::CommMode;
using enum BusInterface::CommMode;

// The framing of a Modbus TCP gateway, beside the two serial protocols: the MBAP header (transaction
// identifier, protocol identifier 0, length, unit identifier = the slave address) before the function
// code and data, and no checksum. Chosen by the port, not by the protocol setting.
inline constexpr int ModbusTcp = 2;
// The MBAP header's size up to the unit identifier, which the length field counts.
inline constexpr size_t MbapPrefixSize = 6;

// Transaction results (LastResult): the codes the bus interface reports.
using Result = BusInterface::Result;
using enum BusInterface::Result;

// Set in the function code of an exception response.
inline constexpr uint8_t ExceptionBit = 0x80;

// The largest value a transaction moves, in bytes.
constexpr int MaxValueSize = 255;

// CRC-16 of RTU frames: start 0xFFFF, reflected polynomial 0xA001, no final inversion. The low byte
// goes on the wire first; the CRC over a whole frame including its CRC bytes is 0.
uint16_t crc16(const uint8_t* data, size_t size);

// LRC of ASCII frames: the two's complement of the 8-bit sum of the bytes.
uint8_t lrc(const uint8_t* data, size_t size);

// The value of a hexadecimal digit of an ASCII frame (either case), or -1.
int hexDigit(uint8_t c);
// The upper-case hexadecimal digit of a value 0..15, and the two digits of a byte, high first.
char hexDigitChar(int value);
void appendHex(std::string& text, uint8_t byte);

// Registers a value of size bytes occupies: two bytes a register, rounded up.
inline int registerCount(int size) {
    return (size + 1) / 2;
}

// Function codes: Read Holding Registers and Write Multiple Registers, or the maker's own pair in
// the alternative mode.
uint8_t readFunction(int commMode);
uint8_t writeFunction(int commMode);

// Binary request frames, before encoding.
Bytes readRequest(uint8_t slave, uint8_t function, uint16_t reg, int quantity);
Bytes writeRequest(uint8_t slave, uint8_t function, uint16_t reg, const Bytes& data);

// The data field of a write: the little-endian value as big-endian registers. An odd size is padded
// with a zero byte at the top (Standard, Alternative) or at the bottom (KX300) of the value. A size
// below 1 gives no data.
Bytes writeData(const uint8_t* value, int size, int commMode);

// RTU: the frame and its CRC, low byte first. ASCII: ':' , the frame and its LRC as upper-case hex
// pairs, CR LF. False for an unknown protocol.
bool encodeFrame(const Bytes& frame, int protocol, Bytes& encoded);

// Modbus TCP: the binary frame (slave address, function code, data) behind an MBAP header carrying
// the transaction identifier.
Bytes encodeTcpFrame(const Bytes& frame, uint16_t transaction);
// The length of the Modbus TCP frame at the start of received, header included; 0 while its header
// is not whole yet, or when it is not one (protocol identifier other than 0, a length below 2).
size_t tcpFrameLength(const uint8_t* received, size_t size);
// The transaction identifier of a Modbus TCP frame of at least two bytes.
uint16_t tcpTransaction(const uint8_t* received);

// How long a bus scan's short read (one register) waits for its reply: the reply's wire time on this
// line in this framing, plus the device's longest reply delay, plus an allowance for the network when
// the line is reached over one; in whole ms.
int shortReadWaitMs(const platform::LineSettings& line, int protocol, int replyDelayMs, bool network);
// What a network adds to a reply's way back: the device server's packets and the hops between.
inline constexpr int NetworkReplyAllowanceMs = 50;

// Checks the framing of a response exactly as received. On success decoded gets the frame's bytes
// with their checksum (RTU: the bytes as they are; ASCII: the hex pairs decoded, LRC included).
bool checkFrame(const uint8_t* received, size_t size, int protocol, Bytes& decoded);

// True when the bytes received so far are exactly one whole response whose checksum holds, so that
// nothing more is to come: RTU at the length its function code, exception bit and byte count give,
// ASCII at the LF after the LRC. Anything else (short, long or damaged, an unknown function code) is
// left for the silence after the last byte to end.
bool responseComplete(const uint8_t* received, size_t size, int protocol);

// What a response is checked against.
struct Expectation {
    int protocol = Rtu;
    int commMode = Standard;
    uint8_t slave = 1;
    uint8_t function = 3;
    uint16_t reg = 0;
    int quantity = 1;
    bool write = false;
    // Modbus TCP: the transaction identifier of the request.
    uint16_t transaction = 0;
};

// Validates a response in the fixed order of checks; the first one that fails gives the result
// (5, 6, 7 or 8 with exceptionCode set, 9, 10, 11, 12), otherwise 0. decoded gets the checked frame.
int validateResponse(const Expectation& expected, const uint8_t* received, size_t size, Bytes& decoded,
                     uint8_t& exceptionCode);

// Stores the value of a validated read response of size bytes little-endian in destination (room
// for size bytes); nothing beyond it is written.
void deliverReadValue(const Bytes& decoded, int protocol, int commMode, int size, uint8_t* destination);

// The texts of a result code and of an exception code; the text of an exception response (7, 8) is
// the text of its exception code.
std::string resultText(int result, int exceptionCode = 0);
std::string exceptionText(int code);
// True for the results of an exception response, whose exception code says what the device refused.
bool isExceptionResult(int result);
// The result's text followed, for an exception response, by " (error code N)".
std::string resultTextWithCode(int result, int exceptionCode);

// How a frame is shown in the trace: RTU and Modbus TCP bytes as hex pairs each followed by a space; ASCII
// characters grouped in pairs after ':', CR and LF shown as " \r" and " \n".
std::string frameText(const uint8_t* data, size_t size, int protocol);

// Local time of day as the trace stamps it: 09:05:03.007; now, or at the moment given.
std::string timeStamp();
std::string timeStamp(std::chrono::system_clock::time_point at);

} // namespace modbus
