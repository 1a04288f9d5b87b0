#include "gpu/mirror_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vl {
namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// A minimal module file: one section at virtual address 0x1000, file offset 0x400, that covers the table.
std::vector<uint8_t> module_file(uint32_t virtual_size = 0x60000) {
    std::vector<uint8_t> b(0x59CE0, 0);
    b[0] = 'M', b[1] = 'Z';
    put32(b, 60, 0x80);
    b[0x80] = 'P', b[0x81] = 'E';
    put16(b, 0x80 + 6, 1);
    put16(b, 0x80 + 20, 0xE0);
    const size_t s = 0x80 + 24 + 0xE0;
    put32(b, s + 8, virtual_size);
    put32(b, s + 12, 0x1000);
    put32(b, s + 20, 0x400);
    for (uint32_t i = 0; i < 1024; ++i) {
        const float f = float(i) + 0.5f;
        std::memcpy(b.data() + 0x58CE0 + 4 * i, &f, 4);
    }
    return b;
}

TEST(MirrorCamera, ShakeTableFromTheModuleSection) {
    const std::vector<float> t = shake_table_of(module_file(), false);
    ASSERT_EQ(t.size(), 1024u);
    EXPECT_EQ(t[0], 0.5f);
    EXPECT_EQ(t[1023], 1023.5f);

    EXPECT_TRUE(shake_table_of(module_file(0x59000), false).empty());  // the section ends before the table
    std::vector<uint8_t> cut = module_file();
    cut.resize(cut.size() - 1);
    EXPECT_TRUE(shake_table_of(cut, false).empty());
    std::vector<uint8_t> no_pe = module_file();
    no_pe[0x82] = 'X';
    EXPECT_TRUE(shake_table_of(no_pe, false).empty());
    EXPECT_TRUE(shake_table_of(std::vector<uint8_t>(1023, 0), true).empty());  // short: no message either
}

// A player-car record whose axis points look down -z from (0, 0, 0.7), with the given speed value.
std::vector<uint8_t> record(size_t length, float speed) {
    std::vector<uint8_t> r(length, 0);
    auto set = [&](int i, float v) { std::memcpy(r.data() + 4 * i, &v, 4); };
    set(651, 0.1f);  // B.z: Z = -(C + 10 B - A) = (0, 0, -1); E = 0.01 x 700 B
    if (length >= 2800) set(698, speed);
    return r;
}

TEST(MirrorCamera, RecordGivesViewWithShakeAboveSpeed) {
    std::vector<float> table(1024, 1.0f);
    float out[20];
    std::vector<uint8_t> r = record(2799, 0);
    std::memset(out, 0x7F, sizeof out);
    EXPECT_FALSE(kova_mirror_camera(r.data(), r.size(), table, out));
    EXPECT_EQ(out[16], out[0]);  // untouched
    EXPECT_FALSE(kova_mirror_camera(r.data(), 2800, std::vector<float>(1023, 1.0f), out));

    const struct {
        float speed;
        float up;  // the view's z axis y component
    } cases[] = {
        {220 / 0.0036f, 0},                                        // no shake up to 220
        {330 / 0.0036f, float(0.18 / std::sqrt(1 + 0.18 * 0.18))},  // full shake from 330
        {1e9f, float(0.18 / std::sqrt(1 + 0.18 * 0.18))},
    };
    for (const auto& c : cases) {
        r = record(2800, c.speed);
        ASSERT_TRUE(kova_mirror_camera(r.data(), r.size(), table, out));
        EXPECT_EQ(out[16], 0.450295f);
        EXPECT_EQ(out[17], 5.0f);
        EXPECT_EQ(out[18], 0.0f);
        EXPECT_NEAR(out[6], c.up, 1e-5) << c.speed;  // row 2 of the view is the camera's z axis
        EXPECT_NEAR(out[10], -std::sqrt(1 - c.up * c.up), 1e-5);
        const MirrorCamera cam = mirror_camera(out, out[16], out[17]);
        EXPECT_NEAR(cam.eye.x, 0, 1e-6);
        EXPECT_NEAR(cam.eye.y, 0, 1e-6);
        EXPECT_NEAR(cam.eye.z, 0.7, 1e-6);
    }
}

}  // namespace
}  // namespace vl
