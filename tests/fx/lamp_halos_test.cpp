// Car lamp points from the cars' position files, and the tail-lamp halos built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "stage/lamp_points.h"
#include "fx/tail_lamp_halos.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The lamp point cache lives for the process: every test uses car names of its own.
class LampHalos : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown(). The game root
    // is set before any test writes its files or calls load().
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
    }
    // The sink is cleared first because a test registers a DrawSink of its own body, which is
    // already destroyed when this runs, so the pointer would dangle.
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    void position_file(const std::string& car, const std::string& text, const char* tree = "data/car") {
        game.write(std::string(tree) + "/position/pos/getTirePos_" + car + ".lua", text);
    }
    // Points at (+-1, 0.5, -2) and further pairs behind them, n in all.
    void tail_lamps(const std::string& car, int n, const char* letter = "N") {
        std::vector<std::array<float, 3>> p;
        // The x sign alternates and the integer division moves z back once per pair: n = 4 gives
        // (-1, 0.5, -2), (1, 0.5, -2), (-1, 0.5, -3), (1, 0.5, -3). The first two lamps therefore
        // always centre on (0, 0.5, -2), the point eye_at() measures from.
        for (int i = 0; i < n; ++i) p.push_back({i % 2 ? 1.0f : -1.0f, 0.5f, -2.0f - float(i / 2)});
        position_file(car, test::lamp_block_text(std::string("TailLampNum_") + letter, float(n),
                                                 std::string("TailLampPos_") + letter, p));
    }

    test::FakeGame game;
};

TEST_F(LampHalos, PointsByCountBlockAndVariant) {
    std::vector<std::array<float, 3>> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({float(i), float(i) + 0.5f, -float(i)});
    // Each block disagrees with its count or the limit in its own way: 12 tail points of which 8
    // are kept, a head count of 2 with three points listed, and a strobe block that holds plain
    // numbers instead of points.
    position_file("LP_A", test::lamp_block_text("TailLampNum_N", 12, "TailLampPos_N", twelve) +
                              test::lamp_block_text("HeadLightNum_C", 2, "HeadLightPos_C",
                                                    {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}) +
                              "StroboNum_N = 3\nStroboPos_N = { 1, 2 }\n");
    // Held as a reference, not copied, because the end of the test compares its address with that
    // of a later call.
    const auto& tail = car_lamp_points("LP_A", "TailLampPos_", 0);
    ASSERT_EQ(tail.size(), 8u);
    EXPECT_EQ(tail[7].y, 7.5f);
    EXPECT_EQ(tail[7].z, -7);
    const auto& head = car_lamp_points("LP_A", "HeadLightPos_", 3);  // variant 3 is the letter C
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[1].x, 4);
    EXPECT_TRUE(car_lamp_points("LP_A", "StroboPos_", 0).empty());      // a block of 2 numbers
    EXPECT_TRUE(car_lamp_points("LP_A", "HeadLightPos_", 0).empty());   // no such letter
    // Variants 12 and -1 have no letter, so they give an empty list, as does a car without a
    // position file.
    EXPECT_TRUE(car_lamp_points("LP_A", "TailLampPos_", 12).empty());
    EXPECT_TRUE(car_lamp_points("LP_A", "TailLampPos_", -1).empty());
    EXPECT_TRUE(car_lamp_points("LP_NONE", "TailLampPos_", 0).empty());
    // Read once: a file changed later is not seen, and the reference stays the same.
    position_file("LP_A", "TailLampNum_N = 1\nTailLampPos_N = { {0, 0, 1} }\n");
    // Equal addresses show that the second call returns the very same list; comparing contents
    // alone would also pass for a fresh copy.
    EXPECT_EQ(&car_lamp_points("LP_A", "TailLampPos_", 0), &tail);
    EXPECT_EQ(tail.size(), 8u);
    // data_jp before data.
    position_file("LP_B", "TailLampNum_N = 1\nTailLampPos_N = { {9, 9, 9} }\n", "data_jp/car");
    position_file("LP_B", "TailLampNum_N = 1\nTailLampPos_N = { {1, 1, 1} }\n");
    // Both trees now hold a file for this car, and x tells them apart: 9 comes from data_jp, 1
    // from data.
    ASSERT_EQ(car_lamp_points("LP_B", "TailLampPos_", 0).size(), 1u);
    EXPECT_EQ(car_lamp_points("LP_B", "TailLampPos_", 0)[0].x, 9);
}

// One halo as recovered from its vertices, so that the tests can compare a centre and a side
// length instead of corner positions.
struct Sprite {
    Vec3 centre;
    float size = 0;
    float alpha = 0;
};

// Vertices 0 and 3 of each six are opposite corners, so their midpoint is the centre and their
// distance is the diagonal. Dividing by the root of 2 gives the side of the square: a diagonal of
// 5.09 means a size of 3.6. Alpha is taken from the first vertex alone.
std::vector<Sprite> sprites(const std::vector<FxVertex>& v) {
    std::vector<Sprite> out;
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        const float* a = v[i].pos;
        const float* b = v[i + 3].pos;
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        out.push_back({{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2},
                       std::sqrt(dx * dx + dy * dy + dz * dz) / std::sqrt(2.0f), v[i].color[3]});
    }
    return out;
}

// The kind decides the list a car's sprites go to: 0 is a racing car and fills cells[0], 1 is a
// traffic car and fills cells[1] or cells[2] depending on its name. The variant keeps its default
// unless a test sets it.
TailLampHalos::CarIn car_at(const std::string& name, uint8_t kind) {
    TailLampHalos::CarIn c;
    c.pose = Mat4::identity();
    c.car = name;
    c.lit = true;
    c.kind = kind;
    return c;
}

// The eye `dist` from the lamps' midpoint (0, 0.5, -2), `deg` degrees off the car's forward axis.
Vec3 eye_at(float dist, float deg) {
    const float a = deg * 0.017453292f;
    return {-dist * std::sin(a), 0.5f, -2 - dist * std::cos(a)};
}

TEST_F(LampHalos, TailHaloSizeAndFadeByViewAngleAndDistance) {
    tail_lamps("TH_A", 2);
    TailLampHalos h;
    h.load();
    struct Case {
        float dist, deg;
        bool night;
        size_t sprites;
        float size, alpha;
    };
    // Size shrinks with the cosine of the view angle, while alpha falls from 1 at 70 degrees to 0
    // at 80, linearly in the cosine. At 75 degrees the size is 0.2588 * 3.6 = 0.93 and the alpha
    // (0.2588 - 0.1736) / (0.3420 - 0.1736) = 0.51.
    const float c75 = std::cos(75 * 0.017453292f);
    const float cos80 = std::cos(80 * 0.017453292f), cos70 = std::cos(70 * 0.017453292f);
    // Distance changes only the alpha, which runs from 1 at 600 to 0 at 1000: at 800 it is (1000 -
    // 800) / 400 = 0.5 with the size still 3.6. Daylight does the reverse, scaling the size to
    // 2.52 and leaving the alpha alone.
    const Case cases[] = {
        {500, 0, true, 2, 3.6f, 1},
        {500, 0, false, 2, 3.6f * 0.7f, 1},
        {800, 0, true, 2, 3.6f, 0.5f},
        {500, 75, true, 2, c75 * 3.6f, (c75 - cos80) / (cos70 - cos80)},
        {500, 85, true, 0, 0, 0},    // beyond 80 degrees
        {500, 180, true, 0, 0, 0},   // from the front
        {1001, 0, true, 0, 0, 0},    // too far
    };
    for (const Case& c : cases) {
        std::vector<FxVertex> cells[3];
        h.build({car_at("TH_A", 0)}, DMat4::identity(), eye_at(c.dist, c.deg), c.night, cells);
        const auto s = sprites(cells[0]);
        // This has to be fatal, since the checks below index the first sprite.
        ASSERT_EQ(s.size(), c.sprites) << c.dist << " " << c.deg;
        if (s.empty()) continue;
        EXPECT_NEAR(s[0].size, c.size, 1e-3) << c.dist << " " << c.deg;
        EXPECT_NEAR(s[0].alpha, c.alpha, 1e-5) << c.dist << " " << c.deg;
        EXPECT_TRUE(cells[1].empty() && cells[2].empty());
    }
    // Each sprite sits 9 closer to the eye than its lamp.
    std::vector<FxVertex> cells[3];
    h.build({car_at("TH_A", 0)}, DMat4::identity(), eye_at(500, 0), true, cells);
    const auto s = sprites(cells[0]);
    // The first lamp is at (-1, 0.5, -2) and the eye at (0, 0.5, -502), so the direction is (1, 0,
    // -500) with a length just over 500. Nine units along it put the centre at about (-0.982, 0.5,
    // -11).
    EXPECT_NEAR(s[0].centre.x, -1 + 1 * 9 / std::sqrt(1 + 500.0f * 500), 1e-3);
    EXPECT_NEAR(s[0].centre.z, -2 - 9 * 500 / std::sqrt(1 + 500.0f * 500), 1e-3);

    // An unlit car has none.
    TailLampHalos::CarIn dark = car_at("TH_A", 0);
    dark.lit = false;
    // The lists still hold the sprites of the previous build(), so an empty list also shows that
    // build() clears them before filling.
    h.build({dark}, DMat4::identity(), eye_at(500, 0), true, cells);
    EXPECT_TRUE(cells[0].empty());
}

TEST_F(LampHalos, TrafficCarsUseTwoLampsAndTheirCell) {
    tail_lamps("OTH_KZH100G", 4);
    tail_lamps("OTH_TH_B", 4);
    tail_lamps("TH_C", 4, "B");  // a racing car's variant 2
    // Written before load(), which reads the parameters. Only the second SCALE_MAX value matters
    // here, as it sizes the sprites of cells[1].
    game.write("data/effect/common_effect/parameter/TailLampHaloParam.lua",
               "SCALE_MAX = { 2, 5 }\nDAY_RATE = { 0.5 }\nDISP_ANGLE = 60\n");
    TailLampHalos h;
    h.load();
    EXPECT_EQ(h.scale_max[1], 5);
    EXPECT_EQ(h.day_rate[0], 0.7f);  // a table of one number is not taken
    // The angle is kept as its cosine: 60 degrees becomes 0.5.
    EXPECT_NEAR(h.cos_angle, 0.5f, 1e-6);
    TailLampHalos::CarIn racing = car_at("TH_C", 0);
    racing.variant = 2;
    std::vector<FxVertex> cells[3];
    h.build({car_at("OTH_KZH100G", 1), car_at("OTH_TH_B", 1), racing}, DMat4::identity(), eye_at(300, 0), true,
            cells);
    // Six vertices per lamp: the racing car shows all four lamps, 24 vertices, while each traffic
    // car shows two of its four, 12 vertices, in a list of its own.
    EXPECT_EQ(cells[0].size(), 24u);
    EXPECT_EQ(cells[1].size(), 12u);
    EXPECT_EQ(cells[2].size(), 12u);
    EXPECT_NEAR(sprites(cells[1])[0].size, 5, 1e-4);
    // A traffic car is always read with variant 0.
    TailLampHalos::CarIn traffic = car_at("TH_C", 1);
    traffic.variant = 2;
    h.build({traffic}, DMat4::identity(), eye_at(300, 0), true, cells);
    EXPECT_TRUE(cells[1].empty());
}

TEST_F(LampHalos, OneLampMeasuresFromTheModelOrigin) {
    position_file("TH_D", "TailLampNum_N = 1\nTailLampPos_N = { {0, 0, -40} }\n");
    TailLampHalos h;
    h.load();
    std::vector<FxVertex> cells[3];
    // The midpoint (0, 0, -20) is 480 from the eye, the lamp itself 460: the fade starts past 600 only.
    h.build({car_at("TH_D", 0)}, DMat4::identity(), {0, 0, -500}, true, cells);
    ASSERT_EQ(sprites(cells[0]).size(), 1u);
    // The alpha tells which point is measured: the midpoint at 990 gives (1000 - 990) / 400 =
    // 0.025, whereas the lamp itself, 970 away, would give 0.075.
    h.build({car_at("TH_D", 0)}, DMat4::identity(), {0, 0, -1010}, true, cells);  // midpoint 990 away
    ASSERT_EQ(sprites(cells[0]).size(), 1u);
    EXPECT_NEAR(sprites(cells[0])[0].alpha, 10.0f / 400, 1e-5);
}

TEST_F(LampHalos, DrawnAsOnePartPerCellWithItsTextureLayer) {
    tail_lamps("OTH_NZE121", 2);
    tail_lamps("TH_E", 2);
    DrawSink sink;
    set_draw_sink(&sink);
    TailLampHalos h;
    const std::vector<TailLampHalos::CarIn> cars = {car_at("TH_E", 0), car_at("OTH_NZE121", 1)};
    h.draw(cars, DMat4::identity(), DMat4::identity(), eye_at(300, 0), true);
    EXPECT_TRUE(sink.entries().empty());  // not loaded
    game.write("data/effect/common_effect/nut/car_light.nut", test::solid_nut({14, 15, 16}, {255, 0, 0, 255}));
    h.load();
    EXPECT_EQ(h.batch.capacity, 384u);
    h.draw(cars, DMat4::identity(), DMat4::identity(), eye_at(300, 0), true);
    // Parts come out in cell order and an empty cell adds none, so layer 15 is absent. Each label
    // ends in 12, two lamps of six vertices.
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[0].label, "fx tex14 12");
    EXPECT_EQ(sink.entries()[1].label, "fx tex16 12");
    EXPECT_EQ(sink.entries()[1].sub, 3);
    EXPECT_FLOAT_EQ(sink.entries()[1].prio, 0.16f);
}

}  // namespace
}  // namespace vl
