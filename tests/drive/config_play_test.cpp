/*
 * Checks the 1128-byte play configuration record at byte level: its built-in contents, loading
 * from a payload, car blocks, pointer clean-up and the rival and race field setters. Most checks
 * use literal offsets beside the named ones, so a shifted field shows up even if reader and writer
 * agree with each other. Several tests also look at the bytes next to a written range to prove
 * that a setter stops where it should.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "drive/config_play.h"

namespace {

using namespace vl::cfg;

// The 36-byte default car block: ECarType 0, 7, 3, 14, 7, 3, -14, word 5, byte 0.
void put_default_block(std::map<size_t, std::vector<uint8_t>>& m, size_t off) {
    const float f[6] = {7.0f, 3.0f, 14.0f, 7.0f, 3.0f, -14.0f};
    // 33 bytes cover the type, six floats, the word at 0x1C and the byte at 0x20; the last three
    // of the block's 36 are left to the zeroed record.
    std::vector<uint8_t> b(33, 0);
    std::memcpy(b.data() + 4, f, sizeof f);
    b[0x1C] = 5;
    m[off] = b;
}
template <class T>
void put(std::map<size_t, std::vector<uint8_t>>& m, size_t off, T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    m[off] = b;
}

TEST(ConfigPlay, BuiltInRecordIsZeroExceptItsListedFields) {
    std::map<size_t, std::vector<uint8_t>> want;
    for (size_t off : {0x000, 0x084, 0x0A8, 0x0CC, 0x124, 0x148, 0x16C, 0x2BC, 0x3D8, 0x3FC, 0x420})
        put_default_block(want, off);
    put<int32_t>(want, 0x024, 17);
    put<int32_t>(want, 0x028, 17);
    put<int32_t>(want, 0x030, 1);
    put<uint8_t>(want, 0x034, 1);
    put<int32_t>(want, 0x038, 1);
    put<uint32_t>(want, 0x03C, 0xD2C2B2A0u);
    put<int32_t>(want, 0x070, 3);
    put<float>(want, 0x0F8, 2000000.0f);
    put<uint8_t>(want, 0x0FD, 1);
    put<int32_t>(want, 0x110, 1);
    put<int32_t>(want, 0x114, 2);
    put<int32_t>(want, 0x118, 1);
    put<int32_t>(want, 0x11C, 2);
    put<int32_t>(want, 0x120, 3);
    // 64 floats fill 0x1BC to 0x2BB, ending just where the car block at 0x2BC begins.
    for (size_t i = 0; i < 64; ++i) put<float>(want, 0x1BC + 4 * i, 0.0123456f);
    put<float>(want, 0x44C, 1.0f);
    put<int32_t>(want, 0x450, 83);
    put<int32_t>(want, 0x454, 43);
    put<float>(want, 0x45C, 100000000.0f);

    std::array<uint8_t, 1128> expected{};
    for (const auto& [off, b] : want) std::memcpy(expected.data() + off, b.data(), b.size());
    const vl::ConfigPlay c = vl::ConfigPlay::builtin();
    // The whole record is compared, so a non-zero byte outside the listed fields fails too.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(c.bytes[i], expected[i]) << "byte 0x" << std::hex << i;
    EXPECT_STREQ(vl::game_mode_name(c.mode()), "Story");
    EXPECT_STREQ(vl::game_mode_name(9), "?");
    EXPECT_STREQ(vl::game_mode_name(-1), "?");
}

TEST(ConfigPlay, CarBlocksAndRecordsFromLongerPayloads) {
    std::vector<uint8_t> payload(1200);
    // The value wraps at 256, which gives neighbouring bytes different values. 1127 bytes are one
    // too few; of 1200 the first 1128 are kept.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    vl::ConfigPlay c;
    EXPECT_FALSE(vl::ConfigPlay::from(payload.data(), 1127, c));
    ASSERT_TRUE(vl::ConfigPlay::from(payload.data(), payload.size(), c));
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), payload.begin()));

    vl::CarInfo car;
    car.type = 9;
    car.front[0] = 6.5f;
    car.rear[2] = -15.25f;
    c.set_car(kVsCar + 36, car);
    EXPECT_EQ(c.car(kVsCar + 36), car);
    EXPECT_EQ(c.i32(0x148), 9);
    EXPECT_EQ(c.f32(0x148 + 0x04), 6.5f);
    EXPECT_EQ(c.f32(0x148 + 0x18), -15.25f);
    EXPECT_EQ(c.i32(0x148 + 0x1C), 5);
    EXPECT_EQ(c.u8(0x148 + 0x20), 0);
    // The three bytes after the block's last field, 0x169 to 0x16B, must keep the payload's
    // values.
    for (size_t i = 0x148 + 0x21; i < 0x148 + 36; ++i) EXPECT_EQ(c.bytes[i], payload[i]) << "left alone: " << i;
}

TEST(ConfigPlay, StalePointersAreReplacedOrCleared) {
    vl::ConfigPlay c = vl::ConfigPlay::builtin();
    for (int i = 0; i < 5; ++i) c.set_u64(kLinkBuffers + 8 * i, 0x7F0000001000ull + i);
    c.set_u64(kTrailAddr, 0x5555);
    c.set_i32(kTrailSize, 4096);
    // Phantom entries are 48 bytes apart, so this is the third one.
    c.set_u64(kPhantomRunAddr + 48 * 2, 0x6666);
    c.set_i32(kPhantomRunSize + 48 * 2, 100);
    c.set_i32(kPhantomHabitSize + 48 * 3, 256);  // a size without an address stays
    const vl::ConfigPlay before = c;

    const uint64_t fresh[5] = {0x1000, 0x11000, 0x21000, 0x31000, 0x41000};
    c.clear_stale_pointers(fresh);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.u64(kLinkBuffers + 8 * i), fresh[i]);
    EXPECT_EQ(c.u64(kTrailAddr), 0u);
    EXPECT_EQ(c.i32(kTrailSize), 0);
    EXPECT_EQ(c.u64(kPhantomRunAddr + 96), 0u);
    EXPECT_EQ(c.i32(kPhantomRunSize + 96), 0);
    EXPECT_EQ(c.i32(kPhantomHabitSize + 144), 256);
    // Nothing else moved.
    size_t changed = 0;
    for (size_t i = 0; i < c.bytes.size(); ++i) changed += c.bytes[i] != before.bytes[i];
    // An upper bound of 64 bytes, not an exact count: a byte that already held its new value, such
    // as a zero high byte, does not count as changed.
    EXPECT_LE(changed, 5 * 8 + 8 + 4 + 8 + 4);
}

TEST(ConfigPlay, RivalResetAndRaceField) {
    vl::ConfigPlay c;
    // A filler that is neither zero nor a default makes untouched bytes recognisable.
    c.bytes.fill(0xEE);
    c.reset_rivals();
    for (size_t off : {0x074, 0x078, 0x07C, 0x080}) EXPECT_EQ(c.i32(off), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.car(kStoryRivalCar + 36 * i), vl::CarInfo{});
    // The reset covers 0x074 up to 0x0EF: four words, then three 36-byte cars from 0x084. These
    // are the bytes on either side.
    EXPECT_EQ(c.bytes[0x073], 0xEE);
    EXPECT_EQ(c.bytes[0x0F0], 0xEE);
    c.set_race_field(11, 43, 0.0f, 100000000.0f, 0);
    EXPECT_EQ(c.i32(0x450), 11);
    EXPECT_EQ(c.i32(0x454), 43);
    EXPECT_EQ(c.f32(0x458), 0.0f);
    EXPECT_EQ(c.f32(0x45C), 100000000.0f);
    EXPECT_EQ(c.i32(0x460), 0);
    EXPECT_EQ(c.bytes[0x464], 0xEE);
}

}  // namespace
