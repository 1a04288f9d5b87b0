#include "gpu/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "gpu/fog_surface.h"

namespace vl {
namespace {

// Field by field: the record's padding is not part of its value.
bool same(const Lighting& a, const Lighting& b) {
    return std::memcmp(&a, &b, offsetof(Lighting, night)) == 0 && a.night == b.night;
}
bool same(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

TEST(Lighting, NightKindsStageNamesAndTimeConstants) {
    const struct {
        uint32_t flags;
        int kind;
    } cases[] = {
        {0x20000271, 1},  {0x10000281, 2},  {0x10000272, 3},  {0x100002E2, 4}, {0x1000021A, 5},
        {0x1000022A, 6},  {0x100002F2, 7},  {0x10000203, 8},  {0x10000223, 9}, {0x10000233, 10},
        {0x10000220, 11}, {0x2FFFF271, 1},  {0x30000271, 0},  {0x00000271, 0}, {0x0FFFFFFF, 0},
        {0x10000000, 0},  {0x10001271, 1},  // only the low 12 bits choose
    };
    for (const auto& c : cases) EXPECT_EQ(night_kind_for(c.flags), c.kind) << std::hex << c.flags;

    EXPECT_TRUE(stage_is_night("C_TOKYO_NGT_A"));
    EXPECT_FALSE(stage_is_night("C_TOKYO_NGT"));
    EXPECT_FALSE(stage_is_night("C_TOKYO_ngt_A"));
    EXPECT_EQ(course_time_consts(true)[0], 15);
    EXPECT_EQ(course_time_consts(true)[5], 25);
    EXPECT_EQ(course_time_consts(false)[0], 1);
    EXPECT_EQ(course_time_consts(false)[4], 2000);
}

TEST(Lighting, NightValuesLeaveFogAndFlag) {
    Lighting l = day_lighting();
    EXPECT_EQ(0, std::memcmp(l.sun_col, l.light_col, sizeof l.sun_col));
    l.fog_param[0] = 123;
    night_car_lighting(l);
    EXPECT_EQ(l.light_dir[1], 0.81834f);
    EXPECT_EQ(l.light_dir[3], 0.57473f);
    EXPECT_EQ(l.light_col2[3], 0.08849f);
    EXPECT_EQ(l.sun_amb[0], 0.34f);
    EXPECT_EQ(l.fog_param[0], 123);
    EXPECT_EQ(l.fog_near[2], 0.73f);
    EXPECT_FALSE(l.night);

    Lighting d = day_lighting();
    night_sun(d);
    EXPECT_EQ(d.sun_col[0], 0.8f);
    EXPECT_EQ(d.light_col[0], 0.61f);  // only the sun values
}

TEST(Lighting, StageFogTakesTheMostCommonRowAndSmallerOnTies) {
    const std::string rows =
        "  {1,2,3, 0,0,1, 0.5,0.6,0.7, 0.1,0.2},\n"
        "  {4,5,6, 0,0,1, 0.5,0.6,0.7, 0.1,0.2},\n"
        "  {7,8,9, 0,0,1, 0.3,0.9,0.9, 0.0,0.4},\n"
        "  {7,8,9, 0,0,1, 0.3,0.9,0.9, 0.0,0.4},\n"
        "  {7,8,9, 0,0,1, 0.9,0.1,0.1, 0.0,0.4, 5},\n";  // 12 numbers: not a row
    const std::string head = "FOG_NEAR = 150.5,\nFOG_FAR = 4200,\n";

    Lighting l = day_lighting();
    l.night = true;
    ASSERT_TRUE(stage_fog_from_text(head + rows, l));
    // Two rows twice each: (0.3, ...) compares smaller than (0.5, ...).
    EXPECT_EQ(l.fog_near[0], 0.3f);
    EXPECT_EQ(l.fog_near[1], 0.9f);
    EXPECT_EQ(l.fog_far[2], 0.9f);
    EXPECT_EQ(l.fog_near[3], 0.0f);
    EXPECT_EQ(l.fog_param[0], 150.5f);
    EXPECT_EQ(l.fog_param[1], 4200.0f);
    EXPECT_EQ(l.fog_param[2], 0.0f);
    EXPECT_EQ(l.fog_param[3], 0.4f);
    EXPECT_TRUE(l.night);

    ASSERT_TRUE(stage_fog_from_text(head + rows + "{1,1,1, 0,0,1, 0.5,0.6,0.7, 0.1,0.2}\n", l));
    EXPECT_EQ(l.fog_near[0], 0.5f);  // now three times

    // Failures leave the Lighting as it was.
    const Lighting before = day_lighting();
    for (const std::string& text : {head + "{1,2,3}\n", std::string("FOG_NEAR = 1\n") + rows,
                                    rows + "FOG_FAR = 1\nFOG_NEAR", std::string()}) {
        Lighting x = before;
        EXPECT_FALSE(stage_fog_from_text(text, x)) << text;
        EXPECT_TRUE(same(x, before));
    }

    test::TempDir dir;
    set_game_root(dir.path());
    test::write_text(dir.file("data/course/stage/S_A_B/COMMON/env_param/FOG_S_A_B_COMMON.lua"), head + rows);
    Lighting f = day_lighting();
    EXPECT_TRUE(read_stage_fog("S_A_B", f));
    EXPECT_EQ(f.fog_param[1], 4200.0f);
    EXPECT_FALSE(read_stage_fog("S_A_C", f));
    set_game_root("");
}

// Where a world point lands in a lamp's texture: (x'/w', y'/w', z'/w').
std::array<double, 3> project(const Mat4& m, double x, double y, double z) {
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = m.m[i] * x + m.m[4 + i] * y + m.m[8 + i] * z + m.m[12 + i];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

TEST(Lighting, HeadlightProjectorsAimAlongTheLamp) {
    // A car turned 90 degrees about y (its forward +z becomes world +x) and moved to (100, 10, -50).
    Mat4 car{};
    car.m[2] = -1, car.m[5] = 1, car.m[8] = 1, car.m[15] = 1;
    car.m[12] = 100, car.m[13] = 10, car.m[14] = -50;
    const double kDeg = 3.14159265358979323846 / 180;
    const struct {
        int group;
        double pitch, fov, forward;
    } groups[] = {{0, -22, 95, 21}, {1, -21, 88, 31}, {2, -20, 105, 8}, {3, -20, 108, 8}};
    for (const auto& g : groups) {
        const Headlights h = headlights_from_car(car, g.group, 3);
        ASSERT_TRUE(h.on);
        for (int side : {-1, 1}) {
            const Mat4& m = side < 0 ? h.left : h.right;
            // Lamp at car-local (6 s, 3, forward); in the world x = 100 + forward, z = -50 - 6 s.
            const double ex = 100 + g.forward, ey = 13, ez = -50 - 6.0 * side;
            const double fy = std::sin(g.pitch * kDeg), fx = std::cos(g.pitch * kDeg);
            // Along the aim: the pattern's centre, depth 0 at distance 1 and 1 at distance 1000.
            auto c = project(m, ex + fx, ey + fy, ez);
            EXPECT_NEAR(c[0], 0.5, 1e-5);
            EXPECT_NEAR(c[1], 0.5, 1e-5);
            EXPECT_NEAR(c[2], 0.0, 1e-5);
            c = project(m, ex + 1000 * fx, ey + 1000 * fy, ez);
            EXPECT_NEAR(c[2], 1.0, 1e-5);
            // At half the field of view toward the left lamp's side (world +z here), the pattern's edge:
            // 0 for the left lamp, 1 for the right lamp, whose pattern is mirrored.
            const double t = std::tan(g.fov * kDeg / 2);
            c = project(m, ex + 10 * fx, ey + 10 * fy, ez + 10 * t);
            EXPECT_NEAR(c[0], side < 0 ? 0.0 : 1.0, 1e-4) << g.group << " " << side;
            EXPECT_NEAR(c[1], 0.5, 1e-4);
        }
    }
    const Headlights g0 = headlights_from_car(car, 0, 3), g7 = headlights_from_car(car, 7, 3);
    EXPECT_TRUE(same(g0.left, g7.left));
    EXPECT_TRUE(same(g0.right, g7.right));
    const Headlights off = headlights_from_car(car, 1, 0);
    EXPECT_TRUE(off.on);
    const Mat4 zero{};
    EXPECT_TRUE(same(off.left, zero));
    EXPECT_TRUE(same(off.right, zero));
    const Headlights right = headlights_from_car(car, 1, 2);
    EXPECT_TRUE(same(right.left, zero));
    EXPECT_FALSE(same(right.right, zero));

    EXPECT_EQ(headlight_lamps_of({{-0.6f, 0, 0}, {0.6f, 0, 0}}), 1);
    EXPECT_EQ(headlight_lamps_of({{0.6f, 0, 0}, {-0.6f, 0, 0}}), 2);
    EXPECT_EQ(headlight_lamps_of({}), 3);
    EXPECT_EQ(headlight_lamps_of({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}), 3);
}

// One fog triangle A (0, 0), B (0, 100), C (100, 0) with red, green and blue corners; edge directions
// unnormalised as the table stores them.
const char* const kFogTri =
    "{0,0,0, 0,0,100, 1,0,0, 0.1,0.5,  0,0,100, 100,0,-100, 0,1,0, 0.2,0.6,  100,0,0, -100,0,0, 0,0,1, 0.3,0.7}";

TEST(FogSurface, LoadsTrianglesAndSamplesByCornerWeights) {
    FogSurface fog;
    const std::string text = std::string("FOG_NEAR = 10,\nFOG_FAR = 1000,\n-- { 1,2,3 } braces in a comment\n") +
                             "GEO_FOG = {\n"
                             "  { {0,0,0, 0,0,1, 1,0,0, 0.1,0.5},{0,0,100, 1,0,-1, 0,1,0, 0.2,0.6},"
                             "{100,0,0, -1,0,0, 0,0,1, 0.3,0.7} },\n"  // three nested corner groups: no triangle
                             "  -- " + kFogTri + "\n" +                // commented out
                             "  " + kFogTri + ",\n}\n";
    ASSERT_TRUE(fog.load_text(text));
    ASSERT_EQ(fog.tris.size(), 1u);
    EXPECT_EQ(fog.near_dist, 10);
    EXPECT_EQ(fog.far_dist, 1000);
    EXPECT_EQ(fog.near[0], 1);  // reset by the load
    EXPECT_FLOAT_EQ(fog.tris[0].v[12], std::sqrt(0.5f));  // dB normalised
    EXPECT_FLOAT_EQ(fog.tris[0].v[14], -std::sqrt(0.5f));

    float out[4] = {-1, -1, -1, -1};
    const float p[3] = {10, 99, 10};
    ASSERT_TRUE(fog.sample(p, true, out));
    EXPECT_NEAR(out[0], 0.8, 1e-5);
    EXPECT_NEAR(out[1], 0.1, 1e-5);
    EXPECT_NEAR(out[2], 0.1, 1e-5);
    EXPECT_NEAR(out[3], 0.13, 1e-5);
    ASSERT_TRUE(fog.sample(p, false, out));
    EXPECT_NEAR(out[3], 0.53, 1e-5);

    const float outside[3] = {60, 0, 60}, corner[3] = {0, 0, 0};
    out[0] = -1;
    EXPECT_FALSE(fog.sample(outside, true, out));
    // A corner ends the search even where a later triangle holds the point.
    fog.tris.push_back(fog.tris[0]);
    fog.tris[1].v[0] = -50, fog.tris[1].v[2] = -50;
    EXPECT_FALSE(fog.sample(corner, true, out));
    EXPECT_EQ(out[0], -1);

    // Two overlapping triangles: the earlier decides.
    fog.tris[1] = fog.tris[0];
    fog.tris[1].v[18] = 0;
    ASSERT_TRUE(fog.sample(p, true, out));
    EXPECT_NEAR(out[0], 0.8, 1e-5);

    for (const std::string& bad : {std::string("FOG_NEAR = 1\nGEO {") + kFogTri + "}", std::string("FOG_NEAR = 1\nFOG_FAR = 2\n"),
                                   std::string("FOG_NEAR = 1\nFOG_FAR = 2\nGEO = { {1,2,3} }")}) {
        FogSurface f;
        EXPECT_FALSE(f.load_text(bad)) << bad;
        EXPECT_TRUE(f.tris.empty());
    }
}

TEST(FogSurface, UpdateSamplesAheadAndApplyCopiesByFlags) {
    FogSurface fog;
    ASSERT_TRUE(fog.load_text(std::string("FOG_NEAR = 10\nFOG_FAR = 1000\nGEO = {") + kFogTri + "}"));
    DMat4 view = DMat4::identity();
    view.m[10] = -1;  // the view looks along world +z
    const Vec3 eye{10, 5, 0};
    EXPECT_EQ(fog.update(eye, view, 3), 1);  // the far point (10, 5, 1000) lies outside
    EXPECT_NEAR(fog.near[0], 0.8, 1e-5);     // sampled at (10, 10)
    EXPECT_EQ(fog.far[0], 1);
    EXPECT_EQ(fog.update(eye, view, 2), 0);

    Lighting l = day_lighting();
    const Lighting day = l;
    fog.apply(l, 1);
    EXPECT_EQ(l.fog_param[0], 10);
    EXPECT_EQ(l.fog_param[1], 1000);
    EXPECT_EQ(l.fog_param[2], fog.near[3]);
    EXPECT_EQ(l.fog_near[0], fog.near[0]);
    EXPECT_EQ(l.fog_near[3], 0);
    EXPECT_EQ(l.fog_param[3], day.fog_param[3]);
    EXPECT_EQ(0, std::memcmp(l.fog_far, day.fog_far, sizeof l.fog_far));

    fog.reset(2);
    fog.apply(l, 2);
    EXPECT_EQ(l.fog_far[0], 1);
    EXPECT_EQ(l.fog_param[3], 1);
    EXPECT_EQ(fog.describe().substr(0, 5), "near ");
    EXPECT_NE(fog.describe().find("far (1.00000, 1.00000, 1.00000) param (10, 1000,"), std::string::npos);

    FogSurface none;
    Lighting m = day;
    none.apply(m, 3);
    EXPECT_TRUE(same(m, day));
    EXPECT_EQ(none.update(eye, view, 3), 0);
}

}  // namespace
}  // namespace vl
