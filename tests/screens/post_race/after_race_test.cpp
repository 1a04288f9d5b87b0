/*
 * Checks the functions that name the next screen after a race, after the results and on entry to
 * the versus mode, with the versus ramp, course and area tables. Each test fills a session as a
 * finished race would leave it and compares the returned screen name. Some deciders also change
 * the session, raising the level or recording a tutorial, so the order of calls on one context
 * matters and later calls see what earlier ones did. The operator settings are shared by the
 * process, and the test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive/drive_lookup.h"
#include "flow/card/menu_session.h"
#include "net/pb.h"
#include "net/versus_messages.h"
#include "screens/post_race/after_race.h"
#include "screens/attract/test_settings.h"

namespace vl {
namespace {

bool has_tutorial(const FlowContext& ctx, int id) {
    const auto& seen = ctx.card.confirmed_tutorials;
    return std::find(seen.begin(), seen.end(), id) != seen.end();
}

// A context after a race's result was applied: no title offered yet, the full-tune notice already seen.
FlowContext applied_context(uint8_t mode) {
    FlowContext ctx;
    ctx.mode = mode;
    ctx.pending_title.clear();
    // 26 stands for the full-tune notice; left out, that notice would come up in place of the
    // screens the tests expect.
    ctx.card.confirmed_tutorials = {26};
    return ctx;
}

// A story race just applied to the card's first car (a stock car).
FlowContext story_context(int level, int clear_count, bool first_clear) {
    FlowContext ctx = applied_context(1);
    FlowCar& car = ctx.card.cars.at(0);
    // A car without tune steps or items leaves the tune-up, ticket and reward rules to whatever
    // the test adds.
    car.tune_power = car.tune_handling = 0;
    car.items.clear();
    car.level = level;
    // This is the count after the race: 10 with a first clear means that the race reached the mark
    // of 10.
    car.story.st_clear_count = clear_count;
    ctx.result.story = true;
    ctx.result.story_first_clear = first_clear;
    ctx.result.story_won = first_clear;
    ctx.result.story_episode_no = 4;
    return ctx;
}

// The decider itself raises the level and keeps the old one in level_before. The later step of the
// chain, asked afterwards, goes on to the results without raising it again.
TEST(LevelUpAndHonours, AStoryClearMarkRaisesTheLevelOnce) {
    FlowContext ctx = story_context(5, 10, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(levelup_and_honor_next(ctx), "level_up");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flow: level 5 -> 6 ("), std::string::npos) << log;
    EXPECT_NE(log.find(", 10 episodes cleared)\n"), std::string::npos) << log;
    EXPECT_EQ(ctx.card.cars[0].level, 6);
    EXPECT_EQ(ctx.level_before, 5);
    EXPECT_EQ(levelup_and_honor_after_titles(ctx), "run_result");
}

// At 74 a mark changes nothing and level_before keeps its -1. A car above that is brought back to
// 74, and since its level changed, the level-up screen is shown for it too. Eleven clears are no
// mark, so the level stays.
TEST(LevelUpAndHonours, TheLevelStopsAt74AndComesBackToIt) {
    FlowContext top = story_context(74, 10, true);
    EXPECT_EQ(levelup_and_honor_next(top), "run_result");
    EXPECT_EQ(top.card.cars[0].level, 74);
    EXPECT_EQ(top.level_before, -1);

    FlowContext above = story_context(80, 10, true);
    EXPECT_EQ(levelup_and_honor_next(above), "level_up");
    EXPECT_EQ(above.card.cars[0].level, 74);

    FlowContext no_mark = story_context(5, 11, true);
    EXPECT_EQ(levelup_and_honor_next(no_mark), "run_result");
    EXPECT_EQ(no_mark.card.cars[0].level, 5);
}

// Asking does not record the notice, so it stays due for both deciders until the card holds 26.
// Without a card it is skipped.
TEST(LevelUpAndHonours, TheFullTuneNoticeIsDueOncePerCardWithACardOnly) {
    FlowContext ctx = story_context(5, 11, false);
    ctx.card.confirmed_tutorials.clear();
    EXPECT_EQ(levelup_and_honor_next(ctx), "full_tune_popup");
    EXPECT_EQ(levelup_and_honor_last(ctx), "full_tune_popup");
    EXPECT_FALSE(has_tutorial(ctx, 26)) << "the deciders only look";
    ctx.card_in = false;
    EXPECT_EQ(levelup_and_honor_next(ctx), "run_result");

    ctx.card_in = true;
    // The notice is still due here, so this shows that a special title in stock goes before it.
    ctx.special_title_stock = {"Special"};
    EXPECT_EQ(levelup_and_honor_after_titles(ctx), "special_get");
}

// The first call answers with the unlock and leaves the level alone. The second is made on the
// same context and no longer finds the unlock, so the level-up that was waiting behind it comes
// through.
TEST(LevelUpAndHonours, GhostUnlocksComeBeforeTheLevelUp) {
    FlowContext ctx = applied_context(3);
    FlowCar& car = ctx.card.cars.at(0);
    car.level = 10;
    car.ghost_defeated = 30;  // after the race, which defeated one
    ctx.result.ghost = true;
    ctx.result.ghost_defeated = 1;
    ctx.unlock_states[1] = 1;  // the second rival slot is still locked on the server
    EXPECT_EQ(levelup_and_honor_next(ctx), "ghost_vs_unlock");
    EXPECT_EQ(car.level, 10);
    EXPECT_EQ(levelup_and_honor_next(ctx), "level_up") << "30 defeats is a level mark";
    EXPECT_EQ(car.level, 11);
}

// A best of 21 with a gain of 2 means that the race started from a best of 19.
TEST(LevelUpAndHonours, VersusBestStarsRaiseTheLevel) {
    FlowContext ctx = applied_context(4);
    ctx.card.cars.at(0).level = 20;
    ctx.card.cars[0].vs.star_count_max = 21;
    ctx.result.versus = true;
    ctx.result.vs_max_gain = 2;
    EXPECT_EQ(levelup_and_honor_next(ctx), "level_up");
    EXPECT_EQ(ctx.card.cars[0].level, 21);
    ctx.card_in = false;
    ctx.car_index = -1;  // no card car: no level-up
    EXPECT_EQ(levelup_and_honor_next(ctx), "run_result");
}

// Walks the story road from the race until it leaves the story's own screens.
std::vector<std::string> story_road(FlowContext& ctx) {
    // The screens that the story road continues from. A name outside this list ends the walk.
    const std::vector<std::string> story = {"race", "tune_up", "set_parts", "story_finish", "story_ending",
                                            "story_ending_event", "get_bgm", "get_meter", "get_ticket", "tune_tutorial"};
    std::vector<std::string> road;
    std::string at = "race";
    // The screen that ends the walk is recorded too, so the last entry is where the road leaves
    // the story. The guard stops the walk after 20 steps should the screens ever lead in a circle.
    for (int guard = 0; guard < 20 && std::find(story.begin(), story.end(), at) != story.end(); ++guard) {
        at = story_after_race_next(ctx, at);
        road.push_back(at);
    }
    return road;
}

// Two levels earned still give one visit to the tune-up screen. Level 5 and the mark of 10 leave
// the level at 6, where a chain run at every step could have raised it further.
TEST(StoryAfterRace, AWinWithTuneUpsWalksTuneUpPartsFinishAndLevelsOnce) {
    FlowContext ctx = story_context(5, 10, true);
    ctx.result.story_levels = 2;
    ctx.result.story_episode_no = 29;
    const std::vector<std::string> road = story_road(ctx);
    EXPECT_EQ(road, (std::vector<std::string>{"tune_up", "set_parts", "story_finish", "level_up"}));
    EXPECT_EQ(ctx.card.cars[0].level, 6) << "the level-up chain ran once";
}

TEST(StoryAfterRace, TheEndingComesBeforeRewardsAndItsEventUnlessSkipped) {
    // Level 74 is the top, so no level-up can stand in for the screens expected here.
    FlowContext ctx = story_context(74, 200, true);
    ctx.card.cars[0].story.st_consecutive_wins = 200;
    ctx.result.story_episode_no = 99;
    // The second argument is the screen just left, so the road can be asked from any point. A
    // skipped ending leaves out its event and goes directly to the rewards, where the BGM comes
    // before the meter.
    EXPECT_EQ(story_after_race_next(ctx, "race"), "story_finish");
    EXPECT_EQ(story_after_race_next(ctx, "story_finish"), "story_ending") << "even with a meter due";
    EXPECT_EQ(story_after_race_next(ctx, "story_ending"), "story_ending_event");
    EXPECT_EQ(story_after_race_next(ctx, "story_ending_event"), "get_bgm");
    ctx.result.story_ending_skipped = true;
    EXPECT_EQ(story_after_race_next(ctx, "story_ending"), "get_bgm");
    EXPECT_EQ(story_after_race_next(ctx, "get_bgm"), "get_meter");

    // All ten meters owned: no meter, whatever the run of wins.
    for (int id : {2, 3, 5, 6, 29, 30, 31, 32, 33, 34}) ctx.card.cars[0].items.emplace_back(15, id);
    // The BGM screen is the one being left, so with no meter due the road goes on to the results.
    EXPECT_EQ(story_after_race_next(ctx, "get_bgm"), "run_result");
}

// 24 and 10 are the full 34 steps. The tune alone is not enough: the copy differs only in having
// earned no steps in this race, and it gets no ticket.
TEST(StoryAfterRace, TheTicketNeedsTuneUpsEarnedInThisRace) {
    FlowContext earned = story_context(74, 11, false);
    earned.card.cars[0].tune_power = 24;
    earned.card.cars[0].tune_handling = 10;
    earned.result.story_levels = 1;
    EXPECT_EQ(story_after_race_next(earned, "set_parts"), "get_ticket");

    FlowContext none = earned;
    none.result.story_levels = 0;
    EXPECT_EQ(story_after_race_next(none, "set_parts"), "run_result");
}

// This decider records 27 on the card as it answers, so the second identical call already goes on.
// A guest is shown the tutorial but has no card to keep it on, so asking again would not be
// remembered.
TEST(StoryAfterRace, TheTuneTutorialIsShownUntilTheCardConfirmsIt) {
    FlowContext ctx = story_context(74, 11, false);
    EXPECT_EQ(story_after_race_next(ctx, "get_ticket"), "tune_tutorial");
    EXPECT_TRUE(has_tutorial(ctx, 27));
    EXPECT_EQ(story_after_race_next(ctx, "get_ticket"), "run_result");
    EXPECT_EQ(story_after_race_next(ctx, "tune_tutorial"), "run_result");

    FlowContext guest = story_context(74, 11, false);
    guest.card_in = false;
    EXPECT_EQ(story_after_race_next(guest, "get_ticket"), "tune_tutorial");
    EXPECT_FALSE(has_tutorial(guest, 27)) << "nothing is recorded without a card";
}

TEST(AfterRunResult, CopiedCarCustomColourTitleOrContinue) {
    FlowContext ctx;
    EXPECT_EQ(after_run_result(ctx), "continue");

    FlowContext copied;
    // No plays left on a copied car lead to choosing a new one. The stale value 3 is there to show
    // that the decider clears the block before that screen uses it.
    copied.card.cars.at(0).copied_car_plays = 0;
    copied.new_car_value = 3;
    EXPECT_EQ(after_run_result(copied), "new_car");
    EXPECT_EQ(copied.new_car_value, -1) << "the new-car block starts afresh";
    EXPECT_TRUE(copied.new_car_entry[2]) << "the new car replaces the copy";

    FlowContext colour;
    // 149 is play 49 within its hundred, while 148 is one short. The colour also has to have been
    // earned.
    colour.card.cars.at(0).play_count = 149;
    colour.card.cars[0].earned_custom_color = true;
    EXPECT_EQ(after_run_result(colour), "custom_color");
    colour.card.cars[0].play_count = 148;
    EXPECT_EQ(after_run_result(colour), "continue") << "urged from the 49th play of a hundred";

    FlowContext title;
    title.title_after_results = true;
    EXPECT_EQ(after_run_result(title), "title_return");
}

TEST(VersusDeciders, TheWinnerStaysOnlyFirstWithTheOperatorSetting) {
    FlowContext ctx;
    ctx.mode = 4;
    ctx.result.versus = true;
    // Ranks count from 0, so this is first place. The setting, the rank and a versus result are
    // all needed, and each is taken away in turn.
    ctx.race_rank = 0;
    test_settings().wins_and_remains = false;
    EXPECT_FALSE(versus_winner_stays(ctx));
    test_settings().wins_and_remains = true;
    EXPECT_TRUE(versus_winner_stays(ctx));
    EXPECT_EQ(after_run_result(ctx), "versus_win_wait");
    ctx.race_rank = 1;
    EXPECT_FALSE(versus_winner_stays(ctx));
    ctx.race_rank = 0;
    ctx.result.versus = false;
    EXPECT_FALSE(versus_winner_stays(ctx));
    // Other tests share this setting, so it is switched off again.
    test_settings().wins_and_remains = false;
}

// Rank and stars have both changed at first, and the class-up wins. Taking away one reason at a
// time brings up the stars, then the level-up chain, which has nothing to show and ends at the
// results.
TEST(VersusDeciders, AfterARaceClassUpThenStarsThenTheLevelChain) {
    FlowContext ctx = applied_context(4);
    ctx.vs_presence = 22;
    ctx.result.versus = true;
    ctx.result.vs_rank_before = 3;
    ctx.result.vs_rank_after = 4;
    ctx.result.vs_stars_changed = true;
    EXPECT_EQ(versus_after_race_next(ctx), "versus_class_up");
    // The class-up also moves the sync id on by one.
    EXPECT_EQ(ctx.vs_presence, 23);
    ctx.result.vs_rank_after = 3;
    EXPECT_EQ(versus_after_race_next(ctx), "versus_star");
    ctx.result.vs_stars_changed = false;
    EXPECT_EQ(versus_after_race_next(ctx), "run_result");
}

TEST(VersusDeciders, EntryAfterCarDataByThePresenceWord) {
    struct Case {
        int32_t presence;
        int sync_before;
        const char* next;
        int sync_after;
    };
    // In the word, bits from 0 mark nodes that accept challengers, from 8 those present, from 16
    // those racing and from 20 those at sync 1. With bits 9 and 0 set a present node accepts, so
    // the check screen follows and the sync id stays at 100; adding bit 16 turns this into the
    // mode select with sync id 2. The value -1 has every bit set, so it has to be told apart
    // before the bits are read.
    const Case cases[] = {
        {-1, 100, "mode_select", 100},                              // no link: the sync id stays
        {0, 100, "mode_select", 2},                                 // nobody there
        {(1 << 20) | (1 << 9), 0, "wait_intruder", 0},              // a node at sync 1 decides first
        {(1 << 20) | (1 << 9), 2, "intrusion_mode_select", 2},      // ... not while this cabinet is not at 0
        {(1 << 21) | (1 << 8), 0, "wait_intruder", 0},
        {(1 << 9) | 1, 100, "intrusion_check", 100},                // a node accepts challengers
        {(1 << 9) | 1 | (1 << 16), 100, "mode_select", 2},          // ... but someone is racing
        {(1 << 9), 100, "intrusion_mode_select", 100},
        {1, 100, "mode_select", 2},                                 // an accept bit without presence
    };
    for (const Case& c : cases) {
        FlowContext ctx;
        ctx.vs_presence = c.sync_before;
        EXPECT_EQ(entry_after_car_data(ctx, c.presence), c.next) << std::hex << c.presence;
        EXPECT_EQ(ctx.vs_presence, c.sync_after) << std::hex << c.presence;
    }
}

TEST(VersusTables, LinkRampCodes) {
    // Drive ids are looked up by name rather than written as numbers, and the asserts stop the
    // test if a name is not found.
    const int tonbori = drive_ramp_id("Os_Tonbori");
    const int dummy = drive_ramp_id("Os_Dummy01");
    ASSERT_GT(tonbori, 0);
    ASSERT_GT(dummy, 0);
    EXPECT_EQ(vs_link_ramp_of_eramp(tonbori), 26);
    // A ramp without a link code of its own travels as its drive id plus 1000, and the way back
    // takes the 1000 off. Codes run from 0 to 38, so 39 gives -1.
    EXPECT_EQ(vs_link_ramp_of_eramp(dummy), dummy + 1000);
    EXPECT_EQ(vs_link_ramp_of_eramp(-1), -1);
    EXPECT_EQ(vs_eramp_of_link_ramp(dummy + 1000), dummy);
    EXPECT_EQ(vs_eramp_of_link_ramp(26), tonbori);
    EXPECT_EQ(vs_eramp_of_link_ramp(0), drive_ramp_id("C1In_Kandabashi"));
    EXPECT_EQ(vs_eramp_of_link_ramp(39), -1);
    EXPECT_EQ(vs_eramp_of_link_ramp(-1), -1);
    // Every code comes back unchanged, so no two codes share a ramp.
    for (int code = 0; code < 39; ++code) EXPECT_EQ(vs_link_ramp_of_eramp(vs_eramp_of_link_ramp(code)), code) << code;
}

// The codec is installed at start-up: a course record carries the link code and reads back the drive ramp.
TEST(VersusTables, TheLinkCourseRecordCarriesRampCodes) {
    net::VsCourse course;
    course.ramp = drive_ramp_id("Os_Tonbori");
    pb::Message m;
    ASSERT_TRUE(m.parse(course.write().bytes));
    // Field 5 holds the link code 26 and not the drive id, which shows that the conversion took
    // place on writing; reading turns it back.
    EXPECT_EQ(m.si(5, -2), 26);
    EXPECT_EQ(net::VsCourse::read(m).ramp, course.ramp);
}

TEST(VersusTables, AreasItemsCoursesAndRampPicks) {
    // The second argument is a free number that picks within the area. Areas 8 and 1 give the same
    // ramp for both numbers tried, and the largest 32-bit value still lands on a ramp. An area
    // without ramps gives -1.
    EXPECT_EQ(vs_pick_ramp(8, 0), drive_ramp_id("NgR_Marunouchi"));
    EXPECT_EQ(vs_pick_ramp(8, 12345), drive_ramp_id("NgR_Marunouchi"));
    EXPECT_EQ(vs_pick_ramp(9, 7), drive_ramp_id("Os_Tonbori"));
    EXPECT_EQ(vs_pick_ramp(1, 3), drive_ramp_id("N9Out_Kiba"));
    EXPECT_EQ(vs_pick_ramp(1, 0xFFFFFFFFu), drive_ramp_id("N9Out_Kiba"));
    for (int area : {14, 15, 16, 17, -1, 19}) EXPECT_EQ(vs_pick_ramp(area, 0), -1) << area;

    // The course id is not the area number. Area 15 gives 0, the same as area 0, so a 0 alone does
    // not tell them apart.
    EXPECT_EQ(flow_vs_lamp_course_id(0), 0);
    EXPECT_EQ(flow_vs_lamp_course_id(1), 2);
    EXPECT_EQ(flow_vs_lamp_course_id(10), 11);
    EXPECT_EQ(flow_vs_lamp_course_id(13), 15);
    EXPECT_EQ(flow_vs_lamp_course_id(17), 1);
    EXPECT_EQ(flow_vs_lamp_course_id(18), 12);
    EXPECT_EQ(flow_vs_lamp_course_id(15), 0);

    int offered = 0;
    // The way from item to area and back has to hold for offered items; the others are skipped.
    // The count of 14 below keeps the loop from passing with nothing checked.
    for (int item = 0; item < 20; ++item) {
        if (!vs_item_offered(item)) continue;
        ++offered;
        EXPECT_EQ(vs_item_of_area(vs_area_of_item(item)), item) << item;
    }
    EXPECT_EQ(offered, 14);
    EXPECT_EQ(vs_area_of_item(0), -1);
    EXPECT_EQ(vs_area_of_item(2), 17);
    EXPECT_EQ(vs_area_of_item(13), 18);
    EXPECT_EQ(vs_area_of_item(17), -1);
    // An area that has no item gives 0, and item 0 in turn has no area.
    EXPECT_EQ(vs_item_of_area(15), 1);
    EXPECT_EQ(vs_item_of_area(19), 0);
    // This takes the link code, not the drive id: 26 is the code of the ramp that area 9 picks
    // above.
    EXPECT_EQ(vs_area_of_ramp(26), 9);
    EXPECT_EQ(vs_area_of_ramp(37), 18);
}

}  // namespace
}  // namespace vl
