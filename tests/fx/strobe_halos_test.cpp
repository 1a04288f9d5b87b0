// The police car's strobe halos: the flash rhythm, the sprites of each lamp pair for the main and the
// rear-mirror camera, and their draws.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/strobe_halos.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using Points = std::vector<std::array<float, 3>>;

// Lamp points are read once per process: every test writes the same position files.
class Strobes : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        const Points four = {{-1, 1, 2}, {1, 1, 2}, {-1, 1, -2}, {1, 1, -2}};
        // Variant 0: a front pair and a rear pair; variant 1: the front pair only; variant 2: one point.
        const std::string strobes = test::lamp_block_text("StroboNum_N", 4, "StroboPos_N", four) +
                                    test::lamp_block_text("StroboNum_A", 2, "StroboPos_A", {four[0], four[1]}) +
                                    test::lamp_block_text("StroboNum_B", 1, "StroboPos_B", {four[0]});
        const std::string roof =
            test::lamp_block_text("StroboRoofNum_N", 2, "StroboRoofPos_N", {{-1, 3, 2}, {1, 3, 2}});
        for (const char* car : {"PLC_E89P", "PLC_E89P2", "PLC_E89", "GT_A"})
            game.write(std::string("data/car/position/pos/getTirePos_") + car + ".lua", strobes + roof);
    }
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    void rhythm_file(const std::string& text) { game.write("data/car/position/StroboLightOnOffParameter.lua", text); }

    test::FakeGame game;
};

struct Sprite {
    Vec3 centre;
    float size = 0;
    float alpha = 0;
    float angle = 0;  // in the plane of the camera's right and up
};

std::vector<Sprite> sprites(const std::vector<FxVertex>& v, const Vec3& right, const Vec3& up) {
    std::vector<Sprite> out;
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        const float* a = v[i].pos;
        const float* b = v[i + 3].pos;
        const Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float dr = d.x * right.x + d.y * right.y + d.z * right.z;
        const float du = d.x * up.x + d.y * up.y + d.z * up.z;
        out.push_back({{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2},
                       std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / std::sqrt(2.0f), v[i].color[3],
                       std::atan2(du, dr) - 0.7853982f});
    }
    return out;
}

StroboHalos::CarIn police(int32_t frames, int32_t variant = 0, const char* name = "PLC_E89P") {
    StroboHalos::CarIn c;
    c.pose = Mat4::identity();
    c.car = name;
    c.variant = variant;
    c.frames = frames;
    return c;
}

// Looking down -z (identity) or down +z (turned half round).
DMat4 view_towards(bool minus_z) {
    DMat4 m = DMat4::identity();
    if (!minus_z) m.m[0] = m.m[10] = -1;
    return m;
}

// An eye `dist` in front of the front pair's midpoint (0, 1, 2), `deg` degrees off the car's forward axis.
Vec3 front_eye(float dist, float deg = 0) {
    const float a = deg * 0.017453292f;
    return {dist * std::sin(a), 1, 2 + dist * std::cos(a)};
}

TEST_F(Strobes, RhythmLightsSideAThenSideBThenRests) {
    rhythm_file("StroboAeroList = { 3, 2 }\nStroboRoofList = { 4.7, 1, 2 }\n");
    game.write("data/effect/common_effect/parameter/StroboLightHaloParam.lua",
               "DISP_ANGLE = 60\nSCALE_MAX = { 5, 9 }\nDISP_SWITCH_MAT = 120\n");
    StroboHalos aero;
    aero.load();
    EXPECT_EQ(aero.cycle, 5);
    EXPECT_NEAR(aero.cos_angle, 0.5f, 1e-6);
    EXPECT_EQ(aero.scale_max, 5);
    EXPECT_EQ(aero.switch_mat, 120);
    EXPECT_EQ(aero.scale_day_rate, 0.8f);
    // A period of 2 x 5 + 1 frames; side B's walk starts from 0, so it is lit one frame longer.
    const int expected[] = {0, 1, 1, 1, 0, 2, 2, 2, 2, 0, 0, 0, 1, 1};
    for (int f = 0; f < 14; ++f) EXPECT_EQ(aero.sides(f), expected[f]) << f;
    EXPECT_EQ(aero.sides(-3), 0);
    EXPECT_EQ(aero.sides(11 * 1000 + 6), 2);
    EXPECT_EQ(aero.sides(INT32_MAX), 1);  // 2147483646 is a whole number of periods

    StroboHalos roof;
    roof.roof = true;
    roof.load();
    ASSERT_EQ(roof.rhythm.size(), 2u);  // the odd last number is dropped
    EXPECT_EQ(roof.rhythm[0].frames, 4);
    EXPECT_EQ(roof.rhythm[0].on, 1u);
    EXPECT_EQ(roof.rhythm[1].on, 0u);
    EXPECT_EQ(roof.cycle, 5);
    EXPECT_EQ(roof.scale_max, 7.5f);  // the aero parameters are not the roof's
    EXPECT_EQ(roof.sides(4), 1);
    EXPECT_EQ(roof.sides(5), 2);

    // Spans from out-of-range numbers are cut, never wrapped into a bogus rhythm.
    StroboHalos odd;
    odd.set_rhythm({1e12f, 1e12f, 7});
    EXPECT_EQ(odd.rhythm[0].frames, INT32_MAX);
    EXPECT_EQ(odd.cycle, INT32_MAX);
    EXPECT_EQ(odd.sides(1), 1);
}

TEST_F(Strobes, WithoutRhythmStrobesStayDark) {
    StroboHalos h;
    h.load();
    EXPECT_EQ(h.cycle, 0);
    EXPECT_EQ(h.sides(1), 0);
    h.update({police(1)}, view_towards(true), front_eye(300), true, nullptr);
    EXPECT_TRUE(h.main_list.empty());
}

TEST_F(Strobes, SpritesByPairSideViewAndDistance) {
    rhythm_file("StroboAeroList = { 3, 2 }\n");
    StroboHalos h;
    h.load();
    const float cos86 = std::cos(86 * 0.017453292f), cos67 = std::cos(67 * 0.017453292f);
    const float c80 = std::cos(80 * 0.017453292f);
    struct Case {
        const char* what;
        bool front;  // camera in front of the car looking back at it, else behind it
        float dist, deg;
        int32_t frames;
        bool night;
        size_t count;
        float x, size, alpha;
    };
    const Case cases[] = {
        {"side A front", true, 300, 0, 1, true, 1, 1, 7.5f, 1},
        {"side B front", true, 300, 0, 5, true, 1, -1, 7.5f, 1},
        {"dark frame", true, 300, 0, 4, true, 0, 0, 0, 0},
        {"not started", true, 300, 0, 0, true, 0, 0, 0, 0},
        {"by day", true, 300, 0, 1, false, 1, 1, 7.5f * 0.8f, 0.9f},
        {"side A rear", false, 300, 0, 1, true, 1, 1, 7.5f, 1},
        {"side B rear", false, 300, 0, 6, true, 1, -1, 7.5f, 1},
        {"fading", true, 850, 0, 1, true, 1, 1, 7.5f, 0.5f},
        {"too far", true, 1201, 0, 1, true, 0, 0, 0, 0},
        {"steep", true, 300, 80, 1, true, 1, 0, c80 * 7.5f, (c80 - cos86) / (cos67 - cos86)},
        {"beyond the angle", true, 300, 87, 1, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Vec3 eye = front_eye(c.dist, c.deg);
        if (!c.front) eye = {0, 1, -2 - c.dist};
        h.update({police(c.frames)}, view_towards(c.front), eye, c.night, nullptr);
        EXPECT_TRUE(h.mirror_list.empty());
        const auto s = sprites(h.main_list, {1, 0, 0}, {0, 1, 0});
        ASSERT_EQ(s.size(), c.count) << c.what;
        if (s.empty()) continue;
        EXPECT_NEAR(s[0].size, c.size, 1e-3) << c.what;
        EXPECT_NEAR(s[0].alpha, c.alpha, 1e-5) << c.what;
        if (c.deg != 0) continue;
        // The lamp of the lit side, moved 9 towards the eye.
        EXPECT_NEAR(s[0].centre.x, c.x, 0.05) << c.what;
        EXPECT_NEAR(s[0].centre.z, c.front ? 2 + 9 : -2 - 9, 0.01) << c.what;
    }
}

TEST_F(Strobes, OnlyThePoliceModelWithTwoPointsGetsStrobes) {
    rhythm_file("StroboAeroList = { 3, 2 }\n");
    StroboHalos h;
    h.load();
    for (const char* other : {"PLC_E89P2", "PLC_E89", "GT_A"}) {
        h.update({police(1, 0, other)}, view_towards(true), front_eye(300), true, nullptr);
        EXPECT_TRUE(h.main_list.empty()) << other;
    }
    h.update({police(1, 2)}, view_towards(true), front_eye(300), true, nullptr);  // one point only
    EXPECT_TRUE(h.main_list.empty());
    // Two points: pair 0 alone, lamp 1 in side A and lamp 0 in side B.
    for (const auto& [frames, x] : {std::pair{1, 1.0f}, std::pair{5, -1.0f}}) {
        h.update({police(frames, 1)}, view_towards(true), front_eye(300), true, nullptr);
        const auto s = sprites(h.main_list, {1, 0, 0}, {0, 1, 0});
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(s[0].centre.x, x, 0.05);
    }
    // Every police car of the picture gets its own.
    h.update({police(1), police(5, 1), police(4)}, view_towards(true), front_eye(300), true, nullptr);
    EXPECT_EQ(h.main_list.size(), 12u);
}

TEST_F(Strobes, MirrorSpritesAreLargerRollLessAndEndAtTheSwitchDistance) {
    rhythm_file("StroboAeroList = { 3, 2 }\n");
    StroboHalos h;
    h.load();
    const DMat4 view = view_towards(true);
    // Main camera 30 degrees off the axis: roll -pi x sin 30.
    h.update({police(1)}, view, front_eye(300, 30), true, nullptr);
    auto s = sprites(h.main_list, {1, 0, 0}, {0, 1, 0});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].angle, -3.1415927f * 0.5f, 1e-3);

    struct Case {
        float dist;
        size_t count;
        float angle;
    };
    const Case cases[] = {
        {15, 1, 0},                                        // inside the no-roll range
        {85.5f, 1, -3.1415927f * 0.5f * 64.5f / 129},      // part of the roll
        {199, 1, -3.1415927f * 0.5f * 178 / 129},          // beyond the roll range, not clamped
        {201, 0, 0},                                       // beyond the switch distance
    };
    for (const Case& c : cases) {
        const HeadLightHalos::Mirror mirror{view, front_eye(c.dist, 30)};
        h.update({police(1)}, view, front_eye(300), true, &mirror);
        EXPECT_EQ(h.main_list.size(), 6u);
        s = sprites(h.mirror_list, {1, 0, 0}, {0, 1, 0});
        ASSERT_EQ(s.size(), c.count) << c.dist;
        if (s.empty()) continue;
        EXPECT_NEAR(s[0].angle, c.angle, 1e-3) << c.dist;
        EXPECT_NEAR(s[0].size, std::cos(30 * 0.017453292f) * 7.5f * 3.5f, 1e-3) << c.dist;
    }
}

TEST_F(Strobes, DrawnWithTheTextureOfTheirInstance) {
    rhythm_file("StroboAeroList = { 3, 2 }\nStroboRoofList = { 3, 2 }\n");
    game.write("data/effect/common_effect/nut/strobo_light.nut", test::solid_nut({56, 58}, {0, 0, 255, 255}));
    DrawSink sink;
    set_draw_sink(&sink);
    StroboHalos aero, roof;
    roof.roof = true;
    aero.update({police(1)}, view_towards(true), front_eye(300), true, nullptr);
    aero.draw(DMat4::identity());
    EXPECT_TRUE(aero.main_list.empty());  // not loaded
    EXPECT_TRUE(sink.entries().empty());
    aero.load();
    roof.load();
    EXPECT_EQ(aero.batch.capacity, 192u);
    EXPECT_EQ(roof.mirror_batch.capacity, 192u);
    const HeadLightHalos::Mirror mirror{view_towards(true), front_eye(100)};
    aero.update({police(1)}, view_towards(true), front_eye(300), true, &mirror);
    roof.update({police(1)}, view_towards(true), front_eye(300), true, &mirror);
    // The roof instance takes its own points (y 3).
    ASSERT_EQ(roof.main_list.size(), 6u);
    EXPECT_NEAR(sprites(roof.main_list, {1, 0, 0}, {0, 1, 0})[0].centre.y, 3, 0.1);
    aero.draw(DMat4::identity());
    roof.draw(DMat4::identity());
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex56 6");
    EXPECT_EQ(sink.entries()[1].label, "fx tex58 6");
    // The mirror draws at once instead of joining the draw list.
    ASSERT_EQ(aero.mirror_list.size(), 6u);
    aero.draw_mirror(DMat4::identity());
    roof.draw_mirror(DMat4::identity());
    EXPECT_EQ(sink.entries().size(), 2u);
}

}  // namespace
}  // namespace vl
