// Tyre smoke: where a puff goes by the car's speed, the window's oldest frames that only use up the smoke
// sum, and a far car that starts no puff.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/folders.h"
#include "effect_replay.h"
#include "fixtures/fake_game.h"
#include "fx/tire_smoke.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class TireSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        // No random spread and no pull towards the wheel's current point: a puff's place is plain to tell.
        game.write("data/effect/common_effect/parameter/TireSmokeParam.lua", "DISPERSION = 0\nINERTIA = 0\n");
        smoke.load();
    }
    void TearDown() override {
        set_game_root("");
        gfx::shutdown();
    }
    std::vector<FxVertex> build(const Replay& r, int frame, const Vec3& eye = {0, 20, -50}) {
        std::vector<FxVertex> v;
        smoke.build(r, frame, DMat4::identity(), eye, 0, nullptr, v);
        return v;
    }

    test::FakeGame game;
    TireSmoke smoke;
};

Vec3 centre(const std::vector<FxVertex>& v, size_t puff) {
    const float* a = v[puff * 6].pos;
    const float* b = v[puff * 6 + 3].pos;
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

TEST_F(TireSmokeTest, PuffRiseAndPushFollowTheCarSpeed) {
    struct Case {
        float r;  // speed / 0.926
        float rise, push;
    };
    const Case cases[] = {{0, 0, 4.8f}, {95, 7.5f, 2.4f}, {400, 15, 1}};
    for (const Case& c : cases) {
        Replay r = test::effect_replay(40, 0);
        r.tracks[0].frames[20].speed = c.r * 0.926f;
        r.effects[0][20].values[15] = 1.3f;  // wheel 0 (x -3): one puff
        const std::vector<FxVertex> v = build(r, 25);
        ASSERT_EQ(v.size(), 6u) << c.r;
        const float t = 5.0f / 15;
        const Vec3 p = centre(v, 0);
        EXPECT_NEAR(p.x, -3 - t * c.push, 1e-4) << c.r;  // pushed outwards, away from the car's middle
        EXPECT_NEAR(p.y, 0.5f + t * c.rise, 1e-4) << c.r;
        EXPECT_NEAR(v[0].color[3], std::sin(t * 3.14159265f) * 0.5f, 1e-5);
    }
}

TEST_F(TireSmokeTest, OldestFramesOfTheWindowOnlyUseUpTheSum) {
    Replay r = test::effect_replay(40, 0);
    r.effects[0][10].values[15] = 1.3f;  // 19 frames before 29: in the window, past the life
    EXPECT_TRUE(build(r, 29).empty());
    r.effects[0][27].values[15] = 1.15f;  // with the 0.1 left over from frame 10 it makes a puff
    EXPECT_EQ(build(r, 29).size(), 6u);
    r.effects[0][10].values[15] = 0;
    EXPECT_TRUE(build(r, 29).empty());
}

TEST_F(TireSmokeTest, FarCarStartsNoPuff) {
    Replay r = test::effect_replay(40, 0);
    for (int f = 10; f < 20; ++f) r.effects[0][size_t(f)].values[15] = 2;
    EXPECT_FALSE(build(r, 20, {0, 20, -100}).empty());
    EXPECT_TRUE(build(r, 20, {0, 20, -900}).empty());  // beyond DISP_RANGE 840
}

TEST_F(TireSmokeTest, HugeSmokeValueIsBoundedByTheBatch) {
    Replay r = test::effect_replay(40, 0);
    r.effects[0][20].values[15] = 1e30f;
    EXPECT_LE(build(r, 21).size(), size_t(TireSmoke::kBatch));
}

}  // namespace
}  // namespace vl
