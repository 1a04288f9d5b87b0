// Stage zones read from the env_param files, and the leaves and petals that fall in them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/falling_fx.h"
#include "fx/shade_zones.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// One brace group of a zone triangle: three vertices of six numbers (x, y, z and three unused).
std::string tri(float x0, float z0, float x1, float z1, float x2, float z2, float y = 0) {
    auto v = [&](float x, float z) {
        return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ", 0, 1, 0";
    };
    return "{ " + v(x0, z0) + ", " + v(x1, z1) + ", " + v(x2, z2) + " }";
}

// A zone name with the kind at character 40, as the game's zone names have it.
std::string zone_name(const std::string& kind) { return std::string(40, 'x') + kind; }

class FallingFxTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(game.root());
        game.write("data/effect/common_effect/nut/fallenLeaves.nut", test::solid_nut({41, 42}, {200, 80, 0, 255}));
        game.write("data/effect/common_effect/nut/course.nut", test::solid_nut({19}, {255, 200, 220, 255}));
    }
    void TearDown() override {
        set_draw_sink(nullptr);
        set_game_root("");
        gfx::shutdown();
    }
    void zones(const std::string& stage, const std::string& area, const std::string& text) {
        game.write("data/course/stage/" + stage + "/" + area + "/env_param/EFFECT_" + stage + "_" + area + ".lua", text);
    }
    // A square zone of section 3 around the origin, 100 wide.
    void leaf_stage(const std::string& stage, const std::string& kind) {
        zones(stage, "A01", "SECT_ID = 3\n{ PARAM_FNAME = \"" + zone_name(kind) + "\",\n" +
                                tri(-50, -50, 50, -50, 50, 50) + ", " + tri(-50, -50, 50, 50, -50, 50) + " }\n");
    }

    test::FakeGame game;
};

TEST_F(FallingFxTest, ZoneScanKeepsOnlyWholeTrianglesOfMatchingNames) {
    zones("ZS", "A01",
          "-- {1,2,3} a comment\n--[[ " + tri(0, 0, 9, 0, 0, 9) + " ]]\n"
          "SECT_ID = 2\n{ PARAM_FNAME = \"" + zone_name("EF_Sakura") + "\", " + tri(0, 0, 10, 0, 0, 10) +
              ", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 } }\n"
              "{ PARAM_FNAME = \"xxEF_Sakura\", " + tri(0, 0, 10, 0, 0, 10) + " }\n"
              "SECT_ID = 4\n" + tri(100, 0, 110, 0, 100, 10, 5) + "\n");
    zones("ZS", "A02", "SECT_ID = 2\n{ PARAM_FNAME = \"" + zone_name("EF_Sakura2") + "\", " + tri(-5, -5, 20, -5, -5, 20) + " }\n");
    zones("ZS", "COMMON", "SECT_ID = 2\n{ PARAM_FNAME = \"" + zone_name("EF_Sakura") + "\", " + tri(0, 0, 1, 0, 0, 1) + " }\n");
    ShadeZones z;
    // Kept: the named zone's one whole triangle (not the 17-number group) and area A02's. The 11-character
    // name switches accepting off, and the later SECT_ID does not switch it back on. COMMON is no area.
    EXPECT_EQ(z.init("ZS", "EFFECT", "EF_Sakura"), 2u);
    ASSERT_EQ(z.surfaces.size(), 2u);
    EXPECT_EQ(z.surfaces[0].name, zone_name("EF_Sakura"));
    EXPECT_EQ(z.surfaces[1].name, zone_name("EF_Sakura2"));

    std::vector<const std::string*> names;
    z.find_all({5, 0, 5}, 2, names, false);  // on the first zone's long edge, inside both
    EXPECT_EQ(names.size(), 2u);
    names.clear();
    z.find_all({5, 80, 5}, -1, names, true);  // the top of the height band, first only
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(z.find({5, 80.5f, 5}, 2), nullptr);  // above the band
    EXPECT_EQ(z.find({5, 0, 5}, 0), nullptr);      // section 0 is a section of its own
    EXPECT_EQ(z.find({11, 0, 1}, 2), &z.surfaces[1].name);

    ShadeZones all;
    EXPECT_EQ(all.parse("ZS", "EFFECT", ""), 4u);  // every 18-number group, comments left out
    EXPECT_EQ(all.parse("NO_STAGE", "EFFECT", ""), 0u);
}

// Without a filter a triangle joins the surface opened last, which may be the previous area file's.
TEST_F(FallingFxTest, UnfilteredTrianglesJoinTheLastOpenedSurfaceAcrossFiles) {
    const std::string t = tri(0, 0, 10, 0, 0, 10) + "\n";
    struct Case {
        const char* why;
        std::string a01, a02;
        std::vector<std::pair<int, size_t>> surfaces;  // section, triangles
    } cases[] = {
        {"before any SECT_ID: an unnamed section-0 surface", t, "", {{0, 1}}},
        {"the next file's leading triangle joins the last surface", "SECT_ID = 5\n" + t, t, {{5, 2}}},
        {"a bare SECT_ID opens section 0 and ends its file", "SECT_ID = 5\n" + t + "SECT_ID\n" + t, t, {{5, 1}, {0, 1}}},
        {"a SECT_ID without triangles leaves no surface", "SECT_ID = 5\n" + t + "SECT_ID = 6\n", "SECT_ID = 7\n" + t,
         {{5, 1}, {7, 1}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string stage = "ZU" + std::to_string(n++);
        zones(stage, "A01", c.a01);
        if (!c.a02.empty()) zones(stage, "A02", c.a02);
        ShadeZones z;
        z.parse(stage, "EFFECT", "");
        std::vector<std::pair<int, size_t>> got;
        for (const ShadeZones::Surface& s : z.surfaces) {
            got.emplace_back(s.section, s.tris.size());
            EXPECT_EQ(s.name, "") << c.why;
        }
        EXPECT_EQ(got, c.surfaces) << c.why;
    }
}

TEST_F(FallingFxTest, AShortBlockKeepsEveryDefault) {
    FallingFx::Params p;
    EXPECT_FALSE(FallingFx::apply_block(1, std::vector<float>(17, 3), p));
    EXPECT_EQ(p.most, 64);
    EXPECT_FALSE(FallingFx::apply_block(0, std::vector<float>(14, 3), p));
    std::vector<float> petals(15);
    for (size_t i = 0; i < petals.size(); ++i) petals[i] = float(i + 1);
    EXPECT_TRUE(FallingFx::apply_block(0, petals, p));
    EXPECT_EQ(p.most, 3);
    EXPECT_FLOAT_EQ(p.fade_in, 6);
    EXPECT_FLOAT_EQ(p.lead, 15);
    EXPECT_NEAR(p.spin_max, 10 * 0.0174533f, 1e-5);
}

TEST_F(FallingFxTest, LeavesFallOnlyInTheirZoneAndFadeOutAfter) {
    leaf_stage("FL_A", "EF_MomijiCar");
    FallingFx leaves(1);
    leaves.load("FL_A");
    EXPECT_EQ(leaves.zone_triangles(), 2u);
    const Vec3 car{0, 1, 0}, eye{0, 5, 20};
    leaves.step(0, true, car, eye, 0, false);  // section 0: never in a zone
    leaves.step(1, true, car, eye, 2, false);  // another section
    EXPECT_TRUE(leaves.particles.empty());
    EXPECT_EQ(leaves.acc, 0);
    for (int f = 2; f < 30; ++f) leaves.step(f, true, car, eye, 3, false);
    EXPECT_EQ(leaves.zone_kind, 2);
    ASSERT_FALSE(leaves.particles.empty());
    const size_t n = leaves.particles.size();
    EXPECT_GE(n, 19u);  // 28 frames at 1.4 frames a leaf
    EXPECT_LE(n, 20u);
    int special = 0;
    for (const auto& q : leaves.particles) {
        special += q.special;
        EXPECT_EQ(q.b.cell == 4, q.special == 1);
        EXPECT_NEAR(q.b.pos.y, car.y + 57 + q.velocity.y * float(q.age), 1e-3);  // spawned above the car
    }
    EXPECT_GT(special, 0);

    // Out of the zone nothing new comes; what is there falls on until its life (60) is over.
    const float y0 = leaves.particles[0].b.pos.y;
    leaves.step(30, true, {500, 1, 500}, eye, 3, false);
    EXPECT_EQ(leaves.particles.size(), n);
    EXPECT_LT(leaves.particles[0].b.pos.y, y0);
    for (int f = 31; f < 100; ++f) leaves.step(f, true, {500, 1, 500}, eye, 3, false);
    EXPECT_TRUE(leaves.particles.empty());
}

TEST_F(FallingFxTest, SpawnCentreLeadAndAFullList) {
    leaf_stage("FL_B", "EF_OldleafCar");
    game.write("data/effect/common_effect/parameter/FallenLeavesParam.lua",
               "FALLEN_LEAVES = { 1.5, 1, 0.6, 2, 1, 60, 80, 45, 10, 20, 2.6, 1.2, 8, 1.1, 75, 45, 57, 1.5 }\n");
    FallingFx leaves(1);
    leaves.load("FL_B");
    const Vec3 eye{0, 5, 200};
    leaves.step(0, true, {0, 1, 0}, eye, 3, false);
    leaves.step(1, true, {1, 1, 0}, eye, 3, false);  // car 200 from the eye: spawn around the eye
    ASSERT_EQ(leaves.particles.size(), 1u);
    EXPECT_EQ(leaves.zone_kind, 1);
    EXPECT_NEAR(leaves.velocity.x, 21.6f, 1e-4);
    const Vec3 p = leaves.particles[0].b.pos;
    const Vec3 v = leaves.particles[0].velocity;
    EXPECT_NEAR(std::hypot(p.x - v.x - eye.x, p.z - v.z - eye.z), 45, 1e-3);
    EXPECT_NEAR(p.y - v.y, eye.y + 57, 1e-3);
    // A movement of 20 in a frame (432 > 400 per 21.6) leaves the lead at zero.
    leaves.step(2, true, {21, 1, 0}, eye, 3, false);
    EXPECT_EQ(leaves.velocity.x, 0);
    // The list now holds its most (2): the next slot is skipped but still uses up the accumulator.
    EXPECT_EQ(leaves.particles.size(), 2u);
    leaves.step(3, true, {21, 1, 0}, eye, 3, false);
    EXPECT_EQ(leaves.particles.size(), 2u);
    EXPECT_EQ(leaves.acc, 1);
}

TEST_F(FallingFxTest, PetalsHoldTheLastFadeInAlphaUntilTheFadeOut) {
    zones("FP_A", "A01", "SECT_ID = 1\n{ PARAM_FNAME = \"" + std::string(24, 'y') + "EF_Sakura\", " +
                             tri(-50, -50, 50, -50, 0, 50) + " }\n");
    FallingFx petals(0);
    petals.load("FP_A");
    const Vec3 car{0, 1, 0}, eye{0, 5, 20};
    std::vector<float> alphas;
    for (int f = 0; f < 2; ++f) petals.step(f, true, car, eye, 1, false);
    ASSERT_EQ(petals.particles.size(), 1u);
    EXPECT_EQ(petals.particles[0].b.cell / 2, 1);  // cell 2 or 3
    for (int f = 2; f < 62; ++f) {
        petals.step(f, true, {900, 1, 900}, eye, 1, false);
        if (!petals.particles.empty()) alphas.push_back(petals.particles[0].b.color[3]);
    }
    ASSERT_GE(alphas.size(), 55u);
    EXPECT_NEAR(alphas[8], 0.9f, 1e-6);   // age 9 of fade-in 10
    EXPECT_NEAR(alphas[20], 0.9f, 1e-6);  // held, never the peak
    EXPECT_NEAR(alphas[50], 0.45f, 1e-6); // age 51: life 60 - 51 = 9 of fade-out 20
}

}  // namespace
}  // namespace vl
