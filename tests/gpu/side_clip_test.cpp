/*
 * Checks the side clipping data from text to decision: scanning clip regions, related sections and
 * table values out of Lua-like text, loading them for a stage from a temporary game folder, and
 * looking them up by position. The loaded data lives in the global g_clip, which clip_at reads, so
 * load_clip has to run before a lookup. The last tests cover the decision for one side item and
 * the frustum test for spheres, both on values built in place.
 */
#include "gpu/side_clip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using namespace clip;

// A triangle group of 18 numbers (x, y, z and three more per corner).
std::string tri(float x0, float z0, float x1, float z1, float x2, float z2) {
    // Height 7 and the trailing 0, 1, 0 are filler, there to show that the scan picks x and z out
    // of six numbers per corner.
    auto corner = [](float x, float z) {
        return std::to_string(x) + ", 7, " + std::to_string(z) + ", 0, 1, 0";
    };
    return "{" + corner(x0, z0) + ", " + corner(x1, z1) + ", " + corner(x2, z2) + "}";
}

TEST(SideClip, ScansRegionsWithTheirSectionAndName) {
    // The section id and name apply to the groups that follow them, until a new value is read.
    // 12.7 is cut to 12. In the SECT_ID line near the end, the id has no number and the name no
    // quotes, so both earlier values stay in force.
    const std::string text = "-- SECT_ID = 99 { " + tri(0, 0, 1, 0, 0, 1) + " }\n" +
                             "DISTCLIP = {\n"
                             "  " + tri(0, 0, 10, 0, 0, 10) + ",\n"       // before any id or name
                             "  SECT_ID = 12.7,\n"
                             "  PARAM_FNAME = \"clip_a\",\n"
                             "  " + tri(5, 5, 6, 5, 5, 6) + ",\n"
                             "  { 1,2,3,4,5,6, 7,8,9,10,11,12, 13,14,15,16,17,18, {1} },\n"  // holds a group
                             "  { {1,2,3,4,5,6, 7,8,9,10,11,12, 13,14,15,16,17,18} },\n"    // the inner one counts
                             "  { 1,2,3 },\n"
                             "  SECT_ID = none_at_all_in_the_next_characters, PARAM_FNAME = clip_b,\n"  // unchanged
                             "  " + tri(-1, -1, -2, -1, -1, -2) + ",\n"
                             "}\n";
    std::vector<ClipRegion> r;
    scan_regions(text, r);
    // Of the seven groups that could be taken for triangles, the commented one, the one holding
    // another group and the one with three numbers give no region.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].id, 0);
    EXPECT_EQ(r[0].name, "");
    EXPECT_EQ(r[0].x1, 10);
    EXPECT_EQ(r[0].z2, 10);
    EXPECT_EQ(r[1].id, 12);
    EXPECT_EQ(r[1].name, "clip_a");
    EXPECT_EQ(r[1].x0, 5);
    EXPECT_EQ(r[1].z2, 6);
    // With the numbers 1 to 18 the corners start at 1, 7 and 13, and z is the third number of
    // each, so 3, 9 and 15.
    EXPECT_EQ(r[2].x0, 1);
    EXPECT_EQ(r[2].z0, 3);
    EXPECT_EQ(r[2].x1, 7);
    EXPECT_EQ(r[2].z1, 9);
    EXPECT_EQ(r[2].x2, 13);
    EXPECT_EQ(r[2].z2, 15);
    EXPECT_EQ(r[3].id, 12);
    EXPECT_EQ(r[3].name, "clip_a");
    EXPECT_EQ(r[3].x1, -2);
}

TEST(SideClip, RelatedSectionsAndTableValues) {
    // A line needs twelve numbers: the section id, five that are passed over, and six related
    // sections. Zero and negative entries are dropped, so 7, 0, 8, -1, 9, 3 becomes 7, 8, 9, 3.
    // The id is cut to a whole number, 8.9 to 8.
    const auto related = related_of(
        "-- id a b c d e  1 2 3 4 5 6\n"
        "5, 0,0,0,0,0, 7, 0, 8, -1, 9, 3 -- 1 2 3 after the comment\n"
        "5, 0,0,0,0,0, 1, 1, 1, 1, 1, 1\n"   // a second line for 5: the first wins
        "0, 0,0,0,0,0, 1, 1, 1, 1, 1, 1\n"   // id 0
        "6, 0,0,0,0,0, 1, 1, 1, 1, 1\n"      // 11 numbers
        "8.9, 0,0,0,0,0, 0, 0, 0, 0, 0, 2");
    ASSERT_EQ(related.size(), 2u);
    EXPECT_EQ(related.at(5), (std::vector<int32_t>{7, 8, 9, 3}));
    EXPECT_EQ(related.at(8), (std::vector<int32_t>{2}));

    EXPECT_EQ(table_value("REFC = 100\n", "REFC", 500), 500);  // at the very start: no tab or space before
    EXPECT_EQ(table_value("x\tREFC = 100\n", "REFC", 500), 100);
    EXPECT_EQ(table_value("x REFR=250.5 REFC\n", "REFR", 500), 250.5f);
    // The number must follow soon after the name; this 5 comes too late, so the fallback 42 is
    // returned.
    EXPECT_EQ(table_value(" REFC = nothing here at all, not in forty characters 5", "REFC", 42), 42);
}

// The game root and g_clip are globals, so TearDown resets both; a stage left loaded would make a
// later load_clip of the same name read nothing.
class ClipTables : public ::testing::Test {
protected:
    void SetUp() override { set_game_root(dir.path()); }
    void TearDown() override {
        set_game_root("");
        g_clip = ClipData{};
    }
    void write(const std::string& rel, const std::string& text) { test::write_text(dir.file(rel), text); }
    test::TempDir dir;
};

TEST_F(ClipTables, LoadsAreasInNameOrderAndLooksUpRegions) {
    // The stage's own defaults come from COMMON/clip, regions from each area's env_param folder,
    // and a region's name picks the table of that name in its area's clip folder.
    const std::string d = "data/course/stage/S_X_DAY/";
    write(d + "COMMON/clip/DISTCLIP_S_X_DAY.lua", "DIST = {\n\tREFC = 300,\n\tREFR = 200,\n}\n");
    // Area "B" overlaps area "A" at the origin; "A" comes first by name.
    write(d + "B/env_param/DISTCLIP_S_X_DAY_B.lua",
          "SECT_ID = 4 PARAM_FNAME = \"far\" " + tri(-100, -100, 100, -100, 0, 100));
    write(d + "A/env_param/DISTCLIP_S_X_DAY_A.lua",
          "SECT_ID = 3 PARAM_FNAME = \"near\" " + tri(-10, 0, 10, 0, 0, 10) +
              " PARAM_FNAME = \"nofile\" " + tri(50, 50, 60, 50, 50, 60));
    write(d + "A/clip/near.lua", "\tREFC = 40\n\tREFR = 30\n");
    write(d + "B/clip/far.lua", "\tREFR = 900\n");
    write(d + "notes.txt", "a file, not an area");
    write("data/course/parameter/relation/RelatedSection.lua", "3, 0,0,0,0,0, 21, 22, 0, 0, 0, 0\n");

    load_clip("S_X_DAY");
    EXPECT_EQ(g_clip.stage, "S_X_DAY");
    EXPECT_EQ(g_clip.refc, 300);
    EXPECT_EQ(g_clip.refr, 200);
    // Two regions from area A, then one from B, although B was written first.
    ASSERT_EQ(g_clip.regions.size(), 3u);
    EXPECT_EQ(g_clip.regions[0].name, "near");
    EXPECT_EQ(g_clip.regions[2].name, "far");

    // The edge z = 0 of "near" counts as inside, and the first matching region in the list wins
    // over "far". Its section 3 leads to 21 and 22 in the relation table.
    ClipState s = clip_at({0, 0, 0});  // on the edge of "near", inside "far" too
    EXPECT_EQ(s.refc, 40);
    EXPECT_EQ(s.refr, 30);
    ASSERT_NE(s.sections, nullptr);
    EXPECT_EQ(*s.sections, (std::vector<int32_t>{21, 22}));
    s = clip_at({0, 0, -50});
    EXPECT_EQ(s.refc, 300);  // "far" lacks REFC: the stage default
    EXPECT_EQ(s.refr, 900);
    EXPECT_EQ(s.sections, nullptr);
    // This point lies in "nofile", whose name has no table file, so both values are the stage's.
    s = clip_at({52, 0, 52});
    EXPECT_EQ(s.refc, 300);
    EXPECT_EQ(s.refr, 200);
    s = clip_at({1000, 0, 0});
    EXPECT_EQ(s.refc, 300);
    EXPECT_EQ(s.sections, nullptr);

    // Loaded once: a second load of the same stage reads nothing.
    std::filesystem::remove_all(dir.file("data"));
    load_clip("S_X_DAY");
    EXPECT_EQ(g_clip.regions.size(), 3u);
    // A stage change must also drop the old regions; without any files both distances are 500.
    load_clip("S_Y_DAY");  // another stage without files: defaults only
    EXPECT_TRUE(g_clip.regions.empty());
    EXPECT_EQ(g_clip.refc, 500);
    EXPECT_EQ(clip_at({0, 0, 0}).refr, 500);
}

TEST(SideClip, SideItemsClipBySectionListDistanceOrTheCourseTables) {
    // The state holds a pointer to this list, so the list has to outlive it.
    const std::vector<int32_t> listed = {21, 22};
    ClipState state;
    state.sections = &listed;
    SideItem item;
    item.model = "M";
    SideCourse course;
    const Vec3 clip_point{0, 0, 0};
    const struct {
        int section;
        Vec3 centre;
        bool clipped;
    } cases[] = {
        {21, {0, 0, 0}, true},     // listed: clipped however near
        {0, {0, 0, 0}, false},     // section 0 never by the list
        {5, {100, 999, 0}, false}, // 100 = radius 10 + distance 90: the height does not count
        {5, {60, 0, 80.1f}, true}, // just beyond
    };
    // The limit is radius plus distance, 10 + 90 = 100, measured in x and z. Exactly 100 is kept,
    // while 60 and 80.1 give about 100.08 and are clipped.
    for (const auto& c : cases) {
        item.section = c.section;
        EXPECT_EQ(side_clipped(course, state, item, 9, clip_point, c.centre, 10, 90), c.clipped) << c.section;
    }

    // With the course's own tables the distance and the list do not count.
    std::vector<std::string> asked;
    course.course_clip = true;
    course.section_hidden = [](int section) { return section == 5; };
    course.clipped = [&](int kind, const std::string& model, const Vec3&, float radius) {
        asked.push_back(std::to_string(kind) + model + std::to_string(int(radius)));
        return kind == 10;
    };
    // A hidden section decides first, so the clipped callback is not asked. Section 21 is on the
    // list and the centre is far off, yet the callback's answer for kind 9 keeps the item.
    item.section = 5;
    EXPECT_TRUE(side_clipped(course, state, item, 9, clip_point, {1e6f, 0, 0}, 10, 0));
    EXPECT_TRUE(asked.empty());
    item.section = 21;
    EXPECT_FALSE(side_clipped(course, state, item, 9, clip_point, {1e6f, 0, 0}, 10, 0));
    EXPECT_TRUE(side_clipped(course, state, item, 10, clip_point, {0, 0, 0}, 10, 0));
    EXPECT_EQ(asked, (std::vector<std::string>{"9M10", "10M10"}));
}

TEST(SideClip, FrustumOfAPerspectiveView) {
    // Looking down -z from the origin: 90 degrees across, depth 0 at distance 1 and 1 at 100.
    DMat4 vp{};
    // The matrix is column by column: w becomes -z, and depth is 0 at z = -1 and 1 at z = -100.
    // The side planes lie at x = z and x = -z.
    vp.m[0] = 1, vp.m[5] = 1;
    vp.m[10] = 100.0 / (1 - 100), vp.m[14] = 100.0 / (1 - 100), vp.m[11] = -1;
    const struct {
        Vec3 centre;
        float radius;
        bool visible;
    } cases[] = {
        {{0, 0, -50}, 1, true},   {{0, 0, 5}, 1, false},    {{0, 0, -0.5f}, 1, true},  // reaches past the near plane
        {{0, 0, -102}, 1, false}, {{0, 0, -100.5f}, 1, true}, {{-60, 0, -50}, 5, false},
        {{-52, 0, -50}, 2, true}, {{0, 60, -50}, 5, false}, {{0, -60, -50}, 5, false},
    };
    // At z = -50 the view reaches 50 to the side. A centre at -60 is 10 / sqrt(2), about 7.07,
    // outside the plane, more than its radius 5; one at -52 is about 1.41 outside, within its
    // radius 2.
    for (const auto& c : cases)
        EXPECT_EQ(sphere_visible(vp, c.centre, c.radius), c.visible)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    const Frustum f(vp);
    // Plane normals need unit length, or the plane value would not be a distance that can be
    // compared with a sphere's radius.
    for (const auto& p : f.planes) EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-12);
}

}  // namespace
}  // namespace vl
