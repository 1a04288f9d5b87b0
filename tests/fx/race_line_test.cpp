// The guide lights across the road: placement along the segment, colour by the last segment given, the
// alternating pulse, range and end-of-race hiding, parameters, the draw and the log line.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/race_line.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using Seg = RaceLine::Segment;

class RaceLines : public ::testing::Test {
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
    void params(const std::string& text) { game.write("data/effect/common_effect/parameter/RaceLineParam.lua", text); }

    test::FakeGame game;
};

// A segment along x from (x0, 5, -3) of the given length.
Seg along_x(float length, float x0 = 100) { return {x0, 5, -3, x0 + length, 5, -3}; }

const Vec3 kNear{100, 15, 50};  // 53 from the raised A of along_x()

float bloom_of(const std::vector<FxVertex>& list, size_t sprite) {
    const float* a = list[sprite * 6].pos;
    const float* b = list[sprite * 6 + 3].pos;
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) / std::sqrt(2.0f);
}

TEST_F(RaceLines, LightsAreEvenlySpacedAndCentredOnTheSegment) {
    RaceLine line;
    line.load();
    struct Case {
        float length;
        int count;
        float first, last;  // offsets from A of the first and last light
    };
    const Case cases[] = {
        {50, 2, 15, 35},       // n 3, rest 10: odd n centres (rest + space) / 2
        {40, 2, 10, 30},       // n 2, rest 20
        {85, 4, 12.5f, 72.5f}, // n 5, rest 5
        {15, 0, 0, 0},         // shorter than one space
        {20, 0, 0, 0},         // exactly one space is still n 1
        {1000, 16, 350, 650},  // n capped at 16, rest 700
    };
    for (const Case& c : cases) {
        line.reset();
        line.step(std::nullopt, along_x(c.length), true, kNear);
        ASSERT_EQ(line.count, c.count) << c.length;
        EXPECT_EQ(line.shown, c.count >= 2) << c.length;
        if (c.count == 0) continue;
        EXPECT_NEAR(line.pos[0].x, 100 + c.first, 1e-3) << c.length;
        EXPECT_NEAR(line.pos[c.count - 1].x, 100 + c.last, 1e-3) << c.length;
        for (int k = 0; k < c.count; ++k) {
            EXPECT_FLOAT_EQ(line.pos[k].y, 15) << c.length;  // raised by the height
            EXPECT_FLOAT_EQ(line.pos[k].z, -3) << c.length;
            if (k) {
                EXPECT_NEAR(line.pos[k].x - line.pos[k - 1].x, 20, 1e-3) << c.length;
            }
        }
    }
    // A slanted segment: the lights follow its direction, 3-4-5 scaled to length 50.
    line.step(std::nullopt, Seg{0, 0, 0, 30, 0, 40}, true, {0, 10, 0});
    ASSERT_EQ(line.count, 2);
    EXPECT_NEAR(line.pos[0].x, 9, 1e-4);
    EXPECT_NEAR(line.pos[0].z, 12, 1e-4);
    EXPECT_NEAR(line.pos[1].x, 21, 1e-4);
    EXPECT_NEAR(line.pos[1].z, 28, 1e-4);
}

TEST_F(RaceLines, ColourFollowsTheLastSegmentKind) {
    RaceLine line;
    line.load();
    struct Frame {
        std::optional<Seg> goal, split;
        bool orange;
        int count;
    };
    const Frame frames[] = {
        {std::nullopt, std::nullopt, false, 0},       // nothing yet: a segment of zeros
        {along_x(50), std::nullopt, true, 2},         // goal
        {std::nullopt, std::nullopt, true, 0},        // goal seen but not given: orange, no lights
        {along_x(50), along_x(100), false, 4},        // a split wins over a goal in the same frame
        {std::nullopt, std::nullopt, false, 0},       // the split forgot the goal
        {along_x(50), std::nullopt, true, 2},
        {std::nullopt, along_x(50), false, 2},
    };
    int i = 0;
    for (const Frame& f : frames) {
        line.step(f.goal, f.split, true, kNear);
        EXPECT_EQ(line.goal, f.orange) << i;
        EXPECT_EQ(line.count, f.count) << i;
        EXPECT_EQ(line.shown, f.count >= 2) << i;
        ++i;
    }
    line.reset();
    EXPECT_FALSE(line.goal_seen);
    line.step(std::nullopt, std::nullopt, true, kNear);
    EXPECT_FALSE(line.goal);
}

TEST_F(RaceLines, NeighbouringLightsPulseInTurn) {
    RaceLine line;
    line.load();
    const float b = line.scale_bloom;
    line.step(along_x(85), std::nullopt, true, kNear);
    ASSERT_EQ(line.count, 4);
    // At t 0 the even lights are half size and the odd lights full size.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(line.bloom[k], k % 2 ? b : 0.5f * b) << k;
    EXPECT_EQ(line.t, 1);
    for (int i = 0; i < 15; ++i) line.step(along_x(85), std::nullopt, true, kNear);
    // A quarter period (t 15 of 60): the other way round.
    EXPECT_NEAR(line.bloom[0], b, 1e-4);
    EXPECT_NEAR(line.bloom[1], 0.5f * b, 1e-4);
    EXPECT_NEAR(line.bloom[2], b, 1e-4);
    EXPECT_EQ(line.t, 16);
    line.step(along_x(85), std::nullopt, true, kNear);
    EXPECT_NEAR(line.bloom[0], 0.5f * b + 0.5f * b * std::sin(16 * 6.2831853f / 60), 1e-4);
    EXPECT_NEAR(line.bloom[1], b - 0.5f * b * std::sin(16 * 6.2831853f / 60), 1e-4);
    // The counter runs to 60 and starts over after it.
    line.t = 60;
    line.step(along_x(85), std::nullopt, true, kNear);
    EXPECT_EQ(line.t, 0);
    line.t = 59;
    line.step(along_x(85), std::nullopt, true, kNear);
    EXPECT_EQ(line.t, 60);

    // Hidden lights keep the counter and their full size.
    line.t = 7;
    line.step(along_x(85), std::nullopt, false, kNear);
    EXPECT_FALSE(line.shown);
    EXPECT_EQ(line.t, 7);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(line.bloom[k], b) << k;

    // A pulse length of 0 from the file holds the lights at the first phase instead of sizing them NaN.
    line.anim_frame = 0;
    line.t = 0;
    for (int i = 0; i < 2; ++i) {
        line.step(along_x(85), std::nullopt, true, kNear);
        EXPECT_FLOAT_EQ(line.bloom[0], 0.5f * b) << i;
        EXPECT_FLOAT_EQ(line.bloom[1], b) << i;
        EXPECT_EQ(line.t, 0) << i;
    }
}

TEST_F(RaceLines, ShownOnlyWithinRangeWhileTheRaceRuns) {
    RaceLine line;
    line.load();
    struct Case {
        float eye_z;  // the eye on z from the raised A (100, 15, -3)
        bool visible, shown;
    };
    const Case cases[] = {{-3 + 3000, true, true}, {-3 + 3001, true, false}, {-3 + 10, false, false}};
    for (const Case& c : cases) {
        line.step(std::nullopt, along_x(50), c.visible, {100, 15, c.eye_z});
        EXPECT_EQ(line.shown, c.shown) << c.eye_z;
        EXPECT_EQ(line.count, 2) << c.eye_z;  // placed even when hidden
        EXPECT_NEAR(line.eye_distance, c.eye_z + 3, 1e-3) << c.eye_z;
    }
}

TEST_F(RaceLines, ParametersFromTheFile) {
    params("DISP_RANGE = 500\nDISP_HEIGHT = 2\nDISP_SPACE = 10\nANIM_FRAME = 30\nSCALE_BLOOM = 8\n"
           "SCALE_GLARE = 4\nDISP_MAX = 3.7\n");
    RaceLine line;
    line.load();
    EXPECT_EQ(line.disp_range, 500);
    EXPECT_EQ(line.height, 2);
    EXPECT_EQ(line.space, 10);
    EXPECT_EQ(line.anim_frame, 30);
    EXPECT_EQ(line.scale_bloom, 8);
    EXPECT_EQ(line.scale_glare, 4);
    EXPECT_EQ(line.disp_max, 3);
    EXPECT_EQ(line.batch.capacity, 36u);
    // n capped at 3: two lights, the third space's worth split on both ends.
    line.step(std::nullopt, along_x(100), true, {100, 7, 0});
    ASSERT_EQ(line.count, 2);
    EXPECT_FLOAT_EQ(line.pos[0].y, 7);
    EXPECT_NEAR(line.pos[0].x, 100 + 45, 1e-4);
    EXPECT_NEAR(line.pos[1].x, 100 + 55, 1e-4);

    for (const auto& [v, want] : {std::pair{100.0f, 64}, std::pair{0.0f, 1}, std::pair{-5.0f, 1},
                                  std::pair{64.9f, 64}, std::pair{2.0f, 2}, std::pair{NAN, 2}}) {
        line.set_disp_max(v);
        EXPECT_EQ(line.disp_max, want) << v;
    }
    // One light at most never makes a pair.
    line.set_disp_max(1);
    line.step(std::nullopt, along_x(100), true, {100, 7, 0});
    EXPECT_EQ(line.count, 0);
    EXPECT_FALSE(line.shown);
}

TEST_F(RaceLines, KeysTheFileLacksKeepTheirDefaultsAndTheCountIsCappedAt64) {
    params("DISP_MAX = 100\n");
    RaceLine plain;
    plain.load();
    EXPECT_EQ(plain.disp_range, 3000);
    EXPECT_EQ(plain.disp_max, 64);
    EXPECT_EQ(plain.batch.capacity, 768u);
    plain.step(std::nullopt, along_x(5000), true, {100, 15, 0});
    EXPECT_EQ(plain.count, 64);
}

TEST_F(RaceLines, DrawsFixedThenPulsedSpritesWithTheColoursTextures) {
    DrawSink sink;
    set_draw_sink(&sink);
    const DMat4 view = DMat4::identity();
    RaceLine bare;  // no texture file: the line stays hidden
    bare.load();
    bare.step(along_x(50), std::nullopt, true, kNear);
    ASSERT_TRUE(bare.shown);
    bare.draw(DMat4::identity(), view);
    EXPECT_TRUE(sink.entries().empty());

    game.write("data/effect/common_effect/nut/course.nut", test::solid_nut({20, 21, 22}, {255, 255, 255, 255}));
    RaceLine line;
    line.load();
    line.step(std::nullopt, along_x(85), true, kNear);  // blue, 4 lights
    line.draw(DMat4::identity(), view);
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex22 24");
    EXPECT_EQ(sink.entries()[1].label, "fx tex20 24");
    ASSERT_EQ(line.list.size(), 48u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(bloom_of(line.list, k), line.scale_glare, 1e-3) << k;
        EXPECT_NEAR(bloom_of(line.list, 4 + k), line.bloom[k], 1e-3) << k;
    }
    EXPECT_FLOAT_EQ(line.list[0].color[3], 1);

    // Orange needs 21 and 23; 23 is missing here.
    line.step(along_x(85), std::nullopt, true, kNear);
    ASSERT_TRUE(line.shown);
    line.draw(DMat4::identity(), view);
    EXPECT_EQ(sink.entries().size(), 2u);
}

TEST_F(RaceLines, GoalLinesDrawOrangeOnlyWhenShownWithAPair) {
    DrawSink sink;
    set_draw_sink(&sink);
    const DMat4 view = DMat4::identity();
    game.write("data/effect/common_effect/nut/course.nut", test::solid_nut({20, 21, 22, 23}, {255, 255, 255, 255}));
    RaceLine full;
    full.load();
    full.step(along_x(50), std::nullopt, true, kNear);
    full.draw(DMat4::identity(), view);
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex23 12");
    EXPECT_EQ(sink.entries()[1].label, "fx tex21 12");
    // Hidden or too few lights: no draw.
    full.step(along_x(50), std::nullopt, false, kNear);
    full.draw(DMat4::identity(), view);
    full.step(along_x(10), std::nullopt, true, kNear);
    full.draw(DMat4::identity(), view);
    EXPECT_EQ(sink.entries().size(), 2u);
}

TEST_F(RaceLines, DescribeNamesStateCountColourCounterAndAnchor) {
    RaceLine line;
    line.load();
    EXPECT_EQ(line.describe(), "race line: hidden, 0 lights, blue (split), t 0, A 0.0 0.0 0.0, 0.0 from the eye");
    line.step(along_x(50), std::nullopt, true, {100, 15, 50});
    EXPECT_EQ(line.describe(), "race line: shown, 2 lights, orange (goal), t 1, A 100.0 15.0 -3.0, 53.0 from the eye");
}

}  // namespace
}  // namespace vl
