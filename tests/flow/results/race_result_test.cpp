/*
 * Checks what apply_race_result turns a finished race into: counts, story progress, stars, records
 * and ghosts on the card, and the figures left in the context's result. Most tests build a context
 * with finished(), set the few fields that matter, apply the result and read the first car back.
 * Applying again on the same context counts as another race, which several tests use to reach a
 * limit. The tests on GhostRaceFiles work with real files: the race's temporary files must be
 * named and written before the result is applied, which moves them in place, and a later
 * card_write commits them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/disk_faults.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/ghost_files.h"
#include "flow/results/race_result.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A finished race of the card's first car.
FlowContext finished(uint8_t mode, int rank) {
    // Ranks count from 0, so 0 is first place, and -1 means no placing. The default context
    // already carries a card with cars, which the tests reach without adding one. The time is in
    // milliseconds.
    FlowContext ctx;
    ctx.mode = mode;
    ctx.race_done = true;
    ctx.race_goal = true;
    ctx.race_rank = rank;
    ctx.race_time_ms = 90000;
    ctx.race_distance = 12;
    return ctx;
}

// Returns a reference into the context's card, so writes through it change the card itself. It
// must not be kept across an assignment to the whole context. at() throws on a card without cars
// instead of reading outside the list.
FlowCar& car0(FlowContext& ctx) { return ctx.card.cars.at(0); }

TEST(RaceResult, CountsOverridesAndTheCustomColour) {
    FlowContext ctx = finished(4, -1);
    // One race short of the hundredth: the count goes from 99 to 100, and that earns the custom
    // colour.
    car0(ctx).play_count = 99;
    car0(ctx).odometer = 100;
    car0(ctx).tune_power = 17;
    // The overrides chosen for the race are written to the card's car, 17 becoming 20, and then go
    // back to -1, so the next race starts from the card again.
    ctx.tune_power_override = 20;
    ctx.gearbox_override = 1;
    const int card_plays = ctx.card.play_count;
    apply_race_result(ctx);
    EXPECT_EQ(car0(ctx).play_count, 100);
    EXPECT_TRUE(car0(ctx).earned_custom_color);
    EXPECT_EQ(ctx.card.play_count, card_plays + 1);
    EXPECT_EQ(car0(ctx).odometer, 112);
    EXPECT_EQ(ctx.result.odometer_before, 100);
    EXPECT_EQ(car0(ctx).tune_power, 20);
    EXPECT_TRUE(car0(ctx).gearbox_mt);
    EXPECT_EQ(ctx.tune_power_override, -1);
    EXPECT_EQ(ctx.gearbox_override, -1);

    // The flag is cleared by hand while the count stands at 100, to show that a call without a
    // result does not hand the colour out again. The distance of -5 must not turn the odometer
    // back either: it stays at 112.
    car0(ctx).earned_custom_color = false;
    ctx.race_done = false;  // no result: only the distance counts
    ctx.race_distance = -5;
    apply_race_result(ctx);
    EXPECT_EQ(car0(ctx).play_count, 100);
    EXPECT_EQ(car0(ctx).odometer, 112);
    EXPECT_FALSE(car0(ctx).earned_custom_color);

    FlowContext guest = finished(1, 0);  // without a card car nothing of the card changes
    guest.card_in = false;
    // The path must be emptied for a guest too, or a later race could still write to this one's
    // file.
    guest.sampling_out = "/nowhere/x.sampling";
    const FlowCard card = guest.card;
    apply_race_result(guest);
    EXPECT_EQ(guest.card.cars[0].play_count, card.cars[0].play_count);
    EXPECT_EQ(guest.card.play_count, card.play_count);
    EXPECT_EQ(guest.sampling_out, "");
    EXPECT_FALSE(guest.result.story);
}

TEST(RaceResult, StoryProgress) {
    // Episode 100 (index 99) closes the set: the car has cleared the whole story once.
    FlowContext ctx = finished(1, 0);
    ctx.story_episode = "100";
    FlowStory& s = car0(ctx).story;
    // 0x7FFFF is nineteen cleared episodes, bits 0 to 18. Episode 100 has index 99, the twentieth
    // of its set, and adds bit 19, giving 0xFFFFF. The car's own bits then restart at 0 for the
    // next set, so the full mask survives only in the result.
    s.st_clear_bits = 0x7FFFF;
    // This loss count belongs to another episode of the set, index 5, and must go as well when the
    // set closes.
    s.st_lose_bits = uint64_t(3) << 10;
    s.st_clear_div_count = 4;
    apply_race_result(ctx);
    EXPECT_TRUE(s.st_completed_100_episodes);
    EXPECT_EQ(s.st_clear_div_count, 5);
    EXPECT_EQ(s.st_clear_bits, 0u);
    EXPECT_EQ(s.st_lose_bits, 0u);
    EXPECT_EQ(ctx.result.story_clear_bits, 0xFFFFF);
    EXPECT_TRUE(ctx.result.story_first_clear && ctx.result.story_won);
    EXPECT_EQ(ctx.result.story_episode_no, 99);
    EXPECT_EQ(ctx.result.story_sets_before, 4);

    // Time up on first place is a loss without points; the loss counter of the episode stops at 3.
    FlowContext lost = finished(1, 0);
    lost.race_time_up = true;
    // The number is read without leading zeros too. Episode 3 has index 2, so its two-bit loss
    // count sits at bit 4.
    lost.story_episode = "3";
    FlowStory& l = car0(lost).story;
    l.tuning_point = 50;
    l.st_consecutive_wins = 4;
    const uint64_t high = uint64_t(1) << 63;  // a far episode's flag is left alone
    l.st_lose_bits = high;
    // Four losses in a row read 1, 2, 3 and 3. Two bits hold no more than 3, so one more addition
    // would carry into the next episode's count.
    for (uint64_t want : {1, 2, 3, 3}) {
        apply_race_result(lost);
        EXPECT_EQ((l.st_lose_bits >> 4) & 3u, want);
    }
    EXPECT_TRUE(l.st_lose_bits & high);
    EXPECT_EQ(l.tuning_point, 50);
    EXPECT_EQ(l.st_consecutive_wins, 0);
    EXPECT_FALSE(lost.result.story_won);

    // Insurance absorbs a loss; a win earns tuning points.
    FlowContext insured = finished(1, 2);
    // Rank 2 is a loss, but the one insurance is spent in its place: the run of 4 wins stays and
    // the insurance falls to 0.
    car0(insured).story.insurance = 1;
    car0(insured).story.st_consecutive_wins = 4;
    car0(insured).tune_power = car0(insured).tune_handling = 0;
    apply_race_result(insured);
    EXPECT_TRUE(insured.result.story_insurance_used);
    EXPECT_EQ(car0(insured).story.st_consecutive_wins, 4);
    EXPECT_EQ(car0(insured).story.insurance, 0);
    FlowContext won = finished(1, 0);
    won.story_episode = "5";
    car0(won).tune_power = car0(won).tune_handling = 0;
    // The win adds 120 points: 100 + 120 = 220. One level takes 120 of them and 100 are left,
    // which is why the points look unchanged afterwards.
    car0(won).story.tuning_point = 100;
    apply_race_result(won);
    EXPECT_EQ(won.result.story_levels, 1);  // 100 + 120
    EXPECT_EQ(car0(won).story.tuning_point, 100);
}

TEST(RaceResult, VersusStarsAndMedals) {
    struct Case {
        int rank, stars_before, change, medal;
    };
    // With three players the places bring 2, 1 and 0 stars. Last place costs a star at 2001 stars
    // but not at 10. Rank 9 lies beyond the players and is treated as last place, so it cannot
    // index outside the medals, which are counted from 1.
    for (const Case& c : {Case{0, 10, 2, 1}, Case{1, 10, 1, 2}, Case{2, 10, 0, 3}, Case{2, 2001, -1, 3}, Case{9, 2001, -1, 3}}) {
        FlowContext ctx = finished(4, c.rank);
        ctx.versus_players = 3;
        // The highest star count starts level with the current one, so any gain must raise it, and
        // a loss must leave it where it is.
        car0(ctx).vs.star_count = car0(ctx).vs.star_count_max = c.stars_before;
        car0(ctx).vs.wins_in_row = 2;
        apply_race_result(ctx);
        const FlowCar::Versus& vs = car0(ctx).vs;
        EXPECT_EQ(vs.star_count, c.stars_before + c.change) << c.rank;
        EXPECT_EQ(vs.medals[c.medal], 1) << c.rank;
        EXPECT_EQ(vs.wins_in_row, c.rank == 0 ? 3 : 0);
        EXPECT_EQ(vs.star_count_max, std::max(c.stars_before, vs.star_count));
        EXPECT_EQ(ctx.result.vs_star_change, c.change);
        EXPECT_EQ(ctx.result.vs_players, 3);
        EXPECT_EQ(ctx.result.vs_max_gain, std::max(0, c.change));
    }
    // Without a placing the race gives no versus result, even though it is marked as done.
    FlowContext none = finished(4, -1);
    apply_race_result(none);
    EXPECT_FALSE(none.result.versus);
}

TEST(RaceResult, GhostBattleAgainstOneGhost) {
    // The same battle is won and then lost. Plays count both times; a defeated ghost, a win and a
    // trophy come only with the win, and the dress-up points are 100 against 50.
    for (int rank : {0, 1}) {
        FlowContext ctx = finished(3, rank);
        ctx.pick.player_car = "PLC_RIVAL";
        ctx.pick.ramp = "C1In_Kandabashi";
        ctx.pick.ghost_path = "/ghosts/rival.sampling";
        ctx.pick.driver = "Rival";
        apply_race_result(ctx);
        const FlowCar& car = car0(ctx);
        EXPECT_EQ(car.ghost_defeated, rank == 0 ? 1 : 0);
        EXPECT_EQ(car.dressup_point, rank == 0 ? 100 : 50);
        EXPECT_EQ(car.rg_play_count, 1);
        EXPECT_EQ(car.rg_win_count, rank == 0 ? 1 : 0);
        EXPECT_EQ(car.rg_trophy, rank == 0 ? 1 : 0);
        EXPECT_EQ(ctx.result.ghost_score, rank == 0 ? 1 : 0);  // one ghost beaten, no earlier wins
        EXPECT_EQ(ctx.dressup_gain, rank == 0 ? 1 : 0);
        // Only a lost battle adds the ghost to the revenge list.
        EXPECT_EQ(car.revenge.size(), rank == 0 ? 0u : 1u);
        ASSERT_EQ(ctx.rival_shows_after.size(), 1u);
        EXPECT_EQ(ctx.rival_shows_after[0].name, "Rival");
        EXPECT_EQ(ctx.rival_shows_after[0].player_car, car.player_car);  // the pick names no car
    }
}

// A card whose counts stand at the largest value the card file holds: one more race leaves each there.
TEST(RaceResult, CountsAtTheirLimitStayThere) {
    // Adding one to the largest int32_t is signed overflow, which is undefined in C++, so each
    // count has to be held at its limit before the addition.
    constexpr int32_t kMax = INT32_MAX;
    FlowContext story = finished(1, 0);
    story.story_episode = "100";  // the first clear that completes the division
    FlowCar& s = car0(story);
    // The limits are set on fields that a first story clear raises in the same call. The longest
    // run of wins is not set here; it must reach the limit by following the current run.
    s.odometer = s.play_count = s.st_play_count = story.card.play_count = kMax;
    s.story.st_clear_bits = 0x7FFFF;
    s.story.st_consecutive_wins = s.story.st_clear_count = s.story.st_clear_div_count = kMax;
    apply_race_result(story);
    for (const int32_t v : {s.odometer, s.play_count, s.st_play_count, story.card.play_count,
                            s.story.st_consecutive_wins, s.story.st_consecutive_wins_max, s.story.st_clear_count,
                            s.story.st_clear_div_count})
        EXPECT_EQ(v, kMax);
    EXPECT_TRUE(story.result.story_first_clear);

    FlowContext versus = finished(4, 0);
    versus.versus_players = 3;
    FlowCar::Versus& vs = car0(versus).vs;
    // First place would bring two stars, but none fits. vs_max_gain is therefore expected to be 0:
    // it tells how far the highest count really rose, not what the place was worth.
    vs.star_count = vs.star_count_max = vs.medals[1] = vs.wins_in_row = vs.play_count = kMax;
    apply_race_result(versus);
    for (const int32_t v : {vs.star_count, vs.star_count_max, vs.medals[1], vs.wins_in_row, vs.play_count})
        EXPECT_EQ(v, kMax);
    EXPECT_EQ(versus.result.vs_max_gain, 0);

    FlowContext ghost = finished(3, 0);
    // The ghost path makes this a battle against a ghost, as in the test for one ghost above.
    ghost.pick.ghost_path = "/ghosts/rival.sampling";
    FlowCar& g = car0(ghost);
    g.rg_play_count = g.rg_win_count = g.ghost_defeated = g.rg_trophy = g.dressup_point = kMax;
    apply_race_result(ghost);
    for (const int32_t v : {g.rg_play_count, g.rg_win_count, g.ghost_defeated, g.rg_trophy, g.dressup_point})
        EXPECT_EQ(v, kMax);
    EXPECT_EQ(ghost.result.ghost_score, kMax);
    EXPECT_EQ(ghost.result.trophies, kMax);
}

TEST(RaceResult, RevengeListKeepsTenNewestPairs) {
    FlowContext ctx = finished(3, 1);
    ctx.pick.ghost_path = "/g/x.sampling";
    // The list starts full, with the newest pair in front. Losing to PLC_5 again moves that pair
    // to the front without adding one, so PLC_9 is still last. A new rival then pushes PLC_9 out,
    // and PLC_8 becomes the last.
    for (int i = 0; i < 10; ++i) car0(ctx).revenge.emplace_back("PLC_" + std::to_string(i), "R");
    ctx.pick.player_car = "PLC_5";
    ctx.pick.ramp = "R";
    apply_race_result(ctx);
    ASSERT_EQ(car0(ctx).revenge.size(), 10u);
    EXPECT_EQ(car0(ctx).revenge[0].first, "PLC_5");
    EXPECT_EQ(car0(ctx).revenge[9].first, "PLC_9");
    ctx.pick.player_car = "PLC_NEW";
    apply_race_result(ctx);
    ASSERT_EQ(car0(ctx).revenge.size(), 10u);
    EXPECT_EQ(car0(ctx).revenge[0].first, "PLC_NEW");
    EXPECT_EQ(car0(ctx).revenge[9].first, "PLC_8");  // the oldest pair is gone
    ctx.pick.ghost_path.clear();  // a single pick without a ghost file is no revenge
    ctx.pick.player_car = "PLC_NONE";
    apply_race_result(ctx);
    EXPECT_EQ(car0(ctx).revenge[0].first, "PLC_NEW");
}

TEST(RaceResult, TimeAttackRecords) {
    FlowContext ctx = finished(2, 0);
    ctx.ta_course = "C1In";
    // The record stores the opposite of night: night 1 gives morning false, and the later run with
    // night 0 turns it to true.
    ctx.night = 1;
    ctx.race_sections[0] = 111;
    apply_race_result(ctx);
    const FlowTaRecord* rec = car0(ctx).ta_record("C1In");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->time, 90000);
    EXPECT_FALSE(rec->morning);
    EXPECT_EQ(rec->sections[0], 111);
    EXPECT_EQ(ctx.result.ta_best_course, "C1In");
    EXPECT_FALSE(ctx.result.ta_had_record);
    ASSERT_NE(ctx.card.ranking("C1In"), nullptr);
    // Ranks in the card's list count from 1, unlike race_rank, which counts from 0.
    EXPECT_EQ(ctx.card.rank_of("C1In", 0).rank, 1);

    apply_race_result(ctx);  // an equal time is no new best
    EXPECT_TRUE(ctx.result.ta_had_record);
    EXPECT_EQ(ctx.result.ta_best_course, "");
    // The faster run replaces the car's record for the course: the time and the time of day
    // change, and the list still holds one entry.
    ctx.race_time_ms = 80000;
    ctx.night = 0;
    apply_race_result(ctx);
    EXPECT_EQ(car0(ctx).ta_record("C1In")->time, 80000);
    EXPECT_TRUE(car0(ctx).ta_record("C1In")->morning);
    EXPECT_EQ(car0(ctx).time_attack.size(), 1u);
    EXPECT_EQ(ctx.card.ranking("C1In")->front().time, 80000);
    // One second would be a new best by far, but a retired run must not reach the records, even
    // with race_goal still set.
    ctx.race_time_ms = 1000;
    ctx.race_retired = true;
    apply_race_result(ctx);
    EXPECT_EQ(car0(ctx).ta_record("C1In")->time, 80000);
}

// Gives each test a work folder and a card folder of its own on disk, and a won ghost race whose
// temporary files are already named. ctx_.sampling_out is set after SetUp, but no file exists yet:
// the tests write those they need.
class GhostRaceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The work folder is set before ghost_race_prepare, so the names prepared for the race lie
        // in the temporary folder and not in a real one.
        set_work_dir(work_.path());
        ctx_ = finished(3, 0);
        ctx_.card_path = cards_.file("9.json");
        ctx_.pick.ramp = "C1In_Kandabashi";
        ghost_race_prepare(ctx_);
    }

    // The work folder is a setting of the whole process. It is reset here, while work_ still
    // exists, so no later test is left pointing at a folder that has been removed.
    void TearDown() override { set_work_dir(""); }

    test::TempDir work_, cards_;
    FlowContext ctx_;
};

TEST_F(GhostRaceFiles, AFinishedRunBecomesTheCarsGhost) {
    // The path is copied first because apply_race_result empties sampling_out, and the checks
    // below still need the old name.
    const std::string sampling = ctx_.sampling_out;
    test::write_text(sampling, "trail");
    test::write_text(ghost_temp_file(ctx_, false), "run");
    test::write_text(ghost_temp_file(ctx_, true), "");  // an empty habit file is not kept
    const std::string habit_temp = ghost_temp_file(ctx_, true);
    // The car already has a slower ghost on this ramp, 99999 ms against 90000. The new one takes
    // its place, so the list stays at one entry.
    car0(ctx_).ghosts.push_back({"C1In_Kandabashi", "9.ghosts/old.sampling", "", "", 1, 1, 99999});
    apply_race_result(ctx_);
    EXPECT_TRUE(ctx_.result.ghost_run_kept);
    EXPECT_EQ(ctx_.sampling_out, "");
    ASSERT_EQ(car0(ctx_).ghosts.size(), 1u);
    const FlowGhostRun& run = car0(ctx_).ghosts[0];
    // The card stores names relative to its own folder: the card 9.json has its ghosts in
    // 9.ghosts, named after the car and the ramp. ghost_path and ghost_file_path turn them into
    // paths that can be opened.
    const std::string stem = "9.ghosts/" + car0(ctx_).player_car + "_C1In_Kandabashi";
    EXPECT_EQ(run.file, stem + ".sampling");
    EXPECT_EQ(run.run, stem + ".run");
    EXPECT_EQ(run.habit, "");
    EXPECT_EQ(run.time_ms, 90000);
    EXPECT_EQ(test::read_text(ghost_path(ctx_, run)), "trail");
    EXPECT_EQ(test::read_text(ghost_file_path(ctx_, run.run)), "run");
    EXPECT_FALSE(fs::exists(sampling));
    EXPECT_FALSE(fs::exists(habit_temp));
}

// A new ghost never takes a name that is taken: not one of the card's ghosts (the car's own, or another car
// of the same model on the same ramp), nor one whose file is there (a folder in its place). It takes the next
// free name, with its run and habit files beside it.
TEST_F(GhostRaceFiles, ANewGhostTakesTheFirstFreeName) {
    const std::string stem = "9.ghosts/" + car0(ctx_).player_car + "_C1In_Kandabashi";
    struct Case {
        const char* what;
        std::function<void(FlowContext&)> take;
    };
    // Each case blocks a different one of the three names: the sampling file, the run file, then
    // the habit file. One taken name is enough to move all three to -2, so a ghost's files keep a
    // common stem.
    const Case cases[] = {
        {"the car's own ghost", [&](FlowContext& c) { car0(c).ghosts = {{"C1In_Kandabashi", stem + ".sampling", "", "", 1, 1, 99999}}; }},
        {"another car of the model", [&](FlowContext& c) {
             // Both cars now have the same key and so the same stem. The name is taken through the
             // second car's run entry alone, so the search has to look at every car and at each of
             // a ghost's files.
             c.card.cars.at(1).player_car = car0(c).player_car;
             c.card.cars.at(1).ghosts = {{"C1In_Kandabashi", "9.ghosts/x.sampling", stem + ".run", "", 1, 1, 99999}};
         }},
        {"a folder at the habit file's name", [&](FlowContext& c) { fs::create_directories(ghost_file_path(c, stem + ".habit")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder of the last case is removed first. Otherwise its -2 files would still be
        // there and the next case might end on another number.
        fs::remove_all(fs::path(ghost_file_path(ctx_, stem)).parent_path());
        ctx_ = finished(3, 0);
        ctx_.card_path = cards_.file("9.json");
        ctx_.pick.ramp = "C1In_Kandabashi";
        ghost_race_prepare(ctx_);
        c.take(ctx_);
        // Copied after the case has taken its name and before the result, so the comparison below
        // sees only what the result changed on the second car.
        const FlowCard before = ctx_.card;
        const std::string files[] = {ctx_.sampling_out, ghost_temp_file(ctx_, false), ghost_temp_file(ctx_, true)};
        for (const std::string& f : files) test::write_text(f, "bytes");

        apply_race_result(ctx_);
        ASSERT_TRUE(ctx_.result.ghost_run_kept);
        const FlowGhostRun& run = car0(ctx_).ghosts.back();
        EXPECT_EQ(run.file, stem + "-2.sampling");
        EXPECT_EQ(run.run, stem + "-2.run");
        EXPECT_EQ(run.habit, stem + "-2.habit");
        EXPECT_EQ(test::read_text(ghost_path(ctx_, run)), "bytes");
        EXPECT_EQ(ctx_.card.cars.at(1).ghosts.size(), before.cars.at(1).ghosts.size());
        // The race's files are moved, not copied: nothing may stay behind under the temporary
        // names.
        for (const std::string& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    }
}

// A run that ended before it wrote its card left its new ghost's files, which no card names: a later new ghost
// takes their name back, removing them, but not while another program plays the card (its card may be about
// to name them), and never a file the card file names.
TEST_F(GhostRaceFiles, FilesARunLeftBeforeItsCardWasWrittenAreTakenBack) {
    const std::string stem = "9.ghosts/" + car0(ctx_).player_car + "_C1In_Kandabashi";
    for (const bool other_plays : {true, false}) {
        SCOPED_TRACE(other_plays ? "another program plays the card" : "no other program");
        ctx_ = finished(3, 0);
        ctx_.card_path = cards_.file("9.json");
        ctx_.pick.ramp = "C1In_Kandabashi";
        FlowCard on_disk = ctx_.card;
        car0(ctx_).ghosts = {{"C1In_Kandabashi", stem + ".sampling", "", "", 0, 0, 140517}};
        // The card must be on disk, because the rule concerns what the card file names, not only
        // the card in memory.
        ASSERT_TRUE(card_save(ctx_.card_path, ctx_.card));
        test::write_text(ghost_file_path(ctx_, stem + ".sampling"), "named by the card");
        // The -2 files play the part of leftovers: they exist, but no ghost on the card names
        // them. A sampling and a habit file are left, without a run file.
        test::write_text(ghost_file_path(ctx_, stem + "-2.sampling"), "left");
        test::write_text(ghost_file_path(ctx_, stem + "-2.habit"), "left");
        FlowContext other;
        other.card_path = ctx_.card_path;
        // A second context holds the same card file, which stands for another program playing it.
        if (other_plays) ASSERT_TRUE(card_hold(other, nullptr));
        ghost_race_prepare(ctx_);
        test::write_text(ctx_.sampling_out, "new");

        apply_race_result(ctx_);
        ASSERT_TRUE(ctx_.result.ghost_run_kept);
        // The plain name belongs to the card's ghost in both passes. While the other context holds
        // the card, -2 may still be needed, so the new ghost goes to -3. With nobody else there,
        // -2 is taken back.
        EXPECT_EQ(car0(ctx_).ghosts.at(0).file, stem + (other_plays ? "-3.sampling" : "-2.sampling"));
        EXPECT_EQ(test::read_text(ghost_file_path(ctx_, stem + ".sampling")), "named by the card");
        // The new race wrote no habit file. The leftover one has to go when -2 is taken back, or
        // it would lie beside a ghost it does not belong to.
        EXPECT_EQ(fs::exists(ghost_file_path(ctx_, stem + "-2.habit")), other_plays);
        EXPECT_EQ(test::read_text(ghost_file_path(ctx_, stem + "-2.sampling")), other_plays ? "left" : "new");
        card_let_go(other);
        // The folder is emptied between the passes, so the -3 file of the first cannot influence
        // the second.
        fs::remove_all(fs::path(ghost_file_path(ctx_, stem)).parent_path());
    }
}

// A ghost battle's new ghost and the card that names it are committed together. The race's files take new
// names at the result, beside the kept ghost's, which the card file still names; a card write that fails (a
// disk full past the card's size) leaves the file and that ghost as they were; the write that succeeds names
// the new ghost, and only then the old ghost's files go.
TEST_F(GhostRaceFiles, TheCardAndItsGhostFilesAreCommittedTogether) {
    const std::string stem = "9.ghosts/" + car0(ctx_).player_car + "_C1In_Kandabashi";
    // The old ghost has a run file as well, so the test can tell whether both of its files are
    // kept and later removed together. Its time of 140517 ms is slower than the new 137460, so the
    // new run is taken.
    car0(ctx_).ghosts = {{"C1In_Kandabashi", stem + ".sampling", stem + ".run", "", 0, 0, 140517}};
    const std::string old_trail = ghost_file_path(ctx_, stem + ".sampling"), old_run = ghost_file_path(ctx_, stem + ".run");
    test::write_text(old_trail, "first race");
    test::write_text(old_run, "first run");
    ASSERT_TRUE(card_save(ctx_.card_path, ctx_.card));
    const std::string card_text = test::read_text(ctx_.card_path).value_or("");
    test::write_text(ctx_.sampling_out, "second race");
    test::write_text(ghost_temp_file(ctx_, false), "second run");
    ctx_.race_time_ms = 137460;

    apply_race_result(ctx_);
    ASSERT_TRUE(ctx_.result.ghost_run_kept);
    // A copy, not a reference: the run is still compared after the card has been written twice.
    const FlowGhostRun run = car0(ctx_).ghosts.at(0);
    EXPECT_EQ(run.time_ms, 137460);
    EXPECT_EQ(test::read_text(ghost_path(ctx_, run)), "second race");
    EXPECT_EQ(test::read_text(old_trail), "first race") << "the card file's ghost stays until the card is written";
    EXPECT_EQ(test::read_text(old_run), "first run");

    {
        // The limit is half the size of the card's text, so the write cannot finish. It holds only
        // inside this block; after it, files can grow again and the second write can succeed.
        const test::FileSizeLimit full(card_text.size() / 2);
        ASSERT_TRUE(full.set());
        card_write(ctx_, "save play result");
    }
    EXPECT_EQ(test::read_text(ctx_.card_path), card_text) << "the card could not be written";
    EXPECT_EQ(test::read_text(old_trail), "first race") << "and its ghost is whole";
    EXPECT_EQ(test::read_text(old_run), "first run");

    // The same context is simply written again. The failed attempt must have left the new ghost
    // and the pending removal in place, or this write would have nothing to commit.
    card_write(ctx_, "saving");
    FlowCard written;
    // The card is read back from disk, because the test is about what the file names and not about
    // the copy in memory.
    ASSERT_TRUE(card_load(ctx_.card_path, written, nullptr, nullptr));
    ASSERT_EQ(written.cars.at(0).ghosts.size(), 1u);
    EXPECT_EQ(written.cars.at(0).ghosts[0].file, run.file);
    EXPECT_EQ(written.cars.at(0).ghosts[0].time_ms, 137460);
    EXPECT_EQ(test::read_text(ghost_path(ctx_, run)), "second race");
    EXPECT_EQ(test::read_text(ghost_file_path(ctx_, run.run)), "second run");
    EXPECT_FALSE(fs::exists(old_trail)) << "the old ghost goes once the card names the new one";
    EXPECT_FALSE(fs::exists(old_run));
    card_let_go(ctx_);
}

TEST_F(GhostRaceFiles, ARetiredRunLeavesNoFilesAndNoGhost) {
    const std::string sampling = ctx_.sampling_out;
    test::write_text(sampling, "trail");
    test::write_text(ghost_temp_file(ctx_, false), "run");
    const std::string run_temp = ghost_temp_file(ctx_, false);
    // race_goal is still true from finished(), so this also shows that retiring outweighs the goal
    // flag.
    ctx_.race_retired = true;
    apply_race_result(ctx_);
    EXPECT_FALSE(ctx_.result.ghost_run_kept);
    EXPECT_TRUE(car0(ctx_).ghosts.empty());
    EXPECT_FALSE(fs::exists(sampling));
    EXPECT_FALSE(fs::exists(run_temp));
}

TEST_F(GhostRaceFiles, BattlesAgainstTheCardsOwnGhostsAreRecorded) {
    // Five raced ghosts of the card's cars; the player finishes second among six.
    FlowCar& a = ctx_.card.cars.at(0);
    FlowCar& b = ctx_.card.cars.at(1);
    const int times[5] = {95000, 85000, 99000, 70000, 91000};
    for (int i = 0; i < 5; ++i) {
        // The first two ghosts go to car a and the other three to car b, so four races make 2 × 4
        // = 8 battles for a and 3 × 4 = 12 for b.
        FlowCar& car = i < 2 ? a : b;
        car.ghosts.push_back({"R" + std::to_string(i), "9.ghosts/g" + std::to_string(i) + ".sampling", "", "", 0, 0,
                              times[i]});
        FlowGhostPick pick;
        // The pick carries only a path. That is how the result finds which of the card's cars owns
        // the ghost, so it must be the same path that ghost_path gives.
        pick.ghost_path = ghost_path(ctx_, car.ghosts.back());
        ctx_.picks.push_back(pick);
    }
    ctx_.race_rank = 1;
    for (int race = 0; race < 4; ++race) apply_race_result(ctx_);
    EXPECT_EQ(a.ghost_history.battles, 8);
    EXPECT_EQ(b.ghost_history.battles, 12);
    EXPECT_EQ(b.ghost_history.wins, 4);  // only the 70-second ghost beat the player
    for (const FlowCar* car : {&a, &b}) {
        // The lists are cut: after four races each car still has three records, and a record names
        // four of the six who raced.
        EXPECT_EQ(car->ghost_history.records.size(), 3u);
        for (const FlowCar::GhostRecord& r : car->ghost_history.records) EXPECT_EQ(r.users.size(), 4u);
    }
    // The fastest ghost's record: it placed first, the player second, 20 s behind.
    const FlowCar::GhostRecord& fastest = b.ghost_history.records.back();
    ASSERT_EQ(fastest.users.size(), 4u);
    EXPECT_EQ(fastest.users[0].result, 0);
    EXPECT_EQ(fastest.users[1].car, a.player_car);
    // The gap is given as a distance, not a time: 12 × 1000000 / 90000 is the player's speed,
    // about 133.33 per millisecond, times 20000 ms is 2666666.67, rounded to 2666667. The minus
    // sign marks being behind.
    EXPECT_EQ(fastest.users[1].result, -int(12 * 1000000.0 / 90000 * 20000 + 0.5));
    EXPECT_EQ(fastest.played_at, ctx_.date_text(0));
}

// The battle counts of a ghost's car at their limit stay there.
TEST_F(GhostRaceFiles, TheGhostRecordCountsStopAtTheirLimit) {
    FlowCar& owner = ctx_.card.cars.at(1);
    owner.ghosts.push_back({"R", "9.ghosts/g.sampling", "", "", 0, 0, 95000});
    owner.ghost_history.battles = owner.ghost_history.wins = INT32_MAX;
    FlowGhostPick pick;
    pick.ghost_path = ghost_path(ctx_, owner.ghosts.back());
    // One race now adds two battles and two wins to the same car, so a check made once per race
    // instead of at each addition could still overflow.
    ctx_.picks = {pick, pick};  // the same ghost twice: a phantom race
    ctx_.race_rank = 2;         // both placings before the player win for the ghost
    apply_race_result(ctx_);
    EXPECT_EQ(owner.ghost_history.battles, INT32_MAX);
    EXPECT_EQ(owner.ghost_history.wins, INT32_MAX);
}

TEST(RaceResult, PendingTitle) {
    // With a valid race log the offer can be decided. This race does not earn the title, so the
    // offer is dropped.
    FlowContext ctx = finished(1, 5);
    ctx.race_log_valid = true;
    ctx.pending_title = "Offered";
    apply_race_result(ctx);
    EXPECT_EQ(ctx.pending_title, "");

    // Without a valid log the offer stays open, and the title is added to the car's list exactly
    // once.
    FlowContext held = finished(1, 5);
    held.pending_title = "Held";
    apply_race_result(held);
    EXPECT_EQ(held.pending_title, "Held");
    EXPECT_EQ(std::count(car0(held).titles.begin(), car0(held).titles.end(), "Held"), 1);
    // A title the car already wears has nothing left to offer, so it is cleared even without a
    // log.
    held.pending_title = car0(held).title;
    apply_race_result(held);
    EXPECT_EQ(held.pending_title, "");
}

}  // namespace
}  // namespace vl
