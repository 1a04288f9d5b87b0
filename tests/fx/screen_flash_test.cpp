// The ZOZIV flash (which areas and levels show it, its colour and place) and the lens flare (the sun's
// offset per stage, sprites along the line through the screen centre, their order and parts, the zones).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/lens_flare.h"
#include "fx/zoziv_flash.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class ScreenFlash : public ::testing::Test {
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

TEST_F(ScreenFlash, ZozivFlashByLevelAreaAndTimeOfDay) {
    ZozivFlash z;
    z.load();
    struct Case {
        float level;
        int area;
        bool night;
        bool shown;
        float red, alpha;
    };
    const Case cases[] = {
        {0.04f, 0, false, false, 0, 0},  // below DISP_ALPHA
        {0.5f, 0, false, true, 1, 0.5f},
        {0.5f, 7, false, false, 0, 0},   // the Turnpike by day
        {0.5f, 7, true, true, 0.9f, 0.5f},
        {1, 8, true, false, 0, 0},
        {1, 1, false, false, 0, 0},
    };
    DMat4 view = DMat4::identity();
    for (const Case& c : cases) {
        std::vector<FxVertex> v;
        EXPECT_EQ(z.build(c.level, c.area, c.night, view, {10, 20, 30}, 5, v), c.shown) << c.level << " " << c.area;
        if (!c.shown) continue;
        ASSERT_EQ(v.size(), 6u);
        EXPECT_FLOAT_EQ(v[0].color[0], c.red);
        EXPECT_FLOAT_EQ(v[0].color[3], c.alpha);
        // Eight units ahead (near distance + 3) along the view's third column, its z negated; y kept.
        EXPECT_NEAR((v[0].pos[2] + v[3].pos[2]) / 2, 30 - 8, 1e-4);
        EXPECT_NEAR((v[0].pos[1] + v[3].pos[1]) / 2, 20, 1e-4);
    }
}

TEST_F(ScreenFlash, ZozivAreaOfAStageName) {
    EXPECT_EQ(zoziv_stage_area("A_TURNPIKE_NGT_NML"), 7);
    EXPECT_EQ(zoziv_stage_area("A_KOBE_DAY_NML"), 8);
    EXPECT_EQ(zoziv_stage_area("A_HIROSHIMA_DAY_NML"), 9);
    EXPECT_EQ(zoziv_stage_area("A_HAKONE_DAY_NML"), 1);
    EXPECT_EQ(zoziv_stage_area("A_TOKYO_DAY_NML"), 0);
}

TEST_F(ScreenFlash, LensFlareSunOffsetPerStage) {
    std::string day = "LIGHT_POSITION_DAY = {\n";
    for (int i = 0; i < 11; ++i) day += "  { " + std::to_string(i * 4) + ", " + std::to_string(i * 4 + 1) + ", " +
                                        std::to_string(i * 4 + 2) + ", 0 },\n";
    game.write("data/course/parameter/shader_param/GlobalLight.lua", day + "}\n");
    LensFlare f;
    f.read_params("A_KOBE_DAY_NML");
    EXPECT_EQ(f.light.x, 32);
    EXPECT_EQ(f.light.z, 34);
    f.read_params("A_NOWHERE_DAY_NML");  // no area matches: area 0
    EXPECT_EQ(f.light.x, 0);
    EXPECT_EQ(f.light.y, 1);
    f.read_params("A_KOBE_NGT_NML");
    EXPECT_EQ(f.light.x, 0);
    EXPECT_EQ(f.light.y, 1);
    EXPECT_EQ(f.light.z, 0);
}

// A camera at the origin looking down -z, and the sun straight ahead.
struct Straight {
    DMat4 view = DMat4::identity();
    DMat4 proj;
    Straight() {
        proj.m[0] = 1;
        proj.m[5] = 1;
        proj.m[10] = -1.0001;
        proj.m[11] = -1;
        proj.m[14] = -0.2;
    }
};

TEST_F(ScreenFlash, LensFlareSpritesOrderedByTextureAtTheCentre) {
    game.write("data/effect/common_effect/parameter/LensFlareParam.lua",
               "DEFAULT_PARAM = {\n  2, 0, 0.3, 0.8,\n  5, 50, 0.1, 0.6,\n  2, 100, 0.2, 0.5,\n  1, 20, 0.05, 1,\n"
               "  9, 10, 0.1, 0.5,\n}\n"
               "ALPHA_MAX = 0.9\n");
    game.write("data/effect/common_effect/nut/lens_flare.nut", test::solid_nut({26, 27, 30}, {255, 255, 255, 255}));
    LensFlare f;
    testing::internal::CaptureStderr();
    f.load("A_TOKYO_DAY_NML");
    // The fifth flare's texture (34) is not in the file: counted here, and never drawn.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("lens flare: 5 flares (1 textures missing), "), std::string::npos) << log;
    f.light = {0, 0, -20000};
    const Straight cam;
    f.update(true, 1, cam.view, cam.proj, {0, 0, 0}, false);
    EXPECT_FLOAT_EQ(f.screen[0], 0.5f);
    ASSERT_EQ(f.sprites.size(), 24u);
    // Ids 27, 30, 27, 26 in file order are drawn as 30, 27, 27, 26 in three parts.
    ASSERT_EQ(f.parts.size(), 3u);
    EXPECT_EQ(f.parts[0].layer, 30);
    EXPECT_EQ(f.parts[1].layer, 27);
    EXPECT_EQ(f.parts[1].count, 12u);
    EXPECT_EQ(f.parts[2].layer, 26);
    const float sizes[4] = {100, 300, 200, 50}, alphas[4] = {0.6f, 0.8f, 0.5f, 1};
    for (size_t i = 0; i < 4; ++i) {
        const float* a = f.sprites[i * 6].pos;
        const float* b = f.sprites[i * 6 + 3].pos;
        EXPECT_NEAR((a[0] + b[0]) / 2, 0, 1e-2) << i;  // every sprite on the centre
        EXPECT_NEAR(std::fabs(b[0] - a[0]), sizes[i], 1e-2) << i;
        EXPECT_NEAR(f.sprites[i * 6].color[3], std::min(alphas[i] * 0.9f, 1.0f), 1e-5) << i;
    }
    f.update(false, 1, cam.view, cam.proj, {0, 0, 0}, false);
    EXPECT_TRUE(f.sprites.empty());
    f.light = {30000, 0, -20000};  // off the screen
    f.update(true, 1, cam.view, cam.proj, {0, 0, 0}, false);
    EXPECT_TRUE(f.sprites.empty());
    EXPECT_EQ(f.screen[0], -1);
}

TEST_F(ScreenFlash, LensFlareZoneNeedsASection) {
    const std::string stage = "A_TOKYO_DAY_NML";
    game.write("data/course/stage/" + stage + "/C1/env_param/EFFECT_" + stage + "_C1.lua",
               "EFFECT = { SECT_ID = 7, PARAM_FNAME = \"EFFECT_C1_00_EF_Lens_01\",\n"
               "{ 0,0,0, 0,0,0,  100,0,0, 0,0,0,  0,0,100, 0,0,0 } }\n");
    LensFlare f;
    f.load(stage);
    EXPECT_TRUE(f.zone_on({10, 1, 10}, 7));
    EXPECT_TRUE(f.zone_on({10, 1, 10}, -1));
    EXPECT_FALSE(f.zone_on({10, 1, 10}, 0));
    EXPECT_FALSE(f.zone_on({10, 1, 10}, 8));
    EXPECT_FALSE(f.zone_on({90, 1, 90}, 7));
}

}  // namespace
}  // namespace vl
