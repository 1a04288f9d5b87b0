#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures/fake_game.h"
#include "fixtures/pe_kit.h"
#include "gpu/mirror_camera.h"

namespace {

std::vector<uint8_t> module_with_table(uint32_t section_rva, uint32_t size, const std::vector<float>& table) {
    vl::test::PeKit kit(0x180000000ull, 0);
    kit.add_section(".rdata", section_rva, size);
    kit.put_f32s(0x598E0, table);
    return kit.build();
}

std::vector<float> ramp_table() {
    std::vector<float> t(1024);
    for (int i = 0; i < 1024; ++i) t[i] = float(i);
    return t;
}

TEST(MirrorCamera, ShakeTableFromTheModuleFile) {
    const auto table = ramp_table();
    EXPECT_EQ(vl::shake_table_of(module_with_table(0x59000, 0x2000, table), false), table);
    // The section must hold 0x598E0..0x5A8DF whole.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vl::shake_table_of(module_with_table(0x598E1, 0x2000, {}), true).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mirror: no shake table in the Kova DLL\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vl::shake_table_of(module_with_table(0x59000, 0x18DF, {}), true).empty());
    EXPECT_TRUE(vl::shake_table_of(std::vector<uint8_t>(1023, 'M'), true).empty()) << "too short: quietly";
    auto no_pe = module_with_table(0x59000, 0x2000, table);
    no_pe[vl::test::PeKit::kPeOffset] = 'X';
    EXPECT_TRUE(vl::shake_table_of(no_pe, true).empty());
    auto far = module_with_table(0x59000, 0x2000, table);
    vl::test::patch_u32(far, 60, 0xFFFFFFF0u);  // the PE header offset past the file
    EXPECT_TRUE(vl::shake_table_of(far, true).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mirror: no shake table in the Kova DLL\n");

    vl::test::FakeGame game;  // its module file is two bytes: no table, no message
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vl::kova_shake_table()->empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A player-car object: a camera 10 units behind (-z) a body at the origin, looking along +z, driving at
// `speed` (f698, km/h / 0.0036) with the shake phase `phase` (f598).
std::vector<uint8_t> car_object(float speed, float phase, size_t length = 2800) {
    std::vector<uint8_t> o(2800, 0);
    auto put = [&](int i, float v) { std::memcpy(o.data() + 4 * i, &v, 4); };
    for (int i : {392, 395, 398, 401}) put(i + 2, 100);  // W = (0, 0, 100)
    put(647, 1);   // A = (0, 0, 1)
    put(655, -1);  // C = (0, 0, -1)
    put(698, speed / 0.0036f);
    put(598, phase);
    o.resize(length);
    return o;
}

TEST(MirrorCamera, CameraFromThePlayerCarObject) {
    std::vector<float> table(1024, 0.0f);
    table[512] = 10.0f;  // phase 200000: 200000 * 0.001 * 0.0025 * 1024 = 512
    float out[20];
    std::fill(out, out + 20, -7.0f);
    EXPECT_FALSE(vl::kova_mirror_camera(car_object(0, 0, 2799).data(), 2799, table, out));
    EXPECT_EQ(out[0], -7.0f) << "refused records leave the output alone";
    EXPECT_FALSE(vl::kova_mirror_camera(car_object(0, 0).data(), 2800, std::vector<float>(1023), out));

    ASSERT_TRUE(vl::kova_mirror_camera(car_object(100, 200000).data(), 2800, table, out));
    // E = 0.01 (W + C + 1300 A) = (0, 0, 13.99); Z = -(C - A) = (0, 0, 2) normalised; a pure translation.
    EXPECT_NEAR(out[14], -13.99f, 1e-4);
    EXPECT_NEAR(out[10], 1.0f, 1e-6);
    EXPECT_EQ(out[16], 0.450295f);
    EXPECT_EQ(out[17], 5.0f);
    EXPECT_EQ(out[18], 0.0f);

    // The shake tilts the axis by 0.18 s k, k rising from 0 at 220 km/h to 1 at 330 km/h.
    const struct {
        float kmh, k;
    } cases[] = {{220, 0}, {275, 0.5f}, {330, 1}, {400, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(vl::kova_mirror_camera(car_object(c.kmh, 200000).data(), 2800, table, out));
        const float zy = 0.18f * 10.0f * c.k;  // Z before normalising: (0, zy, 2)
        EXPECT_NEAR(out[6], zy / std::sqrt(zy * zy + 4), 2e-3) << c.kmh;  // the view row 2 holds Z
    }

    // Points that give no direction make no camera.
    auto flat = car_object(0, 0);
    std::memset(flat.data() + 4 * 645, 0, 48);
    EXPECT_FALSE(vl::kova_mirror_camera(flat.data(), 2800, table, out));
    auto up = car_object(0, 0);
    const float one = 1.0f;
    std::memset(up.data() + 4 * 645, 0, 48);
    std::memcpy(up.data() + 4 * 646, &one, 4);  // A = (0, 1, 0): straight up, no side axis
    EXPECT_FALSE(vl::kova_mirror_camera(up.data(), 2800, table, out));
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
