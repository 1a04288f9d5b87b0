// Leaves kicked up by tyres: which cars and wheels throw them (speed, zone, section, the Turnpike only),
// first-person view, the rise-then-fall of a leaf, and the wheel a leaf follows when its car is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/fake_game.h"
#include "fx/tire_leaves.h"
#include "platform/gfx.h"

namespace vl {
namespace {

constexpr const char* kTurnpike = "A_TURNPIKE_DAY_NML";
constexpr int kSection = 5;

class TireLeavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        // One Momiji tyre zone over x, z in -500..500 of section 5 (the kind at character 40 of its name).
        const std::string name = "EFFECT_T1_Tire_" + std::string(25, 'x') + "EF_MomijiTire_01";
        game.write(std::string("data/course/stage/") + kTurnpike + "/T1/env_param/EFFECT_" + kTurnpike + "_T1.lua",
                   "EFFECT = { SECT_ID = " + std::to_string(kSection) + ", PARAM_FNAME = \"" + name + "\",\n"
                   "{ -500,-10,-500, 0,0,0,  500,-10,-500, 0,0,0,  500,-10,500, 0,0,0 },\n"
                   "{ -500,-10,-500, 0,0,0,  500,-10,500, 0,0,0,  -500,-10,500, 0,0,0 } }\n");
    }
    void TearDown() override {
        set_game_root("");
        gfx::shutdown();
    }
    test::FakeGame game;
};

// A car at x with its four wheels 3 either side and 5 ahead and behind, driving at `speed` (|v| / 150).
TireLeaves::CarIn car_at(float x, float speed, int slot = 0) {
    TireLeaves::CarIn c;
    c.slot = slot;
    c.has_effect = 1;
    c.position = {x, 0.5f, 0};
    c.velocity = {0, 0, speed * 150};
    for (int w = 0; w < 4; ++w) {
        c.wheels[w] = Mat4::identity();
        c.wheels[w].m[12] = x + (w % 2 ? 3.0f : -3.0f);
        c.wheels[w].m[13] = 0.5f;
        c.wheels[w].m[14] = w < 2 ? 5.0f : -5.0f;
    }
    return c;
}

const Vec3 kEye{0, 20, -50};

TEST_F(TireLeavesTest, FastCarsOverATyreZoneThrowLeaves) {
    struct Case {
        std::string stage;
        float speed;
        int section;
        size_t leaves;  // after 8 frames: two leaves a wheel (one per 3.8 frames)
    };
    const Case cases[] = {
        {kTurnpike, 100, kSection, 8},
        {kTurnpike, 20, kSection, 0},    // slower than 30
        {kTurnpike, 100, 0, 0},          // no section
        {kTurnpike, 100, kSection + 1, 0},
        {"A_TOKYO_DAY_NML", 100, kSection, 0},  // not the Turnpike: off
    };
    for (const Case& c : cases) {
        TireLeaves t;
        t.load(c.stage);
        for (int f = 0; f < 8; ++f) t.step(f, {car_at(0, c.speed)}, kEye, c.section, false, false);
        EXPECT_EQ(t.leaves.size(), c.leaves) << c.stage << " " << c.speed << " " << c.section;
    }
}

TEST_F(TireLeavesTest, FirstPersonViewRemovesEveryLeaf) {
    TireLeaves t;
    t.load(kTurnpike);
    for (int f = 0; f < 8; ++f) t.step(f, {car_at(0, 100)}, kEye, kSection, false, false);
    ASSERT_FALSE(t.leaves.empty());
    t.step(8, {car_at(0, 100)}, kEye, kSection, true, false);
    EXPECT_TRUE(t.leaves.empty());
}

TEST_F(TireLeavesTest, LeafRisesSlowingThenFallsAtAConstantSpeed) {
    TireLeaves t;
    t.load(kTurnpike);
    int f = 0;
    while (t.leaves.empty() && f < 10) t.step(f++, {car_at(0, 190)}, kEye, kSection, false, false);
    ASSERT_FALSE(t.leaves.empty());
    std::vector<float> vy{t.leaves[0].velocity.y};
    for (int k = 0; k < 12 && !t.leaves.empty(); ++k) {
        t.step(f++, {}, kEye, kSection, false, false);
        vy.push_back(t.leaves[0].velocity.y);
    }
    ASSERT_GT(vy[0], 0.1f);
    size_t i = 1;
    for (; vy[i - 1] > 0.1f; ++i) EXPECT_NEAR(vy[i], vy[i - 1] * 0.6f, 1e-5) << i;
    // Once no longer rising faster than 0.1 it falls at one speed between 0.04 and 0.15.
    for (size_t k = i + 1; k < vy.size(); ++k) {
        EXPECT_EQ(vy[k], vy[i]);
        EXPECT_LE(vy[k], -0.04f);
        EXPECT_GE(vy[k], -0.15f);
    }
}

TEST_F(TireLeavesTest, LeafOfACarGoneFromTheListFollowsTheFirstWheel) {
    TireLeaves t;
    t.load(kTurnpike);
    TireLeaves::CarIn far = car_at(0, 100, 0);
    far.has_effect = 0;  // throws nothing itself
    for (int f = 0; f < 4; ++f) t.step(f, {far, car_at(100, 100, 1)}, kEye, kSection, false, false);
    ASSERT_FALSE(t.leaves.empty());
    ASSERT_EQ(t.leaves[0].car, 1);
    t.step(4, {car_at(1000, 0, 0)}, kEye, kSection, false, false);
    // 0.9 of the followed wheel (car 0's wheel 0 at x 997) and 0.1 of the spawn point (about 97).
    EXPECT_NEAR(t.leaves[0].billboard.pos.x, 0.9f * 997 + 0.1f * t.leaves[0].spawn.x + t.leaves[0].displacement.x,
                1e-2);
}

}  // namespace
}  // namespace vl
