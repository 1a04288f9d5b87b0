// The linked versus screens driven frame by frame without a network or game folder: the wait screen holds
// a match (a VersusMatch on an unopened link whose sync id the test moves, as the host would) at its
// screen barriers and releases each when its part is done; the result and intrusion screens decide from
// the link presence word and the versus result. Layouts do not load here, so every timer's fallback runs.
#include <gtest/gtest.h>

#include <string>

#include "drive/drive_lookup.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "net/local_link.h"
#include "net/versus_match.h"
#include "screens/post_race/after_race.h"
#include "screens/versus/versus.h"
#include "screens/attract/test_settings.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

FlowInput press(FlowKey key) {
    FlowInput in;
    in.held[int(key)] = in.pressed[int(key)] = 1;
    return in;
}

using vl::test::has;

TEST(VersusTables, AreaIconsRandomRampsAndPictures) {
    const std::string icons = vs_area_icon_states();
    EXPECT_EQ(icons.rfind("0:0:0:0:0,1:0:0:0:0:0:0:0:0:0:0,2:2:0:0:0:0:0:0:0:0:0,", 0), 0u) << icons;
    EXPECT_TRUE(has(icons, ",13:2:0:0:0:0:0:0:0:0:0,14:0:")) << icons;
    EXPECT_EQ(icons.substr(icons.size() - 22), "19:2:0:0:0:0:0:0:0:0:0");

    EXPECT_EQ(vs_random_display(0, 0), 0);
    EXPECT_EQ(vs_random_display(0, -1), 1000) << "the top of the 32-bit range shows 1000";
    EXPECT_EQ(vs_random_display(1, 0), int((uint64_t(0x9e3779b1u) * 1001u) >> 32));
    EXPECT_EQ(vs_random_item(7, 5), 5) << "the movie's own offered icon wins";
    EXPECT_EQ(vs_random_item(0, 13), 1) << "13 is not offered: the seed picks";
    EXPECT_EQ(vs_random_item(32 * 13, -1), 16);

    const struct {
        int ramp, position;
    } positions[] = {{-1, 1}, {0, 1}, {3, 4}, {4, 1}, {5, 2}, {32, 4}, {38, 2}};
    for (const auto& p : positions) EXPECT_EQ(vs_ramp_position(p.ramp), p.position) << p.ramp;

    const struct {
        int ramp;
        bool extreme;
        int name;
    } names[] = {{0, false, 0}, {3, true, 46}, {26, true, 47}, {26, false, 30}, {4, true, 8}, {29, false, 35},
                 {33, true, 48}, {34, false, 40}, {36, false, 42}, {37, false, 33}, {-1, false, -1}, {39, false, -1}};
    for (const auto& n : names) EXPECT_EQ(vs_course_name_number(n.ramp, n.extreme), n.name) << n.ramp;
    EXPECT_EQ(vs_loading_picture_suffix(7), "15_00");
    EXPECT_EQ(vs_loading_picture_suffix(-1), "00_00");
    EXPECT_EQ(vs_loading_picture_suffix(1026), "00_00");

    EXPECT_EQ(vs_intro_motion(2), "data/motion/Introduction_GhostBattle.MED");
    EXPECT_EQ(vs_intro_motion(3), "data/motion/rannyuu_1vs2.MED");
    EXPECT_EQ(vs_intro_motion(4), "data/motion/rannyuu_1vs3.MED");

    EXPECT_EQ(vs_rank_picture(2), "b091_21_01_rank_txt00_02.nut");
    EXPECT_EQ(vs_rank_picture(45), "");
    EXPECT_EQ(vs_aura_picture(30), "cmn_car_aura_img11_00.nut");
    EXPECT_EQ(vs_aura_picture(29), "cmn_car_aura_img09_02.nut");
    EXPECT_EQ(vs_aura_picture(45), "cmn_car_aura_img10_00.nut");
    EXPECT_EQ(vs_message_picture(30), "b091_21_01_get_mes_txt10_00.nut");
    EXPECT_EQ(vs_message_picture(45), "b091_21_02_get_mes_txt00_00.nut");

    EXPECT_TRUE(intrusion_refuses(0, 0));
    EXPECT_FALSE(intrusion_refuses(1, 0));
    EXPECT_TRUE(intrusion_refuses(1, 1));
    EXPECT_FALSE(intrusion_refuses(0, 1));
}

// A screen of the registry stepped by hand on one flow.
struct ScreenRun {
    explicit ScreenRun(const std::string& name) { screen = make_flow_screen(name); }
    void enter() { screen->enter(flow); }
    std::string step(const FlowInput& in = {}) {
        ++flow.frame;
        return screen->tick(flow, in);
    }
    // Steps until the screen names its next one (at most `limit` steps); empty when it does not.
    std::string run(int limit, const FlowInput& in = {}) {
        for (int i = 0; i < limit; ++i)
            if (std::string next = step(in); !next.empty()) return next;
        return {};
    }
    Flow flow;
    std::unique_ptr<FlowScreen> screen;
};

// The wait screen with a match on node 0 of two: the test plays the host's part by moving the sync id.
struct WaitScreenRun : ScreenRun {
    WaitScreenRun() : ScreenRun("versus_wait"), match(link, 2, net::VsCar{}, net::VsCourse{}) {
        link.config.node = 0;
        match.course.seed = 0x1234;
        match.course.ramp = drive_ramp_id("KgUp_Shibaura");
        match.course.order = "01";  // as the host lays it down at barrier 7
        match.sync_id = 7;
        for (int n : {0, 1}) {
            match.nodes[n].present = true;
            match.nodes[n].sync_id = 7;
        }
        match.nodes[1].course.area = 9;
        flow.context.card.cars.resize(1);
        flow.context.card.cars[0].tune_power = flow.context.card.cars[0].tune_handling = 5;
        flow.versus_step_hook = [this](FlowContext&) { return answer; };
        flow.versus_match_hook = [this] { return &match; };
    }
    void at(int sync) {
        match.sync_id = sync;
        for (int n : {0, 1}) match.nodes[n].sync_id = sync;
    }
    bool released(int id) const { return (match.released_mask >> id) & 1u; }
    // Steps until the barrier is released; the steps taken, -1 when it was not within `limit`.
    int until_released(int id, int limit, const FlowInput& in = {}) {
        for (int i = 1; i <= limit; ++i) {
            EXPECT_EQ(step(in), "");
            if (released(id)) return i;
        }
        return -1;
    }
    net::LocalLink link;
    net::VersusMatch match;
    int answer = 0;
};

TEST(VersusWait, WithoutAVersusHookTheRaceStartsAfterTheStartGate) {
    ScreenRun r("versus_wait");
    r.enter();
    for (int i = 0; i < 59; ++i) ASSERT_EQ(r.step(), "") << i;
    EXPECT_EQ(r.step(), kFlowRaceCut) << "the gate opens after 60 frames without the please-wait movie";
}

TEST(VersusWait, EveryScreenBarrierIsHeldAndReleasedInTurn) {
    WaitScreenRun r;
    r.flow.context.versus_linked = true;
    testing::internal::CaptureStderr();
    r.enter();
    EXPECT_FALSE(r.flow.context.versus_linked) << "a new match is not linked yet";
    r.run(60);
    EXPECT_EQ(r.match.hold_mask, (1u << 10) | (1u << 12) | (1u << 13) | (1u << 15) | (1u << 17) | (1u << 19));
    ASSERT_TRUE(r.match.area_ramp);
    EXPECT_EQ(r.match.area_ramp(8, 5), vs_pick_ramp(8, 5)) << "the host picks ramps as the screens do";

    // Area choice: the gas decides the browsed item (none loaded: 0, the random choice) after the lead-in.
    r.at(10);
    EXPECT_EQ(r.step(), "");
    for (int i = 0; i < 7; ++i) r.step();
    r.step(press(FlowKey::gas));
    EXPECT_TRUE(r.match.course.random_area);
    const int decided = r.until_released(10, 200);
    EXPECT_EQ(decided, 90) << "the roulette turns 90 frames";
    EXPECT_EQ(r.match.course.area, vs_area_of_item(vs_random_item(0x1234, -1)));
    EXPECT_TRUE(r.match.course.chosen);

    // The host agrees on area 9 (one ramp): the cursor jumps to it, and no ramp result is shown.
    r.match.course.area = 9;
    r.match.course.ramp = drive_ramp_id("Os_Tonbori");
    r.at(12);
    for (int i = 0; i < 101; ++i) r.step();
    EXPECT_TRUE(r.released(12)) << "area 9 has one ramp";
    EXPECT_EQ(r.flow.context.versus_area, 9);
    EXPECT_EQ(r.flow.context.versus_ramp, flow_ghost_ramp_gid("Os_Tonbori"));

    // Time zone and music: the hosted screen ends on gas; the course record takes what it chose.
    r.flow.context.night = 1;
    r.at(13);
    EXPECT_GT(r.until_released(13, 2000, press(FlowKey::gas)), 0);
    EXPECT_EQ(r.match.course.time_zone, r.flow.context.night == 1 ? 1 : 0);
    EXPECT_EQ(r.match.course.bgm, r.flow.context.bgm_override);

    // A car tuned to 20 or less never sees the setting screen.
    r.at(15);
    r.step();
    EXPECT_TRUE(r.released(15));

    r.at(17);
    EXPECT_EQ(r.until_released(17, 200), 121) << "the loading holds 17 for 120 frames";
    r.at(19);
    EXPECT_EQ(r.until_released(19, 300), 186) << "the intro holds 19 for 185 frames";
    r.answer = 1;
    EXPECT_EQ(r.step(), kFlowRaceCut);
    EXPECT_TRUE(r.flow.context.versus_linked);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line :
         {"versus: please wait (B091_03), matching", "versus: area select (B091_2_1, sync_id 10)",
          "versus: area item 0 (random)\n", "item 11, not this cabinet's), start ramp Os_Tonbori",
          "versus: area 9 has one ramp: no B091_4", "versus: time zone / music (B091_5) (sync_id 13)",
          "versus: sync_id 13 released (time zone ", "tune sum 10 < 21: no B021_2 (sync_id 15 released)", "versus: loading done (sync_id 17 released)",
          "versus: VS intro (B091_07_VS00): PORT0 (", "versus: VS intro done (sync_id 19 released)", "versus: matched"})
        EXPECT_TRUE(has(err, line)) << line << "\n" << err;
}

TEST(VersusWait, TheAreaCountdownDecidesAtTimeUpAndAFailedMatchGoesToAttract) {
    WaitScreenRun r;
    testing::internal::CaptureStderr();
    r.enter();
    r.run(60);
    r.at(10);
    int frames = 0;
    while (!r.match.course.random_area && frames < 2000) {
        r.step();
        ++frames;
    }
    EXPECT_EQ(frames, 1207) << "6 frames of lead-in, then 1200 of countdown";
    r.answer = -1;
    EXPECT_EQ(r.step(), "attract");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "versus: area item 0 (random) (time up)")) << err;
    EXPECT_TRUE(has(err, "versus: matching failed")) << err;
}

TEST(VersusWait, AWinnerWaitingForAContinuingMemberHoldsWhileAnotherShowsItsResult) {
    WaitScreenRun r;
    r.flow.context.vs_presence = 24;
    int peek = 1 << 19;
    r.flow.versus_peek_hook = [&peek] { return peek; };
    int steps = 0;
    r.flow.versus_step_hook = [&steps](FlowContext&) { return ++steps, 0; };
    r.enter();
    r.run(100);
    EXPECT_EQ(steps, 0) << "no matching while a member is still at 23";
    peek = 1 << 8;
    r.step();
    EXPECT_EQ(steps, 1);
}

TEST(VersusResults, TheWinnersWaitFollowsThePresenceWord) {
    const struct {
        bool hook;
        int word;
        const char* next;
        int presence;
    } cases[] = {{false, 0, "mode_select", 3},
                 {true, 1 << 8, "mode_select", 3},
                 {true, (1 << 16) | (1 << 17), "versus_wait", 24},
                 {true, (1 << 18) | (1 << net::kPeekMatching), "versus_wait", 24}};
    for (const auto& c : cases) {
        ScreenRun r("versus_win_wait");
        if (c.hook) r.flow.versus_peek_hook = [w = c.word] { return w; };
        r.enter();
        EXPECT_EQ(r.step(), c.next) << c.word << ": no movie, decided at once";
        EXPECT_EQ(r.flow.context.vs_presence, c.presence);
    }
    ScreenRun waiting("versus_win_wait");
    waiting.flow.versus_peek_hook = [] { return 1 << 16; };
    EXPECT_EQ(waiting.run(300), "") << "a cabinet still shows its result";
    // A rival still racing the versus just run (sync id 21, bit 18 without matching) is no member that
    // continues: the winner waits for it to decide.
    ScreenRun racing("versus_win_wait");
    int word = 1 << 18;
    racing.flow.versus_peek_hook = [&word] { return word; };
    const int before = racing.flow.context.vs_presence;
    EXPECT_EQ(racing.run(300), "") << "a rival still races";
    EXPECT_EQ(racing.flow.context.vs_presence, before);
    word = 1 << 16;
    EXPECT_EQ(racing.run(10), "") << "its result";
    word = 0;
    EXPECT_EQ(racing.step(), "mode_select") << "it declined";
    EXPECT_EQ(racing.flow.context.vs_presence, 3);
}

TEST(VersusResults, StarsAndClassUpPassOnWithoutTheirMovies) {
    ScreenRun star("versus_star");
    star.flow.context.result.versus = true;
    FlowContext before = star.flow.context;
    star.enter();
    EXPECT_EQ(star.step(), levelup_and_honor_next(before)) << "no movie: the level-up chain at once";

    ScreenRun up("versus_class_up");
    up.flow.context.result.vs_stars_changed = true;
    up.enter();
    EXPECT_EQ(up.step(), "versus_star");
}

TEST(Intrusion, ScreensWithoutMoviesAndTheWaitForAnotherCabinet) {
    ScreenRun check("intrusion_check");
    check.enter();
    EXPECT_EQ(check.flow.context.vs_presence, 1);
    EXPECT_EQ(check.step(), "mode_select");
    EXPECT_EQ(check.flow.context.vs_presence, 1) << "the check leaves its 1";

    ScreenRun mode("intrusion_mode_select");
    mode.enter();
    EXPECT_EQ(mode.step(), "mode_select");
    EXPECT_EQ(mode.flow.context.vs_presence, 2);

    ScreenRun rival("rival_msg");
    rival.enter();
    EXPECT_EQ(rival.run(179), "");
    EXPECT_EQ(rival.step(), "versus_wait");
    EXPECT_EQ(rival.flow.context.mode, 4);

    ScreenRun wait("wait_intruder");
    int word = (1 << 20) | (1 << 9);
    wait.flow.versus_peek_hook = [&word] { return word; };
    wait.flow.context.vs_presence = 0;
    wait.enter();
    EXPECT_EQ(wait.run(100), "") << "another cabinet decides";
    word = (1 << 9) | 1;
    EXPECT_EQ(wait.step(), "intrusion_check") << "then the same rules as after the data check";
}

// The test's clock for the waits on other cabinets, moved by hand.
double g_seconds = 1000;
double test_seconds() { return g_seconds; }
struct TestClock {
    TestClock() { set_flow_clock(test_seconds); }
    ~TestClock() { set_flow_clock(nullptr); }
};

// A wait on another cabinet's result or decision ends, however long the other's status says it is still there,
// once it has lasted as long as the other's screens do with their countdowns running, whatever this flow's pace:
// the winner goes on to the mode select as when no rival waits, the winner at barrier 24 starts matching, the
// wait intruder decides as after the data check without the others' deciding. Within the time, each waits.
TEST(VersusResults, AWaitOnAnotherCabinetEndsWithinTheTimeItsScreensTake) {
    TestClock clock;
    testing::internal::CaptureStderr();
    struct Case {
        const char* screen;
        int word;
        int presence;
        double bound;
        const char* next;
    };
    const Case cases[] = {{"versus_win_wait", 1 << 16, 23, kResultWaitSeconds, "mode_select"},
                          {"versus_win_wait", 1 << 18, 23, kResultWaitSeconds, "mode_select"},
                          {"wait_intruder", (1 << 20) | (1 << 9) | 1, 0, kDecideWaitSeconds, "intrusion_check"},
                          {"wait_intruder", (1 << 21) | (1 << 9), 0, kDecideWaitSeconds, "intrusion_mode_select"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + std::to_string(c.word));
        ScreenRun r(c.screen);
        r.flow.versus_peek_hook = [w = c.word] { return w; };
        r.flow.context.vs_presence = c.presence;
        r.enter();
        EXPECT_EQ(r.run(5000), "") << "steps, however many, are no time";
        g_seconds += c.bound - 1;
        EXPECT_EQ(r.run(10), "") << "within the time";
        g_seconds += 2;
        EXPECT_EQ(r.step(), c.next);
    }
    WaitScreenRun w;
    w.flow.context.vs_presence = 24;
    w.flow.versus_peek_hook = [] { return 1 << 19; };
    int steps = 0;
    w.flow.versus_step_hook = [&steps](FlowContext&) { return ++steps, 0; };
    w.enter();
    w.run(100);
    g_seconds += kResultWaitSeconds - 1;
    w.run(100);
    EXPECT_EQ(steps, 0) << "a member still at 23, within the time";
    g_seconds += 2;
    w.step();
    EXPECT_EQ(steps, 1) << "matching";
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"versus winner: no rival decided within 60 s", "wait intruder: no decision within 90 s",
                             "versus: barrier 24, no member left 23 within 60 s: matching"})
        EXPECT_TRUE(has(err, line)) << line << "\n" << err;
}

// The winner's wait and the wait at barrier 24 read the rivals of the race just run only (the race's result
// names them): another cabinet showing its result or matching holds neither. A result that names no rival (a
// given one) reads every node.
TEST(VersusResults, TheWinnersWaitsReadOnlyTheRivalsOfTheRace) {
    uint32_t asked = 0;
    const auto peek_nodes = [&asked](uint32_t nodes) {
        asked = nodes;
        return nodes & (1u << 2) ? (1 << 16) | (1 << 19) : 1 << 8;  // node 2 shows its result; node 1 is at its menus
    };
    FlowVersusOpponent rival;
    rival.words[FlowVersusOpponent::kNode] = 1;
    ScreenRun winner("versus_win_wait");
    winner.flow.versus_peek_hook = [] { return (1 << 16) | (1 << 19) | (1 << 8); };
    winner.flow.versus_peek_nodes_hook = peek_nodes;
    winner.flow.context.race_records_c = {rival};
    winner.enter();
    EXPECT_EQ(winner.step(), "mode_select") << "node 2 raced no race with this cabinet";
    EXPECT_EQ(asked, 1u << 1);

    WaitScreenRun w;
    w.flow.context.vs_presence = 24;
    w.flow.versus_peek_hook = [] { return (1 << 16) | (1 << 19) | (1 << 8); };
    w.flow.versus_peek_nodes_hook = peek_nodes;
    w.flow.context.race_records_c = {rival};
    int steps = 0;
    w.flow.versus_step_hook = [&steps](FlowContext&) { return ++steps, 0; };
    w.enter();
    w.run(100);
    EXPECT_GT(steps, 0) << "not held by node 2's result";

    ScreenRun given("versus_win_wait");
    given.flow.versus_peek_hook = [] { return 1 << 16; };
    given.flow.versus_peek_nodes_hook = peek_nodes;
    given.enter();
    EXPECT_EQ(given.run(100), "") << "no rival named: every node's result counts";
}

}  // namespace
}  // namespace vl
