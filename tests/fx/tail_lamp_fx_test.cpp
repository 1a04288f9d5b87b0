// Tail-lamp light trails and after-images: node chains kept in view space, the ribbon they build, the
// spawn and hold-off rules of the after-images, and the history file run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/tail_lamp_image_lags.h"
#include "fx/tail_lamp_trails.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// A car at (x, y, z) turned half round: its third axis points away from an eye on +z.
Mat4 at(float x, float y, float z) {
    Mat4 m = Mat4::identity();
    m.m[0] = -1;
    m.m[10] = -1;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A view looking down -z from (0, 0, 100): the cars' rears (+z axis) face the eye.
DMat4 view_from_front() {
    DMat4 v = DMat4::identity();
    v.m[14] = -100;
    return v;
}

class TailLampFx : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        game.write("data/effect/common_effect/nut/car_light.nut", test::solid_nut({17, 18}, {255, 0, 0, 255}));
    }
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    // The lamp point cache lives for the process: every test names its own cars.
    void lamps(const std::string& car, int n) {
        std::vector<std::array<float, 3>> p;
        for (int i = 0; i < n; ++i) p.push_back({i % 2 ? 1.0f : -1.0f, 0.5f, 2.0f});
        game.write("data/car/position/pos/getTirePos_" + car + ".lua",
                   test::lamp_block_text("TailLampNum_N", float(n), "TailLampPos_N", p));
    }
    void param(const std::string& file, const std::string& text) {
        game.write("data/effect/common_effect/parameter/" + file, text);
    }

    test::FakeGame game;
    const Vec3 eye{0, 0, 100};
};

TEST(AffineInverse, UndoesARigidMoveAndZeroesASingularMatrix) {
    DMat4 m = DMat4::identity();
    const double c = std::cos(0.7), s = std::sin(0.7);
    m.m[0] = c, m.m[2] = -s, m.m[8] = s, m.m[10] = c;
    m.m[12] = 3, m.m[13] = -4, m.m[14] = 5;
    const DMat4 r = affine_inverse(m) * m;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.m[i], DMat4::identity().m[i], 1e-12) << i;
    DMat4 flat = DMat4::identity();
    flat.m[5] = 0;
    for (double v : affine_inverse(flat).m) EXPECT_EQ(v, 0);
}

TEST_F(TailLampFx, RibbonAppearsWithTheThirdNodeAndFadesAlongTheTrail) {
    lamps("TT_A", 2);
    TailLampTrails t;
    t.load();
    const DMat4 view = view_from_front();
    std::vector<TailLampTrails::CarIn> cars{{at(0, 0, 0), "TT_A", 0}};
    std::vector<size_t> sizes;
    for (int i = 0; i < 4; ++i) {
        cars[0].pose = at(0, 0, -3.0f * float(i));  // driving away from the eye, 3 units a frame
        t.step(cars, view, eye, false, true, false);
        sizes.push_back(t.step_list.size());
    }
    // Two lamps: nothing with 1 or 2 nodes, two segments each once the third node is there.
    EXPECT_EQ(sizes[0], 0u);
    EXPECT_EQ(sizes[1], 0u);
    EXPECT_EQ(sizes[2], 2u * 2 * 6);
    EXPECT_EQ(sizes[3], 2u * 3 * 6);
    EXPECT_EQ(t.head_built[0], 1);
    EXPECT_EQ(t.head_built[2], 0);
    // The head end starts at TRAIL_START_ALPHA (0) and the ribbon is 5 wide (TRAIL_GAUGE).
    float head_alpha = 1, most = 0;
    for (const FxVertex& v : t.step_list) {
        if (std::fabs(v.pos[2] - t.head_pos[0].z) < 1e-4f) head_alpha = std::min(head_alpha, v.color[3]);
        most = std::max(most, v.color[3]);
    }
    EXPECT_EQ(head_alpha, 0);
    EXPECT_GT(most, 0);
    EXPECT_NEAR(std::fabs(t.step_list[0].pos[1] - t.step_list[2].pos[1]), 5.0, 1e-4);
}

TEST_F(TailLampFx, CarCountJumpsAndLeavingCars) {
    lamps("TT_B", 2);
    TailLampTrails t;
    t.load();
    const DMat4 view = view_from_front();
    std::vector<TailLampTrails::CarIn> cars{{at(0, 0, 0), "TT_B", 0}, {at(20, 0, 0), "TT_B", 0}};
    auto run = [&](int frames, float from) {
        for (int i = 0; i < frames; ++i) {
            cars[0].pose = at(0, 0, from - 3.0f * float(i));
            if (cars.size() > 1) cars[1].pose = at(20, 0, from - 3.0f * float(i));
            t.step(cars, view, eye, true, true, false);
        }
    };
    run(4, 0);
    ASSERT_EQ(t.deques[0].size(), 4u);
    ASSERT_EQ(t.deques[2].size(), 4u);

    // Five cars: every trail goes at once.
    std::vector<TailLampTrails::CarIn> five(5, cars[0]);
    t.step(five, view, eye, true, true, false);
    for (const auto& d : t.deques) EXPECT_TRUE(d.empty());
    EXPECT_TRUE(t.step_list.empty());

    // A jump beyond DISP_JUMP_RANGE_P (20) for the first car clears both of its lamps only.
    run(4, 0);
    cars[0].pose = at(0, 0, -100);
    cars[1].pose = at(20, 0, -12);
    t.step(cars, view, eye, true, true, false);
    EXPECT_TRUE(t.deques[0].empty());      // cleared by lamp 0's jump
    EXPECT_EQ(t.deques[1].size(), 1u);     // lamp 1 starts a new trail the same frame
    EXPECT_EQ(t.deques[2].size(), 5u);

    // A car that leaves the list keeps its trail, which ages out within DISP_LIFE_SPAN + 1 frames.
    cars.resize(1);
    cars[0].pose = at(0, 0, -103);
    t.step(cars, view, eye, true, true, false);
    EXPECT_GE(t.deques[2].size(), 2u);
    for (int i = 0; i < 12; ++i) t.step(cars, view, eye, true, true, false);
    EXPECT_EQ(t.deques[2].size(), 1u);  // only the head, which never ages
}

TEST_F(TailLampFx, OldestNodeBeyondTheRangeKillsTheTrailInOneFrame) {
    lamps("TT_C", 2);
    TailLampTrails t;
    t.load();
    TailLampTrails::Deque d;
    for (int i = 0; i < 4; ++i) {
        TailLampTrails::Node n;
        n.life = 11;
        n.distance = i == 3 ? 1000.0f : 50.0f;
        d.push_back(n);
    }
    t.decay(d);
    EXPECT_EQ(d.size(), 4u);  // life 11 - 11 = 0 is not below 0
    t.decay(d);
    EXPECT_EQ(d.size(), 1u);
}

TEST_F(TailLampFx, NodeAlphaAlongTheTrailAndByDistance) {
    TailLampTrails t;
    struct Case {
        float length, distance, want;
    } cases[] = {
        {1.25f, 100, 0.5f},   // ramp up over TRAIL_ALPHA_MAX_START (2.5)
        {5, 100, 1},          // full between the ramp and the fade start (10)
        {15, 100, 0.5f},      // fading from 10 to the total (20)
        {20, 100, 0},         // at the total
        {5, 5, 0},            // nearer than DISP_RANGE_NEAR
        {5, 22.5f, 0.5f},     // half way up the near fade (10..35)
        {5, 755, 0.5f},       // half way down the far fade (550..960)
        {5, 961, 0},          // beyond DISP_RANGE
    };
    for (const Case& c : cases)
        EXPECT_NEAR(t.node_alpha(c.length, 2.5f, 10, 20, 1, c.distance), c.want, 1e-5) << c.length << " " << c.distance;
}

TEST_F(TailLampFx, HistoryFileRunsFramesAndRefusesABadLine) {
    lamps("TT_D", 2);
    TailLampTrails t;
    t.load();
    const std::vector<TailLampTrails::CarIn> cars{{at(0, 0, 0), "TT_D", 0}};
    std::string good = "# view, eye, pose\n\n";
    for (int i = 0; i < 5; ++i) {
        const DMat4 v = view_from_front();
        const Mat4 pose = at(0, 0, -3.0f * float(i));
        for (double x : v.m) good += std::to_string(x) + " ";
        good += "0 0 100";
        for (float x : pose.m) good += " " + std::to_string(x);
        good += "\n";
    }
    const std::string path = game.write("history.txt", good);
    ASSERT_TRUE(t.run_history(path, cars, false));
    EXPECT_EQ(t.step_list.size(), 2u * 4 * 6);

    const std::string bad = game.write("bad.txt", good + "1 2 3\n");
    t.reset();
    t.step(cars, view_from_front(), eye, false, true, false);
    EXPECT_FALSE(t.run_history(bad, cars, false));
    EXPECT_EQ(t.deques[0].size(), 1u);  // nothing was stepped or cleared
    EXPECT_FALSE(t.run_history(game.path("missing.txt"), cars, false));
}

TEST_F(TailLampFx, AfterImagesSpawnOnARisingFlagOnly) {
    lamps("IL_A", 2);
    lamps("PLC_IL", 2);
    lamps("IL_ONE", 1);
    param("TailLampImageLagParam.lua", "STOPPER = 2\nLIFE_SPAN = 2\n");
    TailLampImageLags lags;
    lags.load();
    const DMat4 view = view_from_front();
    std::vector<TailLampImageLags::CarIn> cars{{at(0, 0, 0), "IL_A", 0, 1}};
    lags.step(cars, view, eye, false, true);
    EXPECT_EQ(lags.sprites.size(), 2u);
    EXPECT_EQ(lags.step_list.size(), 12u);
    lags.step(cars, view, eye, false, true);  // still on: no new sprites
    EXPECT_EQ(lags.sprites.size(), 2u);
    cars[0].lamp_flag = 0;
    lags.step(cars, view, eye, false, true);
    cars[0].lamp_flag = 1;
    lags.step(cars, view, eye, false, true);  // on again after a frame off; the first pair has died
    EXPECT_EQ(lags.sprites.size(), 2u);
    EXPECT_EQ(lags.sprites.front().life, 1);
    // The quad grows from SCALE_MIN (5) towards SCALE_MAX and fades from ALPHA_DAY (0.3).
    EXPECT_NEAR(lags.records.front().size, 5, 1e-5);
    EXPECT_NEAR(lags.records.front().color[3], 0.3, 1e-6);

    // Never for a police first car, a car with one lamp point, a car seen from the front or one too far.
    struct Case {
        const char* model;
        Mat4 pose;
    } quiet[] = {{"PLC_IL", at(0, 0, 0)}, {"IL_ONE", at(0, 0, 0)}, {"IL_A", Mat4::identity()},
                 {"IL_A", at(0, 0, -3500)}};
    for (const Case& c : quiet) {
        TailLampImageLags q;
        q.load();
        q.step({{c.pose, c.model, 0, 1}}, view, eye, false, true);
        EXPECT_TRUE(q.sprites.empty()) << c.model;
    }
}

TEST_F(TailLampFx, TooManyAfterImagesHoldEveryCarOff) {
    lamps("IL_MANY", 6);
    param("TailLampImageLagParam.lua", "STOPPER = 3\nLIFE_SPAN = 100\n");
    TailLampImageLags lags;
    lags.load();
    const DMat4 view = view_from_front();
    lags.step({{at(0, 0, 0), "IL_MANY", 0, 1}}, view, eye, false, true);
    EXPECT_EQ(lags.sprites.size(), 6u);  // more than 4 for one car: the shared hold-off starts
    EXPECT_EQ(lags.counters[4], 3);
    for (int i = 0; i < 3; ++i) {
        lags.step({{at(0, 0, 0), "IL_MANY", 0, uint8_t(i % 2)}}, view, eye, false, true);
        EXPECT_EQ(lags.sprites.size(), 6u);
    }
    // With no car listed and sprites alive the hold-off is set again.
    lags.step({}, view, eye, false, true);
    EXPECT_EQ(lags.counters[4], 3);
}

}  // namespace
}  // namespace vl
