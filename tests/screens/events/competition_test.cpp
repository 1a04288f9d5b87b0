// The competition and Koshien screens over small scripted layouts (dummy GPU backend): the values they give
// their movies, their pace from entry to the next screen, and what they write into the card and the menu
// session. Plus their arithmetic: Japan-time dates, the brake game's zones, the Koshien days left.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/folders.h"
#include "data/msgdb.h"
#include "fixtures/competition_screen_files.h"
#include "fixtures/game_server.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"
#include "flow/results/ghost_ramps.h"
#include "flow/server/server_events.h"
#include "flow/server/server_koshien.h"
#include "flow/server/server_session.h"
#include "net/client.h"
#include "platform/gfx.h"
#include "screens/events/competition.h"
#include "screens/ghost/ghost.h"
#include "screens/events/koshien.h"
#include "screens/attract/zenichi.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// Input for a single tick with one key newly pressed. The array is indexed by the key's enum
// value, and the other entries keep their defaults.
FlowInput press(FlowKey key) {
    FlowInput in;
    in.pressed[static_cast<int>(key)] = 1;
    return in;
}

// The event clock of these tests. Spans such as the days left to a round end are measured from
// this value, so they don't depend on the day the tests run.
uint64_t fixed_now() { return 1'000'000; }

// Each test gets its own game folder, a card with one car and a fixed clock. Screens are driven by
// hand: enter() opens one, then ticks() or walk() advance it frame by frame while the test reads
// and writes the fields of its movies.
class CompetitionScreens : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(dir.path());
        // A screen takes another path when its movie is missing, so the movies the tests need are
        // written up front. Tests of the missing case remove a file again.
        for (const char* name :
             {"B074_03_01_WHOLE_1ST_TITLE00", "B074_02_TUTORIAL", "B071_04_04_TUTORIAL", "B175_01_TUTORIAL01",
              "B074_04_01_RACE00", "B074_04_02_GETPARTS00", "B175_02_01_KOSHIEN_TITLE00", "B175_02_01_KOSHIEN_FINAL00",
              "B175_03_03_SELECTOR00", "B175_02_02_CHALLENGE_SEL00", "B074_03_02_CHALLENGE_SEL00"})
            test::write_menu_layer_movie(dir.path(), std::string("DRIVE/ghost_battle/") + name);
        test::write_msgdb(dir.path(), test::competition_messages());
        // The messages are held in memory, so the reload is needed before text written to the new
        // folder can be seen.
        msgdb_reload();
        zenichi_load_text(test::competition_zenichi_text());  // event 1: plates 1..4, ids 1..4
        set_event_clock(fixed_now);
        flow.context.card = FlowCard::new_card(0, 0);
        flow.context.card.cars.emplace_back();
        flow.context.car_index = 0;
    }
    // The clock, the game root and the messages are global to the process. The root is reset
    // before the reload, otherwise the messages would be read from this test's folder again.
    void TearDown() override {
        set_event_clock(nullptr);
        set_game_root("");  // no override: the folder follows ORVT_ROOT again
        msgdb_reload();
        gfx::shutdown();
    }

    // Makes the screen through the registry, as the flow does by name, and runs its enter step.
    // Values a screen sets on entry can be read before any tick.
    std::unique_ptr<FlowScreen> enter(const std::string& name) {
        bool found = false;
        std::unique_ptr<FlowScreen> screen = make_flow_screen(name, &found);
        EXPECT_TRUE(found) << name;
        screen->enter(flow);
        return screen;
    }
    // The screen's n-th layer drawn now.
    static MenuLayer& layer(FlowScreen& screen, size_t n = 0) {
        std::vector<MenuLayer*> list;
        screen.layers(list);
        // The expectation only records a failure and goes on, so at() is what stops an index past
        // the end, by throwing.
        EXPECT_GT(list.size(), n);
        return *list.at(n);
    }
    static std::string text(MenuLayer& l, const std::string& field) { return l.movie_player->texts[field]; }
    // Ticks until the screen names the next one; the name and the tick (0 = the first) that named it.
    std::pair<std::string, int> walk(FlowScreen& screen, int max, const FlowInput& in = {}) {
        // The bound is inclusive: with max 5 the screen is ticked up to six times, and a result of
        // 1 means that the second tick named the next screen. The frame counter moves on even for
        // the tick that ends the walk.
        for (int d = 0; d <= max; ++d) {
            std::string next = screen.tick(flow, in);
            ++flow.frame;
            if (!next.empty()) return {next, d};
        }
        // An empty name tells the caller that the screen was still running after the last tick
        // allowed.
        return {"", max};
    }
    // Unlike walk(), this ignores a next screen named on the way, so callers use it for spans in
    // which the screen is expected to stay.
    void ticks(FlowScreen& screen, int n, const FlowInput& in = {}) {
        for (int i = 0; i < n; ++i) {
            screen.tick(flow, in);
            ++flow.frame;
        }
    }

    // Declared before the flow, so it is destroyed after it: the folder is there for as long as
    // the flow is.
    test::TempDir dir;
    Flow flow;
};

// Weekdays count from Sunday as 0, which makes Wednesday 3 and Saturday 6.
TEST(EventDates, JapanTimeCivilDatesAndWeekdays) {
    // 2026-03-01 01:00 UTC is Sunday 10:00 in Japan; 2026-03-08 14:05 UTC is Sunday 23:05.
    const JstTime a = jst_time(1772326800), b = jst_time(1772978700);
    EXPECT_EQ(a.year, 2026);
    EXPECT_EQ(a.month, 3);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.hour, 10);
    EXPECT_EQ(a.minute, 0);
    EXPECT_EQ(a.weekday, 0);
    EXPECT_EQ(b.day, 8);
    EXPECT_EQ(b.hour, 23);
    EXPECT_EQ(b.minute, 5);
    EXPECT_EQ(b.weekday, 0);
    // The Japan day starts 9 hours before UTC's: 1999-12-31 15:00 UTC is 2000-01-01 0:00, a Saturday.
    const JstTime y2k = jst_time(946652400);
    EXPECT_EQ(y2k.year, 2000);
    EXPECT_EQ(y2k.month, 1);
    EXPECT_EQ(y2k.day, 1);
    EXPECT_EQ(y2k.weekday, 6);
    // 2000 is divisible by 400 and so has a 29 February, although most century years do not.
    const JstTime leap = jst_time(951782400);  // 2000-02-29 09:00 JST
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    // Nine hours on, the value is -7600 seconds, so the day has to be rounded down to the one
    // before 1970-01-01. Rounding towards zero would give the wrong day and a negative hour; 86400
    // - 7600 = 78800 seconds is 21:53:20.
    const JstTime before = jst_time(-40000);  // 1969-12-31 21:53:20 JST, a Wednesday
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.day, 31);
    EXPECT_EQ(before.hour, 21);
    EXPECT_EQ(before.minute, 53);
    EXPECT_EQ(before.weekday, 3);
    EXPECT_EQ(minutes_text(5), "05");
    EXPECT_EQ(minutes_text(42), "42");
}

TEST(EventScreenTables, BrakeZonesBackgroundsAndRoundSelectors) {
    const OcmZones z9 = ocm_brake_zones(9), z2 = ocm_brake_zones(2), z7 = ocm_brake_zones(7);
    EXPECT_EQ((std::vector<int>{z9.zone03, z9.zone02, z9.zone01}), (std::vector<int>{184, 152, 72})) << "row 0";
    EXPECT_EQ((std::vector<int>{z2.zone03, z2.zone02, z2.zone01}), (std::vector<int>{352, 32, 32}));
    EXPECT_EQ((std::vector<int>{z7.zone03, z7.zone02, z7.zone01}), (std::vector<int>{256, 40, 112}));
    // A negative course does not index the table: it gets the same row as course 9.
    EXPECT_EQ(ocm_brake_zones(-1).zone03, 184);
    // Areas 15 and 19 both give background 0, while 18 and 12 have their own.
    EXPECT_EQ(ocm_title_background(15), 0);
    EXPECT_EQ(ocm_title_background(18), 11);
    EXPECT_EQ(ocm_title_background(12), 13);
    EXPECT_EQ(ocm_title_background(19), 0);
    // Indexed by round: rounds 0 and 1 share selector 0, and from round 4 on it stays at 3. A
    // negative round is treated like round 0.
    const int selectors[7] = {0, 0, 1, 2, 3, 3, 3};
    for (int round = 0; round <= 6; ++round) EXPECT_EQ(koshien_round_selector(round), selectors[round]) << round;
    EXPECT_EQ(koshien_round_selector(-2), 0);
    // 90000 seconds are one whole day of 86400 and an hour, so the text is 1, padded with a space
    // to two characters. The 3600 seconds below hold no whole day and give 0.
    const KoshienDaysLeft long_left = koshien_days_left(1000 + 90000, 1000, 0);
    EXPECT_EQ(long_left.selector, 0);
    EXPECT_EQ(long_left.days, " 1");
    const KoshienDaysLeft short_left = koshien_days_left(1000 + 3600, 1000, 1);
    EXPECT_EQ(short_left.selector, 3);
    EXPECT_EQ(short_left.days, " 0");
    // An end of 0 lies before the current time of 1000. The result must be 0 and not a difference
    // that has wrapped round to a huge number.
    EXPECT_EQ(koshien_days_left(0, 1000, 0).seconds, 0) << "no round end";
}

// The car shown starts as the player's own and takes over what the pick sets. The plate and the
// window sticker are cleared, so the rival does not appear with the player's.
TEST(EventChallengeCar, TheTargetsModelTakesNoColourTheSameModelKeepsIt) {
    FlowCar own;
    own.player_car = "PLC_A";
    own.color = 5;
    own.plate = "12-34";
    own.window_sticker = "X";
    FlowGhostPick pick;
    pick.player_car = "PLC_A";
    pick.tune_power = 7;
    pick.region_id = 13;
    pick.country = "JPN";
    FlowCar same = ghost_shown_car(pick, own);
    EXPECT_EQ(same.color, 5);
    EXPECT_EQ(same.tune_power, 7);
    EXPECT_EQ(same.tune_handling, own.tune_handling) << "-1 keeps the car's own";
    EXPECT_TRUE(same.plate.empty());
    EXPECT_TRUE(same.window_sticker.empty());
    EXPECT_EQ(same.region_id, 13);
    // Colour 5 was chosen for PLC_A. On another model it is dropped, which the value -1 records.
    pick.player_car = "PLC_B";
    const FlowCar other = ghost_shown_car(pick, own);
    EXPECT_EQ(other.player_car, "PLC_B");
    EXPECT_EQ(other.color, -1);
}

// With four cars, cars 1 and 2 trade places: car 1 takes view slot 2 and car 2 takes slot 1. With
// two or three cars each keeps the slot of its own number.
TEST(GhostVsIntro, FourCarsExchangeTheFirstTwoRivalsSlots) {
    struct Case {
        int cars;
        std::vector<int> slots;  // of cars 0..cars-1
    };
    const Case cases[] = {{2, {0, 1}}, {3, {0, 1, 2}}, {4, {0, 2, 1, 3}}};
    for (const Case& c : cases)
        for (int i = 0; i < c.cars; ++i) EXPECT_EQ(ghost_vs_view_slot(i, c.cars), c.slots[size_t(i)]) << c.cars << " cars, car " << i;
}

TEST_F(CompetitionScreens, CompetitionTitleShowsResultPlatesAndDatesForAFixedTime) {
    FlowContext& ctx = flow.context;
    ctx.competition_id = 1;
    ctx.competition_area = 18;
    // The movie gets the sign and the size apart: -1250 becomes flg_minus 1 and an advantage of
    // 1250.
    ctx.competition_result = -1250;
    ctx.competition_rank = 3;
    ctx.competition_from = 1772326800;
    ctx.competition_to = 1772978700;
    // Item category 17 holds the name plates. The event's plates have ids 1 to 4 and are numbered
    // from 0 on screen, so id 1 lights n_plate_st00.
    ctx.card.cars[0].items.emplace_back(17, 1);  // plate 0 is owned
    // The capture has to start before the screen is entered, because the log lines checked below
    // are written during entry.
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_ocm_title");
    const std::string log = testing::internal::GetCapturedStderr();
    MenuLayer& l = layer(*screen);
    EXPECT_EQ(l.number("select_bg00"), 11);
    EXPECT_EQ(l.number("flg_minus"), 1);
    EXPECT_EQ(l.number("whole_1st_adv00"), 1250);
    EXPECT_EQ(l.number("whole_1st_rank00"), 3);
    EXPECT_EQ(l.number("n_plate_st00"), 1);
    EXPECT_EQ(l.number("n_plate_st01"), 0);
    // The end of the span leaves out the year, and both times are Japan time.
    EXPECT_EQ(text(l, "whole_1st_date_text00"), "2026/3/1(Sun) 10:00-3/8(Sun) 23:05");
    EXPECT_TRUE(has(log, "flow: B074_3_1: qualifying, area 18, result=-1250, rank=3\n")) << log;
    EXPECT_TRUE(has(log, "flow: B074_3_1: event 1, name plates [1 (owned), 2, 3, 4], date \"2026/3/1(Sun)")) << log;
    // A missing title picture is only logged; the screen still runs to its normal end.
    EXPECT_TRUE(has(log, "flow: no texture " + dir.path() + "/data_jp/menu/Zenichi/title_txt/title_a.nut")) << log;

    const auto [next, d] = walk(*screen, 400);
    EXPECT_EQ(next, "ghost_ocm_challenge");
    EXPECT_EQ(d, 342);
}

// With no result, flg_minus takes a third value, 2, beside 1 for a negative one. An event missing
// from the table still opens the screen, with no plates and an empty date.
TEST_F(CompetitionScreens, CompetitionTitleWithoutResultOrConfiguredEvent) {
    FlowContext& ctx = flow.context;
    ctx.competition_id = 2;  // not in the event table
    ctx.competition_area = 15;
    ctx.competition_running = true;
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_ocm_title");
    const std::string log = testing::internal::GetCapturedStderr();
    MenuLayer& l = layer(*screen);
    EXPECT_EQ(l.number("whole_1st_yh_sel00"), 1);
    EXPECT_EQ(l.number("select_bg00"), 0);
    EXPECT_EQ(l.number("flg_minus"), 2);
    EXPECT_EQ(l.number("whole_1st_rank00"), 0);
    // A field that nobody has written reads as NaN, which tells it apart from one set to 0.
    EXPECT_TRUE(std::isnan(l.number("whole_1st_adv00"))) << "no result leaves the advantage alone";
    for (const char* key : {"n_plate_st00", "n_plate_st01", "n_plate_st02", "n_plate_st03"}) EXPECT_EQ(l.number(key), 0);
    EXPECT_TRUE(has(log, "event 2 (not in ZenichiConfig.lua), name plates [], date \"\"\n")) << log;
}

TEST_F(CompetitionScreens, TutorialsConfirmByGasOrByTheirEnd) {
    // Phase 4 selects scene 2 of the movie and is confirmed on the card as tutorial 10.
    flow.context.competition_phase = 4;
    testing::internal::CaptureStderr();
    auto ocm = enter("ghost_ocm_tutorial");
    EXPECT_EQ(layer(*ocm).number("scene_type_sel00"), 2);
    ticks(*ocm, 3);
    // Gas closes the tutorial early. The next screen does not come at once but within the 92 ticks
    // that the closing may take.
    ocm->tick(flow, press(FlowKey::gas));
    ++flow.frame;
    const auto [next, d] = walk(*ocm, 200);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(next, "ghost_ocm_title");
    EXPECT_LE(d, 91);
    EXPECT_TRUE(has(log, "flow: B074_5: tutorial 10 confirmed (gas)\n")) << log;
    EXPECT_EQ(flow.context.card.confirmed_tutorials.back(), 10);

    // The revenge tutorial over a movie that never reports its end: closed at 1800, gone soon after.
    auto revenge = enter("ghost_revenge_tutorial");
    const auto [after, at] = walk(*revenge, 2000);
    EXPECT_EQ(after, "ghost_list");
    EXPECT_GE(at, 1801);
    EXPECT_LE(at, 1800 + 91);
    EXPECT_EQ(flow.context.card.confirmed_tutorials.back(), 22);

    // The Koshien tutorial of round 3 has its own movie; without a movie a tutorial confirms nothing.
    flow.context.koshien_round = 3;
    auto koshien = enter("ghost_koshien_tutorial");
    EXPECT_EQ(layer(*koshien).name, "DRIVE/ghost_battle/B175_01_TUTORIAL01");
    flow.context.koshien_round = 1;
    auto missing = enter("ghost_koshien_tutorial");
    EXPECT_EQ(walk(*missing, 5), (std::pair<std::string, int>("ghost_koshien_title", 1)));
    EXPECT_EQ(flow.context.card.confirmed_tutorials.back(), 22) << "tutorial 55 is not confirmed";
}

// The test plays the movie's part: it sets the fields that the running movie would set, and checks
// how the screen answers. The order is brake refused, brake taken, result read, prize shown, next
// screen.
TEST_F(CompetitionScreens, BrakeGameBrakesOnceAwardsTheSlotsPlateAndLeaves) {
    FlowContext& ctx = flow.context;
    ctx.competition_id = 1;
    ctx.competition_course = 9;
    ctx.competition_before_brake_point = 321;
    // Slots run against the plates: plate p sits in slot 3 - p. Id 3 is plate 2 and therefore
    // belongs to slot 1.
    ctx.card.cars[0].items.emplace_back(17, 3);
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_ocm_minigame");
    MenuLayer& race = layer(*screen, 0);
    EXPECT_EQ(race.number("select_course00"), 9);
    EXPECT_EQ(race.number("prize_zone03"), 184);
    EXPECT_EQ(race.number("prize_zone01"), 72);
    EXPECT_EQ(race.number("before_brake_point"), 321);
    EXPECT_EQ(race.number("n_plate_st01"), 1) << "plate 2 (id 3, owned) sits in slot 1";
    EXPECT_EQ(race.number("n_plate_st03"), 0);

    ticks(*screen, 4);
    // The key counts only while the movie has enable_brake set. Until then car_stop00 must stay
    // unwritten.
    screen->tick(flow, press(FlowKey::brake));  // braking not allowed yet
    ++flow.frame;
    EXPECT_TRUE(std::isnan(race.number("car_stop00")));
    race.set("enable_brake", 1.0);
    screen->tick(flow, press(FlowKey::brake));
    ++flow.frame;
    EXPECT_EQ(race.number("car_stop00"), 1);
    // Cleared by hand so that a second stop would be visible as a new 1.
    race.set("car_stop00", 0.0);
    screen->tick(flow, press(FlowKey::brake));
    ++flow.frame;
    EXPECT_EQ(race.number("car_stop00"), 0) << "the car stops once";

    // The run's result is read once flg_anime is 2. Slot 3 is plate 0, which is item id 1, and
    // brake point 87 goes into the context.
    race.set("flg_anime", 2.0);
    race.set("get_brake_point", 87.0);
    race.set("get_plate_num", 3.0);
    screen->tick(flow, {});
    ++flow.frame;
    EXPECT_EQ(ctx.competition_brake_point, 87);
    EXPECT_TRUE(ctx.card.cars[0].has_item(17, 1)) << "slot 3 holds plate 0";
    // Points gained decide where the screen leads: with any trophies the next one is ghost_trophy.
    ctx.result.trophies_gained = 2;
    const auto [next, d] = walk(*screen, 700);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(next, "ghost_trophy");
    // The prize part takes up to 600 ticks here, and leaving takes about 40 more, close to the 39
    // measured after a skip in the next test.
    EXPECT_GE(d, 600 + 39);
    EXPECT_LE(d, 600 + 41);
    EXPECT_TRUE(has(log, "flow: B074_4_1: pattern 9 (zones 184 / 152 / 72), before_brake_point 321\n")) << log;
    EXPECT_TRUE(has(log, ": B074_4: brake point 87, plate 0 (item 1)\n")) << log;
    // The plate must be on the car a single time, however many ticks the prize part lasted.
    EXPECT_EQ(std::count(ctx.card.cars[0].items.begin(), ctx.card.cars[0].items.end(), std::make_pair(17, 1)), 1);
}

TEST_F(CompetitionScreens, BrakeGameSlotOutOfRangeSkipAndMissingMovie) {
    FlowContext& ctx = flow.context;
    ctx.competition_id = 1;
    testing::internal::CaptureStderr();
    auto beyond = enter("ghost_ocm_minigame");
    ticks(*beyond, 4);
    // Slots go from 0 to 3, so 4 names no plate: nothing is added to the car and the log gives
    // plate -1.
    layer(*beyond).set("flg_anime", 2.0);
    layer(*beyond).set("get_plate_num", 4.0);
    ticks(*beyond, 1);
    EXPECT_TRUE(ctx.card.cars[0].items.empty());

    auto skipped = enter("ghost_ocm_minigame");
    ticks(*skipped, 4);
    // As with the brake, the view key skips only while the movie allows it. With no prize to show,
    // the screen leaves at tick 39.
    layer(*skipped).set("enable_skip", 1.0);
    skipped->tick(flow, press(FlowKey::view));
    ++flow.frame;
    const auto [next, d] = walk(*skipped, 100);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(log, "plate -1 (item -1)")) << log;
    EXPECT_TRUE(has(log, "B074_4_1: skipped")) << log;
    EXPECT_EQ(ctx.competition_brake_point, 0) << "the skip leaves the brake point of the first run";
    EXPECT_FALSE(next.empty());
    EXPECT_EQ(d, 39);

    // Without its movie the game gives nothing and goes on at once; trophy points still lead to the trophy.
    std::filesystem::remove(dir.path() + "/data_jp/flash/DRIVE/ghost_battle/B074_04_01_RACE00.LMD");
    ctx.result.trophies_gained = 1;
    auto none = enter("ghost_ocm_minigame");
    EXPECT_EQ(walk(*none, 5), (std::pair<std::string, int>("ghost_trophy", 1)));
}

TEST_F(CompetitionScreens, BrakeGameRunThatNeverEndsGivesTheLastSlotAtBrakePointZero) {
    FlowContext& ctx = flow.context;
    ctx.competition_id = 1;
    auto screen = enter("ghost_ocm_minigame");
    // Two ticks more than the limit of 3600, so the cut-off has been handled. No slot was
    // reported, which counts as slot 0, and 3 - 0 gives plate 3 with item id 4.
    ticks(*screen, 3602);
    EXPECT_TRUE(ctx.card.cars[0].has_item(17, 4)) << "slot 0 holds plate 3";
    EXPECT_EQ(ctx.competition_brake_point, 0) << "a run cut off at 3,600 frames stops at brake point 0";
}

TEST_F(CompetitionScreens, KoshienTitleRoundThreeWithShopsAndDaysLeft) {
    FlowContext& ctx = flow.context;
    ctx.koshien_id = 12;
    ctx.koshien_round = 3;
    // The movie takes the size in tenths, cut and not rounded: 257 becomes 25, with the sign in
    // flg_minus00.
    ctx.koshien_result = -257;
    ctx.koshien_round_end = fixed_now() + 3600;
    // The entry with the true flag is the player's own shop. It is left out of the rivals, so
    // three shops give two names and Third moves up to the second place.
    ctx.koshien_record.shops = {{"JPN1", "First", 0, 0, false}, {"JPN0123", "Own", 0, 0, true}, {"JPN3", "Third", 0, 0, false}};
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_koshien_title");
    const std::string log = testing::internal::GetCapturedStderr();
    MenuLayer& l = layer(*screen);
    EXPECT_EQ(l.number("koshien_yh_sel00"), 2);
    EXPECT_EQ(l.number("plate_type00"), 1);
    EXPECT_EQ(l.number("scroll_type00"), 1);
    EXPECT_EQ(l.number("koshien_adv00"), 25);
    EXPECT_EQ(l.number("flg_minus00"), 1);
    EXPECT_EQ(l.number("no_num"), 12);
    EXPECT_EQ(l.number("rival_num00"), 2);
    EXPECT_EQ(text(l, "ctg_rival_store00"), "First");
    EXPECT_EQ(text(l, "ctg_rival_store01"), "Third");
    // 3600 seconds remain, the same case as in the table test: selector 3 and no whole day.
    EXPECT_EQ(l.number("koshien_date_sel00"), 3);
    EXPECT_EQ(text(l, "koshien_date_text00"), " 0");
    EXPECT_TRUE(has(log, "flow: B175_2_1: result -257, 3600 s left, 3 shops (2 rivals)\n")) << log;
    EXPECT_TRUE(has(log, "flow: B175_2_1: round 3, 2 s\n")) << log;
    // 2 seconds at 60 ticks make 120, and 42 ticks of leaving give 162.
    EXPECT_EQ(walk(*screen, 400), (std::pair<std::string, int>("ghost_koshien_challenge", 162)));
}

TEST_F(CompetitionScreens, KoshienTitleOfTheFinalPlaysOnlyItsMovie) {
    flow.context.koshien_round = 4;
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_koshien_title");
    const std::string log = testing::internal::GetCapturedStderr();
    MenuLayer& l = layer(*screen);
    EXPECT_EQ(l.name, "DRIVE/ghost_battle/B175_02_01_KOSHIEN_FINAL00");
    // NaN shows that the final's movie gets none of the values the other rounds are given.
    EXPECT_TRUE(std::isnan(l.number("koshien_yh_sel00")));
    EXPECT_TRUE(has(log, "flow: B175_2_1_final: round 4, 5 s\n")) << log;
    EXPECT_FALSE(has(log, "flow: B175_2_1: result")) << log;
    // 5 seconds are 300 ticks, and with the same 42 as in the other rounds the result is 342.
    EXPECT_EQ(walk(*screen, 400).second, 342);
}

// The own car has no entry in the record yet. The screen works out what this race adds and
// compares it with the other cars' entries, without storing it.
TEST_F(CompetitionScreens, KoshienResultShowsTheRaceAppliedAndHighlightsWhatImproved) {
    FlowContext& ctx = flow.context;
    ctx.koshien_id = 12;
    ctx.koshien_round = 2;
    ctx.race_goal = true;
    // Distances are in thousandths of a metre: 800 is shown as +0.80m.
    ctx.lead_first = 800.0f;
    // Car 11 has distance 900, 2 challenges and 1 update. The player's 800, 1 and 1 lose the first
    // two comparisons and tie the third, and a tie is enough for the king icon.
    ctx.koshien_record.entries = {{11, 900, 2, 1}};
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_koshien_result");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ctx.koshien_result_seen);
    MenuLayer& l = layer(*screen);
    EXPECT_EQ(text(l, "_sr_text_distance00"), "+0.80m");
    EXPECT_EQ(l.number("distance_color00"), 1);
    EXPECT_EQ(l.number("king_icon00"), 0) << "car 11 is ahead with 900";
    EXPECT_EQ(l.number("king_icon01"), 0);
    EXPECT_EQ(l.number("king_icon02"), 1) << "one update ties car 11's";
    EXPECT_EQ(l.number("koshien_yh_sel00"), 1);
    EXPECT_TRUE(has(log, "flow: B175_3_3: koshien 12 round 2: raced 0 -> 800, challenges 0 -> 1, updates 0 -> 1\n")) << log;
    // The green frames are checked after a few ticks, and all three light up because each value
    // rose from 0.
    ticks(*screen, 4);
    for (const char* key : {"green_frame_eff00", "green_frame_eff01", "green_frame_eff02"}) EXPECT_EQ(l.number(key), 1) << key;
    EXPECT_TRUE(ctx.koshien_record.entries.size() == 1) << "the session's record is not written";
    // walk() passes the same input on every tick, so gas is pressed throughout and the screen
    // leaves as soon as it accepts the key.
    const auto [next, d] = walk(*screen, 100, press(FlowKey::gas));
    EXPECT_FALSE(next.empty());
    EXPECT_LE(d, 30 + 62);
}

TEST_F(CompetitionScreens, KoshienResultOfARetiredRaceWithoutARecordMovie) {
    FlowContext& ctx = flow.context;
    ctx.race_goal = true;
    // Retiring counts even though race_goal is set as well: no race is logged as applied. Without
    // the record movie there is nothing left to show.
    ctx.race_retired = true;
    std::filesystem::remove(dir.path() + "/data_jp/flash/DRIVE/ghost_battle/B175_03_03_SELECTOR00.LMD");
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_koshien_result");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(has(log, "B175_3_3")) << log;
    EXPECT_EQ(walk(*screen, 5).second, 1) << "on the first tick of the record part";
}

// The round's prize when its movie is missing: the prize part is left out, and the prize is not given.
// A competition whose main draw runs in one cycle (no open or closed span): the challenge names the main
// draw's start, as the server's schedule gives it, as the start of the cycle raced in.
TEST_F(CompetitionScreens, ChallengeInAMainDrawWithoutCyclesNamesTheMainDrawsStart) {
    test::GameServer server;
    add_event_handlers(server);
    // Two days before the fixed time. With the later bounds ahead of it, the current time falls
    // inside the main draw.
    const uint64_t main_from = fixed_now() - 172800;
    server.with_state([&](test::GsState& st) {
        st.blobs["register_system_info"] = pb::Writer().s(12, pb::Writer().u(1, 1).u(2, 1000).u(3, 2000).u(4, main_from)
                                                                 .u(5, fixed_now() + 500000).u(6, fixed_now() + 600000)
                                                                 .bytes)
                                               .bytes;
        st.blobs["load_ghost_competition_info"] = pb::Writer().u(2, 1).u(5, 1).bytes;
    });
    net::Config c;
    c.server = server.url();
    c.async = 0;
    // The session and the schedule are process-wide, so both are cleared before the request;
    // otherwise values left by an earlier test could answer in place of this server.
    net::configure(c);
    server_session_reset();
    event_schedule_reset();
    server_session().car_ids = {7};
    flow.context.card_in = true;
    EXPECT_TRUE(net_competition_info(flow.context));
    // The server is disconnected and the schedule cleared before the screen opens, so the start it
    // shows has to come from what the request left in the context.
    net::configure(net::Config());
    event_schedule_reset();
    server_session_reset();
    auto screen = enter("ghost_ocm_challenge");
    const JstTime t = jst_time(int64_t(main_from));
    const std::string start = std::to_string(t.year) + "/" + std::to_string(t.month) + "/" + std::to_string(t.day) +
                              " " + std::to_string(t.hour) + ":";
    // rfind with position 0 tests for a prefix. The start is 827200, which is 1970/1/10 22:46 in
    // Japan, so the text has to begin with 1970/1/10 22: and the minutes are left open.
    EXPECT_EQ(text(layer(*screen), "sub_txt00").rfind(start, 0), 0u) << text(layer(*screen), "sub_txt00");
}

// A target ramp the ramp table lacks is shown as row 0: its area item and the ramp text of row 0.
TEST_F(CompetitionScreens, ChallengeOfARampTheTableLacksShowsRowZero) {
    std::vector<test::MsgdbMessage> messages = test::competition_messages();
    // The name of ramp row 0. Without this message the check for its text below would have nothing
    // to find.
    messages.push_back({"drive_common_3_0", "Row zero"});
    test::write_msgdb(dir.path(), messages);
    msgdb_reload();
    struct Case {
        const char* screen;
        int ghost_mode;
    };
    for (const Case& c : {Case{"ghost_ocm_challenge", 4}, Case{"ghost_koshien_challenge", 6}}) {
        std::vector<std::pair<std::string, double>> shown;
        // The first pass uses the real ramp of row 0 and the second a name the table lacks. Both
        // must show the same.
        for (const std::string& ramp : {flow_ghost_ramps()[0], std::string("C1In_Nowhere")}) {
            SCOPED_TRACE(std::string(c.screen) + " " + ramp);
            flow.context.ghost_mode = c.ghost_mode;
            flow.context.pick.ramp = ramp;
            auto screen = enter(c.screen);
            std::vector<MenuLayer*> list;
            screen->layers(list);
            // The layer is searched by name because the screen may list several, and their order
            // is not what is tested.
            const auto main = std::find_if(list.begin(), list.end(),
                                           [](MenuLayer* l) { return l->name.find("CHALLENGE_SEL00") != std::string::npos; });
            ASSERT_NE(main, list.end());
            EXPECT_EQ(text(**main, "ramp_name00"), "Row zero");
            const bool koshien = c.ghost_mode == 6;  // only the Koshien movie shows the area item
            // The 0.0 stands in where the movie has no area item: an unset field reads as NaN,
            // which is unequal even to itself and would break the comparison below.
            shown.emplace_back(text(**main, "ramp_name00"), koshien ? (*main)->number("course_icon_select00") : 0.0);
        }
        EXPECT_EQ(shown[0], shown[1]) << c.screen;
    }
}

TEST_F(CompetitionScreens, KoshienPrizeWithoutItsMovieIsNotGiven) {
    test::GameServer server;
    add_event_handlers(server);
    pb::Writer times, prizes;
    times.u(1, 4);
    const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
    // Ten times, 100000 seconds apart, starting 100 seconds before the fixed time. The current
    // time thus lies between the first and the second.
    for (int i = 0; i < 10; ++i) times.u(fields[i], fixed_now() - 100 + uint64_t(i) * 100000);
    // All 11 slots carry the same prize, so the result does not depend on which one is picked.
    for (int slot = 1; slot <= 11; ++slot) prizes.s(slot, pb::Writer().u(1, 27).u(2, 55).bytes);
    server.with_state([&](test::GsState& st) {
        st.blobs["register_system_info"] =
            pb::Writer().s(37, pb::Writer().s(1, times.bytes).s(2, prizes.bytes).u(3, 1).u(4, 1).u(5, 1).bytes).bytes;
    });
    net::Config c;
    c.server = server.url();
    c.async = 0;
    net::configure(c);
    server_session_reset();
    event_schedule_reset();
    std::filesystem::remove(dir.path() + "/data_jp/flash/DRIVE/ghost_battle/B175_03_02_GETPARTS00.LMD");
    testing::internal::CaptureStderr();
    auto screen = enter("ghost_koshien_result");
    const std::string log = testing::internal::GetCapturedStderr();
    int kind = 0, id = 0;
    // Checked so that the missing item below can be put down to the missing movie and not to a
    // round without a prize.
    EXPECT_TRUE(net_koshien_race_prize(kind, id) && kind == 27 && id == 55) << "the round gives the prize";
    net::configure(net::Config());
    event_schedule_reset();
    EXPECT_FALSE(has(log, "B175_3_2")) << log;
    EXPECT_FALSE(flow.context.card.cars[0].has_item(27, 55));
    // With the prize part left out, the record movie is already the first layer on entry, before
    // any tick.
    EXPECT_EQ(layer(*screen).name, "DRIVE/ghost_battle/B175_03_03_SELECTOR00") << "the record follows at once";
}

}  // namespace
}  // namespace vl
