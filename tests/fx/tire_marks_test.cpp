// Tyre marks: strips laid while a wheel skids, their faded ends, a one-frame skid that leaves nothing, a
// standing car's undrawable nodes, and the node limit by game mode, farthest marks first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/folders.h"
#include "effect_replay.h"
#include "fixtures/fake_game.h"
#include "fx/tire_marks.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class TireMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
    }
    void TearDown() override {
        set_game_root("");
        gfx::shutdown();
    }
    test::FakeGame game;
};

void skid(Replay& r, int from, int to, float amount, int wheel = -1) {
    for (int f = from; f < to; ++f)
        for (int w = 0; w < 4; ++w)
            if (wheel < 0 || w == wheel) r.effects[0][size_t(f)].values[size_t(19 + w)] = amount;
}

const EyeAt kEye = [](int) { return Vec3{0, 20, 0}; };

TEST_F(TireMarksTest, SkiddingWheelsLayStripsWithFadedEnds) {
    Replay r = test::effect_replay(60);
    skid(r, 5, 30, 1);
    TireMarks m;
    m.load();
    m.catch_up(r, 40, kEye);
    std::vector<FxVertex> v;
    m.build(nullptr, v);
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.size() % 24, 0u);  // four wheels' strips, six vertices a quad
    const size_t per_wheel = v.size() / 4;
    // The first quad starts at alpha 0 and the last one ends at 0; in between the skid's full alpha.
    EXPECT_EQ(v[0].color[3], 0);
    EXPECT_FLOAT_EQ(v[2].color[3], 0.85f);
    EXPECT_EQ(v[per_wheel - 4].color[3], 0);  // b.left of the last quad
    EXPECT_FLOAT_EQ(v[per_wheel - 6].color[3], 0.85f);
}

TEST_F(TireMarksTest, SingleFrameSkidLeavesNoMark) {
    Replay r = test::effect_replay(20);
    skid(r, 5, 6, 1);
    TireMarks m;
    m.load();
    m.catch_up(r, 19, kEye);
    EXPECT_EQ(m.node_count(), 0u);
}

TEST_F(TireMarksTest, StandingCarNodesAreNotDrawn) {
    Replay r = test::effect_replay(20, 0);
    skid(r, 2, 15, 1);
    TireMarks m;
    m.load();
    m.catch_up(r, 12, kEye);
    EXPECT_GT(m.node_count(), 0u);
    std::vector<FxVertex> v;
    m.build(nullptr, v);
    EXPECT_TRUE(v.empty());
}

TEST_F(TireMarksTest, NodeLimitDependsOnTheGameMode) {
    struct Case {
        int mode;
        size_t limit;
    };
    for (const Case c : {Case{3, 200}, Case{0, 66}, Case{1, 66}}) {
        Replay r = test::effect_replay(400, 16);  // each frame's segment is longer than NODE_LENGTH_MIN
        r.mode = c.mode;
        skid(r, 1, 400, 1);
        TireMarks m;
        m.load();
        m.catch_up(r, 399, [](int f) { return Vec3{0, 20, float(f) * 16}; });
        EXPECT_EQ(m.node_count(), c.limit) << "mode " << c.mode;
    }
}

TEST_F(TireMarksTest, FarthestMarksGoFirst) {
    TireMarks m;
    m.load();
    m.full_limit = false;  // 66
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 20; ++i) {
            TireMarks::Node n;
            n.pos = {float(w) * 1000 + float(i), 0, 0};  // wheel 3's oldest node lies farthest from the eye
            m.queues[size_t(w)].push_back(n);
        }
    m.trim({0, 0, 0});
    EXPECT_EQ(m.node_count(), 66u);
    EXPECT_EQ(m.queues[3].size(), 16u);  // three rounds of four, then wheels 3 and 2 once more
    EXPECT_EQ(m.queues[2].size(), 16u);
    EXPECT_EQ(m.queues[1].size(), 17u);
    EXPECT_EQ(m.queues[0].size(), 17u);
}

TEST_F(TireMarksTest, NodeCountFromTheFileIsBounded) {
    game.write("data/effect/common_effect/parameter/TireMarkParam.lua", "NODE_MAX = -5\n");
    TireMarks m;
    m.load();
    EXPECT_EQ(m.limit(), 0);
    EXPECT_EQ(m.batch_size, 24u);
}

}  // namespace
}  // namespace vl
