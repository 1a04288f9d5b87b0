// The race kinds' HUDs: their rules (section comparison, ranking places, marker placement, dress-up gauge,
// junction messages, finish decorations) and their sequences, driven through the race HUD core frame by
// frame with records built from the logic's payload layouts, on the GPU layer's dummy backend with layer
// movies that follow the in/out protocol of the game's screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "data/car_ids.h"
#include "drive/drive_lookup.h"
#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_mode_files.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "hud/ghost_hud.h"
#include "hud/ghost_result.h"
#include "hud/race_hud.h"
#include "hud/rival_markers.h"
#include "hud/story_hud.h"
#include "hud/story_result.h"
#include "hud/ta_hud.h"
#include "hud/versus_hud.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// ---- Rules ----

TEST(ModeHudRules, SectionComparison) {
    TaHudState s;
    // Reference times in seconds, one for each of the seven sections; 0 stands for no reference.
    s.best_sections = {10.0f, 0, 2000000.0f, 10.0f, 0, 0, 0};
    s.sections[0].time = 10.0005f;  // half a millisecond slower counts as equal
    s.sections[1].time = 5;         // no reference
    s.sections[2].time = 5;         // a reference of 2,000,000 s is none
    s.sections[3].time = 11;
    float diff = 0;
    // The result is 0 without a reference and 2 for a slower section. A difference within the
    // tolerance gives 1, but diff still holds the exact 0.0005.
    EXPECT_EQ(ta_compare(s, 0, diff), 1);
    EXPECT_NEAR(diff, 0.0005f, 1e-5f);
    EXPECT_EQ(ta_compare(s, 1, diff), 0);
    // Without a reference the difference is the section's own time, 5 - 0.
    EXPECT_FLOAT_EQ(diff, 5);
    EXPECT_EQ(ta_compare(s, 2, diff), 0);
    EXPECT_EQ(ta_compare(s, 3, diff), 2);
    EXPECT_NEAR(diff, 1, 1e-5f);
}

// Lists and the single time are in milliseconds, while the driven time and the top time are in
// seconds. The position counts the entries faster than the driven time: against 100 s, 90 and 95
// are ahead and 101 is not, which gives 2.
TEST(ModeHudRules, RankingPlaces) {
    struct Case {
        std::vector<int32_t> list;
        int32_t single;
        float time;
        int32_t position;
        float top;
    } cases[] = {
        {{}, 0, 100, 0, 0},                        // nothing known
        {{}, 90000, 100, 1, 90},                   // the single time stands for the list
        {{120000, 130000}, 0, 100, 0, 100},        // the first entry is slower: position 0, own time on top
        {{90000, 95000, 101000}, 0, 100, 2, 90},   // two ahead
        {{90000, 0, 95000}, 0, 100, 1, 90},        // stops at an empty entry
    };
    for (const Case& c : cases) {
        const TaRankingPlace r = ta_ranking_place(c.list, c.single, c.time);
        EXPECT_EQ(r.position, c.position) << c.time;
        EXPECT_FLOAT_EQ(r.top, c.top) << c.time;
    }
    EXPECT_EQ(ta_course_code(124), 1);
    EXPECT_EQ(ta_course_code(142), 4);
    // Stages without a course code give 0, as 143 does right after the 142 that has one.
    EXPECT_EQ(ta_course_code(143), 0);
    EXPECT_EQ(ta_course_code(152), 17);
}

// Positions are fractions of a 1360 by 768 screen: 0.25 and 0.5 give x 340 and y 384. The two
// marks differ only in their fourth value, and that decides whether the mark is treated as behind,
// with mirrored x and a fixed y near the lower edge.
TEST(ModeHudRules, MarkerPlacement) {
    HudFrameIn::Mark behind{true, 0.25f, 0.5f, 2.0f}, front{true, 0.25f, 0.5f, 0.5f};
    const MarkPlacement b = mark_placement(-2, behind);
    EXPECT_EQ(b.side, 2);
    // 0.25 + 0.25 * 178 / 180 is about 0.497; the 178 is the 180 m range less the 2 m of distance.
    EXPECT_NEAR(b.scale, 0.25f + 0.25f * 178 / 180, 1e-5f);
    EXPECT_DOUBLE_EQ(b.y, 748);
    EXPECT_DOUBLE_EQ(b.x, 1020);  // mirrored: 1360 * (1 - 0.25)
    EXPECT_EQ(b.behind, 0);
    // Alpha runs up to about 255: 652.5 / 2.56 is 254.9. The lowest value below, 0.5 / 2.56, is
    // about 0.2.
    EXPECT_NEAR(b.alpha, 652.5 / 2.56, 1e-9);
    const MarkPlacement f = mark_placement(-2, front);
    EXPECT_EQ(f.side, 1);
    EXPECT_NEAR(f.scale, 0.45f, 1e-5f);
    EXPECT_DOUBLE_EQ(f.x, 340);
    EXPECT_DOUBLE_EQ(f.y, 384);
    EXPECT_FALSE(mark_placement(1400, front).placed);
    EXPECT_EQ(mark_placement(183, front).alpha, 0.5 / 2.56);  // 180 m from the marker point: transparent
    // 183 m still counts as in range and 184 m doesn't, so these two lines fix the edge from both
    // sides.
    EXPECT_EQ(mark_placement(183, front).side, 1);
    EXPECT_EQ(mark_placement(184, front).side, 0);
    EXPECT_FLOAT_EQ(mark_placement(184, front).scale, 0.5f);
    EXPECT_NEAR(mark_placement(17.9f, front).alpha, 652.5 / 2.56, 1e-9);  // within 15 m: opaque
    EXPECT_DOUBLE_EQ(snap_twentieth(10.07), 10.05);
    // A value too large for an integer ends at the smallest one: -2147483648 / 20 is -107374182.4,
    // and the nearest float to that is -107374184.
    EXPECT_DOUBLE_EQ(snap_twentieth(1e12), -107374184);
}

TEST(ModeHudRules, DressUpGauge) {
    EXPECT_EQ(dressup_threshold(1), 100);
    EXPECT_EQ(dressup_threshold(6), 700);
    EXPECT_EQ(dressup_threshold(67), 53100);
    // Reaching a threshold exactly already gives that level, so the two functions are checked as
    // inverses over every level from 0 to the highest.
    for (int level = 0; level <= kDressupLevelMax; ++level)
        EXPECT_EQ(dressup_level_of(dressup_threshold(level)), level) << level;
    // The gauge shows progress within the current step in thousandths: 650 is three quarters of
    // the way from 500 to the 700 of level 6.
    EXPECT_EQ(dress_gauge(650), 750);
    // 53100 is the threshold of level 67. The gauge shows full there and doesn't start again at 0.
    EXPECT_EQ(dress_gauge(53100), 1000);
    EXPECT_EQ(dress_gauge(0), 0);
    EXPECT_EQ(dress_gauge(-5), 0);
}

TEST(ModeHudRules, JunctionMessagesAndFinishDecoration) {
    // The message is -1 both for a way that has none and for a way outside the tables. This flag
    // tells the two apart, as 150 and 90 show.
    bool in_table = false;
    EXPECT_EQ(junction_message(2, in_table), 10);
    EXPECT_TRUE(in_table);
    EXPECT_EQ(junction_message(151, in_table), 16);  // way 2, second row
    EXPECT_EQ(junction_message(150, in_table), -1);  // way 1, second row: no message
    EXPECT_TRUE(in_table);
    EXPECT_EQ(junction_message(84, in_table), 4);
    EXPECT_EQ(junction_message(133, in_table), -1);
    EXPECT_EQ(junction_message(95, in_table), 25);
    EXPECT_EQ(junction_message(90, in_table), -1);
    EXPECT_FALSE(in_table);
    // (ghosts, place) -> deco
    const int cases[][3] = {{1, 0, 2}, {1, 1, 3}, {3, 2, 2}, {3, 0, 0}, {2, 0, 1}, {0, 0, 2}, {0, 1, 3}};
    // The expected values follow place + 3 - ghosts, with no ghosts counted as one: third against
    // three gives 2 + 3 - 3 = 2, and first against two gives 0 + 3 - 2 = 1.
    for (const auto& c : cases) EXPECT_EQ(versus_deco(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// ---- Sequences ----

// One frame's records, laid out as the logic writes them.
struct Frame {
    // The tests use 1 for the countdown, 2 for driving, 6 for a time-up and 8 for the goal.
    int32_t play_state = 2;
    std::array<uint8_t, 36> race{};
    std::optional<std::array<uint8_t, 36>> time_attack;
    std::optional<std::array<uint8_t, 32>> result, play_log;
    std::optional<std::array<uint8_t, 20>> story;
    std::optional<std::array<uint8_t, 8>> target;
    std::optional<std::array<uint8_t, 16>> phantom, battle, jct;
    std::array<HudFrameIn::Mark, 3> marks{};

    // The values are copied in bytewise because a byte array need not be aligned for a float or an
    // integer. The offset isn't checked, so at + 4 must stay within the record.
    template <size_t N>
    static void f32(std::array<uint8_t, N>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
    template <size_t N>
    static void i32(std::array<uint8_t, N>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

    // Distances are given in metres and stored in millimetres, while times stay in seconds. A
    // frame with nothing but a state and a distance is thus a complete race record.
    Frame(int32_t state, float own_remain_m, float total_s = 10, float countdown = 0) : play_state(state) {
        f32(race, 0, countdown);
        f32(race, 4, 60);  // remaining time
        f32(race, 8, total_s);
        f32(race, 12, own_remain_m * 1000);
        // A thousand kilometres away: the rivals a test doesn't place are far behind. The defaults
        // of rivals() come to the same value.
        for (size_t k = 0; k < 3; ++k) f32(race, 16 + 4 * k, 1e9f);
        f32(race, 28, 4);
    }
    Frame& rivals(float r1_m, float r2_m = 1e6f, float r3_m = 1e6f) {
        f32(race, 16, r1_m * 1000);
        f32(race, 20, r2_m * 1000);
        f32(race, 24, r3_m * 1000);
        return *this;
    }
    // The first field is the section index, and the times follow it. The 36 bytes have room for at
    // most eight times.
    Frame& sections(int32_t index, std::vector<float> times) {
        // Filling an optional this way sets all of its bytes to zero, so fields that a builder
        // doesn't write have a known value. A second call on the same frame starts from zeros
        // again.
        time_attack.emplace();
        i32(*time_attack, 0, index);
        for (size_t k = 0; k < times.size(); ++k) f32(*time_attack, 4 + 4 * k, times[k]);
        return *this;
    }
    // The rank counts from 0, so 0 is a win. The gap is already in millimetres here, unlike the
    // gaps of the story and battle builders.
    Frame& with_result(int32_t rank, float gap_mm, bool goal) {
        result.emplace();
        i32(*result, 0, rank);
        f32(*result, 12, gap_mm);
        (*result)[20] = goal ? 1 : 0;
        return *this;
    }
    // Two single-byte flags at 24 and 25; the rest of the record stays zero.
    Frame& with_log(bool timeup, bool end_now = false) {
        play_log.emplace();
        (*play_log)[24] = timeup ? 1 : 0;
        (*play_log)[25] = end_now ? 1 : 0;
        return *this;
    }
    // Three gaps, then three bytes for whether each rival is in the panel, then three for whether
    // it is settled.
    Frame& with_story(std::array<float, 3> gaps_m, std::array<bool, 3> in, std::array<bool, 3> settled = {}) {
        story.emplace();
        for (size_t k = 0; k < 3; ++k) {
            f32(*story, 4 * k, gaps_m[k] * 1000);
            (*story)[12 + k] = in[k];
            (*story)[15 + k] = settled[k];
        }
        return *this;
    }
    Frame& with_battle(int32_t place, std::array<float, 3> gaps_m) {
        battle.emplace();
        i32(*battle, 0, place);
        for (size_t k = 0; k < 3; ++k) f32(*battle, 4 + 4 * k, gaps_m[k] * 1000);
        // Both records get the same bytes, so one frame can drive the modes that read the phantom
        // record as well as those that read the battle record.
        phantom = battle;
        return *this;
    }
    Frame& with_jct(int32_t event, int32_t left, int32_t right) {
        jct.emplace();
        i32(*jct, 0, event);
        i32(*jct, 4, left);
        i32(*jct, 8, right);
        return *this;
    }
    // The result points into this frame and copies only the state and the marks. The frame must
    // therefore outlive the tick that gets the result, which holds in run, where the frame is a
    // parameter.
    HudFrameIn in() const {
        HudFrameIn f;
        f.play_state = play_state;
        f.race = race.data();
        f.time_attack = time_attack ? time_attack->data() : nullptr;
        f.result = result ? result->data() : nullptr;
        f.play_log = play_log ? play_log->data() : nullptr;
        f.story = story ? story->data() : nullptr;
        // No builder fills this record, so in these tests it is null and the HUD has to take the
        // target's gap from elsewhere.
        f.target = target ? target->data() : nullptr;
        f.phantom = phantom ? phantom->data() : nullptr;
        f.battle = battle ? battle->data() : nullptr;
        f.jct_select = jct ? jct->data() : nullptr;
        f.rival_marks = marks;
        return f;
    }
};

// Each test writes its game files, builds a HUD with make and then drives it with run, one tick
// per frame. Tests with several cases call make again, which replaces the HUD and starts the log
// anew.
class ModeHuds : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        install_race_hud_parts();
        test::write_hud_mode_layers(game);
        // The main layer is written separately from the mode layers, so a test that deletes the
        // folder has to put it back for init to succeed.
        game.write("data_jp/flash/DRIVE/Race/Drive/000_CMN_RACE_MAIN00.LMD", test::hud_mode_layer_lmd({0, 0}));
    }
    void TearDown() override {
        // The HUD is released before the graphics layer it draws with is shut down.
        hud.reset();
        gfx::shutdown();
    }
    void make(RaceSetup setup, TaRecords ta = {}, StoryCard card = {}, const TargetRival* target = nullptr) {
        hud = std::make_unique<RaceHud>();
        // The ghost's data must be in place before init, which loads and logs by it.
        if (target) ghost_target(*hud) = *target;
        testing::internal::CaptureStderr();
        const bool ok = hud->init("PLC_TEST", setup, card, ta);
        log = testing::internal::GetCapturedStderr();
        // A failure here leaves just this helper, not the calling test. The log is printed to show
        // what init missed.
        ASSERT_TRUE(ok) << log;
    }
    // Ticks the frame `n` times; the log of those frames is appended to `log`.
    void run(const Frame& f, int n = 1) {
        MeterState meter;
        // Each tick gets the same valid meter with a speed of 150, which the time-attack result
        // later shows as the highest speed.
        meter.valid = true;
        meter.speed = 150;
        testing::internal::CaptureStderr();
        // One tick stands for about 0.016 s, so the frame counts in the tests below can be read as
        // times: 100 ticks are 1.6 s.
        for (int k = 0; k < n; ++k) hud->tick(meter, f.in());
        log += testing::internal::GetCapturedStderr();
    }
    double get(HudLayerId id, const char* name) { return hud->layer(id).get(name); }
    static RaceSetup setup_of(int mode) {
        RaceSetup s;
        s.mode = mode;
        return s;
    }

    test::FakeGame game;
    // Members are built before SetUp runs, so the variable is already set when the first HUD is
    // made and holds for the whole test.
    test::ScopedEnv hold{"VL_TA_HOLD", "0"};
    std::unique_ptr<RaceHud> hud;
    std::string log;
};

// One complete time attack: countdown, four sections, the goal banner and the result screen,
// without any records to compare with.
TEST_F(ModeHuds, TimeAttackWithoutRecordsSectionsAndResult) {
    RaceSetup s = setup_of(5);
    // Stage 124 has course code 1, which comes back as the course name on the result screen.
    s.ta_stage = 124;
    make(s);
    ASSERT_TRUE(hud->has(HudLayerId::time_attack));
    EXPECT_EQ(hud->frame, -3);
    run(Frame(1, 4000, 0, 3).sections(0, {}), 2);
    EXPECT_TRUE(hud->ta_ready);
    // With no records given, all three reference times are flagged as unknown.
    for (const char* flag : {"zenkoku_inquiry", "shashu_inquiry", "best_time_inquiry"})
        EXPECT_EQ(get(HudLayerId::time_attack, flag), 1) << flag;
    EXPECT_EQ(get(HudLayerId::time_attack, "sec7_inquiry"), 3);
    // Index 0 means that the first section is still being driven, and its time is shown as it
    // runs, in milliseconds.
    run(Frame(2, 3000, 20).sections(0, {20.5f}));
    EXPECT_DOUBLE_EQ(get(HudLayerId::time_attack, "sec1_time"), double(20.5f) * 1000);  // the running split
    // Index 1 says the first section is done, with 30 s, and the second is 1 s old. From here on
    // the finished section is compared and its result shown.
    run(Frame(2, 2000, 31).sections(1, {30, 1}));
    EXPECT_EQ(get(HudLayerId::time_attack, "playmode_status"), 1);  // no reference: result 0
    EXPECT_EQ(get(HudLayerId::time_attack, "nowsec"), 1);
    EXPECT_EQ(get(HudLayerId::time_attack, "sec1_inquiry"), 0);
    EXPECT_EQ(ta_hud_state(*hud).diff_shown, 1);
    run(Frame(2, 1000, 50).sections(2, {30, 19.5f}));
    run(Frame(2, 500, 70).sections(3, {30, 19.5f, 20}));
    EXPECT_EQ(get(HudLayerId::time_attack, "nowsec"), 3);
    run(Frame(2, 10, 95).sections(4, {30, 19.5f, 20, 25}));  // the last section: stored, no flash
    EXPECT_EQ(get(HudLayerId::time_attack, "nowsec"), 3);
    EXPECT_FLOAT_EQ(ta_hud_state(*hud).sections[3].time, 25);

    Frame goal(8, 0, 95);
    run(goal, 2);
    EXPECT_EQ(hud->ta_end_state, 1);
    ASSERT_TRUE(hud->has(HudLayerId::ta_finish));
    EXPECT_EQ(get(HudLayerId::ta_finish, "get_scene_inout"), 1);
    // Two ticks have started the banner, and these 239 make 241 without a change. The next one,
    // the 242nd, brings the result screen.
    run(goal, 239);
    EXPECT_EQ(hud->ta_end_state, 1);
    run(goal);
    ASSERT_EQ(hud->ta_end_state, 2);
    const auto r = [&](const char* n) { return get(HudLayerId::ta_result, n); };
    EXPECT_EQ(r("course_name"), 1);
    EXPECT_EQ(r("tares_time_a_rec"), 1);  // nothing to beat: position 0
    EXPECT_EQ(r("tares_time_c_rec"), 1);  // no best time: a new one
    EXPECT_EQ(r("get_taresult_msg_type"), 0);
    EXPECT_EQ(r("get_ta_terminal_ranking"), 1);
    // The 25 s of the last section were stored without being shown during the race, and here they
    // appear in milliseconds. A fifth section doesn't exist on this course and reads 0.
    EXPECT_DOUBLE_EQ(r("section4_time"), 25000);
    EXPECT_EQ(r("section5_time"), 0);
    EXPECT_EQ(r("user_maxspeed"), 150);
    EXPECT_NE(log.find("hud: time attack result 95.000 s: national 0 (0.000), car model 0 (0.000), best new (95.000), message 0"),
              std::string::npos)
        << log;
}

TEST_F(ModeHuds, TimeAttackNewBestOutsideTheNationalTop100) {
    TaRecords ta;
    ta.given = true;
    ta.best_ms = 100000;
    // 120 times from 50.000 to 50.119 s, all faster than the 95 s driven here. That puts the run
    // behind more than a hundred entries, so the national time isn't marked as a record although
    // the best time of 100 s is beaten.
    for (int k = 0; k < 120; ++k) ta.national_ranking.push_back(50000 + k);
    // 60 and 70 s are ahead of 95 s and 99 s is not, so the place among the car models is 3.
    ta.car_ranking = {60000, 70000, 99000};
    RaceSetup s = setup_of(5);
    s.ta_stage = 134;
    make(s, ta);
    run(Frame(1, 4000, 0, 3).sections(0, {}));
    // The number of ticks the goal banner needs, so the result screen has just opened.
    run(Frame(8, 0, 95), 242);
    ASSERT_EQ(hud->ta_end_state, 2);
    EXPECT_EQ(get(HudLayerId::ta_result, "get_taresult_msg_type"), 3);
    EXPECT_EQ(get(HudLayerId::ta_result, "get_ta_terminal_ranking"), 3);  // two car-model times ahead
    EXPECT_EQ(get(HudLayerId::ta_result, "section_num"), 7);
    EXPECT_EQ(get(HudLayerId::ta_result, "tares_time_a_rec"), 0);
}

// The banner's state goes from 1 while it comes in to 2 while it is held, 3 during the fade and 4
// when the screen is black.
TEST_F(ModeHuds, TimeUpBannerFadesToBlack) {
    make(setup_of(5));
    run(Frame(2, 4000));
    Frame timeup(6, 3000);
    // The first frame in state 6 begins the sequence, and after the second the banner has been
    // sent in.
    run(timeup);
    run(timeup);
    EXPECT_EQ(hud->timeup_state, 1);
    EXPECT_EQ(get(HudLayerId::timeup, "get_scene_inout"), 1);
    // 160 ticks are about 2.56 s, just past the 2.5 s for coming in.
    run(timeup, 160);  // in for 2.5 s, then held 2.0 s
    EXPECT_EQ(hud->timeup_state, 2);
    // 130 ticks are about 2.08 s, just past the 2.0 s of holding.
    run(timeup, 130);
    EXPECT_EQ(hud->timeup_state, 3);
    // The fade has states of its own: 1 before it starts, 2 while it darkens and 3 when all is
    // black.
    EXPECT_EQ(hud->fade_state, 2);
    run(timeup, 35);
    EXPECT_EQ(hud->timeup_state, 4);
    EXPECT_EQ(hud->fade_state, 3);
    EXPECT_NE(log.find("hud: TA time up at frame"), std::string::npos);
}

// Follows one rival's slot through the status values: 0 when filled at the start, 3 after leaving
// and 2 after coming back. The slots without a rival show 1.
TEST_F(ModeHuds, StoryPanelFillsLeavesAndEnters) {
    make(setup_of(3));
    ASSERT_TRUE(hud->has(HudLayerId::story_rivals));
    ASSERT_TRUE(hud->has(HudLayerId::mark1));
    const auto panel = [&](const std::string& n) { return get(HudLayerId::story_rivals, n.c_str()); };
    run(Frame(1, 4000).with_story({0, 0, 0}, {true, false, false}), 3);
    const StoryHudState& s = story_hud_state(*hud);
    // Slot 0 holds rival 0; -1 marks an empty slot.
    EXPECT_EQ(s.binfo_slot_rivals, (std::array<int32_t, 3>{0, -1, -1}));
    EXPECT_EQ(panel("race_rvst1_status"), 0);
    EXPECT_EQ(panel("race_rvst2_status"), 1);
    EXPECT_EQ(panel("race_rvst3_status"), 1);
    run(Frame(2, 4000).with_story({-12.5f, 0, 0}, {true, false, false}), 2);
    // A gap of -12.5 m is shown as the plain number 12.5, with its sign in a field of its own: 1
    // for negative, 2 for positive.
    EXPECT_NEAR(panel("rv1_dff_dstn_num"), 12.5, 1e-5);
    EXPECT_EQ(panel("rv1_dfds_num_pm"), 1);
    EXPECT_TRUE(hud->marks_ready);
    // The rival is settled but no longer in the panel, so its slot empties while its number stays.
    run(Frame(2, 4000).with_story({5, 0, 0}, {false, false, false}, {true, false, false}));
    EXPECT_EQ(panel("race_rvst1_status"), 3);
    EXPECT_FALSE(hud->in_panel[0]);
    run(Frame(2, 4000).with_story({5, 0, 0}, {true, false, false}, {true, false, false}));
    EXPECT_EQ(panel("race_rvst1_status"), 2);  // back through the same slot
    EXPECT_TRUE(hud->in_panel[0]);
    run(Frame(2, 4000).with_story({7, 0, 0}, {true, false, false}, {true, false, false}));
    // The sign still follows the new gap of 7 m, but the number keeps the 12.5 from before the
    // rival was settled.
    EXPECT_EQ(panel("rv1_dfds_num_pm"), 2);  // settled: the distance is no longer updated
    EXPECT_NEAR(panel("rv1_dff_dstn_num"), 12.5, 1e-5);
}

// The story rivals' cars are not all in the car-id table: a present rival whose id is not known is still
// marked, at the height of a car that is not tall; an absent slot has no mark.
TEST_F(ModeHuds, StoryRivalWithoutAKnownCarIdIsStillMarked) {
    // The rival is found through files: the story position names the episode, and the car folder
    // written below gives the rival its car.
    RaceSetup s = setup_of(3);
    s.story_position = 3;  // the synthetic folder's episode 003: one rival, a story rival car of its own
    test::write_folder_story(game);
    test::write_folder_cars(game);  // the rival's car folder names its car
    make(s);
    // This has to hold first: without a rival in the log, the heights below would say nothing
    // about an unknown car.
    ASSERT_NE(log.find("hud: story rivals: CRC_"), std::string::npos) << log;
    EXPECT_EQ(hud->rival_mark_height(0), 15.0f);
    // -1 means that there is no mark to draw in this slot.
    EXPECT_EQ(hud->rival_mark_height(2), -1.0f);
    EXPECT_EQ(hud->rival_mark_height(3), -1.0f);
}

TEST_F(ModeHuds, StoryGoalResultScreenAndEnd) {
    RaceSetup s = setup_of(3);
    s.tune_power = 10;
    s.tune_handling = 5;
    // The card brings 40 points and 2 wins and isn't cleared. The win driven here makes it 3 wins.
    make(s, {}, StoryCard{40, 2, false});
    run(Frame(2, 100).with_story({0, 0, 0}, {true, false, false}), 3);
    // 23456 mm is shown on the result screen as 23 whole metres.
    Frame goal = Frame(8, 0).with_result(0, 23456, true).with_story({0, 0, 0}, {true, false, false});
    // The goal frame is repeated until the story ends. The limit of 400 ticks, about 6.4 s, turns
    // a sequence that hangs into a failure instead of an endless test.
    for (int k = 0; k < 400 && !hud->story_ended; ++k) run(goal);
    ASSERT_TRUE(hud->story_ended) << log;
    EXPECT_TRUE(hud->result_shown);
    EXPECT_EQ(hud->fade_state, 3);
    EXPECT_GE(hud->suspend_frame, 0);
    // The race is suspended for the result screen and resumed later, so both frames must be set
    // and in this order.
    EXPECT_GT(hud->resume_frame, hud->suspend_frame);
    EXPECT_EQ(get(HudLayerId::story_result, "adv_num00"), 23);
    EXPECT_EQ(get(HudLayerId::story_result, "get_current_point"), 40);
    EXPECT_EQ(get(HudLayerId::story_result, "win_num00"), 3);
    EXPECT_NE(log.find("hud: story result: rank 0, gap 23 m, tune-up points 40 + "), std::string::npos) << log;
    EXPECT_NE(log.find("RaceLayoutStory 9"), std::string::npos) << log;
}

// Every cut-in line of a frame carries that frame, those of the goal sequence too, which starts and ends the
// goal cut-in before the cut-ins' own tick.
TEST_F(ModeHuds, StoryCutInLinesCarryTheFrameTheyHappenIn) {
    RaceSetup s = setup_of(3);
    s.story_position = 1;
    test::write_race_cutins(game, story_series_name(1));
    make(s);
    // Without the cut-in files the loop below would find no lines at all and check nothing, so
    // loading them is required here.
    ASSERT_TRUE(hud->cutins_loaded) << log;
    run(Frame(2, 100).with_story({0, 0, 0}, {true, false, false}), 3);
    const Frame goal = Frame(8, 0).with_result(0, 1000, true).with_story({0, 0, 0}, {true, false, false});
    bool started = false, ended = false;
    for (int k = 0; k < 400 && !hud->story_ended; ++k) {
        // Emptied before each tick, so every line found afterwards belongs to the frame that was
        // just run.
        log.clear();
        run(goal);
        // The frame counter is read after the tick, when it holds the number of the frame just
        // run.
        const std::string own = "cutin: frame " + std::to_string(hud->frame) + ":";
        // A tick can log several cut-in lines. The search goes on one character after the last
        // hit, so each is checked.
        for (size_t at = log.find("cutin: frame "); at != std::string::npos; at = log.find("cutin: frame ", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_EQ(line.rfind(own, 0), 0u) << line;
            started = started || line.find("goal (won) cut-in on layout 7") != std::string::npos;
            // An end is accepted only after the start was seen, so that another use of layout 7
            // doesn't count as the goal cut-in going out.
            ended = ended || (started && line.find("layout 7 out") != std::string::npos);
        }
    }
    EXPECT_TRUE(hud->story_ended);
    EXPECT_TRUE(started);
    EXPECT_TRUE(ended);
}

TEST_F(ModeHuds, StoryTimeUpAndMissingResult) {
    make(setup_of(3));
    run(Frame(2, 100), 3);
    // A time-up carries three signs together: state 6, a result without the goal flag and the
    // log's time-up flag.
    Frame timeup = Frame(6, 50).with_result(1, 0, false).with_log(true);
    for (int k = 0; k < 600 && !hud->story_ended; ++k) run(timeup);
    ASSERT_TRUE(hud->story_ended) << log;
    // A time-up ends with the banner and the fade, without the result screen.
    EXPECT_FALSE(hud->result_shown);
    EXPECT_EQ(hud->timeup_state, 4);
    EXPECT_EQ(hud->fade_state, 3);

    make(setup_of(3));
    run(Frame(2, 100), 3);
    // The goal is reached but no result record comes with it. Two ticks are enough to end: the HUD
    // logs the missing record and doesn't wait for it.
    run(Frame(8, 0), 2);
    EXPECT_TRUE(hud->story_ended);
    EXPECT_NE(log.find("the log has no SPlayResult (record 19), not shown"), std::string::npos) << log;
}

// The episodes whose win has no result screen fade to black right after the goal cut-in; any other win,
// and a loss in those episodes, shows the result screen first.
TEST_F(ModeHuds, StoryWinsOfSomeEpisodesEndWithoutTheResultScreen) {
    struct Case {
        int position;  // story position 17 plays episode 14, 16 episode 13
        // 0 is a win, 1 a loss.
        int32_t rank;
        bool result_screen;
    } cases[] = {{17, 0, false}, {16, 0, true}, {17, 1, true}};
    for (const Case& c : cases) {
        RaceSetup s = setup_of(3);
        s.story_position = c.position;
        make(s);
        run(Frame(2, 100), 3);
        const Frame goal = Frame(8, 0).with_result(c.rank, 1000, true);
        for (int k = 0; k < 600 && !hud->story_ended; ++k) run(goal);
        const std::string at = "position " + std::to_string(c.position) + ", rank " + std::to_string(c.rank);
        ASSERT_TRUE(hud->story_ended) << at << "\n" << log;
        EXPECT_EQ(hud->result_shown, c.result_screen) << at;
        // With or without the result screen, each of these races must end black.
        EXPECT_EQ(hud->fade_state, 3) << at;
    }
}

// The end sequence waits for a result screen or time-up banner only when its layer loaded: without it the
// race still ends, black.
TEST_F(ModeHuds, StoryEndWithoutItsScreensStillEnds) {
    struct Case {
        const char* layer;
        Frame end;
    } cases[] = {
        {"B061_07_RACE_RESULT00", Frame(8, 0).with_result(0, 1000, true)},
        {"B021_07_TIMEUP_MSG00", Frame(6, 50).with_result(1, 0, false).with_log(true)},
    };
    for (const Case& c : cases) {
        // The files are written anew for each case, because the case before has deleted one of
        // them. Each HUD is therefore missing exactly one layer.
        test::write_hud_mode_layers(game);
        std::filesystem::remove(game.path(std::string("data_jp/flash/DRIVE/Race/Drive/") + c.layer + ".LMD"));
        make(setup_of(3));
        run(Frame(2, 100), 3);
        for (int k = 0; k < 600 && !hud->story_ended; ++k) run(c.end);
        // Only the end of a long log is printed, since the place where a sequence hangs is in its
        // last lines.
        EXPECT_TRUE(hud->story_ended) << c.layer << "\n" << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_EQ(hud->fade_state, 3) << c.layer;
    }
}

// Every race kind's end skips a screen whose layer did not load rather than waiting for it: the race is
// still reported finished, black where its sequence fades (the time-attack finish has no fade: the HUD
// stops waiting for its result screen's flag after its last frame).
TEST_F(ModeHuds, RaceEndsWithoutTheirScreensStillFinish) {
    const Frame won = Frame(8, 0).with_result(0, 0, true);
    const Frame timeup = Frame(6, 50).with_result(1, 0, false).with_log(true);
    // Each case names the mode, the layers to delete, the frame that ends the race, whether the
    // screen must end black, and a piece of log text that shows how far the sequence got.
    struct Case {
        int mode;
        std::vector<const char*> missing;
        Frame end;
        bool black;
        const char* last_line;  // the end sequence's last log text
    } cases[] = {
        {5, {"B021_07_TIMEUP_MSG00"}, Frame(6, 50), true, ": time up 4\n"},
        {5, {"B021_05_06_TA_FINISH00", "B081_05_TARESULT_TL"}, Frame(8, 0), false, ""},
        {6, {"B071_12_RACE_RESULT00"}, won, true, "RaceLayoutTarget 5, result 4 (2), time up 0, done\n"},
        {6, {"B021_07_TIMEUP_MSG00"}, timeup, true, "RaceLayoutTarget 5, result 0 (0), time up 4, done\n"},
        {7, {"B071_12_RACE_RESULT00"}, won, true, "RaceLayoutPhantom 8, result 4 (2), time up 0, done\n"},
        {7, {"B021_07_TIMEUP_MSG00"}, timeup, true, "RaceLayoutPhantom 8, result 0 (2), time up 4, done\n"},
        {4, {"B021_05_08_RANNYU_FINISH00", "B091_15_BUNKIMSG00"}, won, true,
         "RaceLayoutBattle 5 (place 0, goal 1), done\n"},
        {8, {"B021_05_08_RANNYU_FINISH00"}, timeup, true, "RaceLayoutBattle 5 (place 1, goal 0), done\n"},
    };
    for (const Case& c : cases) {
        test::write_hud_mode_layers(game);
        for (const char* layer : c.missing)
            std::filesystem::remove(game.path(std::string("data_jp/flash/DRIVE/Race/Drive/") + layer + ".LMD"));
        RaceSetup s = setup_of(c.mode);
        // Two rivals; the 0 leaves the third slot empty.
        s.rival_ids = {2, 3, 0};
        make(s);
        // A few normal frames first, so that the end is reached from a running race.
        run(Frame(2, 100).rivals(150, 160).with_battle(0, {10, 20, 0}), 3);
        // finished() is the common question for all modes, where the story tests above ask for
        // story_ended. The limit is about 48 s of race time.
        for (int k = 0; k < 3000 && !hud->finished(); ++k) run(c.end);
        const std::string at = "mode " + std::to_string(c.mode) + " without " + c.missing[0];
        const std::string tail = log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_TRUE(hud->finished()) << at << "\n" << tail;
        // Compared in both directions, so the time-attack finish fails if it does turn black.
        EXPECT_EQ(hud->fade_state == 3, c.black) << at;
        // The time-attack finish has an empty text, which is found in any log, so this line tests
        // nothing for it.
        EXPECT_NE(log.find(c.last_line), std::string::npos) << at << "\n" << tail;
    }
}

// The message depends on the own distance left and later on who is ahead: 6 below 5000 m, 5 below
// 3000 m, and 1 or 2 close to the finish.
TEST_F(ModeHuds, BeforeFinishAnnouncesThenComparesDistances) {
    make(setup_of(0));
    // 6000 m is still too far out for any message.
    run(Frame(2, 6000).rivals(6100), 3);
    EXPECT_FALSE(hud->finish_shown);
    run(Frame(2, 4900).rivals(5000));
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 6);
    run(Frame(2, 2900).rivals(3000));
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 5);
    run(Frame(2, 2900).rivals(3000), 100);  // up about 94 frames, then taken down
    EXPECT_FALSE(hud->finish_shown);
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 0);
    // A rival with 650 m left is behind a car with 600 m left, which gives type 1.
    run(Frame(2, 600).rivals(650));
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 1);
    // The expected value repeats the conversion in float, from metres to millimetres and back,
    // before adding 1. A plain 601 could differ in the last digits, and this comparison is exact.
    EXPECT_DOUBLE_EQ(get(HudLayerId::before_finish, "get_remain_distance"), double(600.0f * 0.001f * 1000) + 1);
    run(Frame(2, 600).rivals(100));
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 2);  // first message was type 1: a rival ahead is 2
    run(Frame(8, 0).rivals(100));
    EXPECT_FALSE(hud->finish_shown);

    make(setup_of(0));
    // A new HUD that first sees the car at 1400 m gives message 7, not one of the announcements
    // for 5000 or 3000 m.
    run(Frame(2, 1400).rivals(1400), 3);  // starts within 1500 m
    EXPECT_EQ(get(HudLayerId::before_finish, "get_finmisg"), 7);
}

// A ghost's car logo the game folder lacks is logged and its atlas keeps the movie's own picture; once the
// file is there the logo is put in.
TEST_F(ModeHuds, AGhostsMissingCarLogoIsLoggedAndLeavesTheMoviesPicture) {
    // The logo's file name is made here from the car's ID by the same function the HUD offers, so
    // the test needs no fixed number.
    TargetRival t;
    t.race_kind = 11;
    RaceSetup s = setup_of(6);
    s.target_car = "PLC_CP9A6_GSR";
    char rel[64];
    std::snprintf(rel, sizeof rel, "texture/logo_s/cmn_car_logo_s%03d.nut", race_hud_car_logo(car_id_of(s.target_car), 0));
    make(s, {}, {}, &t);
    EXPECT_NE(log.find("hud: target: no car logo " + std::string(rel) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 1 ghost PLC_CP9A6_GSR (0 logos)"), std::string::npos) << log;
    // The missing logo leaves an empty entry and doesn't make init fail.
    EXPECT_TRUE(ghost_hud_state(*hud).logos[0].empty());

    test::NutSpec nut;
    nut.textures = {test::nut_texture(1u, test::kNutRgba, 4, 4)};
    const test::Bytes bytes = test::make_nut(nut);
    game.write(std::string("data_jp/") + rel, std::string(bytes.begin(), bytes.end()));
    // A new HUD is made after the file is written, so the earlier failure doesn't carry over.
    make(s, {}, {}, &t);
    EXPECT_EQ(log.find("no car logo"), std::string::npos) << log;
    EXPECT_NE(log.find(" 1 ghost PLC_CP9A6_GSR (1 logo)"), std::string::npos) << log;
}

TEST_F(ModeHuds, GhostBattleSecondPlaceAwardsFiftyAndEnds) {
    TargetRival t;
    // The title has two lines. They go into two separate text fields, and the field for a title of
    // one line is left empty.
    t.plates[0] = {"GHOST", "first\nsecond", "spec"};
    t.place = "somewhere";
    t.race_kind = 11;
    t.crown_mark = 3;
    RaceSetup s = setup_of(6);
    // A car that isn't known simply has no logo; the HUD still loads, and the log says 0 logos.
    s.target_car = "NO_SUCH_CAR";
    make(s, {}, {}, &t);
    ASSERT_TRUE(hud->has(HudLayerId::ghost1));
    EXPECT_EQ(hud->layer(HudLayerId::ghost1).name, "B021_05_03_BUNSHIN_RACE00_01");
    EXPECT_EQ(hud->layer(HudLayerId::ghost_result).name, "B071_12_ZEN1_RACE_RESULT00");
    EXPECT_NE(log.find("hud: ghost battle HUD (RaceLayoutTarget): 1 ghost NO_SUCH_CAR (0 logos), \"GHOST\""),
              std::string::npos)
        << log;
    Frame racing = Frame(2, 1300.5f).rivals(1290.017f);
    run(racing, 4);
    const auto& texts = hud->layer(HudLayerId::ghost2).movie->texts;
    EXPECT_EQ(texts.at("_sc_1_shogo00"), "first");
    EXPECT_EQ(texts.at("_sc_1_shogo01"), "second");
    EXPECT_EQ(texts.at("_sc_1_shogo"), "");
    EXPECT_EQ(get(HudLayerId::mark1, "rvmk_crown"), 99);
    EXPECT_EQ(hud->layer(HudLayerId::mark1).movie->texts.at("administrative_divisions01"), "somewhere");
    // 1300.5 m taken up to the next multiple of 50 is 1350.
    EXPECT_EQ(get(HudLayerId::ghost1, "remain_dstn_num"), 1350);
    // The difference is -10.483 m, or -10483 mm, which is cut to steps of 10 mm. A negative gap
    // means that the ghost has less distance left and is ahead.
    EXPECT_EQ(ghost_hud_state(*hud).target_gap, -10480);  // from the race record: 1290.017 m - 1300.5 m, by 10 mm
    EXPECT_EQ(log.find("hud: ghost battle end at frame "), std::string::npos) << "nothing of the end changed yet";
    // Rank 1 is second place, 1500 mm behind. That gap is shown as it is, unlike the whole metres
    // of the story result.
    Frame goal = Frame(8, 0).with_result(1, 1500, true);
    for (int k = 0; k < 400 && !hud->end_done; ++k) run(goal);
    ASSERT_TRUE(hud->end_done) << log;
    // The result screen also takes the rival markers off the picture.
    EXPECT_TRUE(hud->ghost_result_shown);
    EXPECT_TRUE(hud->marks_hidden);
    EXPECT_EQ(get(HudLayerId::ghost_result, "gvb_point00"), 50);
    EXPECT_EQ(get(HudLayerId::ghost_result, "forced_dressup00"), 1);
    EXPECT_EQ(get(HudLayerId::ghost_result, "adv_num00"), 1500);
    EXPECT_NE(log.find("RaceLayoutTarget 5, result 4 (2), time up 0, done"), std::string::npos) << log;
}

TEST_F(ModeHuds, PhantomTimeUpShowsTheBannerNotTheResult) {
    RaceSetup s = setup_of(7);
    // All three IDs are set, so three phantoms take part.
    s.rival_ids = {5, 6, 7};
    make(s);
    run(Frame(2, 2000).rivals(2100, 2200, 2300).with_battle(2, {10, -5, 30}), 4);
    EXPECT_EQ(ghost_hud_state(*hud).phantom_count, 3);
    EXPECT_EQ(get(HudLayerId::ghost1, "race_entry_num"), 2);
    // The second rival's gap is -5 m, and the sign field gives 1 for a negative gap, as in the
    // story panel.
    EXPECT_EQ(get(HudLayerId::ghost2, "rv2_dfds_num_pm"), 1);
    Frame timeup = Frame(6, 100).with_result(3, 0, false).with_log(true);
    for (int k = 0; k < 600 && !hud->end_done; ++k) run(timeup);
    ASSERT_TRUE(hud->end_done) << log;
    // The banner takes the place of the result screen, and the whole sequence still has to reach
    // its end.
    EXPECT_FALSE(hud->ghost_result_shown);
    EXPECT_TRUE(ghost_hud_state(*hud).phantom_timeup_on);
    EXPECT_EQ(hud->timeup_state, 4);
}

TEST_F(ModeHuds, PhantomWinAgainstThreeAwardsThreeHundred) {
    RaceSetup s = setup_of(7);
    s.rival_ids = {5, 6, 7};
    make(s);
    // 100 points below the 53100 of level 67. The 300 won here would go past it, so the gauge is
    // filled just up to 1000, and the new points on the screen are what was missing.
    hud->dressup_points = 53000;
    run(Frame(2, 2000).rivals(2100, 2200, 2300).with_battle(0, {10, 20, 30}), 4);
    Frame goal = Frame(8, 0).with_result(0, 0, true);
    for (int k = 0; k < 400 && !hud->end_done; ++k) run(goal);
    ASSERT_TRUE(hud->end_done) << log;
    EXPECT_EQ(get(HudLayerId::ghost_result, "gvb_point00"), 300);
    EXPECT_EQ(get(HudLayerId::ghost_result, "get_new_point"), 1000 - dress_gauge(53000));
    EXPECT_EQ(get(HudLayerId::ghost_result, "enable_dressup00"), 1);
}

// Covers a versus race with four cars: names, the junction guide from the offer to its
// disappearance, and the finish banner.
TEST_F(ModeHuds, VersusFinishAndJunctionGuide) {
    RaceSetup s = setup_of(4);
    s.rival_ids = {2, 3, 4};
    // The first rival has no name of its own, so the name on the first ghost plate is used
    // instead.
    s.rival_names = {"", "B", "C"};
    TargetRival t;
    t.plates[0].name = "FIRST";
    make(s, {}, {}, &t);
    ASSERT_TRUE(hud->has(HudLayerId::junction));
    ASSERT_TRUE(hud->has(HudLayerId::finish));
    // A versus race has a finish banner but no result screen.
    EXPECT_FALSE(hud->has(HudLayerId::ghost_result));
    Frame racing = Frame(2, 2000).with_battle(1, {10, 20, 30});
    run(racing, 4);
    EXPECT_EQ(hud->layer(HudLayerId::ghost2).movie->texts.at("_sc_1_name"), "FIRST");  // no name: the ghost's
    EXPECT_EQ(hud->layer(HudLayerId::ghost2).movie->texts.at("_sc_2_name"), "B");

    // The reference stays valid over the following ticks, since the layer's movie isn't loaded
    // again.
    const auto& texts = hud->layer(HudLayerId::junction).movie->texts;
    // Event 1 offers two ways, 150 on the left and 90 on the right. Neither has a message, but for
    // different reasons, and the two text fields show this as an empty text and a single space.
    run(Frame(racing).with_jct(1, 150, 90));
    EXPECT_EQ(get(HudLayerId::junction, "bunki_pnt"), 1);
    EXPECT_EQ(texts.at("_sc_bunki_l"), "");   // way 150: the second row's way 1, no message
    EXPECT_EQ(texts.at("_sc_bunki_r"), " ");  // outside every table
    // The log only grows, so an unchanged length proves that the tick wrote no line.
    const size_t lines = log.size();
    run(Frame(racing).with_jct(1, 150, 90));
    EXPECT_EQ(log.size(), lines);  // the same pair again: nothing rewritten or logged
    // Event 3 means that a way was taken; the guide's pointer takes the same number.
    run(Frame(racing).with_jct(3, 150, 90));
    EXPECT_EQ(get(HudLayerId::junction, "bunki_pnt"), 3);
    EXPECT_NE(log.find("way 1 taken"), std::string::npos);
    // Event 0 closes the guide. It isn't gone at once but goes out over these 51 ticks, about 0.8
    // s.
    run(Frame(racing).with_jct(0, 0, 0), 51);
    EXPECT_EQ(versus_hud_state(*hud).jct_state, 3);
    EXPECT_EQ(get(HudLayerId::junction, "bunki_pnt"), 0);

    // Place 2 against three rivals gives decoration 2 + 3 - 3 = 2.
    Frame goal = Frame(8, 0).with_result(2, 0, true);
    run(goal);
    EXPECT_TRUE(hud->versus_finish_started);
    EXPECT_EQ(get(HudLayerId::finish, "pvp_deco_sel00"), 2);  // third of four
    EXPECT_EQ(get(HudLayerId::finish, "race_entry_num"), 2);
    for (int k = 0; k < 100 && !hud->end_done; ++k) run(goal);
    EXPECT_TRUE(hud->end_done);
    EXPECT_NE(log.find("hud: versus finish (B021_05_08_RANNYU_FINISH00) at frame"), std::string::npos) << log;
    EXPECT_NE(log.find("RaceLayoutBattle 5 (place 2, goal 1), done"), std::string::npos) << log;
}

// The versus end fades to black at once after a win, 0.3 s after a loss and 1.0 s after a time-up.
TEST_F(ModeHuds, VersusEndWaitsByHowTheRaceEnded) {
    struct Case {
        const char* what;
        Frame end;
        float wait;  // seconds
    } cases[] = {
        {"won", Frame(8, 0).with_result(0, 0, true), 0.0f},
        {"lost", Frame(8, 0).with_result(1, 0, true), 0.3f},
        {"time up", Frame(6, 50).with_result(1, 0, false).with_log(true), 1.0f},
    };
    for (const Case& c : cases) {
        RaceSetup s = setup_of(4);
        s.rival_ids = {2, 0, 0};
        make(s);
        run(Frame(2, 2000).with_battle(0, {10, 20, 30}), 3);
        // Counts the ticks until the fade leaves state 1, its state before it starts.
        int frames = 0;
        for (; frames < 200 && hud->fade_state == 1; ++frames) run(c.end);
        // Two frames to reach the wait, then the wait in steps of 0.016 s (at least one).
        const int want = 2 + std::max(1, int(std::ceil(c.wait / 0.016f)));
        // The expected counts are 3 for a win, 2 + 19 = 21 after a loss and 2 + 63 = 65 after a
        // time-up. One tick either way is allowed for the rounding of the summed time steps.
        EXPECT_NEAR(frames, want, 1) << c.what;
        for (int k = 0; k < 60 && !hud->end_done; ++k) run(c.end);
        EXPECT_TRUE(hud->end_done) << c.what;
    }
}

// In the operator's test-event mode the finish shows the event's banner; the finish line still names the
// standard one.
TEST_F(ModeHuds, VersusFinishLineNamesTheStandardBannerInTheTestEventMode) {
    // The mode is asked through a global function pointer, which is replaced just for the time of
    // init.
    bool (*const saved)() = g_hud_test_event_mode;
    g_hud_test_event_mode = [] { return true; };
    RaceSetup s = setup_of(4);
    s.rival_ids = {2, 0, 0};
    make(s);
    // Put back before the first check, since a failing one would leave the test early and the
    // later tests would run in the event mode. The banner's name is settled by then, as the checks
    // below show.
    g_hud_test_event_mode = saved;
    ASSERT_TRUE(hud->has(HudLayerId::finish));
    EXPECT_EQ(hud->layer(HudLayerId::finish).name, "B141_06_02_EVENT_FINISH00");
    run(Frame(2, 2000).with_battle(0, {10, 20, 30}), 2);
    run(Frame(8, 0).with_result(0, 0, true));
    EXPECT_TRUE(hud->versus_finish_started);
    // One rival and the player make two places.
    EXPECT_NE(log.find("hud: versus finish (B021_05_08_RANNYU_FINISH00) at frame " + std::to_string(hud->frame) +
                       ": place 0 of 2\n"),
              std::string::npos)
        << log;
}

// Record values are the logic's: extreme ranks, gaps and section numbers give bounded globals, never
// undefined arithmetic (the sanitizers stop the test on any).
TEST_F(ModeHuds, ExtremeRecordValuesStayBounded) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {3, 4, 5, 6, 7}) {
        RaceSetup s = setup_of(mode);
        s.rival_ids = {1, 2, 3};
        make(s);
        // The largest integer as a place and a section index of 1000000000 would go far beyond any
        // table if they were used as indices unchecked.
        Frame racing = Frame(2, 1000).rivals(nan, inf, -inf).with_story({inf, nan, -inf}, {true, true, true})
                           .with_battle(2147483647, {inf, nan, -inf}).sections(1000000000, {inf, nan});
        racing.marks[0] = {true, nan, inf, nan};
        // A negative section index already during the countdown, before a normal section has been
        // seen.
        run(Frame(1, 1000, 0, 3).sections(-5, {}));
        run(racing, 3);
        run(Frame(2, 1000).sections(1, {inf}));
        // The player's own remaining distance is overwritten after the frame was built, because
        // the constructor takes it as a normal number of metres.
        Frame::f32(racing.race, 12, nan);
        run(racing);
        // Both ends of the integer range, where adding to or subtracting from a rank would
        // overflow. 200 ticks, about 3.2 s, carry the end sequences well past their start.
        for (int32_t rank : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
            run(Frame(8, 0).with_result(rank, nan, true).with_battle(rank, {inf, inf, inf}), 200);
        EXPECT_TRUE(hud->race_over) << mode;
    }
}

TEST_F(ModeHuds, MissingLayersLeaveTheirElementsOut) {
    // All layers go, and the main one alone is written back: init needs it, while every other
    // layer may be missing.
    std::filesystem::remove_all(game.path("data_jp/flash/DRIVE/Race/Drive"));
    game.write("data_jp/flash/DRIVE/Race/Drive/000_CMN_RACE_MAIN00.LMD", test::hud_mode_layer_lmd({0, 0}));
    for (int mode : {3, 4, 5, 6, 7}) {
        RaceSetup s = setup_of(mode);
        s.rival_ids = {1, 0, 0};
        make(s);
        // The records for all modes are in one frame, so each mode finds its own and gets as far
        // as using its missing layers.
        run(Frame(2, 1000).with_story({1, 1, 1}, {true, true, true}).with_battle(0, {1, 1, 1}).sections(1, {5}), 3);
        run(Frame(8, 0).with_result(0, 0, true), 300);
        // Neither result screen may be marked as shown when its layer isn't there, even after 300
        // ticks at the goal.
        EXPECT_FALSE(hud->ghost_result_shown) << mode;
        EXPECT_FALSE(hud->result_shown) << mode;
    }
}

}  // namespace
}  // namespace vl
