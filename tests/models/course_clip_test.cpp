// Section visibility from the clip tables of a small stage written as the game lays them out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/stage_writer.h"
#include "models/course_clip.h"
#include "models/course_lua.h"

namespace vl {
namespace {

using course_lua::parse_lua;

// The fixture files the section polygons under the first two words, A_TOKYO, and the distances and
// sections under the whole name.
constexpr const char* kStage = "A_TOKYO_DAY_NML";

TEST(CourseLua, ReadsStatementsTablesAndSkipsWhatIsNotAnAssignment) {
    // The text mixes what must be read with what must be passed over: comments, a `local`
    // statement, a comparison inside `if`, and a string that spans two lines and holds the other
    // kind of quote. The unfinished table has to stand last because it swallows everything up to
    // the end.
    const auto f = parse_lua(
        "--[[ block\n comment ]] A = 1\n"
        "A = 2 -- the later one wins\n"
        "local B = 3\n"
        "if C == 4 then end\n"
        "S = 'raw \"text\"\nspans'\n"
        "T = { 1, 2; ;x = 'y', { 3 }, [5] = 6, nil, }\n"
        "BAD = { 1, 2\n");
    ASSERT_EQ(f.count("A"), 1u);
    EXPECT_EQ(f.at("A").number, 2);
    EXPECT_EQ(f.count("B"), 0u);
    EXPECT_EQ(f.count("local"), 0u);
    EXPECT_EQ(f.count("C"), 0u);
    EXPECT_EQ(f.at("S").text, "raw \"text\"\nspans");
    const auto& t = f.at("T");
    // The table is checked before its fields and items are touched, so a wrong parse ends the test
    // here instead of running on into a missing field.
    ASSERT_TRUE(t.is_table());
    ASSERT_NE(t.field("x"), nullptr);
    // A plain named key goes to the fields and takes no place among the items, and neither does
    // the stray semicolon.
    EXPECT_EQ(t.field("x")->text, "y");
    // 1, 2, {3}, then the bracketed key as items: "[", 5, "]", "=", 6, nil.
    ASSERT_EQ(t.items.size(), 9u);
    EXPECT_EQ(t.items[2].items.at(0).number, 3);
    EXPECT_EQ(t.items[4].number, 5);
    EXPECT_EQ(t.items[7].number, 6);
    EXPECT_EQ(f.count("BAD"), 0u) << "a table cut off by the end of the text stores nothing";
}

TEST(CourseLua, FailedValuesStoreNothingAndReadingGoesOn) {
    const auto f = parse_lua("U = \"never closed\nV = 1\n");
    EXPECT_TRUE(f.empty()) << "an unclosed string runs to the end";
    // The quote opened before `x` has no partner, so the string runs past the closing brace and
    // the next line. Neither W nor Y can be stored.
    const auto g = parse_lua("W = { 1, 'x }\nY = 2\n");
    EXPECT_EQ(g.count("W"), 0u);
    EXPECT_EQ(g.count("Y"), 0u) << "the unclosed string inside the table ate the rest";
    // A parser calling itself once per brace would exhaust the stack at 100000 levels. The value
    // after it must still be read, so the refused table has to be skipped up to its end.
    const std::string deep = "D = " + std::string(100000, '{') + std::string(100000, '}') + "\nE = 7\n";
    const auto h = parse_lua(deep);
    EXPECT_EQ(h.count("D"), 0u) << "nesting beyond any game file is refused, not recursed";
    EXPECT_EQ(h.at("E").number, 7);
    // The conversion gives 0 for a value that is no number, cuts towards zero (-2.9 becomes -2)
    // and stops at the largest integer. A bare cast of the first or last value would be undefined
    // behaviour.
    EXPECT_EQ(course_lua::lua_int(std::nan("")), 0);
    EXPECT_EQ(course_lua::lua_int(-2.9), -2);
    EXPECT_EQ(course_lua::lua_int(1e300), std::numeric_limits<int32_t>::max());
}

// A tag counts when an underscore stands before it and an underscore or the end of the name after
// it. In ROAD_REFC_01 the leading ROAD has no underscore before it, so the result is 9, not 5.
// X_NEARBY_NEAR_2 shows that a failed match does not end the search, and in A___B_ROAD the tag
// comes after the cut.
TEST(CourseClassOf, TakesTheFirstClassWhoseTagStandsAloneBeforeTheTripleUnderscore) {
    const struct {
        const char* name;
        int cls;
    } cases[] = {
        {"ROAD_REFC_01", 9},       {"WALL_CAST_REFR_01", 8},  {"X_ROAD", 5},      {"X_ROADS_1", -1},
        {"X_NEARBY_NEAR_2", 3},    {"SKY_BGSP", 0},           {"A___B_ROAD", -1}, {"A_LONG___X", 2},
        {"M_RFBG", 11},            {"noclass", -1},           {"_EVER_", 1},      {"A_LODM_ROAD", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(course_class_of(c.name), c.cls) << c.name;
    // The name is cut at the first triple underscore, even when more follow. A name without one is
    // returned whole.
    EXPECT_EQ(course_model_name("A_B___C___D"), "A_B");
    EXPECT_EQ(course_model_name("plain"), "plain");
}

// Sections 101 (x 0..100) and 102 (x 90..200, overlapping 101) and 103 (x 200..300), all z 0..100; area C1
// holds all three. 101 draws 101 and 102 and keeps 103; 102 has a relation without a hidden list; 103 has
// none.
class ClipStage : public ::testing::Test {
protected:
    void SetUp() override {
        // The strip from x 90 to 100 belongs to both 101 and 102. The tests use x 95 to see which
        // of the two wins.
        test::write_sect_polygons(game, "A_TOKYO",
                                  test::sect_polygon_lua({{{101, test::geo_square(0, 0, 100, 100)},
                                                           {102, test::geo_square(90, 0, 200, 100)},
                                                           {103, test::geo_square(200, 0, 300, 100)}}}));
        // An entry holds the drawn sections, then the hidden ones, then whether a hidden list is
        // written at all.
        test::RelatedEntrySpec e101{{101, 102}, {103}, true};
        test::RelatedEntrySpec e102{{102, 101}, {}, false};
        test::write_related_sections(game, test::related_section_lua({{{e101, e102}}}, {3, 2}));
        // The ONRD entry is a stored 0, which means no limit, not a limit at distance 0.
        test::write_default_distances(game, kStage, {{"LONG", 1000}, {"NEAR", 400}, {"ROAD", 900}, {"ONRD", 0}});
        for (int s : {101, 102, 103}) test::write_section(game, kStage, "C1", s, test::Bytes{1});
        game.make_dir(std::string("data/course/stage/") + kStage + "/COMMON/model/bin");
    }

    // Called by the tests and not by `SetUp`, so that a test can first add its surfaces, clip
    // tables or ending list. Files written after this call would come too late for what it reads.
    bool init() { return clip.init(kStage); }

    test::FakeGame game;
    CourseClip clip;
};

TEST_F(ClipStage, StageNamesWithoutTwoUnderscoresOrAKnownRegionReadNothing) {
    EXPECT_FALSE(clip.init("A_TOKYO"));
    EXPECT_FALSE(clip.ready);
    EXPECT_FALSE(clip.init("A_NOWHERE_DAY_NML"));
    EXPECT_TRUE(clip.sections.empty());
    // Without a stage the object does nothing: no section change, the fallback section handed
    // back, and no model clipped even at a great distance.
    EXPECT_FALSE(clip.update({50, 0, 50}, {50, 0, 50}));
    EXPECT_EQ(clip.section_at({50, 0, 50}, 7), 7);
    EXPECT_FALSE(clip.clipped(5, "x", {1e6f, 0, 0}, 1));
    EXPECT_FALSE(CourseClip().init("A_HAKONE_DAY_NML")) << "no section polygons for that prefix";
}

TEST_F(ClipStage, ReadsSectionsRelationsAndDefaults) {
    ASSERT_TRUE(init());
    EXPECT_EQ(clip.sections.size(), 3u);
    // Each section square is stored as two triangles.
    EXPECT_EQ(clip.sections.at(101).size(), 2u);
    EXPECT_EQ(clip.relations.at(101).related, (std::vector<int32_t>{101, 102}));
    EXPECT_EQ(clip.relations.at(101).hidden, (std::vector<int32_t>{103}));
    EXPECT_TRUE(clip.relations.at(102).hidden.empty());
    EXPECT_EQ(clip.relations.count(103), 0u);
    // The distances are indexed by class number: LONG is class 2 and NEAR is class 3. The class
    // distances start as a copy of the defaults, before any view has been set.
    EXPECT_EQ(clip.default_distances[2], 1000);
    EXPECT_EQ(clip.default_distances[3], 400);
    EXPECT_EQ(clip.class_distances, clip.default_distances);
    // This list joins the drawn and the hidden sections of a relation, in that order. A section
    // without a relation gives an empty list here, although `update` makes it draw itself.
    EXPECT_EQ(clip.related_sections(101), (std::vector<int32_t>{101, 102, 103}));
    EXPECT_TRUE(clip.related_sections(103).empty());
}

TEST_F(ClipStage, FollowsTheViewKeepingTheCurrentSectionWhileItHoldsTheView) {
    ASSERT_TRUE(init());
    // `update` returns true when the current section changes. At x 150 that can only be 102, as
    // 101 ends at 100.
    EXPECT_TRUE(clip.update({150, 0, 50}, {150, 0, 50}));
    EXPECT_EQ(clip.current, 102);
    EXPECT_EQ(clip.related, (std::vector<int32_t>{102, 101}));
    EXPECT_FALSE(clip.update({95, 0, 50}, {95, 0, 50})) << "102 still holds the view, though 101 is lower";
    EXPECT_EQ(clip.current, 102);
    EXPECT_TRUE(clip.update({50, 0, 50}, {50, 0, 50}));
    EXPECT_EQ(clip.current, 101);
    EXPECT_TRUE(clip.section_hidden(103));
    EXPECT_FALSE(clip.section_hidden(102));
    EXPECT_TRUE(clip.update({250, 0, 50}, {250, 0, 50}));
    EXPECT_EQ(clip.related, (std::vector<int32_t>{103})) << "a section without a relation draws itself only";
    // The hidden list came from 101, which hides 103. It has to be cleared on the move, or 103
    // would hide itself.
    EXPECT_TRUE(clip.hidden.empty());
    EXPECT_FALSE(clip.update({500, 0, 50}, {500, 0, 50})) << "outside every section the current one stays";
    EXPECT_EQ(clip.current, 103);
    EXPECT_EQ(clip.section_at({50, 0, 50}, 0), 101);
    EXPECT_EQ(clip.section_at({95, 0, 50}, 102), 102) << "the fallback wins where it holds the point";
    EXPECT_EQ(clip.section_at({500, 0, 50}, 9), 9);
    // The point lies over 101 in x and z but far below it, so height counts in the search as well.
    EXPECT_EQ(clip.section_at({50, -90000, 50}, 9), 9);
}

TEST_F(ClipStage, AViewWithoutAPositionKeepsTheSectionAndTheClipPoint) {
    ASSERT_TRUE(init());
    clip.update({50, 0, 50}, {50, 0, 50});
    const float nan = std::nanf("");
    // Neither the view nor the car has a usable position, so both the section and the clip point
    // of the previous update are kept.
    EXPECT_FALSE(clip.update({nan, 0, nan}, {nan, nan, nan}));
    EXPECT_EQ(clip.current, 101);
    EXPECT_EQ(clip.clip_pos.x, 50);
    // Only the view lacks a position. The car at x 60 then supplies the clip point, and since it
    // is still in 101 the result is false.
    EXPECT_FALSE(clip.update({nan, 0, 0}, {60, 0, 50}));
    EXPECT_EQ(clip.clip_pos.x, 60) << "the car stands in for a view without a position";
    EXPECT_EQ(clip.section_at({nan, 0, 0}, 4), 4);
}

TEST_F(ClipStage, MeasuresClipsFromTheCarWithinSeventyUnitsOfTheView) {
    ASSERT_TRUE(init());
    // The car serves as the clip point while it is less than 70 units from the view. At 69.9 it is
    // used; at exactly 70, in the next update, the view takes over.
    clip.update({50, 0, 50}, {50, 0, 50 + 69.9f});
    EXPECT_FLOAT_EQ(clip.clip_pos.z, 50 + 69.9f);
    clip.update({50, 0, 50}, {50, 0, 120});
    EXPECT_FLOAT_EQ(clip.clip_pos.z, 50);
    // Distance clip: LONG 1000 from the clip point; the sphere's radius counts.
    EXPECT_FALSE(clip.clipped(2, "m", {50 + 1000, 0, 50}, 0));
    EXPECT_TRUE(clip.clipped(2, "m", {50 + 1001, 0, 50}, 0));
    EXPECT_FALSE(clip.clipped(2, "m", {50 + 1001, 0, 50}, 2));
    EXPECT_FALSE(clip.clipped(0, "m", {1e7f, 0, 0}, 0)) << "BGSP is never clipped by distance";
    EXPECT_FALSE(clip.clipped(1, "m", {1e7f, 0, 0}, 0)) << "EVER is never clipped by distance";
    EXPECT_FALSE(clip.clipped(6, "m", {1e7f, 0, 0}, 0)) << "a distance of 0 never clips";
    EXPECT_FALSE(clip.clipped(-1, "m", {1e7f, 0, 0}, 0));
    EXPECT_FALSE(clip.clipped(12, "m", {1e7f, 0, 0}, 0)) << "no class beyond the table";
}

TEST_F(ClipStage, DistanceSurfacesPickTheLowestAndTieToTheFirstRead) {
    // Two surfaces of 101 at the same height (ids 1 and 2), one of 101 sloping from -100 up to 0 (id 3) and
    // one of 102.
    const std::vector<std::string> slope = {test::geo_row({0, -100, 0}, {100, 0, 0}, {100, 0, 100}),
                                            test::geo_row({0, -100, 0}, {100, 0, 100}, {0, 0, 100})};
    // The order here is the read order, and an id is one more than its surface number. At height 0
    // the slope's lowest corner is 100 below and the flat surfaces are 10 below. The flat ones
    // win, and the first of them read is id 1.
    test::write_surfaces(game, kStage, "C1", "DISTCLIP",
                         {{101, 3, slope},
                          {101, 1, test::geo_square(0, 0, 100, 100, -10)},
                          {101, 2, test::geo_square(0, 0, 100, 100, -10)},
                          {102, 4, test::geo_square(0, 0, 300, 100, -10)}});
    test::write_clip_table(game, kStage, "C1", "DISTCLIP", 101, 0, test::clip_distance_lua(0, {{"LONG", 77}}));
    // Surface 2 is the slope with id 3, so a distance of 55 shows that its own table is in use.
    test::write_clip_table(game, kStage, "C1", "DISTCLIP", 101, 2, test::clip_distance_lua(2, {{"LONG", 55}}));
    ASSERT_TRUE(init());
    ASSERT_EQ(clip.dist_surfaces.size(), 4u);
    clip.update({50, 0, 50}, {50, 0, 50});
    EXPECT_EQ(clip.dist_surface, 0) << "SURFACE_ID 1 is surface 0; read before its twin at the same height";
    EXPECT_EQ(clip.class_distances[2], 77);
    EXPECT_EQ(clip.class_distances[3], 0) << "classes the table leaves out get no distance";
    EXPECT_NE(clip.describe().find("distclip 0 (LONG 77 NEAR 0 ROAD 0 ONRD 0)"), std::string::npos)
        << clip.describe();
    // Above the height window of the flat surfaces (their corners at -10, window up to 9990) only the slope
    // is left, with its own table.
    clip.update({50, 9990, 50}, {50, 9990, 50});
    EXPECT_EQ(clip.dist_surface, 0) << "9990 is exactly 10000 above -10: still inside";
    clip.update({50, 9991, 50}, {50, 9991, 50});
    // The slope's highest corner is at 0, so its window reaches up to 10000 and still holds 9991.
    // At 20000 no surface is left and the defaults return.
    EXPECT_EQ(clip.dist_surface, 2);
    EXPECT_EQ(clip.class_distances[2], 55);
    clip.update({50, 20000, 50}, {50, 20000, 50});
    EXPECT_EQ(clip.dist_surface, -1);
    EXPECT_EQ(clip.class_distances, clip.default_distances);
}

TEST_F(ClipStage, AMissingDistanceTableIsLoggedOncePerPairAndSurfacesBeyondTwentyReadTheFirstFile) {
    // Ids 6 and 30 are surfaces 5 and 29. The first has no file at all; the second has one whose
    // table carries another number.
    test::write_surfaces(game, kStage, "C1", "DISTCLIP",
                         {{101, 6, test::geo_square(0, 0, 100, 100)}, {102, 30, test::geo_square(0, 0, 300, 100)}});
    // Surface 29 of 102 reads the "_00" file, which names its table after the surface: no match.
    test::write_clip_table(game, kStage, "C1", "DISTCLIP", 102, 0, test::clip_distance_lua(0, {{"LONG", 5}}));
    ASSERT_TRUE(init());
    EXPECT_EQ(clip.clip_file("DISTCLIP", 102, 29), clip.clip_file("DISTCLIP", 102, 0));
    EXPECT_NE(clip.clip_file("DISTCLIP", 101, 0).find("/C1/clip/DISTCLIP_A_TOKYO_C1_DAY_NML_SECT101_00.lua"),
              std::string::npos)
        << clip.clip_file("DISTCLIP", 101, 0);
    testing::internal::CaptureStderr();
    // Repeated updates at the same place must not repeat the message. Three updates in 101 and two
    // in 102 give one line for each section and surface pair, two in all.
    for (int i = 0; i < 3; ++i) clip.update({50, 0, 50}, {50, 0, 50});
    for (int i = 0; i < 2; ++i) clip.update({150, 0, 50}, {150, 0, 50});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("clip: no CLIP_DISTANCE_05 in "), 0u) << log;
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_NE(log.find("CLIP_DISTANCE_29 in "), std::string::npos) << log;
    EXPECT_EQ(clip.class_distances, clip.default_distances);
}

TEST_F(ClipStage, HideSurfacesHideTheirModelsAndTheEndingListHidesItsOwn) {
    test::write_surfaces(game, kStage, "C1", "HIDECLIP",
                         {{101, 1, test::geo_square(0, 0, 50, 100)}, {101, 2, test::geo_square(0, 0, 100, 100)}});
    test::write_clip_table(game, kStage, "C1", "HIDECLIP", 101, 0, test::hide_model_lua(0, {"A_NEAR", "B_NEAR"}));
    test::write_clip_table(game, kStage, "C1", "HIDECLIP", 101, 1, test::hide_model_lua(1, {"C_ROAD"}));
    test::write_ending_hides(game, {"END_ONLY"});
    ASSERT_TRUE(init());
    // Every hide surface under the view counts, unlike distance surfaces, of which one is picked.
    // At x 25 both are hit and their lists add up to three models; at x 75 only the wider one
    // remains.
    clip.update({25, 0, 50}, {25, 0, 50});
    EXPECT_EQ(clip.hide_hits, (std::vector<int32_t>{0, 1}));
    // The model sits at the view's own position, so its distance cannot be the reason it is
    // clipped.
    EXPECT_TRUE(clip.clipped(3, "A_NEAR", {25, 0, 50}, 1));
    EXPECT_TRUE(clip.clipped(5, "C_ROAD", {25, 0, 50}, 1));
    EXPECT_NE(clip.describe().find("hideclip 0 1 (3 models)"), std::string::npos) << clip.describe();
    clip.update({75, 0, 50}, {75, 0, 50});
    EXPECT_EQ(clip.hide_hits, (std::vector<int32_t>{1}));
    EXPECT_FALSE(clip.clipped(3, "A_NEAR", {75, 0, 50}, 1));
    EXPECT_FALSE(clip.clipped(3, "END_ONLY", {75, 0, 50}, 1));
    // This flag belongs to the class, not to one object, so it has to be switched off again or it
    // would carry over into later tests.
    CourseClip::set_ending_event(true);
    EXPECT_TRUE(clip.clipped(3, "END_ONLY", {75, 0, 50}, 1));
    // A model without a class is not clipped, even when its name is on the active list.
    EXPECT_FALSE(clip.clipped(-1, "END_ONLY", {75, 0, 50}, 1));
    CourseClip::set_ending_event(false);
    EXPECT_FALSE(clip.clipped(3, "END_ONLY", {75, 0, 50}, 1));
}

TEST_F(ClipStage, AViewFarBelowKeepsTheSectionButRecomputesTheClips) {
    // The surface lies at -100000. A view at height 0 is far above its window, while one at -90000
    // is exactly 10000 above it and still inside.
    test::write_surfaces(game, kStage, "C1", "HIDECLIP", {{101, 1, test::geo_square(0, 0, 100, 100, -100000)}});
    test::write_clip_table(game, kStage, "C1", "HIDECLIP", 101, 0, test::hide_model_lua(0, {"DEEP"}));
    ASSERT_TRUE(init());
    clip.update({50, 0, 50}, {50, 0, 50});
    EXPECT_TRUE(clip.hide_hits.empty());
    // x 250 would belong to 103 at normal height. This far down no section holds the view, so 101
    // stays, but the clip point and the surfaces hit are worked out anew.
    EXPECT_FALSE(clip.update({250, -90000, 50}, {250, -90000, 50}));
    EXPECT_EQ(clip.current, 101);
    EXPECT_FLOAT_EQ(clip.clip_pos.x, 250);
    EXPECT_TRUE(clip.hide_hits.empty()) << "x 250 lies outside the surface";
    clip.update({50, -90000, 50}, {50, -90000, 50});
    EXPECT_EQ(clip.hide_hits, (std::vector<int32_t>{0}));
    EXPECT_TRUE(clip.clipped(4, "DEEP", {0, 0, 0}, 0));
}

TEST(CourseClipTriangles, EdgesAreInsideInEitherWindingAndTheHeightWindowReachesTenThousandUp) {
    // Seen from above the corners are (0, 0), (10, 0) and (0, 10), so the long edge is where x + z
    // is 10. `r` holds the same corners in the opposite winding.
    CourseClip::Tri t{{Vec3{0, 5, 0}, Vec3{10, 0, 0}, Vec3{0, -5, 10}}};
    CourseClip::Tri r{{t.p[0], t.p[2], t.p[1]}};
    for (const auto& tri : {t, r}) {
        EXPECT_TRUE(CourseClip::contains(tri, {5, 0, 5}, false)) << "on the long edge";
        EXPECT_TRUE(CourseClip::contains(tri, {0, 0, 0}, false)) << "a corner";
        EXPECT_TRUE(CourseClip::contains(tri, {1, 0, 1}, false));
        EXPECT_FALSE(CourseClip::contains(tri, {6, 0, 6}, false));
    }
    float above = 0;
    // The window runs from the lowest corner, -5, to 10000 above the highest, 5 + 10000 = 10005.
    // The height handed back is measured from the lowest corner: 10005 + 5 = 10010.
    EXPECT_TRUE(CourseClip::contains(t, {1, 10005, 1}, true, &above));
    EXPECT_FLOAT_EQ(above, 10010);
    EXPECT_FALSE(CourseClip::contains(t, {1, 10006, 1}, true));
    EXPECT_TRUE(CourseClip::contains(t, {1, -5, 1}, true));
    EXPECT_FALSE(CourseClip::contains(t, {1, -5.5f, 1}, true));
}

TEST_F(ClipStage, LoadListsSortEachKindByAddressAndAccumulatePerSection) {
    // The address lists are read in pairs with the address first: 30, 10, 20 and then 5. A pair
    // without a name, like 20, and a name without a pair, like y of XX, are dropped.
    const std::string path = test::write_loadlist(
        game, kStage, "C1",
        test::loadlist_lua({{101, {{"BIN", {{30, 0, 10, 0, 20, 0}, {"c", "a"}}}, {"XX", {{5, 0}, {"x", "y"}}}}},
                            {102, {{"BIN", {{1, 0}, {"p"}}}}},
                            {101, {{"BIN", {{2, 0, 1, 0}, {"z", "y"}}}}}}));
    const auto& names = clip.loadlist_names(path, 101);
    // Six addresses and two names give two models (30 c, 10 a); XX gives x; sorted by address within the
    // entry; the second entry of 101 adds y then z.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "a", "c", "y", "z"}));
    EXPECT_EQ(clip.loadlist_names(path, 102), (std::vector<std::string>{"p"}));
    EXPECT_TRUE(clip.loadlist_names(path, 103).empty());
    EXPECT_TRUE(clip.loadlist_names(path + ".missing", 101).empty());
    // The lookups of different sections in the same file share one record; the second record
    // belongs to the missing path.
    EXPECT_EQ(clip.loadlists.size(), 2u) << "a missing file is remembered too";
}

}  // namespace
}  // namespace vl
