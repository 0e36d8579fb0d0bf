#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Register images of parameter values. The bus takes and delivers every value as a little-endian run
// of bytes (lowest byte first) and puts the most significant bytes into the first register; how the
// bytes travel on the line in each communication mode is the bus's business, so the images here are
// the same in every mode.
class RegisterCodec {
public:
    // The number a little-endian image holds; of a longer image only the lowest 8 bytes count.
    static uint64_t NumberFromImage(std::span<const uint8_t> image);
    // The image.size() lowest bytes of value, lowest first.
    static void NumberToImage(uint64_t value, std::span<uint8_t> image);
    // The lowest 32 bits of a stored value taken as a signed number, as the device's 32-bit
    // settings are meant.
    static int32_t Low32(int64_t value);

    // A number parameter's image: the byteSize lowest bytes of its value storage, zero where the
    // storage is shorter.
    static std::vector<uint8_t> NumberImage(std::span<const uint8_t> storage, int32_t byteSize);
    // Stores a delivered image into a value storage: as many bytes as the storage holds, its higher
    // bytes stay as they were (no sign extension).
    static void StoreNumber(std::span<const uint8_t> image, std::span<uint8_t> storage);

    // The number of bytes a text of byteSize characters occupies: whole registers (at most the largest
    // int, far beyond what the bus carries).
    static int TextImageSize(int32_t byteSize);
    // The characters of an image in transmission order, every zero byte dropped.
    static std::string TextFromImage(std::span<const uint8_t> image);
    // A text parameter's value read from its image: TextFromImage without trailing blanks.
    static std::string TextValueFromImage(std::span<const uint8_t> image);
    // The image that sends byteSize characters of text, the first in the first register's high byte:
    // a shorter text is filled up with blanks, of a longer one the device receives the last byteSize
    // characters; an odd size leaves the last register's low byte zero.
    static std::vector<uint8_t> TextImage(std::string text, int32_t byteSize);

    // A linearization point travels as one value: the frequency in the lowest 24 bits, the point's
    // M-factor in the 24 bits above.
    struct LinearizationPoint {
        int64_t frequency = 0;
        int64_t mFactor = 0;
    };
    static LinearizationPoint PointFromImage(std::span<const uint8_t> image);
    static void PointToImage(const LinearizationPoint& point, std::span<uint8_t> image);
};
