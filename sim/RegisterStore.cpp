/*
 * Keeps the device's values by the register address they start at and turns them into 16-bit
 * register words and back. Each stored value holds a default and a current byte image per point
 * number, 0 for ordinary values. Values whose id starts with FREQ are points; several of them can
 * share one address, and selectedPoint_ decides which point's image reads and writes see. Ids
 * starting with MFACT are not stored but packed into their point's image, so addAll collects them
 * before adding anything.
 */
#include "RegisterStore.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {

namespace {

bool isPointId(const std::string& id) {
    return id.starts_with("FREQ");
}
bool isMFactorId(const std::string& id) {
    return id.starts_with("MFACT");
}
// A point pairs with the M-factor named after the fifth character of its id: FREQ3 with MFACT3.
std::string pairKey(const std::string& id, size_t prefix) {
    return id.size() > prefix ? id.substr(prefix, 1) : "";
}

Bytes numberBytes(uint64_t number, int size, bool negative) {
    // Within eight bytes the number's own two's complement bits fill them, so -2 in two bytes is
    // FF FE; the fill byte matters only beyond eight bytes, where 0xFF extends a negative sign.
    Bytes bytes(static_cast<size_t>(size), negative ? 0xFF : 0x00);
    for (int i = 0; i < size && i < 8; ++i)
        bytes[static_cast<size_t>(size - 1 - i)] = static_cast<uint8_t>(number >> (8 * i));
    return bytes;
}

uint64_t numberOfBytes(const Bytes& bytes) {
    uint64_t number = 0;
    // Only the last eight bytes fit into the result; higher ones are ignored.
    size_t first = bytes.size() > 8 ? bytes.size() - 8 : 0;
    for (size_t i = first; i < bytes.size(); ++i)
        number = (number << 8) | bytes[i];
    return number;
}

} // namespace

Bytes defaultBytes(const RegisterDefinition& definition) {
    int size = definition.byteSize;
    switch (definition.kind) {
    case ValueKind::Text: {
        // Text is cut to the value's size or padded with zeros; a text that fills the whole size
        // has no closing zero.
        Bytes bytes(static_cast<size_t>(size), 0);
        std::copy_n(definition.defaultText.begin(),
                    std::min<size_t>(bytes.size(), definition.defaultText.size()), bytes.begin());
        return bytes;
    }
    case ValueKind::Float:
        // The whole-number default becomes a float, and its IEEE-754 bits go out as a big-endian
        // number: 1 becomes 3F 80 00 00 in four bytes.
        return numberBytes(std::bit_cast<uint32_t>(static_cast<float>(definition.defaultNumber)), size,
                           false);
    case ValueKind::Integer:
        break;
    }
    return numberBytes(static_cast<uint64_t>(definition.defaultNumber), size, definition.defaultNumber < 0);
}

std::string decimalText(const Bytes& bigEndian) {
    Bytes number = bigEndian;
    std::string digits;
    auto isZero = [&number] {
        return std::all_of(number.begin(), number.end(), [](uint8_t b) { return b == 0; });
    };
    // Repeated long division of the big-endian number by 10, each pass giving the next lowest
    // digit. For 01 00 (256) the passes leave 25 and digit 6, then 2 and digit 5, then 0 and digit
    // 2, reversed to "256". The do-while yields "0" for an all-zero value; bytes are read as
    // unsigned.
    do {
        unsigned remainder = 0;
        for (auto& byte : number) {
            unsigned current = (remainder << 8) | byte;
            byte = static_cast<uint8_t>(current / 10);
            remainder = current % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    } while (!isZero());
    return {digits.rbegin(), digits.rend()};
}

bool RegisterStore::add(const RegisterDefinition& definition) {
    // Address 0 and addresses above 16 bits cannot be served, and a value without bytes is
    // refused.
    if (definition.registerAddress <= 0 || definition.registerAddress > 0xFFFF || definition.byteSize <= 0)
        return false;
    if (isPointId(definition.id))
        return addPoint(definition);
    return insert(definition, std::nullopt, defaultBytes(definition));
}

bool RegisterStore::insert(const RegisterDefinition& definition, std::optional<int> point,
                           const Bytes& defaults) {
    // One value per start address: a later definition at a taken address is refused, apart from
    // points, which addPoint merges.
    if (values_.count(definition.registerAddress))
        return false;
    StoredValue value;
    value.id = definition.id;
    value.address = definition.registerAddress;
    value.size = definition.byteSize;
    value.kind = definition.kind;
    value.readOnly = definition.readOnly;
    value.isPoint = point.has_value();
    value.defaults[point.value_or(0)] = defaults;
    // current starts as a copy of defaults, so resetToDefaults can restore it.
    value.current = value.defaults;
    values_[value.address] = std::move(value);
    return true;
}

// The register image of a point packs two 24-bit numbers: the frequency in the low bits and the
// M-factor above it. Points that share a register keep one image per point number.
bool RegisterStore::addPoint(const RegisterDefinition& definition) {
    // The point number is the low byte of position.
    int point = definition.position & 0xFF;
    auto mFactor = mFactors_.find(pairKey(definition.id, 4));
    // Without a matching M-factor the upper 24 bits stay zero.
    uint64_t m = mFactor == mFactors_.end() ? 0 : static_cast<uint64_t>(mFactor->second) & 0xFFFFFF;
    RegisterDefinition packed = definition;
    packed.kind = ValueKind::Integer;
    // Frequency 1500 with M-factor 3 packs to (3 << 24) | 1500 = 50333148; both parts are cut to
    // 24 bits.
    packed.defaultNumber =
        static_cast<int64_t>((m << 24) | (static_cast<uint64_t>(definition.defaultNumber) & 0xFFFFFF));

    auto existing = values_.find(definition.registerAddress);
    if (existing == values_.end()) {
        if (!insert(packed, point, defaultBytes(packed)))
            return false;
    } else {
        StoredValue& value = existing->second;
        // Another point joins an address only if the value there is a point of the same size and
        // its point number is new.
        if (!value.isPoint || value.size != definition.byteSize || value.current.count(point))
            return false;
        value.defaults[point] = defaultBytes(packed);
        value.current[point] = value.defaults[point];
    }
    // The selector starts at the lowest point number added.
    if (selectedPoint_ < 0 || point < selectedPoint_)
        selectedPoint_ = point;
    return true;
}

std::vector<std::string> RegisterStore::addAll(const std::vector<RegisterDefinition>& definitions) {
    // First pass: every M-factor is collected before any point is added, so a point listed before
    // its M-factor still gets it; emplace keeps the first of a duplicate key.
    for (const auto& definition : definitions)
        if (isMFactorId(definition.id))
            mFactors_.emplace(pairKey(definition.id, 5), definition.defaultNumber);
    std::vector<std::string> leftOut;
    for (const auto& definition : definitions)
        if (!isMFactorId(definition.id) && definition.registerAddress != 0 && !add(definition))
            leftOut.push_back(definition.id);
    return leftOut;
}

const RegisterStore::StoredValue* RegisterStore::valueAt(int address) const {
    auto found = values_.find(address);
    return found == values_.end() ? nullptr : &found->second;
}

const Bytes* RegisterStore::selectedBytes(const StoredValue& value) const {
    // A point value shows the selected point's image; a register lacking that point gives null,
    // which read and write answer as an illegal address.
    auto found = value.current.find(value.isPoint ? selectedPoint_ : 0);
    return found == value.current.end() ? nullptr : &found->second;
}

std::vector<uint16_t> valueWords(ValueKind kind, const Bytes& bytes, bool padAtEnd) {
    Bytes padded = bytes;
    // An odd byte count gets one zero byte: after a text or with padAtEnd, otherwise in front so
    // the number keeps its value. 01 02 03 gives 0001 0203, or 0102 0300 with padAtEnd.
    if (padded.size() % 2) {
        if (padAtEnd || kind == ValueKind::Text)
            padded.push_back(0);
        else
            padded.insert(padded.begin(), 0);
    }
    std::vector<uint16_t> words;
    for (size_t i = 0; i < padded.size(); i += 2)
        words.push_back(static_cast<uint16_t>(padded[i] << 8 | padded[i + 1]));
    return words;
}

Bytes RegisterStore::bytesOf(const StoredValue& value, const std::vector<uint16_t>& words,
                             bool padAtEnd) const {
    Bytes padded;
    for (uint16_t word : words) {
        padded.push_back(static_cast<uint8_t>(word >> 8));
        padded.push_back(static_cast<uint8_t>(word));
    }
    // Drops the padding byte on the same side valueWords added it, so the image keeps its size.
    if (static_cast<int>(padded.size()) > value.size) {
        if (padAtEnd || value.kind == ValueKind::Text)
            padded.pop_back();
        else
            padded.erase(padded.begin());
    }
    return padded;
}

uint8_t RegisterStore::read(int address, int count, bool padAtEnd, std::vector<uint16_t>& words) const {
    const StoredValue* value = valueAt(address);
    const Bytes* bytes = value ? selectedBytes(*value) : nullptr;
    // Only the address where a value starts is found; reading fewer registers than the value has
    // returns its first words, reading more is an illegal address.
    if (!bytes || count > registerCount(value->size))
        return kIllegalDataAddress;
    words = valueWords(value->kind, *bytes, padAtEnd);
    words.resize(static_cast<size_t>(count));
    return kNoException;
}

uint8_t RegisterStore::write(int address, const std::vector<uint16_t>& words, bool padAtEnd,
                             const ReadOnlyWrites& readOnly, std::vector<std::string>& written) {
    auto found = values_.find(address);
    if (found == values_.end() || !selectedBytes(found->second) ||
        words.size() > static_cast<size_t>(registerCount(found->second.size)))
        return kIllegalDataAddress;
    StoredValue& value = found->second;
    // Refuse answers with the configured exception code and Ignore reports success without
    // storing; any other action stores the write.
    if (value.readOnly && readOnly.action == ReadOnlyWrites::Action::Refuse)
        return readOnly.exceptionCode;
    if (value.readOnly && readOnly.action == ReadOnlyWrites::Action::Ignore)
        return kNoException;
    Bytes& bytes = value.current.at(value.isPoint ? selectedPoint_ : 0);
    std::vector<uint16_t> image = valueWords(value.kind, bytes, padAtEnd);
    // A write of fewer registers replaces the leading words and keeps the rest of the image.
    std::copy(words.begin(), words.end(), image.begin());
    bytes = bytesOf(value, image, padAtEnd);
    // Only values actually stored are reported as written.
    written.push_back(value.id);
    return kNoException;
}

Bytes RegisterStore::valueBytes(int address) const {
    auto found = values_.find(address);
    const Bytes* bytes = found == values_.end() ? nullptr : selectedBytes(found->second);
    return bytes ? *bytes : Bytes{};
}

int RegisterStore::valueSize(int address) const {
    auto found = values_.find(address);
    return found == values_.end() ? 0 : found->second.size;
}

std::optional<uint64_t> RegisterStore::numberOf(const std::string& id) const {
    // Points are skipped, and only the last eight bytes count.
    for (const auto& [address, value] : values_)
        if (value.id == id && !value.isPoint)
            return numberOfBytes(value.current.at(0));
    return std::nullopt;
}

bool RegisterStore::setNumber(const std::string& id, uint64_t number) {
    for (auto& [address, value] : values_)
        if (value.id == id && !value.isPoint && value.kind != ValueKind::Text) {
            // Stored without sign extension; a number wider than the value keeps only its low
            // bytes.
            value.current[0] = numberBytes(number, value.size, false);
            return true;
        }
    return false;
}

bool RegisterStore::contains(const std::string& id) const {
    return std::any_of(values_.begin(), values_.end(),
                       [&id](const auto& entry) { return entry.second.id == id; });
}

void RegisterStore::resetToDefaults() {
    for (auto& [address, value] : values_)
        value.current = value.defaults;
}

void RegisterStore::clear(const std::vector<std::string>& ids) {
    // Every point image of a listed id is zeroed; the defaults stay, so resetToDefaults restores
    // them.
    for (auto& [address, value] : values_)
        if (std::find(ids.begin(), ids.end(), value.id) != ids.end())
            for (auto& [point, bytes] : value.current)
                std::fill(bytes.begin(), bytes.end(), 0);
}

bool RegisterStore::selectPoint(int point) {
    // Succeeds only when some point register holds that point number; otherwise the selection is
    // left unchanged.
    for (const auto& [address, value] : values_)
        if (value.isPoint && value.current.count(point)) {
            selectedPoint_ = point;
            return true;
        }
    return false;
}

void RegisterStore::resetSelector() {
    int lowest = -1;
    for (const auto& [address, value] : values_)
        if (value.isPoint && (lowest < 0 || value.current.begin()->first < lowest))
            lowest = value.current.begin()->first;
    // Stays -1 when no point value is stored, so no point image is selected.
    selectedPoint_ = lowest;
}

std::vector<std::string> RegisterStore::dumpLines() const {
    std::vector<std::string> lines;
    for (const auto& [address, value] : values_) {
        for (const auto& [point, bytes] : value.current) {
            std::string key = std::to_string(address);
            // A point gets "address:point", so each of its images has its own line.
            if (value.isPoint)
                key += ":" + std::to_string(point);
            if (value.kind == ValueKind::Text) {
                // Text ends at its first zero byte, and CR and LF become spaces so a value never
                // breaks the one line per register.
                std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
                std::replace_if(
                    text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
                lines.push_back(key + " " + text);
            } else {
                // Integers and floats print as the unsigned decimal of all their bytes, a float as
                // its bit pattern.
                lines.push_back(key + " " + decimalText(bytes));
            }
        }
    }
    return lines;
}

} // namespace sim
