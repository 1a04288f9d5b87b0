/*
 * Loads small outline, pivot and model files written into a FakeGame and checks what is answered
 * from them: which section holds a point, which sections are related to it, and how high the road
 * lies under a position. The loaders take course or stage names, so the FakeGame is set up before
 * they are called; add_file is the exception and takes a path. Heights, sections and pivots are
 * picked so that a wrong mesh, area or offset gives a different number. The grid tests need no
 * files and add triangles directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drive/road_probe.h"
#include "drive/section_map.h"
#include "fixtures/course_writer.h"
#include "stage/stage_areas.h"

namespace {

using vl::test::FakeGame;
using vl::test::outline_square;

TEST(SectionMap, OutlinesFromInnermostGroupsOfEighteenNumbers) {
    FakeGame game;
    // The squares meet at x = 100, which the shared-edge case below relies on.
    std::string text = vl::test::sect_lua({{101, outline_square(0, 0, 100, 100)}, {102, outline_square(100, 0, 200, 100)}});
    // Section 0 switches reading off; a group of another count adds nothing; commented groups do not count.
    text += "{ SECT_ID = 0, { 0,0,0,0,0,0, 500,0,0,0,0,0, 500,0,500,0,0,0 } }\n";
    // Fourteen numbers instead of eighteen, so 103 must not appear among the loaded sections.
    text += "{ SECT_ID = 103, { 300,0,0,0,0,0, 400,0,0,0,0,0, 400,0 } }\n";
    text += "-- { SECT_ID = 104, { 600,0,0,0,0,0, 700,0,0,0,0,0, 700,0,100,0,0,0 } }\n";
    text += "--[[ SECT_ID = 105, { 600,0,0,0,0,0, 700,0,0,0,0,0, 700,0,100,0,0,0 } ]]\n";
    vl::test::write_outlines(game, "A_OSAKA", text);
    vl::SectionMap map;
    ASSERT_TRUE(map.load("A_OSAKA"));
    // This count is what shows that section 0 was skipped: (250, 50) and (450, 50) lie inside its
    // triangle, but section_at answers 0 for "no section" too.
    EXPECT_EQ(map.triangles.size(), 2u);
    EXPECT_EQ(map.triangles[101].size(), 2u);
    EXPECT_EQ(map.triangles[101][0].x[1], 100.0f);
    EXPECT_EQ(map.triangles[101][0].z[2], 100.0f);

    // Borders count as inside: the corners (0, 0) and (200, 100) are found, while z = -0.01 is
    // already out.
    const struct {
        float x, z;
        int section;
    } cases[] = {
        {50, 50, 101}, {150, 20, 102}, {100, 50, 101},  // the shared edge: the lower section
        {0, 0, 101},   {200, 100, 102}, {250, 50, 0},  {50, -0.01f, 0}, {450, 50, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(map.section_at(c.x, c.z), c.section) << c.x << ", " << c.z;

    EXPECT_FALSE(map.load("A_KOBE")) << "no outline file";
    // A failed load must also drop the outlines of the course loaded before.
    EXPECT_TRUE(map.triangles.empty());
}

TEST(SectionMap, RelatedListsOfTheGroup) {
    FakeGame game;
    vl::test::write_outlines(game, "A_HAKONE", vl::test::sect_lua({{12, outline_square(0, 0, 10, 10)}}));
    vl::test::write_outlines(game, "A_ODD", vl::test::sect_lua({{12, outline_square(0, 0, 10, 10)}}));
    // The position in groups is the group's index: 0 for A_TOKYO, 1 for A_HAKONE.
    std::vector<std::vector<vl::test::RelatedEntry>> groups(3);
    groups[0] = {{{12, 99}}};  // A_TOKYO's: not this group's
    groups[1] = {
        {{12, 0, 13, -1, 14}, {15, 16}},  // the second list of an entry is ignored
        {{20, 21}},
        {{20, 22}},  // a section seen twice: the later list
        {{0, -3}},   // nothing above 0: no list
    };
    vl::test::write_related(game, vl::test::related_lua(groups));
    vl::SectionMap map;
    ASSERT_TRUE(map.load("A_HAKONE"));
    // A number of 0 or below is left out without ending the list.
    EXPECT_EQ(map.related(12), (std::vector<int32_t>{12, 13, 14}));
    // 15 stands in the ignored second list alone, so it has no entry and is related just to
    // itself.
    EXPECT_EQ(map.related(15), (std::vector<int32_t>{15}));
    EXPECT_EQ(map.related(20), (std::vector<int32_t>{20, 22}));
    EXPECT_EQ(map.related(0), (std::vector<int32_t>{}));
    // Lists are filed under their first section, here 12 and 20; asking for 15 and 0 must not add
    // entries.
    EXPECT_EQ(map.related_by_section.size(), 2u);

    ASSERT_TRUE(map.load("A_ODD")) << "a group outside the table still has its outlines";
    EXPECT_TRUE(map.related_by_section.empty());
    EXPECT_EQ(vl::group_index("A_STORY"), 10);
    EXPECT_EQ(vl::group_index("a_story"), -1);
}

// Expects nine numbers, x, y, z for each corner; the length is not checked.
vl::RoadProbe::Tri T(std::initializer_list<float> v) {
    vl::RoadProbe::Tri t;
    std::copy(v.begin(), v.end(), t.v);
    return t;
}

// A level right triangle covering the half of the rectangle next to (x0, z0); lookups must stay
// near that corner.
vl::test::RoadTri flat(float x0, float z0, float x1, float z1, float y) { return {x0, y, z0, x1, y, z0, x0, y, z1}; }

TEST(RoadProbe, GridCellsAndHeights) {
    vl::RoadProbe p;
    // Cell -1 holds x = -0.5.
    EXPECT_TRUE(p.add_triangle(T({-90, 0, 0, -0.1f, 0, 0, -0.1f, 0, 90})));
    float h = 99;
    // The arguments are x, y, z, reach and the result. Rounding toward zero would put -0.5 and 0.5
    // in the same cell, 0.
    EXPECT_TRUE(p.height_below(-0.5f, 0, 11, 1, h));
    EXPECT_FALSE(p.height_below(0.5f, 0, 11, 1, h));
    // 20 by 20 cells are kept, 21 by 20 dropped.
    EXPECT_TRUE(p.add_triangle(T({0, 0, 0, 1999, 0, 0, 0, 0, 1999})));
    // Cells are 100 wide: 1999 falls in cell 19, but 2000 falls in cell 20, the 21st.
    EXPECT_FALSE(p.add_triangle(T({0, 0, 0, 2000, 0, 0, 0, 0, 1999})));
    EXPECT_FALSE(p.add_triangle(T({0, NAN, 0, 1, 0, 0, 0, 0, 1}))) << "a corner that is no number";
    // The value is finite and the triangle has no width in x, so neither a NaN test nor the cell
    // count would stop it.
    EXPECT_FALSE(p.add_triangle(T({3e38f, 0, 0, 3e38f, 0, 1, 3e38f, 0, 2}))) << "far off any grid";
    EXPECT_EQ(p.tris.size(), 2u);
    EXPECT_FALSE(p.height_below(NAN, 0, 0, 1, h));

    vl::RoadProbe stack;
    stack.add_triangle(T({0, 10, 0, 100, 10, 0, 0, 10, 100}));
    stack.add_triangle(T({0, 30, 0, 100, 30, 0, 0, 30, 100}));
    stack.add_triangle(T({0, 0, 0, 0, 5, 50, 0, 9, 90}));  // edge-on from above
    // The answer is the highest surface not above y + reach: 12 + 20 = 32 finds 30, 25 + 5 = 30
    // still finds it, and 24.9 + 5 falls back to 10.
    const struct {
        float y, reach;
        bool found;
        float h;
    } cases[] = {{12, 20, true, 30}, {5, 20, true, 10}, {-20, 5, false, 0}, {25, 5, true, 30}, {24.9f, 5, true, 10}};
    for (const auto& c : cases) {
        float got = -1;
        EXPECT_EQ(stack.height_below(10, c.y, 10, c.reach, got), c.found) << c.y;
        if (c.found) {
            EXPECT_EQ(got, c.h) << c.y;
        }
    }
    // On the shared edge of two neighbours both answer the same height.
    vl::RoadProbe edge;
    edge.add_triangle(T({0, 0, 0, 10, 10, 0, 0, 0, 10}));
    edge.add_triangle(T({10, 10, 0, 10, 10, 10, 0, 0, 10}));
    // (5, 5) lies on the diagonal, where both planes have height x. Reach limits the way up, not
    // down: the road is 95 below.
    EXPECT_TRUE(edge.height_below(5, 100, 5, 0, h));
    EXPECT_FLOAT_EQ(h, 5.0f);
}

TEST(RoadProbe, RoadOfSectionsFromTheAreaThatHoldsThem) {
    FakeGame game;
    // Heights 2, 7 and 50 tell which mesh was taken.
    const auto model = vl::test::road_model({
        {"BR_ROAD_01", {flat(0, 0, 100, 100, 2)}},
        {"BR_LONG_01", {flat(0, 0, 100, 100, 7)}},
        {"BR_SIDE_01", {flat(0, 0, 100, 100, 50)}},
    });
    vl::test::write_section_model(game, "A_OSAKA_DAY_NML", "OSAKA", 301, model);
    vl::test::write_section_model(game, "A_STORY_DAY_NML", "EP1", 5, model);
    vl::test::write_section_model(game, "A_TOKYO_DAY_NML", "SHINKANJO", 250, model);
    vl::test::write_section_model(game, "A_TOKYO_DAY_NML", "ZZZ", 700, model);
    // An area folder without section files, which the search has to pass over.
    game.make_dir("data/course/stage/A_TOKYO_DAY_NML/COMMON/model/bin");
    // Osaka (region 3) has its origin in the table; EP1 only on a named line; TOKYO's area 1 is SHINKANJO.
    vl::test::write_pivots(game, vl::test::pivot_lua({{{0, 0, 0}, {1000, 1, 2000}}, {}, {}, {{500, 3, 0}}},
                                                     {{"EP1", {-100, 0, 0}}}));

    EXPECT_EQ(vl::area_of_section("A_TOKYO_DAY_NML", 250), "SHINKANJO");
    EXPECT_EQ(vl::area_of_section("A_TOKYO_DAY_NML", 700), "ZZZ");
    EXPECT_EQ(vl::area_of_section("A_TOKYO_DAY_NML", 251), "");
    EXPECT_EQ(vl::area_of_section("A_NONE", 1), "");

    vl::RoadProbe osaka;
    // 302 has no model; it adds nothing and does not spoil 301.
    vl::add_road(osaka, "A_OSAKA_DAY_NML", {301, 302});
    ASSERT_EQ(osaka.tris.size(), 1u) << "only the _ROAD_ mesh, once";
    float h;
    // 510 less the pivot's 500 is 10, inside the triangle.
    EXPECT_TRUE(osaka.height_below(510, 10, 10, 1, h));
    EXPECT_FLOAT_EQ(h, 5.0f) << "road 2 raised by the pivot's 3";

    vl::RoadProbe story;
    vl::add_road(story, "A_STORY_DAY_NML", {5});
    ASSERT_EQ(story.tris.size(), 1u);
    EXPECT_TRUE(story.height_below(-90, 10, 10, 1, h));
    EXPECT_FLOAT_EQ(h, 7.0f) << "the _LONG_ mesh, moved by the named line";

    vl::RoadProbe tokyo;
    vl::add_road(tokyo, "A_TOKYO_DAY_NML", {250});
    // The pivot (1000, 1, 2000) brings the point back to (10, 10) and lifts road 2 to 3.
    EXPECT_TRUE(tokyo.height_below(1010, 10, 2010, 1, h));
    EXPECT_FLOAT_EQ(h, 3.0f);

    vl::RoadProbe all;
    all.add_file(game.path("data/course/stage/A_STORY_DAY_NML/EP1/model/bin/A_STORY_DAY_NML_EP1_SECT5.bin"), {}, "");
    EXPECT_EQ(all.tris.size(), 3u) << "an empty filter takes every object";
    all.add_file(game.path("missing.bin"), {}, "");
    EXPECT_EQ(all.tris.size(), 3u);
}

TEST(StageAreas, RegionsAndPivots) {
    // The region is the text between "A_" and the next underscore; without either, or with nothing
    // between, it is empty.
    EXPECT_EQ(vl::stage_region("A_TOKYO_C1"), "TOKYO");
    EXPECT_EQ(vl::stage_region("TOKYO"), "");
    EXPECT_EQ(vl::stage_region("A_TOKYO"), "");
    EXPECT_EQ(vl::stage_region("A__X"), "");
    EXPECT_EQ(vl::region_index("A_STORY_X"), 10);
    EXPECT_EQ(vl::region_index("A_story_X"), -1);

    FakeGame game;
    // Region 1 (HAKONE) has one point of two numbers: the named line answers instead.
    vl::test::write_pivots(game, "PIVOT_PARAM = {\n  { { 1, 2, 3 }, },\n  { { 4, 5 }, },\n}\n"
                                 "{ 0, 0, 0 }, -- C1\n{ 7, 8, 9 }, -- HAKONE\n");
    float out[3] = {-1, -1, -1};
    EXPECT_TRUE(vl::area_pivot("A_TOKYO_DAY_NML", "C1", out));
    // C1 also has a named line of zeros, so 3 shows that the table goes first.
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_TRUE(vl::area_pivot("A_HAKONE_DAY_NML", "HAKONE", out));
    EXPECT_EQ(out[0], 7.0f);
    // On failure the caller's values stay as they were.
    float untouched[3] = {-1, -1, -1};
    EXPECT_FALSE(vl::area_pivot("A_KOBE_DAY_NML", "KOBE", untouched));
    EXPECT_EQ(untouched[0], -1.0f);
}

}  // namespace
