/*
 * Checks the model reports as whole strings, so a changed count, word, separator or line order
 * fails a test. Small helpers build draw items and texture libraries in memory, and the tests hand
 * their addresses to a report record, turn the record into text and compare. The class table and
 * the shortened name list are tested first, since the reports print both. The car and course tests
 * then mix good, absent and wrongly typed textures, so that each fault shows up in its own tally.
 */
#include "gpu/model_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// The order of the ids matters: a reference's position in the list is the slot number that the
// course test's layer, glow, mask and cube indices refer to.
DrawItem item(const std::string& name, uint32_t flags, std::vector<uint32_t> ids) {
    DrawItem d;
    d.name = name;
    d.material.flags = flags;
    for (uint32_t id : ids) {
        NudTexRef r;
        r.id = id;
        d.material.textures.push_back(r);
    }
    return d;
}

// The id serves both as the library key and as the image id, so a texture counts as present under
// exactly the number an item refers to.
void put(TextureLib& lib, uint32_t id, bool cube) {
    GpuTexture t;
    t.image.id = id;
    t.cube = cube;
    lib.textures[id] = t;
}

// Splits at line feeds and drops them; text after the last line feed fails the check and is not
// returned. The break is needed: npos + 1 wraps to 0, so without it the loop would start again at
// the beginning and never end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        EXPECT_NE(nl, std::string::npos) << "every line ends with a line feed";
        if (nl == std::string::npos) break;
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// The empty name and the near misses guard the fallback: C1_ROADa lacks the closing underscore
// that ROAD needs, unlike BGSP, and so falls to "other".
TEST(ModelClass, TableOrderDecidesAndMatchIsCaseSensitive) {
    const struct {
        const char* name;
        const char* cls;
    } cases[] = {
        {"A_ROAD_xx_EVER_01", "EVER"},  // "_EVER_" comes first in the table though later in the name
        {"XX_BGSP0012", "BGSP"},        // no trailing underscore needed
        {"C1_LONG_a", "LONG"},       {"C1_NEAR_a", "NEAR"}, {"C1_LODM_a", "LODM"}, {"C1_ONRD_a", "ONRD"},
        {"C1_road_a", "other"},      {"C1_ROADa", "other"}, {"", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(model_class(c.name), c.cls) << c.name;
}

// The names go in as b, a, d, c and come out sorted. The dots stand for a fourth name or more, so
// once d is erased exactly three remain and the dots go.
TEST(ModelReport, ExamplesListAtMostThreeNamesInOrder) {
    Missing m;
    for (const char* n : {"b", "a", "d", "c"}) m.objects.insert(n);
    EXPECT_EQ(m.examples(), "a,b,c,...");
    m.objects.erase("d");
    EXPECT_EQ(m.examples(), "a,b,c");
    m.objects = {"z"};
    EXPECT_EQ(m.examples(), "z");
    EXPECT_EQ(Missing{}.examples(), "");
}

TEST(ModelReport, CarReportTalliesPaintRuntimeMissingAndCubeSlots) {
    TextureLib body_lib, tyre_lib, rim_lib, vinyl;
    put(body_lib, 0x20001, false);
    put(body_lib, 0x20002, true);  // a cube map where a flat texture belongs
    put(tyre_lib, 0x30000, false);
    put(vinyl, 1, false);
    put(vinyl, 2, false);
    std::vector<DrawItem> body = {
        item("paint", 0x20000, {4}),    // body paint: low 16 bits zero
        item("paint0", 0, {0}),         // likewise with id 0
        item("decal", 0x1, {4}),        // looked up: absent, below 0x10000
        item("b_miss", 0x1, {0x20009}), item("a_miss", 0x1, {0x20009}),
        item("glass", 0x1, {0x20002}),  item("ok", 0x1, {0x20001}),
        item("bare", 0x1, {}),
    };
    // The rim library stays empty, so the rim's id 4 is found nowhere. rim2 has no reference at
    // all and makes up the untextured count of 2 together with "bare" from the body list.
    std::vector<DrawItem> tyre1 = {item("tyre", 0x1, {0x30000})}, tyre2 = {}, rim1 = {item("rim", 0x1, {4})},
                          rim2 = {item("rim2", 0x1, {})};
    CarReport car;
    car.car = "ZZ9";
    car.aero = 1, car.colour = 3, car.bonnet = 2;
    // The report record holds addresses, not copies, so these lists and libraries must live until
    // the text has been made.
    car.body = &body;
    car.tyres[0] = &tyre1, car.tyres[1] = &tyre2;
    car.rims[0] = &rim1, car.rims[1] = &rim2;
    car.body_lib = &body_lib, car.tyre_lib = &tyre_lib, car.rim_lib = &rim_lib, car.vinyl_lib = &vinyl;
    car.wheels[0] = {1, 0, 0};
    car.wheels[1] = {0, 5, 0};  // only y: not a wheel
    car.wheels[3] = {0, 0, -2};
    car.colour_read = true;

    const std::vector<std::string> lines = lines_of(car_report_text(car));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "qa car ZZ9 aero 1 colour 3 bonnet 2: items 8 body 2 untextured 2 tire 1/0 rim 1/1 wheels 2 tex 2 "
              "aero-tex 0 change-tex 0 vinyl-tex 2 tire-tex 1 rim-tex 0 colour ok env_param default");
    // One line per texture id, not per item: both items share 0x20009, and their names are sorted
    // although b_miss comes first in the body list. The id is at least 0x10000, so it counts as
    // missing and not as made at run time.
    EXPECT_EQ(lines[1], "qa car missing-tex 00020009 items 2 objects a_miss,b_miss");
    // id 4 outside the paint rule, in the body list and in the rim list: a texture made at run time
    EXPECT_EQ(lines[2], "qa car runtime-tex 00000004 items 2 objects decal,rim");
    // 0x20002 is in the library, so it is not missing; only its cube mark puts it here.
    EXPECT_EQ(lines[3], "qa car cube-in-2d-slot 00020002 items 1 objects glass");
}

// With no boxes the bounds keep their starting values, the float nearest to 1e30 for the minimum
// and its negative for the maximum, so that a first box would replace both. The tallies by class,
// flag and texture print no lines when they are empty.
TEST(ModelReport, EmptyCarAndCourseReportZerosAndInitialBounds) {
    EXPECT_EQ(car_report_text(CarReport{}),
              "qa car  aero 0 colour 0 bonnet 0: items 0 body 0 untextured 0 tire 0/0 rim 0/0 wheels 0 tex 0 "
              "aero-tex 0 change-tex 0 vinyl-tex 0 tire-tex 0 rim-tex 0 colour missing env_param default\n");
    CourseReport course;
    course.stage = "S_EMPTY_DAY";
    EXPECT_EQ(course_report_text(course),
              "qa course S_EMPTY_DAY: items 0 textures 0 untextured 0 missing-tex 0 (items 0) no-cube 0 "
              "cube-in-2d-slot 0\n"
              "qa course loadlist-renamed 0 (models whose HIDECLIP name differs from the NUD object name)\n"
              "qa course bounds 1000000015047466219876688855040.0 1000000015047466219876688855040.0 "
              "1000000015047466219876688855040.0 -1000000015047466219876688855040.0 "
              "-1000000015047466219876688855040.0 -1000000015047466219876688855040.0\n");
}

TEST(ModelReport, CourseReportTalliesFlagsClassesBoundsAndSlots) {
    TextureLib lib;
    put(lib, 0x100, false);
    put(lib, 0x101, true);
    put(lib, 0x102, false);
    put(lib, 0x103, true);

    // Night kind 4 (0x2E2 = 738) with the top bits 1: cube index 2, so a two-reference material lacks it.
    DrawItem night_short = item("N_NEAR_a", 0x100002E2, {0x100, 0x102});
    // Night kind 4, top bits 2: cube index 3; reference 1 is a cube in a flat slot, 3 a flat one in the cube's.
    DrawItem night_full = item("N_NEAR_b", 0x200002E2, {0x100, 0x101, 0x102, 0x102});
    // Three cases in one material: 0x100 is fine, 0x103 is a cube in the layer slot, and 0x1FF in
    // the glow slot is in no library.
    DrawItem road = item("R_ROAD_1", 0x5, {0x100, 0x103, 0x1FF});
    // Reference 1 is the mask, and no reference is left for the cube. The item is therefore listed
    // under no-cube id 00000000 and not under 00000102.
    DrawItem refl = item("W_EVER_1", 0x5, {0x100, 0x102});
    DrawItem sky = item("SKYDOME", 0x7, {0x100});
    DrawItem bare = item("X_pole", 0x9, {});
    // The box is moved by the item's world translation (100, 0, -50) before it counts: x becomes
    // 90 to 110 and z -55 to -45, which gives the expected maximum x of 110 and minimum z of -55.
    road.box_min = {-10, 0, -5};
    road.box_max = {10, 2, 5};
    refl.box_min = {0, -3, 0};
    refl.box_max = {1, 1, 1};
    // Far larger than the other boxes, so the expected bounds hold only if sky items are left out
    // of them.
    sky.box_min = {-9000, -9000, -9000};
    sky.box_max = {9000, 9000, 9000};

    CourseReport course;
    course.stage = "C_TEST_NGT_X";
    course.lib = &lib;
    course.loadlist_renames = 3;
    CourseReportItem a;
    // Marked as reflecting and as night kind 4 at once: the flag line expects "ref 0 night 4", so
    // a night item does not add to the reflection count.
    a.item = &night_short, a.night_kind = 4, a.reflect = true, a.blend = 2;
    CourseReportItem b;
    b.item = &night_full, b.night_kind = 4;
    CourseReportItem c;
    c.item = &road, c.world.m[12] = 100, c.world.m[14] = -50, c.blend = 1, c.layer_slot = 1, c.glow_slot = 2;
    CourseReportItem d;
    // Shares flags 0x5 with the road item, so the two merge into one flag line: one of them
    // reflects (ref 1), the blends are 1 and 3, and the reference counts run from 2 to 3.
    d.item = &refl, d.reflect = true, d.mask_slot = 1, d.blend = 3;
    CourseReportItem e;
    e.item = &sky, e.sky = true;
    CourseReportItem f;
    f.item = &bare;
    course.items = {a, b, c, d, e, f};

    const std::string text = course_report_text(course);
    EXPECT_EQ(text,
              "qa course C_TEST_NGT_X: items 6 textures 4 untextured 1 missing-tex 1 (items 1) no-cube 2 "
              "cube-in-2d-slot 2\n"
              "qa course loadlist-renamed 3 (models whose HIDECLIP name differs from the NUD object name)\n"
              "qa course bounds 0.0 -3.0 -55.0 110.0 2.0 1.0\n"
              "qa course class BGSP 1\n"
              "qa course class EVER 1\n"
              "qa course class NEAR 2\n"
              "qa course class ROAD 1\n"
              "qa course class other 1\n"
              "qa course flag 00000005 items 2 ref 1 night 0 blend 1/3 tex 2-3 example R_ROAD_1\n"
              "qa course flag 00000007 items 1 ref 0 night 0 blend 0 tex 1-1 example SKYDOME\n"
              "qa course flag 00000009 items 1 ref 0 night 0 blend 0 tex 0-0 example X_pole\n"
              "qa course flag 100002e2 items 1 ref 0 night 4 blend 2 tex 2-2 example N_NEAR_a\n"
              "qa course flag 200002e2 items 1 ref 0 night 4 blend 0 tex 4-4 example N_NEAR_b\n"
              "qa course missing-tex 000001ff items 1 objects R_ROAD_1\n"
              "qa course no-cube 00000000 items 2 objects N_NEAR_a,W_EVER_1\n"
              "qa course no-cube 00000102 items 1 objects N_NEAR_b\n"
              "qa course cube-in-2d-slot 00000101 items 1 objects N_NEAR_b\n"
              "qa course cube-in-2d-slot 00000103 items 1 objects R_ROAD_1\n");
}

}  // namespace
}  // namespace vl
