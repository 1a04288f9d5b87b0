// The head lamps' pools of light on the road: quad placement from the lamp points and parameters, sides and
// texture mirroring, the first-person anchors, fading, the skipped cars and the early-pass draw.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/head_light_spots.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using Points = std::vector<std::array<float, 3>>;
using Car = HeadLightSpotlights::CarIn;

// Lamp points are read once per process: every test writes the same position files, under car names no
// other suite uses.
class Spots : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        const Points four = {{0.6f, 0.5f, 2}, {-0.6f, 0.5f, 2}, {0.9f, 0.4f, -3}, {-0.9f, 0.4f, -3}};
        lamps("SPOT_TWO", 2, {four[0], four[1]});
        lamps("SPOT_LEFT", 2, {four[1], four[0]});
        lamps("SPOT_FOUR", 4, four);
        lamps("SPOT_ONE", 1, {four[0]});
        lamps("PLC_SPOT", 4, four);
    }
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    void lamps(const std::string& car, float n, const Points& points) {
        game.write("data/car/position/pos/getTirePos_" + car + ".lua",
                   test::lamp_block_text("HeadLightNum_N", n, "HeadLightPos_N", points));
    }

    test::FakeGame game;
};

Car car(const char* name, bool lit = true, bool own = false) {
    Car c;
    c.pose = Mat4::identity();
    c.car = name;
    c.lit = lit;
    c.own = own;
    return c;
}

// Corner c (0..3) of quad q: the six vertices are corners 0, 1, 2, 3, 2, 1.
const FxVertex& corner(const std::vector<FxVertex>& v, size_t q, int c) { return v.at(q * 6 + size_t(c)); }

TEST_F(Spots, TwoLampCarGetsOneQuadReachingAheadOfTheLamp) {
    HeadLightSpotlights s;
    s.load();
    EXPECT_EQ(s.batch.capacity, 48u);
    s.draw({car("SPOT_TWO")}, DMat4::identity(), true, false);
    ASSERT_EQ(s.count, 1u);
    ASSERT_EQ(s.vertices.size(), 6u);
    // Side 0, anchored at (0.6, -2.5, 5.5): 19.6 to the negative side, 50.4 to the positive, 70 ahead.
    struct Want {
        float x, y, z, alpha, u, v;
    };
    const Want want[4] = {{0.6f - 19.6f, -0.5f, 75.5f, 0, 1, 0},
                          {0.6f + 50.4f, -0.5f, 75.5f, 0, 0, 0},
                          {0.6f - 19.6f, -2.5f, 5.5f, 0.5f, 1, 1},
                          {0.6f + 50.4f, -2.5f, 5.5f, 0.5f, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        const FxVertex& v = corner(s.vertices, 0, c);
        EXPECT_NEAR(v.pos[0], want[c].x, 1e-4) << c;
        EXPECT_NEAR(v.pos[1], want[c].y, 1e-4) << c;
        EXPECT_NEAR(v.pos[2], want[c].z, 1e-4) << c;
        EXPECT_FLOAT_EQ(v.color[3], want[c].alpha) << c;
        EXPECT_EQ(v.uv[0], want[c].u) << c;
        EXPECT_EQ(v.uv[1], want[c].v) << c;
    }
    // The last two vertices repeat corners 2 and 1.
    EXPECT_EQ(s.vertices[4].pos[0], s.vertices[2].pos[0]);
    EXPECT_EQ(s.vertices[5].pos[0], s.vertices[1].pos[0]);
    EXPECT_EQ(s.vertices[5].pos[1], s.vertices[1].pos[1]);

    // Lamp 0 on the negative side: side 1, plain texture, 50.4 to the negative side and 19.6 to the positive.
    s.draw({car("SPOT_LEFT")}, DMat4::identity(), true, false);
    ASSERT_EQ(s.count, 1u);
    EXPECT_NEAR(corner(s.vertices, 0, 0).pos[0], -0.6f - 50.4f, 1e-4);
    EXPECT_NEAR(corner(s.vertices, 0, 1).pos[0], -0.6f + 19.6f, 1e-4);
    EXPECT_EQ(corner(s.vertices, 0, 0).uv[0], 0);
    EXPECT_EQ(corner(s.vertices, 0, 3).uv[0], 1);
}

TEST_F(Spots, QuadsFollowTheCarsPose) {
    HeadLightSpotlights s;
    s.load();
    Car c = car("SPOT_TWO");
    // Turned a quarter round y (forward along +x, side along -z), standing at (100, 7, -40).
    c.pose.m[0] = 0, c.pose.m[2] = -1, c.pose.m[8] = 1, c.pose.m[10] = 0;
    c.pose.m[12] = 100, c.pose.m[13] = 7, c.pose.m[14] = -40;
    s.draw({c}, DMat4::identity(), true, false);
    ASSERT_EQ(s.count, 1u);
    // The anchor (0.6, -2.5, 5.5) lands at (105.5, 4.5, -40.6); the far edge is 70 along +x and 2 higher.
    const FxVertex& far0 = corner(s.vertices, 0, 0);
    EXPECT_NEAR(far0.pos[0], 175.5f, 1e-3);
    EXPECT_NEAR(far0.pos[1], 6.5f, 1e-4);
    EXPECT_NEAR(far0.pos[2], -40.6f + 19.6f, 1e-3);
    const FxVertex& near3 = corner(s.vertices, 0, 3);
    EXPECT_NEAR(near3.pos[0], 105.5f, 1e-3);
    EXPECT_NEAR(near3.pos[1], 4.5f, 1e-4);
    EXPECT_NEAR(near3.pos[2], -40.6f - 50.4f, 1e-3);
}

TEST_F(Spots, WhichCarsAndLampsGetQuads) {
    HeadLightSpotlights s;
    s.load();
    struct Case {
        const char* what;
        std::vector<Car> cars;
        bool night, first_person;
        uint64_t count;
    };
    const Case cases[] = {
        {"four points: lamps 0 and 1", {car("SPOT_FOUR")}, true, false, 2},
        {"one point", {car("SPOT_ONE")}, true, false, 0},
        {"no position file", {car("SPOT_NONE")}, true, false, 0},
        {"own police car at night", {car("PLC_SPOT", true, true)}, true, false, 0},
        {"own police car by day", {car("PLC_SPOT", true, true)}, false, false, 2},
        {"another police car at night", {car("PLC_SPOT")}, true, false, 2},
        {"several cars", {car("SPOT_FOUR"), car("SPOT_TWO"), car("SPOT_ONE")}, true, true, 3},
    };
    for (const Case& c : cases) {
        s.draw(c.cars, DMat4::identity(), c.night, c.first_person);
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.vertices.size(), c.count * 6) << c.what;
    }
    // Four points: lamp 0 (x 0.6) on side 0, lamp 1 (x -0.6) on side 1, each slid ahead of its lamp.
    s.draw({car("SPOT_FOUR")}, DMat4::identity(), true, false);
    EXPECT_NEAR(corner(s.vertices, 0, 2).pos[0], 0.6f - 19.6f, 1e-4);
    EXPECT_NEAR(corner(s.vertices, 1, 2).pos[0], -0.6f - 50.4f, 1e-4);
    EXPECT_EQ(corner(s.vertices, 1, 2).uv[0], 0);
}

TEST_F(Spots, OwnCarInFirstPersonUsesTheFixedAnchors) {
    HeadLightSpotlights s;
    s.load();
    s.draw({car("SPOT_FOUR", true, true)}, DMat4::identity(), false, true);
    ASSERT_EQ(s.count, 2u);
    // Side 0 at x 8, side 1 at x -8, both 9.5 ahead instead of at the lamps.
    EXPECT_NEAR(corner(s.vertices, 0, 2).pos[0], 8 - 19.6f, 1e-4);
    EXPECT_NEAR(corner(s.vertices, 0, 2).pos[2], 9.5f, 1e-4);
    EXPECT_NEAR(corner(s.vertices, 1, 2).pos[0], -8 - 50.4f, 1e-4);
    EXPECT_NEAR(corner(s.vertices, 1, 2).pos[2], 9.5f, 1e-4);
    // Another car, or the own car seen from outside, keeps its lamps.
    for (const Car& c : {car("SPOT_FOUR", true, false), car("SPOT_FOUR", true, true)}) {
        s.draw({c}, DMat4::identity(), false, !c.own);
        EXPECT_NEAR(corner(s.vertices, 0, 2).pos[2], 5.5f, 1e-4);
    }
}

TEST_F(Spots, UnlitCarsQuadsAreFullyTransparent) {
    HeadLightSpotlights s;
    s.load();
    s.draw({car("SPOT_FOUR", false)}, DMat4::identity(), true, false);
    ASSERT_EQ(s.count, 2u);
    for (const FxVertex& v : s.vertices) EXPECT_EQ(v.color[3], 0);
}

TEST_F(Spots, ParametersShapeTheQuad) {
    game.write("data/effect/common_effect/parameter/HeadLightSpotlightParam.lua",
               "SCALE = 100\nALPHA = 0.8\nSLIDE_FORWARD = 1\nSLIDE_UP = 2\nSLIDE_TOP = 2.5\n"
               "SOURCE_U = 0.5\nSOURCE_V = 0.25\nFIRST_SIDE = 3\n");
    HeadLightSpotlights s;
    s.load();
    EXPECT_EQ(s.half_size, 50);
    EXPECT_EQ(s.height, -1.5f);
    EXPECT_EQ(s.rise, 0.5f);
    EXPECT_EQ(s.first_forward, 9.5f);  // not in the file
    EXPECT_EQ(s.first_side, 3);
    s.draw({car("SPOT_TWO")}, DMat4::identity(), true, false);
    ASSERT_EQ(s.count, 1u);
    // Anchor (0.6, -1.5, 3); 25 to each side, 37.5 ahead and 12.5 behind.
    const FxVertex& far0 = corner(s.vertices, 0, 0);
    const FxVertex& near3 = corner(s.vertices, 0, 3);
    EXPECT_NEAR(far0.pos[0], 0.6f - 25, 1e-4);
    EXPECT_NEAR(far0.pos[1], -1.0f, 1e-4);
    EXPECT_NEAR(far0.pos[2], 3 + 37.5f, 1e-4);
    EXPECT_NEAR(near3.pos[0], 0.6f + 25, 1e-4);
    EXPECT_NEAR(near3.pos[1], -1.5f, 1e-4);
    EXPECT_NEAR(near3.pos[2], 3 - 12.5f, 1e-4);
    EXPECT_FLOAT_EQ(near3.color[3], 0.8f);
}

TEST_F(Spots, DrawnInTheEarlyPassWithTexture13) {
    DrawSink sink;
    set_draw_sink(&sink);
    HeadLightSpotlights s;
    s.draw({car("SPOT_TWO")}, DMat4::identity(), true, false);  // not loaded
    EXPECT_EQ(s.count, 0u);
    s.load();
    s.draw({car("SPOT_TWO")}, DMat4::identity(), true, false);
    EXPECT_EQ(s.count, 1u);
    EXPECT_TRUE(sink.entries().empty());  // no texture file

    game.write("data/effect/common_effect/nut/car_light.nut", test::solid_nut({13}, {255, 255, 255, 255}));
    HeadLightSpotlights t;
    t.load();
    t.draw({car("SPOT_TWO")}, DMat4::identity(), true, false);
    ASSERT_EQ(sink.entries().size(), 1u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex13 6");
    // More quads than the batch was made for: none are lost.
    const std::vector<Car> five(5, car("SPOT_FOUR"));
    t.draw(five, DMat4::identity(), true, false);
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[1].label, "fx tex13 60");
    t.draw({car("SPOT_ONE")}, DMat4::identity(), true, false);
    EXPECT_EQ(sink.entries().size(), 2u);
}

// The switch is read once per process: checked in a fresh process of its own.
TEST_F(Spots, SwitchedOffDrawsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VL_SPOTLIGHT", "off", 1);
            HeadLightSpotlights s;
            s.load();
            s.draw({car("SPOT_FOUR")}, DMat4::identity(), true, false);
            std::exit(s.count == 0 && s.vertices.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vl
