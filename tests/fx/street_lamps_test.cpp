// Street-lamp halos (which lamps, their size, fade and place) and the car lighting from the nearest lamps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/street_lamps.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class StreetLamps : public ::testing::Test {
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
    void lamps(const std::string& key, const std::vector<test::StreetLampRecord>& records) {
        game.write("data/course/street_lamp/" + key + "/lamps.bin", test::street_lamp_file(records));
    }
    void params(const std::string& text) {
        game.write("data/effect/common_effect/parameter/StreetLampHaloParam.lua", text);
    }
    void halo_texture() {
        game.write("data/effect/common_effect/nut/course.nut", test::solid_nut({24}, {255, 255, 255, 255}));
    }

    test::FakeGame game;
};

struct Sprite {
    Vec3 centre;
    float size = 0;
    float alpha = 0;
};

// The sprites of a vertex list (6 vertices each; corners 0 and 3 are opposite).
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

TEST_F(StreetLamps, ParametersFromTheFileAndDefaults) {
    lamps("S_NGT", {{1, 2, 3}});
    StreetLampHalos h;
    h.load("S_NGT_X");
    EXPECT_EQ(h.disp_max, 32);
    EXPECT_EQ(h.scale_rate_near, 0.16f);
    params("DISP_MAX = 7.9\nDISP_SLIDE = 4\nALPHA_FAR = 300\nSCALE_NEAR = 100\n");
    h.load("S_NGT_X");
    EXPECT_EQ(h.disp_max, 7);
    EXPECT_EQ(h.slide, 4);
    EXPECT_EQ(h.alpha_far, 300);
    EXPECT_EQ(h.scale_near, 100);
    EXPECT_EQ(h.alpha_near, 100);  // missing keys keep their defaults
    EXPECT_EQ(h.batch.capacity, 192u);  // a batch never shrinks
    StreetLampHalos fresh;
    fresh.load("S_NGT_X");
    EXPECT_EQ(fresh.batch.capacity, 42u);
    // A negative count shows nothing, and the batch still holds one sprite.
    params("DISP_MAX = -5\n");
    StreetLampHalos neg;
    neg.load("S_NGT_X");
    EXPECT_EQ(neg.batch.capacity, 6u);
    std::vector<FxVertex> v;
    neg.halo_vertices(DMat4::identity(), {0, 0, 0}, v);
    EXPECT_TRUE(v.empty());
}

TEST_F(StreetLamps, NearestHaloLampsOnlyAndNotFarBelowTheEye) {
    std::vector<test::StreetLampRecord> r;
    for (int i = 0; i < 40; ++i) r.push_back({float(500 - i * 10), 0, 0, 1, 1, 1, 2});  // 500 .. 110 away
    r.push_back({0, -60, 20, 1, 1, 1, 2});  // 60 below the eye
    r.push_back({0, -40, 20, 1, 1, 1, 2});  // 40 below: kept
    r.push_back({0, 0, 30, 1, 1, 1, 1});    // lights cars only
    r.push_back({0, 0, 1001, 1, 1, 1, 3});  // beyond 1000
    lamps("T_NGT", r);
    StreetLampHalos h;
    h.load("T_NGT_1");
    ASSERT_EQ(h.lamps.size(), 44u);
    std::vector<FxVertex> v;
    h.halo_vertices(DMat4::identity(), {0, 0, 0}, v);
    const auto s = sprites(v);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_NEAR(s[0].centre.y, -40 + 40.0f * 10 / std::sqrt(2000.0f), 1e-3);  // nearest first, slid by 10
    // The far lamps (500 .. 420 away) are the ones left out.
    for (const Sprite& x : s) EXPECT_LT(x.centre.x, 410.001f);
}

TEST_F(StreetLamps, SizeAndFadeByDistance) {
    struct Case {
        float distance;
        float size;
        float alpha;
    };
    const Case cases[] = {
        {200, 50, 1},                      // 20 + 230 x 0.16 = 56.8, capped at 50
        {400, 20 + 30 * 0.16f, 1},
        {500, 20, 1},
        {800, 20, 0.6f},                   // 1 - 0.002 x 200
        {50, 50, 0.5f},                    // 1 - 0.01 x 50
        {999, 20, 1 - 0.002f * 399},
    };
    for (const Case& c : cases) {
        lamps("U_NGT", {{c.distance, 0, 0, 0.5f, 0.25f, 1, 2}});
        StreetLampHalos h;
        h.load("U_NGT");
        std::vector<FxVertex> v;
        h.halo_vertices(DMat4::identity(), {0, 0, 0}, v);
        const auto s = sprites(v);
        ASSERT_EQ(s.size(), 1u) << c.distance;
        EXPECT_NEAR(s[0].size, c.size, 1e-3) << c.distance;
        EXPECT_NEAR(s[0].alpha, c.alpha, 1e-5) << c.distance;
        EXPECT_NEAR(s[0].centre.x, c.distance - 10, 1e-3) << c.distance;
        EXPECT_EQ(v[0].color[1], 0.25f);  // the lamp's own colour
    }
    // A lamp faded to nothing is left out.
    params("ALPHA_DAMP_FAR = 1\n");
    lamps("U_NGT", {{700, 0, 0, 1, 1, 1, 2}});
    StreetLampHalos h;
    h.load("U_NGT");
    std::vector<FxVertex> v;
    h.halo_vertices(DMat4::identity(), {0, 0, 0}, v);
    EXPECT_TRUE(v.empty());
}

TEST_F(StreetLamps, DrawnByNightOnlyWithTheHaloTexture) {
    DrawSink sink;
    set_draw_sink(&sink);
    lamps("A_TOKYO_X_NGT", {{0, 0, 100, 1, 1, 1, 2}});
    lamps("A_TOKYO_X_DAY", {{0, 0, 100, 1, 1, 1, 2}});
    StreetLampHalos h;
    h.load("A_TOKYO_X_NGT_Y");
    h.draw(DMat4::identity(), DMat4::identity(), {0, 0, 0});
    EXPECT_TRUE(sink.entries().empty());  // no course.nut yet
    halo_texture();
    h.load("A_TOKYO_X_NGT_Y");
    h.draw(DMat4::identity(), DMat4::identity(), {0, 0, 0});
    ASSERT_EQ(sink.entries().size(), 1u);
    EXPECT_EQ(sink.entries()[0].sub, 3);
    EXPECT_FLOAT_EQ(sink.entries()[0].prio, 0.24f);
    h.load("A_TOKYO_X_DAY_Y");
    EXPECT_FALSE(h.night);
    EXPECT_EQ(h.lamps.size(), 1u);  // still there for the car lighting
    h.draw(DMat4::identity(), DMat4::identity(), {0, 0, 0});
    EXPECT_EQ(sink.entries().size(), 1u);
}

TEST_F(StreetLamps, CarLightingFromTheTwoNearestLampsAbove) {
    // Read once per process: every call of this binary sees this table.
    game.write("data/course/parameter/shader_param/CarAmbient.lua",
               "CAR_STREET_LAMP_RATE = { 0.25, 0.5, 0.75, 1, 2, 3 }\n");
    lamps("V_NGT", {{0, 440, 0, 1, 1, 1, 1},     // 440 above
                    {0, -10, 5, 1, 1, 1, 1},     // below the car: never lights it
                    {30, 40, 0, 0.5f, 1, 1, 3},  // 50 away, nearest
                    {0, 0, 900, 1, 1, 1, 2},     // halo only
                    {0, 0, 1001, 1, 1, 1, 1}});  // out of range
    StreetLampHalos h;
    h.load("V_NGT");
    StreetLampHalos::CarLamp out[4];
    ASSERT_EQ(h.car_lamps({0, 0, 0}, 4, out), 2);
    EXPECT_FLOAT_EQ(out[0].distance, 50);
    EXPECT_FLOAT_EQ(out[1].distance, 440);
    EXPECT_EQ(h.car_lamps({0, 0, 0}, 0, out), 0);

    Lighting l;
    CarLampLighting r = car_lamp_lighting(h, {0, 0, 0}, true, l);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.pos[0].x, 30);
    // Nearest at 50: h = clamp(450 / 60, 0, 5) = 5, u = 1 / 3.5; night rates 1, 2, 3.
    const float u = 1 / 3.5f;
    EXPECT_NEAR(l.light_dir1[0], 0.6f, 1e-6);
    EXPECT_NEAR(l.light_dir1[1], 0.8f, 1e-6);
    EXPECT_EQ(l.light_dir1[3], 0);
    EXPECT_NEAR(l.light_col1[0], 0.5f * 5 * u, 1e-6);
    EXPECT_NEAR(l.light_col1[2], 3 * 5 * u, 1e-5);
    EXPECT_NEAR(l.light_col1[3], u, 1e-6);
    // At 440: h = 1, u = 1 / 23.
    EXPECT_NEAR(l.light_dir2[1], 1, 1e-6);
    EXPECT_NEAR(l.light_col2[0], 1.0f / 23, 1e-6);
    EXPECT_NEAR(l.light_col2[3], 1.0f / 23, 1e-6);
    // By day the day row; one lamp switches the second light off; none switches both off.
    r = car_lamp_lighting(h, {0, 430, 0}, false, l);
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(l.light_col1[0], 0.25f * 5 * (1 / 1.5f), 1e-6);
    EXPECT_EQ(l.light_col2[0], 0);
    EXPECT_EQ(l.light_col2[3], 0);
    r = car_lamp_lighting(h, {0, 500, 0}, true, l);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.pos[0].x, 0);
    EXPECT_EQ(l.light_col1[3], 0);
    // A lamp exactly at the car shines straight down on it.
    r = car_lamp_lighting(h, {30, 40, 0}, true, l);
    EXPECT_EQ(l.light_dir1[1], 1);
    EXPECT_NEAR(l.light_col1[0], 0.5f * 5, 1e-6);
}

}  // namespace
}  // namespace vl
