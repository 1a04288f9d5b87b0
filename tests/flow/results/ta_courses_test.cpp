/*
 * Checks the time attack course table, the order in which the menu lists it, the confirm page
 * filled from it, and the reading of a car's visual model id. A course has a row, its index in the
 * table, and a position, its place in the menu; the two part at 17, so each call must be given the
 * right one. Tests that need files point the game root at a temporary folder and reset it to an
 * empty string, because the setting outlives the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "platform/gfx.h"
#include "flow/card/car_sheet_ids.h"
#include "flow/results/ta_courses.h"

namespace vl {
namespace {

TEST(TaCourses, IdsAreLookedUpExactly) {
    EXPECT_EQ(honor_ta_course_id("C1In"), 0);
    EXPECT_EQ(honor_ta_course_id("TokyoAll"), 22);
    EXPECT_EQ(honor_ta_course_id("Hiroshima"), 24);
    // Case and a trailing space both count, so neither spelling finds row 0.
    EXPECT_EQ(honor_ta_course_id("c1in"), -1);
    EXPECT_EQ(honor_ta_course_id("C1In "), -1);
    EXPECT_EQ(honor_ta_course_id(""), -1);
    for (int row = 0; row < kTaCourseCount; ++row) EXPECT_EQ(honor_ta_course_id(ta_course_id(row)), row);
    // Row 24 is the last one; past it the id is a null pointer, not an empty string.
    EXPECT_EQ(ta_course_id(25), nullptr);
}

TEST(CarVisualModel, ReadFromTheSpecificationAndCached) {
    test::TempDir root;
    set_game_root(root.path());
    const std::string dir = root.path() + "/data/car/specification/";
    test::write_text(dir + "PLC_VMA_Specification.lua", "Specification = {\n\tModelID = 3,\n\tVisualModelID  =\t42,\n}\n");
    test::write_text(dir + "PLC_VMB_Specification.lua", "VisualModelID = 99999999999999999999\n");
    // With ModelID as the sole entry, a reader that matched it as the tail of VisualModelID would
    // give 3 instead of -1.
    test::write_text(dir + "PLC_VMC_Specification.lua", "ModelID = 3\n");
    EXPECT_EQ(car_visual_model_id("PLC_VMA"), 42);
    EXPECT_EQ(car_visual_model_id("PLC_VMB"), -1);  // beyond int: no model
    EXPECT_EQ(car_visual_model_id("PLC_VMC"), -1);
    EXPECT_EQ(car_visual_model_id("PLC_VMMISSING"), -1);
    // The file now holds a valid 7, so the -1 below can come only from the remembered miss. Car
    // names used here should not be reused in other tests of this program, as the answer sticks.
    test::write_text(dir + "PLC_VMC_Specification.lua", "VisualModelID = 7\n");
    EXPECT_EQ(car_visual_model_id("PLC_VMC"), -1);  // a miss is cached too
    set_game_root("");
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST(TaCourses, TheMenuOrderPutsHiroshimaBetweenKobeAndFukuoka) {
    // Hiroshima is row 24 but stands at position 17. That pushes Fukuoka, row 17, to position 18
    // and row 23 to 24, while row 16 stays at 16.
    EXPECT_EQ(ta_course_position(24), 17);
    EXPECT_EQ(ta_course_at(17), 24);
    EXPECT_EQ(ta_course_at(18), 17);  // Fukuoka
    EXPECT_EQ(ta_course_position(16), 16);
    EXPECT_EQ(ta_course_position(23), 24);
    // Rows and positions must map one to one; a course listed twice in the order would fail here.
    for (int p = 0; p < kTaCourseCount; ++p) EXPECT_EQ(ta_course_position(ta_course_at(p)), p);
    EXPECT_EQ(ta_course_position_of("Hiroshima"), 17);
    // An unknown id gives 0, the same answer as the first course, so callers cannot detect a miss
    // from it.
    EXPECT_EQ(ta_course_position_of("nowhere"), 0);
    EXPECT_STREQ(ta_loading_suffix(17), "17_00");
    EXPECT_STREQ(ta_loading_suffix(18), "09_00");
    EXPECT_STREQ(ta_loading_suffix(-1), "00_00");
    EXPECT_EQ(ta_course_select_frame(24), 12);
    EXPECT_EQ(ta_course_select_frame(17), 13);
}

TEST(TaCourses, LengthsShowToTheNearestHundredMetres) {
    struct Case {
        int row;
        const char* shown;
    } cases[] = {{0, "14.3"}, {22, "59.8"}, {18, "8.5"}, {3, "23.6"}};
    for (const Case& c : cases) {
        char text[16];
        // Comparing the printed text checks the rounding and avoids an exact comparison of floats.
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ta_course_km(*ta_course(c.row))));
        EXPECT_STREQ(text, c.shown) << ta_course_id(c.row);
    }
}

// Gives each test a loaded menu layer and a context whose selected car is car 0. A failed ASSERT
// in SetUp skips the test body, but TearDown still resets the root.
class TaConfirmPage : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        // The root must be set before the load, which gets just the movie's name and no folder.
        set_game_root(dir.path());
        test::write_menu_layer_movie(dir.path(), "vl_ta_page");
        ASSERT_TRUE(layer.load("vl_ta_page", 10));
        ctx.card.cars.emplace_back();
        ctx.card.cars[0].player_car = "PLC_FD3S";
        ctx.car_index = 0;
    }
    void TearDown() override {
        // Back to no override: the folder then follows ORVT_ROOT again, as the later tests' games set it.
        set_game_root("");
        gfx::shutdown();
    }
    std::string text(const std::string& field) { return layer.movie_player->texts[field]; }

    test::TempDir dir;
    MenuLayer layer;
    FlowContext ctx;
};

TEST_F(TaConfirmPage, RecordsShowTheirTimesAndTheRestDashes) {
    EXPECT_EQ(ta_confirm_count(ctx), 50) << "without a record every course shows twice";
    FlowTaRecord kobe;
    kobe.time = 83456;  // 1'23"456
    FlowTaRecord capped;
    // 6000000 ms is 100 minutes, one more than two minute digits can hold, so the page shows
    // 99'59"999.
    capped.time = 6000000;
    FlowTaRecord none;  // a record without a time
    ctx.card.cars[0].time_attack = {{"Kobe", kobe}, {"Hiroshima", capped}, {"Fukuoka", none}};
    EXPECT_EQ(ta_confirm_count(ctx), 25);

    fill_ta_confirm_page(layer, ctx, 16);  // Kobe, Hiroshima, Fukuoka, ...
    // The minutes are not padded: one digit here, two for the capped time below.
    EXPECT_EQ(text("_sc_user_time00"), "\xEF\xBC\x91'\xEF\xBC\x92\xEF\xBC\x93\"\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96");
    EXPECT_EQ(text("_sc_user_time01"),
              "\xEF\xBC\x99\xEF\xBC\x99'\xEF\xBC\x95\xEF\xBC\x99\"\xEF\xBC\x99\xEF\xBC\x99\xEF\xBC\x99");
    const std::string dash = "\xE2\x80\x95'\xE2\x80\x95\xE2\x80\x95\"\xE2\x80\x95\xE2\x80\x95\xE2\x80\x95";
    EXPECT_EQ(text("_sc_user_time02"), dash);
    // A frame is not the position plus one: entry 0 has frame 1, entry 2 has 2 and entry 16 has
    // 11.
    EXPECT_EQ(layer.number("course_select00"), 11);
    EXPECT_EQ(layer.number("course_select01"), 12);
    EXPECT_EQ(layer.number("course_select02"), 13);
    // Row 11 of a page from entry 16 of 25 is entry 2: RingLeft.
    EXPECT_EQ(layer.number("course_select11"), 2);
    EXPECT_EQ(text("_sc_user_time11"), dash);

    fill_ta_confirm_page(layer, ctx, 25);  // outside the list: from entry 0
    EXPECT_EQ(layer.number("course_select00"), 1);
}

TEST_F(TaConfirmPage, RanksShowOnlyWithACardIn) {
    FlowTaRecord record;
    record.time = 90000;
    ctx.card.cars[0].time_attack = {{"C1In", record}};
    FlowTaRankEntry entry;
    entry.time = 90000;
    entry.car = 0;
    entry.player_car = "PLC_FD3S";
    // The entry agrees with the car's own record in course, time, car index and player_car.
    ctx.card.ta_ranking = {{"C1In", {entry}}};
    fill_ta_confirm_page(layer, ctx, 0);
    EXPECT_EQ(text("_sr_rank_to00_00"), "1");
    EXPECT_EQ(text("_sr_rank_ca00_00"), "1");
    // The record and ranking stay in the context and the layer is the same, so an empty text
    // proves that the second fill overwrote the "1".
    ctx.card_in = false;
    fill_ta_confirm_page(layer, ctx, 0);
    EXPECT_EQ(text("_sr_rank_to00_00"), "") << "the unranked text (no message database here)";
}

}  // namespace
}  // namespace vl
