/*
 * Converts parameter values to and from little-endian register images. Numbers are assembled from
 * or spread over the bytes of an image. Texts are reversed, padded to whole registers and cut to
 * their size. A linearization point packs two 24-bit fields into one number. The functions keep no
 * state.
 */
#include "engine/RegisterCodec.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t NumberBytes = 8;
constexpr int PointFieldBits = 24;
constexpr uint64_t PointFieldMask = (uint64_t{1} << PointFieldBits) - 1;

size_t sizeOf(int32_t byteSize) {
    return static_cast<size_t>(std::max(byteSize, 0));
}

} // namespace

uint64_t RegisterCodec::NumberFromImage(std::span<const uint8_t> image) {
    uint64_t value = 0;
    // Walks from the highest byte down, so image[0] ends up lowest: {0x34, 0x12} gives 0x1234.
    for (size_t i = std::min(image.size(), NumberBytes); i-- > 0;)
        value = value << 8 | image[i];
    return value;
}

void RegisterCodec::NumberToImage(uint64_t value, std::span<uint8_t> image) {
    // Bytes past the eighth get zero, because every bit of value has been shifted out by then.
    for (uint8_t& byte : image) {
        byte = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

int32_t RegisterCodec::Low32(int64_t value) {
    // The upper 32 bits are discarded: 0xFFFFFFFF gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::vector<uint8_t> RegisterCodec::NumberImage(std::span<const uint8_t> storage, int32_t byteSize) {
    // A negative byteSize gives an empty image.
    std::vector<uint8_t> image(sizeOf(byteSize), 0);
    std::copy_n(storage.begin(), std::min(image.size(), storage.size()), image.begin());
    return image;
}

void RegisterCodec::StoreNumber(std::span<const uint8_t> image, std::span<uint8_t> storage) {
    std::copy_n(image.begin(), std::min(image.size(), storage.size()), storage.begin());
}

int RegisterCodec::TextImageSize(int32_t byteSize) {
    // Worked out wide: a definition file may give any size, the largest int included.
    const int64_t even = (int64_t{byteSize} + 1) / 2 * 2;
    return static_cast<int>(std::min<int64_t>(even, std::numeric_limits<int32_t>::max() - 1));
}

// A little-endian image holds the registers' bytes in reverse transmission order.
std::string RegisterCodec::TextFromImage(std::span<const uint8_t> image) {
    std::string text;
    for (auto it = image.rbegin(); it != image.rend(); ++it)
        if (*it != 0)
            text += static_cast<char>(*it);
    return text;
}

std::string RegisterCodec::TextValueFromImage(std::span<const uint8_t> image) {
    std::string text = TextFromImage(image);
    // An all-blank text ends empty: npos + 1 wraps to 0.
    text.erase(text.find_last_not_of(" \n\r\t") + 1);
    return text;
}

std::vector<uint8_t> RegisterCodec::TextImage(std::string text, int32_t byteSize) {
    const size_t size = sizeOf(byteSize);
    if (text.size() < size)
        text.append(size - text.size(), ' ');
    // "ABCDEFG" with byteSize 5 sends "CDEFG"; "AB" with byteSize 4 sends "AB  ".
    const std::string sent = text.substr(text.size() - size);
    std::vector<uint8_t> image(sizeOf(TextImageSize(byteSize)), 0);
    // For byteSize 3, "ABC" becomes {0, 'C', 'B', 'A'}: the zero pad byte sits lowest, and read in
    // reverse it ends the last register.
    std::copy(sent.rbegin(), sent.rend(), image.end() - static_cast<long>(sent.size()));
    return image;
}

RegisterCodec::LinearizationPoint RegisterCodec::PointFromImage(std::span<const uint8_t> image) {
    const uint64_t value = NumberFromImage(image);
    // Bits above 48 are ignored.
    return {static_cast<int64_t>(value & PointFieldMask),
            static_cast<int64_t>(value >> PointFieldBits & PointFieldMask)};
}

void RegisterCodec::PointToImage(const LinearizationPoint& point, std::span<uint8_t> image) {
    // Each field keeps only its lowest 24 bits, so larger or negative values wrap. Frequency 1000
    // with M-factor 2 gives 2 << 24 | 1000 = 33555432.
    const uint64_t frequency = static_cast<uint64_t>(point.frequency) & PointFieldMask;
    const uint64_t mFactor = static_cast<uint64_t>(point.mFactor) & PointFieldMask;
    NumberToImage(mFactor << PointFieldBits | frequency, image);
}
