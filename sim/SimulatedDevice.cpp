/*
 * Answers one Modbus request at a time from a RegisterStore and, for devices with option ZL, a
 * LogBook. The constructor adds the fixed registers before the definition file's, then makes the
 * stored communication values and the start settings agree. handle checks the address and the
 * shelf state and passes the request to read or write. write snapshots the store, stores the
 * words, then carries out commands and copies changed communication values into pendingLink_,
 * rolling all of this back when any step fails. link_ takes pendingLink_ only after the answer is
 * built.
 */
#include "SimulatedDevice.h"

#include "comm/PortSettings.h"

#include <algorithm>

namespace sim {

namespace {

// Ids of the fixed registers in the store; "#" keeps them apart from every definition id.
const std::string kSerialId = "#SERIAL";
const std::string kLogSerialId = "#LOGSERIAL";
const std::string kPointId = "#POINT";
const std::string kCommandId = "#COMMAND";
const std::string kShelfId = "#SHELF";
const std::string kClearId = "#CLEAR";

using portsettings::Speeds;

// carryOut passes only ids matching here on to follow, and follow acts only on the ids it names;
// any other match is ignored.
bool isCommunicationSetting(const std::string& id) {
    return id.starts_with("COM") || id.starts_with("PRTCOM") || id.starts_with("ZCOM") || id == "ZUMODE";
}

RegisterDefinition number(const std::string& id, int address, int size, int64_t value, bool readOnly) {
    return RegisterDefinition{id, address, size, ValueKind::Integer, value, "", readOnly, 0};
}

// Identity texts are always read-only and 32 bytes long, whatever the length of value.
RegisterDefinition text(const std::string& id, int address, const std::string& value) {
    return RegisterDefinition{id, address, fixed::kIdentityTextSize, ValueKind::Text, 0, value, true, 0};
}

// Big-endian, from frame[at] and frame[at + 1]; callers check the frame length first.
uint16_t word(const Bytes& frame, size_t at) {
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// Option codes follow a "-" each, as in -EG-ZL.
bool hasOption(const std::string& optionText, const std::string& code) {
    size_t start = 0;
    for (;;) {
        size_t end = optionText.find('-', start);
        if (optionText.substr(start, end == std::string::npos ? std::string::npos : end - start) == code)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

SimulatedDevice::SimulatedDevice(const DeviceIdentity& identity,
                                 const std::vector<RegisterDefinition>& definitions, const LinkSettings& link)
    : link_(link) {
    // Fixed registers go in first, so a definition at the same register is refused by add and ends
    // up in leftOut_.
    addFixedRegisters(identity);
    if (hasOption(identity.optionText, "ZL"))
        logs_.emplace();
    leftOut_ = store_.addAll(definitions);
    // The selector register shows the selected point; -1 (no points) is stored as 0.
    store_.setNumber(kPointId, static_cast<uint64_t>(std::max(store_.selectedPoint(), 0)));
    storeLinkSettings();
    pendingLink_ = link_;
}

void SimulatedDevice::addFixedRegisters(const DeviceIdentity& identity) {
    store_.add(number(kLogSerialId, fixed::kLogSerialNumber, 4, identity.serialNumber, true));
    store_.add(number(kPointId, fixed::kPointSelector, 1, 0, false));
    store_.add(number(kCommandId, fixed::kCommand, 2, 0, false));
    store_.add(number(kShelfId, fixed::kShelfMode, 1, 0, false));
    store_.add(number("#UNITTYPE", fixed::kUnitType, 2, identity.unitType, true));
    store_.add(number("#VERSION", fixed::kFirmwareVersion, 4, identity.firmwareVersion, true));
    store_.add(number(kSerialId, fixed::kSerialNumber, 4, identity.serialNumber, true));
    store_.add(number("#PRESENCE", fixed::kPresence, 1, 1, true));
    store_.add(number(kClearId, fixed::kClearTotals, 2, 0, false));
    // Older firmware has no identity texts; the tool does not ask for them.
    if (static_cast<uint32_t>(identity.firmwareVersion) > static_cast<uint32_t>(fixed::kTextIdentityAbove)) {
        store_.add(
            number("#VARIANT", fixed::kVariantLetter, 1, static_cast<uint8_t>(identity.variantLetter), true));
        store_.add(text("#INTERNALID", fixed::kInternalId, identity.internalId));
        store_.add(text("#MODELCODE", fixed::kModelCode, identity.modelCode));
        store_.add(text("#OPTIONS", fixed::kOptionText, identity.optionText));
    }
}

// Settings given at start win over the defaults of the definition file, so the device's own
// communication values tell what it really uses.
void SimulatedDevice::storeLinkSettings() {
    // follow edits pendingLink_, so it starts from the given settings.
    pendingLink_ = link_;
    store_.setNumber("COMADDRESS", static_cast<uint64_t>(link_.address));
    for (const char* id : {"COMMODE", "PRTCOMMODE"}) {
        auto value = store_.numberOf(id);
        // follow reads 1 and 3 as RTU, so a stored value is rewritten only when its framing
        // disagrees; a stored 3 stays while the link is RTU.
        bool rtu = value && (*value == 1 || *value == 3);
        if (value && rtu != (link_.framing == Framing::Rtu))
            store_.setNumber(id, link_.framing == Framing::Rtu ? 1 : 2);
    }
    // In Kx300 mode ZUMODE keeps its default, and follow ignores it too.
    if (link_.mode != CommMode::Kx300)
        store_.setNumber("ZUMODE", link_.mode == CommMode::Alternative ? 1 : 0);
    // Without a speed of its own the device takes the one of its definition values.
    if (const auto speed = portsettings::SpeedIndexOf(link_.baud))
        store_.setNumber("COMSPEED", static_cast<uint64_t>(*speed));
    // Baud 0 means no speed was given: 9600 unless a valid stored COMSPEED replaces it.
    if (link_.baud == 0) {
        pendingLink_.baud = Speeds[portsettings::Speed9600];
        follow("COMSPEED");
    }
    // Data bits and parity always come from the stored values when they are valid ones.
    for (const char* id : {"COMDATABITS", "ZCOMDATABITS", "COMPARITY"})
        follow(id);
    link_ = pendingLink_;
}

std::optional<Bytes> SimulatedDevice::handle(const Bytes& request) {
    // Once shelved, every request is dropped; shelved_ only changes after this check, so nothing
    // here leaves shelf mode.
    if (shelved_ || request.size() < 2)
        return std::nullopt;
    // Address 0 is a broadcast: writes are carried out, nothing is answered.
    bool broadcast = request[0] == 0;
    if (!broadcast && request[0] != link_.address)
        return std::nullopt;
    uint8_t function = request[1];
    Bytes answer;
    // An unserved function gets no answer in Alternative mode and an illegal-function exception
    // otherwise.
    if (!serves(function)) {
        if (link_.mode == CommMode::Alternative)
            return std::nullopt;
        answer = exception(function, kIllegalFunction);
    } else if (function == kRead || function == kReadAlternative) {
        // A broadcast read could not be answered, so it is dropped before touching anything.
        if (broadcast)
            return std::nullopt;
        answer = read(request);
    } else {
        answer = write(request);
    }
    // Applied after the answer is built: a write of COMADDRESS 7 to device 1 is answered from
    // address 1, and the next request must use 7.
    link_ = pendingLink_;
    // Shelf mode starts after this answer leaves.
    shelved_ = enterShelfMode_;
    if (broadcast)
        return std::nullopt;
    return answer;
}

bool SimulatedDevice::serves(uint8_t function) const {
    if (link_.mode == CommMode::Alternative)
        return function == kReadAlternative || function == kWriteAlternative;
    return function == kRead || function == kWrite;
}

Bytes SimulatedDevice::exception(uint8_t function, uint8_t code) const {
    return {static_cast<uint8_t>(link_.address), static_cast<uint8_t>(function | 0x80), code};
}

Bytes SimulatedDevice::read(const Bytes& request) {
    uint8_t function = request[1];
    // A read is exactly address, function, start word and count word.
    if (request.size() != 6)
        return exception(function, kIllegalDataValue);
    int start = word(request, 2);
    int count = word(request, 4);
    // The byte count is one byte: 127 registers are the most one answer carries.
    if (count < 1 || count > 127)
        return exception(function, kIllegalDataValue);

    if (logs_ && LogBook::covers(start))
        return readLog(function, start, count);
    Bytes data;
    int size = store_.valueSize(start);
    // Kx300 sends an odd-sized value read whole without its pad byte: a 1-byte value read as 1
    // register answers with byte count 1. valueSize is 0 where no value starts, so those reads
    // take the other path.
    if (link_.mode == CommMode::Kx300 && size % 2 == 1 && count == (size + 1) / 2) {
        data = store_.valueBytes(start);
    } else {
        std::vector<uint16_t> words;
        if (uint8_t code = store_.read(start, count, padAtEnd(), words))
            return exception(function, code);
        for (uint16_t w : words) {
            data.push_back(static_cast<uint8_t>(w >> 8));
            data.push_back(static_cast<uint8_t>(w));
        }
    }
    return readAnswer(function, data);
}

Bytes SimulatedDevice::readAnswer(uint8_t function, const Bytes& data) const {
    // Sized once and filled in place: inserting behind a three-byte vector makes GCC's optimiser
    // believe the reallocation reads past the header.
    Bytes answer(3 + data.size());
    answer[0] = static_cast<uint8_t>(link_.address);
    answer[1] = function;
    answer[2] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), answer.begin() + 3);
    return answer;
}

Bytes SimulatedDevice::readLog(uint8_t function, int reg, int count) {
    auto value = logs_->read(reg);
    // A record value of n bytes spans (n + 1) / 2 registers; asking for more is refused, fewer are
    // cut off below.
    int registers = value ? static_cast<int>(value->bytes.size() + 1) / 2 : 0;
    if (!value || count > registers)
        return exception(function, kIllegalDataAddress);
    // The same unpadded form as for store values in Kx300 mode.
    if (link_.mode == CommMode::Kx300 && value->bytes.size() % 2 == 1 && count == registers)
        return readAnswer(function, value->bytes);
    Bytes data;
    for (uint16_t w : valueWords(value->kind, value->bytes, padAtEnd())) {
        data.push_back(static_cast<uint8_t>(w >> 8));
        data.push_back(static_cast<uint8_t>(w));
    }
    // count is at most registers here, so this only shortens the data.
    data.resize(2 * static_cast<size_t>(count));
    return readAnswer(function, data);
}

// Only the list selection takes writes; a one-byte value sits in the low byte of its register, or in the
// high byte in the Kx300 mode.
Bytes SimulatedDevice::writeLog(uint8_t function, int reg, const std::vector<uint16_t>& words) {
    if (reg != LogBook::kSelection || words.size() != 1)
        return exception(function, kIllegalDataAddress);
    // In Kx300 mode the one-byte index sits in the high byte, so it is shifted down.
    uint16_t index = padAtEnd() ? static_cast<uint16_t>(words[0] >> 8) : words[0];
    if (!logs_->select(index))
        return exception(function, kIllegalDataValue);
    // The usual write echo: address, function, start register and a count of 1.
    return {static_cast<uint8_t>(link_.address), function, static_cast<uint8_t>(reg >> 8),
            static_cast<uint8_t>(reg),           0,        1};
}

Bytes SimulatedDevice::write(const Bytes& request) {
    uint8_t function = request[1];
    // Seven bytes are the least a write holds: address, function, start, count and byte count.
    if (request.size() < 7)
        return exception(function, kIllegalDataValue);
    int start = word(request, 2);
    int count = word(request, 4);
    size_t byteCount = request[6];
    // The byte count must match both the count and the frame: 2 registers need byte count 4 and an
    // 11-byte frame.
    if (count < 1 || count > 127 || byteCount != 2u * static_cast<size_t>(count) ||
        request.size() != 7 + byteCount)
        return exception(function, kIllegalDataValue);

    std::vector<uint16_t> words;
    for (size_t i = 0; i < byteCount; i += 2)
        words.push_back(word(request, 7 + i));
    if (logs_ && LogBook::covers(start))
        return writeLog(function, start, words);
    // A full copy, restored when the write or one of its commands fails.
    RegisterStore before = store_;
    std::vector<std::string> written;
    uint8_t code = store_.write(start, words, padAtEnd(), readOnlyWrites_, written);
    if (code == kNoException)
        code = carryOut(written);
    // Rolling back undoes every value of the request, not just the failing one, and drops pending
    // link and shelf changes.
    if (code != kNoException) {
        store_ = before;
        pendingLink_ = link_;
        enterShelfMode_ = false;
        return exception(function, code);
    }
    // The answer echoes address, function, start and count.
    return Bytes(request.begin(), request.begin() + 6);
}

// Carries out commands in the order the values were written and stops at the first refused one;
// write then rolls back the whole request.
uint8_t SimulatedDevice::carryOut(const std::vector<std::string>& written) {
    for (const auto& id : written) {
        if (uint8_t code = command(id, store_.numberOf(id).value_or(0)))
            return code;
        if (isCommunicationSetting(id))
            follow(id);
    }
    return kNoException;
}

uint8_t SimulatedDevice::command(const std::string& id, uint64_t value) {
    // A number that is no point is refused, and the rollback puts the old selector value back.
    if (id == kPointId)
        return store_.selectPoint(static_cast<int>(value)) ? kNoException : kIllegalDataValue;
    if (id == kShelfId) {
        if (value > 1)
            return kIllegalDataValue;
        enterShelfMode_ = value == 1;
        return kNoException;
    }
    // Only the restart and factory reset codes are taken; any other command word is refused and so
    // never stays stored.
    if (id == kCommandId) {
        if (value == fixed::kRestart) {
            ++restarts_;
            store_.resetSelector();
            // The restart moves the selector to the lowest point, so its register is updated to
            // match.
            store_.setNumber(kPointId, static_cast<uint64_t>(std::max(store_.selectedPoint(), 0)));
        } else if (value == fixed::kFactoryReset) {
            factoryReset();
        } else {
            return kIllegalDataValue;
        }
        return kNoException;
    }
    if (id == kClearId) {
        if (value == 0)
            return kNoException;
        // The high byte must be 0x01; each of the low three bits clears one total, e.g. 261
        // (0x105) clears GRANDTOTAL and TOTALBCOMP, 256 clears nothing, and bits 3 to 7 are
        // ignored.
        if ((value & 0xFF00) != 0x100)
            return kIllegalDataValue;
        std::vector<std::string> totals;
        if (value & 0x01)
            totals.push_back("GRANDTOTAL");
        if (value & 0x02)
            totals.push_back("TOTALCOMP");
        if (value & 0x04)
            totals.push_back("TOTALBCOMP");
        store_.clear(totals);
    }
    return kNoException;
}

// Every value back to its default, and the factory's communication settings with it: those of the
// definition file where it has them, otherwise address 1, RTU, 9600 bit/s, 8 data bits, no parity.
void SimulatedDevice::factoryReset() {
    store_.resetToDefaults();
    store_.resetSelector();
    store_.setNumber(kPointId, static_cast<uint64_t>(std::max(store_.selectedPoint(), 0)));
    // resetToDefaults also reset the command register, so the command just written is stored
    // again.
    store_.setNumber(kCommandId, fixed::kFactoryReset);
    // Only the mode survives; every other field starts from LinkSettings' defaults until the loop
    // below replaces it.
    CommMode mode = link_.mode;
    pendingLink_ = LinkSettings{};
    pendingLink_.mode = mode;
    for (const char* id : {"COMADDRESS", "COMSPEED", "COMMODE", "PRTCOMMODE", "COMDATABITS", "ZCOMDATABITS",
                           "COMPARITY", "ZUMODE"})
        follow(id);
}

void SimulatedDevice::follow(const std::string& id) {
    auto found = store_.numberOf(id);
    if (!found)
        return;
    uint64_t value = *found;
    // 0 is the broadcast address and can never become the device's own.
    if (id == "COMADDRESS" && value >= 1 && value <= 255)
        pendingLink_.address = static_cast<int>(value);
    // The tool takes the value 4 as 9600 bit/s; the device does the same.
    if (id == "COMSPEED" && value < Speeds.size())
        pendingLink_.baud =
            value == portsettings::Speed14400 ? Speeds[portsettings::Speed9600] : Speeds[value];
    if ((id == "COMMODE" || id == "PRTCOMMODE") && (value == 1 || value == 3))
        pendingLink_.framing = Framing::Rtu;
    if ((id == "COMMODE" || id == "PRTCOMMODE") && value == 2)
        pendingLink_.framing = Framing::Ascii;
    // 0 stands for 8 data bits, 1 for 7.
    if ((id == "COMDATABITS" || id == "ZCOMDATABITS") && value <= 1)
        pendingLink_.dataBits = value == 0 ? 8 : 7;
    if (id == "COMPARITY" && value <= 2)
        pendingLink_.parity = "NEO"[value];
    // Checks the current mode: a Kx300 device never changes mode, others go Alternative for any
    // nonzero value.
    if (id == "ZUMODE" && link_.mode != CommMode::Kx300)
        pendingLink_.mode = value ? CommMode::Alternative : CommMode::Standard;
}

void SimulatedDevice::setLogRecords(int intervalRecords) {
    // Only a device that already has logs gets a new LogBook, which starts afresh with the given
    // record count.
    if (logs_)
        logs_.emplace(intervalRecords);
}

std::vector<std::string> SimulatedDevice::dumpLines() const {
    // Register lines first, then the log book's lines.
    auto lines = store_.dumpLines();
    if (logs_)
        for (auto& line : logs_->dumpLines())
            lines.push_back(line);
    return lines;
}

} // namespace sim
