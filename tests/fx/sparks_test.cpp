// Sparks: the glow that outlives a short scrape, the restart of its animation on a jump, which contacts
// throw streaks, frozen contacts of a far car, identical streaks after a seek, and the parameter file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/folders.h"
#include "effect_replay.h"
#include "fixtures/fake_game.h"
#include "fx/sparks.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Each test gets a dummy graphics backend and a game root pointing at a fake game's folder. Draw
// sink, root and graphics setup are global, so TearDown resets them; a later test would otherwise
// start from this one's state.
class SparksTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
    }
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }

    // One frame stepped with output: the layers of its parts.
    std::vector<int> step_layers(Sparks& s, const Replay& r, int frame, const Vec3& eye) {
        std::vector<FxVertex> v;
        std::vector<FxPart> parts;
        const DMat4 view = DMat4::identity();
        s.step(r, frame, eye, &view, &v, &parts);
        std::vector<int> layers;
        for (const FxPart& p : parts) layers.push_back(p.layer);
        return layers;
    }

    test::FakeGame game;
};

// The eye takes its z from the first track's pose in that frame, so it keeps up with the car and
// the contacts stay in range. The frame must exist in the track: the index is not checked here.
Vec3 eye_near(const Replay& r, int frame) { return {30, 10, r.tracks[0].frames[size_t(frame)].pose.m[14]}; }

TEST_F(SparksTest, OneFrameScrapeGlowsForAnimMinFrames) {
    Replay r = test::effect_replay(40);
    test::set_contact(r, 10, 0, 1, {3, 0.5f, 100}, {0, 0, 100});
    Sparks s;
    int glowing = 0, first = -1;
    // Only frame 10 has a contact. With one glow part a frame, a count of 9 means the glow is
    // drawn in frames 10 to 18, eight of them after the scrape ended.
    for (int f = 0; f < 40; ++f)
        for (const int layer : step_layers(s, r, f, eye_near(r, f)))
            if (layer >= 33 && layer <= 38) {
                ++glowing;
                if (first < 0) first = f;
            }
    EXPECT_EQ(first, 10);
    EXPECT_EQ(glowing, 9);  // ANIM_MIN
}

TEST_F(SparksTest, ContactThatJumpsRestartsTheAnimation) {
    Replay r = test::effect_replay(10, 0);
    struct Step {
        float x;    // car-local x of the contact
        int layer;  // glow cell drawn
    };
    // 2.0 from the last point is the same contact; 2.5 is a new one (IDENTICAL 2.2).
    const Step steps[] = {{3, 33}, {3, 34}, {5, 35}, {7.5f, 33}, {7.5f, 34}};
    Sparks s;
    for (int f = 0; f < 5; ++f) {
        test::set_contact(r, f, 0, 1, {steps[f].x, 0.5f, 0}, {0, 0, 50});
        const std::vector<int> layers = step_layers(s, r, f, {30, 10, 0});
        ASSERT_FALSE(layers.empty()) << f;
        EXPECT_EQ(layers[0], steps[f].layer) << "frame " << f;
    }
}

TEST_F(SparksTest, OnlyWallContactsThrowStreaksWithTheDefaults) {
    struct Case {
        int record;  // 0 wall, 1 car, 2 road
        bool streaks;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        Replay r = test::effect_replay(4);
        test::set_contact(r, 1, c.record, 1, {3, 0.5f, 10}, {0, 0, 900});  // full intensity
        Sparks s;
        std::vector<int> layers;
        // Only the last frame's layers are kept. That is frame 2, one after the contact, so the
        // glow check also relies on the glow lasting past it.
        for (int f = 0; f < 3; ++f) layers = step_layers(s, r, f, eye_near(r, f));
        const bool glow = std::count_if(layers.begin(), layers.end(), [](int l) { return l >= 33; }) == 1;
        EXPECT_TRUE(glow) << "record " << c.record;
        EXPECT_EQ(!s.streaks.empty(), c.streaks) << "record " << c.record;
        // 1 / 0.23 is about 4.35, and only whole streaks are thrown, hence 4.
        if (c.streaks) EXPECT_EQ(s.streaks.size(), 4u);  // 1 / 0.23 streaks from one frame at full intensity
    }
}

TEST_F(SparksTest, FarCarKeepsItsContactFrozen) {
    Replay r = test::effect_replay(6, 0);
    for (int f = 0; f < 6; ++f) test::set_contact(r, f, 0, 1, {float(f), 0.5f, 0}, {0, 0, 50});
    Sparks s;
    s.step(r, 0, {30, 10, 0}, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(s.slots[0].local.x, 0);
    // The contact's x equals the frame number, so a slot still at 0 after frames 1 to 3 shows that
    // none of them was taken in. Frame 4, near again, brings 4 at once.
    for (int f = 1; f < 4; ++f) s.step(r, f, {5000, 10, 0}, nullptr, nullptr, nullptr);  // beyond DISP_RANGE
    EXPECT_FLOAT_EQ(s.slots[0].local.x, 0);
    EXPECT_TRUE(s.slots[0].active);
    s.step(r, 4, {30, 10, 0}, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(s.slots[0].local.x, 4);
}

TEST_F(SparksTest, SeekingBackReproducesTheStreaks) {
    Replay r = test::effect_replay(80);
    // The contacts, every third frame from 20 to 59, differ in z and in their last vector, so
    // streaks made from a wrong frame would not match by accident.
    for (int f = 20; f < 60; f += 3) test::set_contact(r, f, 0, 1, {3, 0.5f, float(f) * 10}, {0, 20, float(300 + f)});
    const DMat4 vp = DMat4::identity(), view = DMat4::identity();
    const EyeAt eye_at = [&](int f) { return eye_near(r, f); };
    Sparks straight;
    straight.load();
    straight.draw(r, 50, vp, view, eye_at, nullptr);
    Sparks seeking;
    seeking.load();
    seeking.draw(r, 70, vp, view, eye_at, nullptr);
    seeking.draw(r, 30, vp, view, eye_at, nullptr);
    // Positions are compared exactly, so the streaks may depend on the replay and the frame but
    // not on the way there: 70, 30, 50 must equal a direct 50.
    seeking.draw(r, 50, vp, view, eye_at, nullptr);
    ASSERT_FALSE(straight.out.empty());
    ASSERT_EQ(straight.out.size(), seeking.out.size());
    for (size_t i = 0; i < straight.out.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(straight.out[i].pos[k], seeking.out[i].pos[k]) << i;
}

TEST_F(SparksTest, ParametersComeFromTheFile) {
    game.write("data/effect/common_effect/parameter/SparkParam.lua",
               "DISP_RANGE = 700\nWALL = { 20, 0, 0, 0.5 }\nROAD = { 1, 2, 3 }\n"
               "PARTICLE = { 2, 0.8, 10, 0.5, 1, 30, 0.5, 12, 3, 2 }\n");
    Sparks s;
    s.load();
    EXPECT_EQ(s.p.disp_range, 700);
    EXPECT_EQ(s.p.kinds[0].size, 20);
    EXPECT_EQ(s.p.kinds[0].threshold, 0.5f);
    EXPECT_EQ(s.p.kinds[1].size, 18);  // fewer than 4 numbers: the default stays
    EXPECT_EQ(s.p.width, 2);
    EXPECT_NEAR(s.p.gravity, 0.5f * 2 * 49.03325f / 3600, 1e-7);
    EXPECT_FLOAT_EQ(s.scale(10), 0.63f);
    // 45.5 lies 19.5 into a ramp 39 long, from 26 to 65, so the scale is halfway between 0.63 and
    // 1: 0.63 + 0.185 = 0.815. Below the ramp it stays at 0.63, above it at 1.
    EXPECT_FLOAT_EQ(s.scale(45.5f), 0.63f + 19.5f * 0.37f / 39);
    EXPECT_FLOAT_EQ(s.scale(100), 1);
}

// The number of streaks goes with intensity over threshold, so 1 / 1e-30 would ask for 1e30 of
// them. The count has to be capped, here at a sixth of kBatch.
TEST_F(SparksTest, ThresholdFromADamagedFileCannotStallAFrame) {
    game.write("data/effect/common_effect/parameter/SparkParam.lua", "WALL = { 16, 0, 0, 1e-30 }\n");
    Replay r = test::effect_replay(3);
    test::set_contact(r, 1, 0, 1, {3, 0.5f, 10}, {0, 0, 900});
    Sparks s;
    s.load();
    for (int f = 0; f < 3; ++f) s.step(r, f, eye_near(r, f), nullptr, nullptr, nullptr);
    EXPECT_LE(s.streaks.size(), Sparks::kBatch / 6);
}

}  // namespace
}  // namespace vl
