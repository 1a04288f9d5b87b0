#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "screens/entry/entry_icon.h"

namespace vl {
namespace {

// One BC3 block: alpha end points and 3-bit indices, colour end points (5-6-5) and 2-bit indices.
std::vector<uint8_t> block(uint8_t a0, uint8_t a1, uint64_t aidx, uint16_t c0, uint16_t c1, uint32_t cidx) {
    std::vector<uint8_t> b = {a0, a1};
    for (int i = 0; i < 6; ++i) b.push_back(uint8_t(aidx >> (8 * i)));
    for (uint16_t c : {c0, c1}) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(cidx >> (8 * i)));
    return b;
}

TEST(CarIcon, Bc3BlocksDecodeToTheirColoursAndAlphas) {
    // Pixel 0: colour 0 (red), alpha 0 (255); pixel 1: colour 1 (blue), alpha 1 (0); pixel 2: the 2/3 mix
    // with the 6/7 alpha; pixel 3: the 1/3 mix with alpha index 7.
    const uint64_t aidx = 0 | (1u << 3) | (2u << 6) | (7u << 9);
    const uint32_t cidx = 0 | (1u << 2) | (2u << 4) | (3u << 6);
    const std::vector<uint8_t> b = block(255, 0, aidx, 0xF800, 0x001F, cidx);
    const std::vector<uint8_t> px = bc3_decode(b.data(), b.size(), 4, 4);
    ASSERT_EQ(px.size(), 64u);
    const std::vector<uint8_t> first(px.begin(), px.begin() + 16);
    EXPECT_EQ(first, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 170, 0, 85, 218, 85, 0, 170, 36}));
    // With a0 <= a1 the six-value table ends in 0 and 255.
    const std::vector<uint8_t> six = block(10, 20, (6u << 0) | (7u << 3), 0, 0, 0);
    const std::vector<uint8_t> p6 = bc3_decode(six.data(), six.size(), 4, 4);
    EXPECT_EQ(p6[3], 0);
    EXPECT_EQ(p6[7], 255);
    EXPECT_TRUE(bc3_decode(b.data(), 15, 4, 4).empty()) << "too little data";
    EXPECT_TRUE(bc3_decode(b.data(), b.size(), 8, 4).empty()) << "two blocks needed";
}

TEST(CarIcon, TheVisibleBoxIsScaledOntoThePlate) {
    // A 20x10 icon whose visible part is the white 4x2 box at x 8..11, y 4..5.
    std::vector<uint8_t> icon(20 * 10 * 4, 0);
    for (int y = 4; y <= 5; ++y)
        for (int x = 8; x <= 11; ++x)
            for (int k = 0; k < 4; ++k) icon[size_t((y * 20 + x) * 4 + k)] = 255;
    const std::vector<uint8_t> plate = icon_plate_picture(icon.data(), 20, 10);
    ASSERT_EQ(plate.size(), size_t(kIconPictureW) * kIconPictureH * 4);
    auto at = [&](int x, int y, int k) { return plate[size_t(((kIconPictureH - 1 - y) * kIconPictureW + x) * 4 + k)]; };
    // The box (265 pixels wide, centred at 294, 216) is opaque white; far outside it is transparent.
    EXPECT_EQ(at(294, 216, 3), 255);
    EXPECT_EQ(at(294, 216, 0), 255);
    EXPECT_EQ(at(294 - 60, 216, 3), 255);
    EXPECT_EQ(at(294 + 200, 216, 3), 0);
    EXPECT_EQ(at(294, 216 + 100, 3), 0);
    EXPECT_EQ(at(5, 5, 3), 0);
    // Nothing visible: no plate picture.
    std::vector<uint8_t> faint(16 * 4, 20);
    EXPECT_TRUE(icon_plate_picture(faint.data(), 4, 4).empty());
}

}  // namespace
}  // namespace vl
