#include "engine/RegisterCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(RegisterCodecTest, NumbersAreLittleEndianAndAtMostEightBytes) {
    EXPECT_EQ(RegisterCodec::NumberFromImage(Bytes{0x34, 0x12}), 0x1234u);
    EXPECT_EQ(RegisterCodec::NumberFromImage(Bytes{}), 0u);
    // A ninth byte does not shift the number out.
    EXPECT_EQ(RegisterCodec::NumberFromImage(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x0807060504030201u);

    Bytes image(3);
    RegisterCodec::NumberToImage(0xAABBCCDDu, image);
    EXPECT_EQ(image, (Bytes{0xDD, 0xCC, 0xBB}));

    EXPECT_EQ(RegisterCodec::Low32(int64_t{0x1FFFFFFFF}), -1);
    EXPECT_EQ(RegisterCodec::Low32(int64_t{0x100000005}), 5);
}

TEST(RegisterCodecTest, NumberImagesGoThroughTheValueStorage) {
    const std::array<uint8_t, 8> storage = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(RegisterCodec::NumberImage(storage, 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_TRUE(RegisterCodec::NumberImage(storage, -2).empty());
    // A storage shorter than the register value sends zeros above it.
    EXPECT_EQ(RegisterCodec::NumberImage(std::span(storage).first(2), 4), (Bytes{0x11, 0x22, 0, 0}));

    // A read changes only the delivered bytes: no sign extension of 0xFF.
    std::array<uint8_t, 4> target = {0xA0, 0xA1, 0xA2, 0xA3};
    RegisterCodec::StoreNumber(Bytes{0xFF, 0xFE}, target);
    EXPECT_EQ(target, (std::array<uint8_t, 4>{0xFF, 0xFE, 0xA2, 0xA3}));
    // More bytes than the storage holds fill it and stop.
    std::array<uint8_t, 2> small = {};
    RegisterCodec::StoreNumber(Bytes{1, 2, 3, 4}, small);
    EXPECT_EQ(small, (std::array<uint8_t, 2>{1, 2}));
}

TEST(RegisterCodecTest, TextImages) {
    struct Case {
        std::string text;
        int32_t byteSize;
        Bytes image; // little-endian: the first character is the last byte
    };
    const Case cases[] = {
        {"AB", 4, {' ', ' ', 'B', 'A'}},
        {"ABC", 3, {0, 'C', 'B', 'A'}}, // odd size: the last register's low byte stays zero
        {"ABCDEF", 4, {'F', 'E', 'D', 'C'}},
        {"", 2, {' ', ' '}},
        {"AB", 0, {}},
        {"AB", -1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterCodec::TextImage(c.text, c.byteSize), c.image) << c.text << " in " << c.byteSize;
        EXPECT_EQ(RegisterCodec::TextImage(c.text, c.byteSize).size(),
                  static_cast<size_t>(std::max(RegisterCodec::TextImageSize(c.byteSize), 0)));
    }
}

TEST(RegisterCodecTest, TextsReadBackInTransmissionOrder) {
    const Bytes image = {' ', 0, 'C', ' ', 'B', 0, 'A', ' '};
    EXPECT_EQ(RegisterCodec::TextFromImage(image), " AB C ");
    EXPECT_EQ(RegisterCodec::TextValueFromImage(image), " AB C");
    EXPECT_EQ(RegisterCodec::TextValueFromImage(Bytes{'\r', '\t', ' ', 0}), "");
    EXPECT_EQ(RegisterCodec::TextValueFromImage(RegisterCodec::TextImage("K-FACTOR", 11)), "K-FACTOR");
}

TEST(RegisterCodecTest, LinearizationPointKeepsTwentyFourBitsEach) {
    std::array<uint8_t, 8> image = {};
    RegisterCodec::PointToImage({0x1ABCDEF, 0x2123456}, image);
    EXPECT_EQ(image, (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x56, 0x34, 0x12, 0, 0}));
    const auto point = RegisterCodec::PointFromImage(image);
    EXPECT_EQ(point.frequency, 0xABCDEF);
    EXPECT_EQ(point.mFactor, 0x123456);

    // A negative value travels as its lowest 24 bits; a six-byte register cuts nothing of them.
    std::array<uint8_t, 6> shorter = {};
    RegisterCodec::PointToImage({-1, 0}, shorter);
    EXPECT_EQ(RegisterCodec::PointFromImage(shorter).frequency, 0xFFFFFF);
    EXPECT_EQ(RegisterCodec::PointFromImage(shorter).mFactor, 0);
}
