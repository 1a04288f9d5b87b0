// Head-light halos: the passing flash and the mirror flicker that run with the logic steps, the mirror's
// melting of far lamps at night, rebuilding for other cameras, traffic cars and the draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/head_light_halos.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using Points = std::vector<std::array<float, 3>>;

// Lamp points are read once per process: every test writes the same position files.
class HeadHalos : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        // Lamps 0 and 1 are the outer pair at x -1 and 1, lamps 2 and 3 the inner pair, slightly
        // further forward. The inner ones are the extra lamps of the passing flash.
        const Points four = {{-1, 0.5f, 2}, {1, 0.5f, 2}, {-0.5f, 0.5f, 2.2f}, {0.5f, 0.5f, 2.2f}};
        const std::string text = test::lamp_block_text("HeadLightNum_N", 4, "HeadLightPos_N", four) +
                                 test::lamp_block_text("HeadLightNum_C", 4, "HeadLightPos_C", four);
        game.write("data/car/position/pos/getTirePos_HL_FOUR.lua", text);
        game.write("data/car/position/pos/getTirePos_HL_TWO.lua",
                   test::lamp_block_text("HeadLightNum_N", 2, "HeadLightPos_N", {four[0], four[1]}));
        game.write("data/car/position/pos/getTirePos_HL_ONE.lua",
                   test::lamp_block_text("HeadLightNum_N", 1, "HeadLightPos_N", {four[0]}));
    }
    // The draw test sets a local sink, which is gone by now, so the global pointer is cleared. The
    // root is global too and is reset before the game folder goes away.
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }

    test::FakeGame game;
};

struct Sprite {
    Vec3 centre;
    float alpha = 0;
    float rgb[3] = {};
};

// Six vertices make one sprite, and 0 and 3 are opposite corners, so their midpoint is the centre
// whatever the size or turn.
std::vector<Sprite> sprites(const std::vector<FxVertex>& v) {
    std::vector<Sprite> out;
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        const float* a = v[i].pos;
        const float* b = v[i + 3].pos;
        out.push_back({{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2},
                       v[i].color[3],
                       {v[i].color[0], v[i].color[1], v[i].color[2]}});
    }
    return out;
}

HeadLightHalos::CarIn car(const char* name, bool lit = true, uint8_t kind = 0, uint32_t slot = 0) {
    HeadLightHalos::CarIn c;
    c.pose = Mat4::identity();
    c.car = name;
    c.lit = lit;
    c.kind = kind;
    c.slot = slot;
    return c;
}

// An eye `dist` in front of the lamps' midpoint (0, 0.5, 2); the identity view looks down -z at it.
Vec3 front_eye(float dist) { return {0, 0.5f, 2 + dist}; }
const DMat4 kView = DMat4::identity();

TEST_F(HeadHalos, PassingFlashFadesTheExtraLamps) {
    HeadLightHalos h;
    h.load();
    h.passing_left[1] = 12;
    const std::vector<HeadLightHalos::CarIn> cars = {car("HL_FOUR", true, 0, 5)};  // slot 5 is state 1
    for (int step = 1; step <= 14; ++step) {
        // The arguments after the eye are night, whether to build the vertices, the mirror and the
        // frame number.
        h.update(cars, kView, front_eye(300), true, true, nullptr, uint32_t(step));
        const auto s = sprites(h.groups[0]);
        // The count drops before the sprites are built: step 1 shows 11 / 40, and step 12 shows 0
        // / 40, still with four sprites. From step 13 the count starts at 0 and the extra pair
        // goes.
        if (step > 12) {  // lit lamps without a flash stay two
            ASSERT_EQ(s.size(), 2u) << step;
            continue;
        }
        ASSERT_EQ(s.size(), 4u) << step;
        EXPECT_FLOAT_EQ(s[0].alpha, 1);  // main camera: no flicker
        EXPECT_FLOAT_EQ(s[1].alpha, 1);
        EXPECT_NEAR(s[2].alpha, float(12 - step) / 40, 1e-6) << step;
        EXPECT_NEAR(s[3].alpha, float(12 - step) / 40, 1e-6) << step;
    }
    EXPECT_EQ(h.passing_left[1], 0);
    EXPECT_TRUE(h.lamp_seen[1]);
    EXPECT_FALSE(h.lamp_seen[0]);
    EXPECT_EQ(h.lamp_pos[1].x, -1);  // the lamp itself, not the sprite moved towards the eye
    EXPECT_EQ(h.lamp_pos[1].z, 2);

    // Seen by the mirror too, the flash runs down twice as fast.
    h.passing_left[1] = 12;
    const HeadLightHalos::Mirror mirror{kView, front_eye(100)};
    h.update(cars, kView, front_eye(300), true, true, &mirror, 1);
    // One step for the main camera and one for the mirror take 12 to 10. The main group is built
    // after the first, hence 11 / 40.
    EXPECT_EQ(h.passing_left[1], 10);
    EXPECT_NEAR(sprites(h.groups[0])[2].alpha, 11.0f / 40, 1e-6);
    EXPECT_EQ(sprites(h.groups[2]).size(), 4u);
}

TEST_F(HeadHalos, UnlitLampsCountThePassingDownAndRestart) {
    HeadLightHalos h;
    h.load();
    const std::vector<HeadLightHalos::CarIn> cars = {car("HL_FOUR", false)};
    std::vector<float> seen;
    // With the lamps off a count at 0 restarts at 40 and otherwise drops by 1: 40 at step 0, 39 at
    // step 1, 0 at step 40 and 40 again at step 41. Nothing is built meanwhile.
    for (int step = 0; step < 43; ++step) {
        h.update(cars, kView, front_eye(300), true, true, nullptr, uint32_t(step));
        seen.push_back(h.passing_left[0]);
        EXPECT_TRUE(h.groups[0].empty());
    }
    EXPECT_EQ(seen[0], 40);
    EXPECT_EQ(seen[1], 39);
    EXPECT_EQ(seen[40], 0);
    EXPECT_EQ(seen[41], 40);
    // A car without two points takes no animation step.
    HeadLightHalos one;
    one.load();
    // The count stays at 0; a car with enough points would have restarted at 40 here.
    one.update({car("HL_ONE", false)}, kView, front_eye(300), true, true, nullptr, 0);
    EXPECT_EQ(one.passing_left[0], 0);
}

TEST_F(HeadHalos, TwoPointCarShowsOneHaloAndTwoWhilePassing) {
    HeadLightHalos h;
    h.load();
    const std::vector<HeadLightHalos::CarIn> cars = {car("HL_TWO")};
    h.update(cars, kView, front_eye(300), true, true, nullptr, 0);
    auto s = sprites(h.groups[0]);
    ASSERT_EQ(s.size(), 1u);
    // The sprite is moved towards the eye, so x is only near the lamp's -1.
    EXPECT_NEAR(s[0].centre.x, -1, 0.05);
    h.passing_left[0] = 5;
    h.update(cars, kView, front_eye(300), true, true, nullptr, 1);
    s = sprites(h.groups[0]);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].alpha, 1);
    // The count drops from 5 to 4 before building, so the second lamp gets 0.1.
    EXPECT_NEAR(s[1].alpha, 4.0f / 40, 1e-6);
}

TEST_F(HeadHalos, FarMirrorLampsMeltTogetherAtNight) {
    HeadLightHalos h;
    h.load();
    struct Case {
        float dist;
        bool night;
        float x;  // of lamp 1 (lamp 0 mirrors it)
    };
    // At night the lamps close in with the mirror's distance: full spread at 360, half at 420, and
    // at 480 both sit in the middle. By day the spread stays, as the last case shows.
    const Case cases[] = {{420, true, 0.5f}, {480, true, 0}, {360, true, 1}, {420, false, 1}};
    for (const Case& c : cases) {
        const HeadLightHalos::Mirror mirror{kView, front_eye(c.dist)};
        h.update({car("HL_FOUR")}, kView, front_eye(300), c.night, true, &mirror, 3);
        const auto s = sprites(h.groups[4]);
        ASSERT_EQ(s.size(), 2u) << c.dist;
        EXPECT_TRUE(h.groups[2].empty());
        EXPECT_NEAR(s[1].centre.x, c.x, 0.03) << c.dist;
        EXPECT_NEAR(s[0].centre.x, -c.x, 0.03) << c.dist;
    }
    // Nearer than the switch distance the car goes to the untested mirror group.
    const HeadLightHalos::Mirror near{kView, front_eye(150)};
    h.update({car("HL_FOUR")}, kView, front_eye(300), true, true, &near, 3);
    // The switch lies between 180, which still fills group 2 in the flicker test, and 360, which
    // fills group 4.
    EXPECT_EQ(sprites(h.groups[2]).size(), 2u);
    EXPECT_TRUE(h.groups[4].empty());
}

TEST_F(HeadHalos, MirrorFlickerStaysWithinItsRange) {
    HeadLightHalos h;
    h.load();
    const HeadLightHalos::Mirror mirror{kView, front_eye(180)};  // beyond the flicker range: flicker = r
    float low = 1, high = 0;
    for (uint32_t frame = 0; frame < 60; ++frame) {
        h.update({car("HL_FOUR")}, kView, front_eye(300), true, true, &mirror, frame);
        const auto s = sprites(h.groups[2]);
        ASSERT_EQ(s.size(), 2u);
        low = std::min(low, s[0].alpha);
        high = std::max(high, s[0].alpha);
        EXPECT_GE(h.phase[0], 0);
        EXPECT_LE(h.phase[0], 6.2831855f);
    }
    // Alpha is 2 * r - 1 with r from 0.79 to 1, so it stays between 0.58 and 1.
    EXPECT_GE(low, 2 * 0.79f - 1 - 1e-5);
    EXPECT_LE(high, 1 + 1e-5);
    EXPECT_GT(high - low, 0.1f);  // it does flicker
}

TEST_F(HeadHalos, RebuildRepeatsTheLastAnimationWithoutAdvancing) {
    // Two objects get the same updates with the same frame numbers, so b shows what a would hold
    // without the rebuild calls in between.
    HeadLightHalos a, b;
    a.load();
    b.load();
    a.passing_left[0] = b.passing_left[0] = 12;
    const std::vector<HeadLightHalos::CarIn> cars = {car("HL_FOUR")};
    const HeadLightHalos::Mirror mirror{kView, front_eye(60)};
    a.update(cars, kView, front_eye(300), true, true, &mirror, 9);
    b.update(cars, kView, front_eye(300), true, true, &mirror, 9);
    // Rebuild has to reuse the count and flicker of the last update; running them again would take
    // the count from 10 to 8 and change the alphas.
    a.rebuild(cars, kView, front_eye(300), true, &mirror, 9);
    for (int g = 0; g < 5; ++g) {
        ASSERT_EQ(a.groups[g].size(), b.groups[g].size()) << g;
        for (size_t i = 0; i < a.groups[g].size(); ++i)
            EXPECT_EQ(a.groups[g][i].color[3], b.groups[g][i].color[3]) << g << " " << i;
    }
    // Another camera: other sprites, same animation.
    a.rebuild(cars, kView, front_eye(500), true, nullptr, 9);
    // With no mirror given the mirror group is emptied and not left from the last build.
    EXPECT_TRUE(a.groups[2].empty());
    a.update(cars, kView, front_eye(300), true, true, &mirror, 10);
    b.update(cars, kView, front_eye(300), true, true, &mirror, 10);
    EXPECT_EQ(a.passing_left[0], b.passing_left[0]);
    EXPECT_EQ(a.phase[0], b.phase[0]);
    // 12 goes to 10 and then 8, two per update with the mirror; the rebuilds take nothing.
    EXPECT_EQ(a.passing_left[0], 8);
    // Without building only the animation moves.
    a.update(cars, kView, front_eye(300), true, false, &mirror, 11);
    EXPECT_EQ(a.passing_left[0], 6);
    // With building off the groups keep the vertices of the last build, so the size still matches
    // b.
    EXPECT_EQ(a.groups[0].size(), b.groups[0].size());
    a.reset();
    EXPECT_EQ(a.passing_left[0], 0);
    EXPECT_EQ(a.phase[0], 0);
    EXPECT_TRUE(a.groups[0].empty());
}

TEST_F(HeadHalos, TrafficCarsTakeTheirColourAndTwoLamps) {
    // A colour with too few numbers leaves the default, while two numbers suit SCALE_MAX.
    // FLUC_VARIANCE is given in units of pi: 0.5 becomes about 1.5708.
    game.write("data/effect/common_effect/parameter/HeadLightHaloParam.lua",
               "COLOR_OTHER_CAR = { 0.5, 0.25 }\nSCALE_MAX = { 10, 20 }\nFLUC_VARIANCE = 0.5\n");
    HeadLightHalos h;
    h.load();
    EXPECT_EQ(h.scale_max[1], 20);
    EXPECT_EQ(h.color_other_car[0], 1.0f);  // two numbers are not a colour
    EXPECT_NEAR(h.fluc_variance, 3.1415927f / 2, 1e-6);
    HeadLightHalos::CarIn traffic = car("HL_FOUR", true, 1);
    traffic.variant = 3;  // a traffic car always reads variant 0
    const HeadLightHalos::Mirror mirror{kView, front_eye(100)};
    h.update({traffic}, kView, front_eye(300), false, true, &mirror, 0);
    // Traffic goes to group 1 for the main camera and group 3 for the mirror, and shows two lamps
    // though the car has four points.
    const auto s = sprites(h.groups[1]);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].rgb[1], 0.95f);
    EXPECT_FLOAT_EQ(s[0].rgb[2], 0.85f);
    EXPECT_FLOAT_EQ(s[0].alpha, 0.9f);  // by day
    EXPECT_EQ(sprites(h.groups[3]).size(), 2u);
    EXPECT_EQ(h.passing_left[0], 0);
    EXPECT_FALSE(h.lamp_seen[0]);
}

TEST_F(HeadHalos, DrawsMainGroupsIntoTheListAndTheMirrorAtOnce) {
    game.write("data/effect/common_effect/nut/car_light.nut", test::solid_nut({11}, {255, 255, 255, 255}));
    DrawSink sink;
    set_draw_sink(&sink);
    HeadLightHalos h;
    h.update({car("HL_FOUR")}, kView, front_eye(300), true, true, nullptr, 0);
    h.draw(DMat4::identity());
    EXPECT_TRUE(sink.entries().empty());  // not loaded
    h.load();
    // 288 vertices are 48 sprites of six.
    EXPECT_EQ(h.mirror_tested_batch.capacity, 288u);
    const HeadLightHalos::Mirror mirror{kView, front_eye(100)};
    // One car of each kind at two lamps gives 2 * 6 = 12 vertices in group 0 and in group 1, so
    // the list gets two entries.
    h.update({car("HL_FOUR"), car("HL_FOUR", true, 1)}, kView, front_eye(300), true, true, &mirror, 0);
    h.draw(DMat4::identity());
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex11 12");
    EXPECT_EQ(sink.entries()[1].label, "fx tex11 12");
    h.draw_mirror(DMat4::identity());
    EXPECT_EQ(sink.entries().size(), 2u);
}

}  // namespace
}  // namespace vl
