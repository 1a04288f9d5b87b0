// The player's online roads, taken as a player takes them: play runs (no developer option) on the synthetic
// folder against the test game server, the card touched at the card screen, the menus walked with keys, a
// race raced by the logic to its end and its own result carried through the post-race screens to the
// server and the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/hud_race.h"
#include "fixtures/pe_kit.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "flow/results/ghost_ramps.h"
#include "net/pb.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {

constexpr const char* kCode = "58316209475831620947";


using test::after;
using test::has;
using test::ended_from_the_menu;
using test::LogOnFailure;
using test::quit_from_menu;
using test::won_at_the_goal;

// The runs draw 15 pictures a second, four logic steps a picture: a quarter of the pictures of a player's run
// at 60. The key scripts count pictures at that pace; Enter every 8 pictures is about half a second.
constexpr const char* kPace = "VL_PACE_HZ=15";
constexpr int kHalfSecond = 8;

// load_user's field 15: one flag per tutorial number, set for the confirmed ones.
std::string tutorials_field(const std::vector<int>& confirmed) {
    pb::Writer w;
    const int last = *std::max_element(confirmed.begin(), confirmed.end());
    for (int i = 0; i <= last; ++i)
        w.u(15, std::find(confirmed.begin(), confirmed.end(), i) != confirmed.end() ? 1 : 0);
    return w.bytes;
}

class OnlineRoadProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.standin_module = test::standin_module_path();
        options.race_hud = true;
        standin = test::write_game_folder(game, options).standin;
        test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f);
        test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kCode + "\nasync = off\n");
        server.with_state([&](test::GsState& s) {
            test::GsUser& user = s.add_user(kCode);
            user.extra = tutorials_field({0, 1, 2, 6, 22, 40, 41, 49, 52, 58});
            own = s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3, 10, 10, 11)).id;
        });
    }

    // A play run: `script` is the key script; the run ends from the pause menu, or at the latest after
    // `pictures`. The card touched is the one of the network settings `settings` (the card of kCode when empty).
    test::RaceRun run(const std::string& script, int pictures, const std::string& settings = "") {
        return test::run_vorlyn({"--data", game.root(), "--config", settings.empty() ? ini : settings,
                                 "--drive-template", race},
                                {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures),
                                 "VL_RACE_SAVE=off", "no_proxy=127.0.0.1", kPace},
                                home.path(), "340x192", nullptr, test::kHungPlayRun);
    }

    test::FakeGame game;
    test::TempDir home;
    test::GameServer server;
    const std::string ini = home.file("net.ini");
    const std::string race = home.file("race.kova");
    uint32_t own = 0;
    bool standin = false;
};

// Keys pressed on one visit of a screen: `key` every `step` pictures from `from` to `to` after its entry; a
// key due after the flow left that screen is not pressed.
std::string on(const std::string& screen, const std::string& key, int from, int to, int step = kHalfSecond) {
    std::string s;
    for (int p = from; p <= to; p += step) s += screen + "+" + std::to_string(p) + ":" + key + ",";
    return s;
}

// Enter every half second on each of the screens (their first visits), for ten seconds.
std::string enter_through(std::initializer_list<const char*> screens) {
    std::string s;
    for (const char* screen : screens) s += on(screen, "Enter", kHalfSecond, 20 * kHalfSecond);
    return s;
}

// The accelerator held through the race.
constexpr const char* kGas = "race+5-1200:W,";

// The competition's qualifying runs now (an hour old, a day to go), the main draw follows; the course is in
// area 0. The car is qualified with a result of 1250 and rank 4; the event's target answer is `target`.
void competition_qualifying(test::GsState& s, const std::string& target) {
    using W = pb::Writer;
    const uint64_t day = 86400, now = uint64_t(std::time(nullptr));
    s.blobs["register_system_info"] = W().s(12, W().u(1, 1).u(2, now - 3600).u(3, now + day).u(4, now + 2 * day)
                                                    .u(5, now + 9 * day).u(6, now + 10 * day).u(9, 0).u(10, 5)
                                                    .bytes).bytes;
    s.blobs["load_ghost_competition_info"] = W().u(2, 1).u(5, 1).u(7, 1250).u(8, 4).bytes;
    s.blobs["ghost_competition_target"] = target;
}

// From the card touch to the competition's race: the ghost battle's competition item, the event's explanation,
// title and challenge, the rival, the time zone, the course loading and the VS intro.
std::string to_the_competition_race() {
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,";
    script += "ghost_battle+3:Left,ghost_battle+5:Left,ghost_battle+7:Left,ghost_battle+9:Left,ghost_battle+11:Enter,";
    return script + enter_through({"ghost_ocm_tutorial", "ghost_ocm_title", "ghost_ocm_challenge", "ghost_rival",
                                   "time_zone", "ghost_loading", "ghost_vs"});
}

// A saved time-attack run of car `car` (its model `model`) on course `course` in `ms`, as the server keeps it.
std::string ta_result(uint32_t car, uint32_t model, uint32_t course, uint32_t ms) {
    return pb::Writer()
        .u(1, car)
        .u(2, 2)
        .s(7, pb::Writer().u(1, car).u(6, model).bytes)
        .s(23, pb::Writer().u(1, ms).u(2, course).bytes)
        .bytes;
}

// A time attack from the card touch: the car data check turned to its time-attack record page (the record
// of the server's game history), time attack at the mode select, the first course, the time zone and the
// loading, where the server's record for the course comes (the card's faster record of the history is
// kept, and the line tells the server's time); the race raced to the goal shows its result against those
// records, and the time goes to the server with the card's result as the car's new best.
TEST_F(OnlineRoadProgram, ATimeAttackRaceIsRankedAgainstTheServersRecordsAndSavedThere) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    constexpr uint32_t kModel = 19, kC1In = 0;  // the folder's player car model; the first course
    server.with_state([&](test::GsState& s) {
        s.results = {ta_result(900, kModel, kC1In, 1000), ta_result(901, 7, kC1In, 900000),
                     ta_result(own, kModel, kC1In, 800000)};
        s.car(own)->history = pb::Writer().s(2, pb::Writer().u(1, kC1In).u(2, 700000).u(3, 10).u(4, 10).bytes).bytes;
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select"});
    script += on("data_check", "V", 5, 95, 18) + "data_check+110:Enter,";
    script += "mode_select+3:Right,mode_select+5:Right,mode_select+9:Enter,";
    script += enter_through({"ta_course", "time_zone", "ta_loading"}) + kGas;
    script += enter_through({"post_race", "full_tune_popup", "run_result"}) + "continue+3:Right,continue+8:Enter,";
    script += quit_from_menu("save_card", 5);
    const test::RaceRun r = run(script, 4400);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: user ", 0);
    at = after(e, ": screen data_check\n", at);
    at = after(e, "flow: car data page 7 / 9\n", at);
    at = after(e, ": mode time attack\n", at);
    at = after(e, ": course C1In (", at);
    at = after(e, "flow: net: time attack C1In (course 0, model 19): 3 national, 2 model, best 800000 ms\n", at);
    at = after(e, "flow: net: time attack record C1In: 800000 ms\n", at);
    at = after(e, " --drive-mode ta ", at);
    at = after(e, ": race started\n", at);
    at = after(e, "hud: time attack result ", at);
    const std::string shown = e.substr(at, e.find('\n', at) - at);
    EXPECT_NE(shown.find(": national 1 (1.000), car model 1 (1.000), best new ("), std::string::npos) << shown;
    const uint32_t ms = uint32_t(won_at_the_goal(e, at));
    at = after(e, ": screen post_race\n", at);
    // An online card is saved at the server, not in a card file.
    at = after(e, "flow: net: saved car " + std::to_string(own) + ": mode 2,", at);
    at = after(e, ": continue no\n", at);
    after(e, ": screen save_card\n", at);
    EXPECT_EQ(e.find("written (save play result)"), std::string::npos);
    EXPECT_EQ(e.find("VL_FLOW_RACE_RESULT"), std::string::npos);
    ended_from_the_menu(e);

    EXPECT_EQ(server.count("load_time_attack_record"), 1u);
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    pb::Message saved;
    ASSERT_TRUE(saved.parse(saves[0]));
    EXPECT_EQ(saved.u(1, 0), own);
    const pb::Message block = saved.m(23);
    EXPECT_EQ(block.u(1, 0), ms) << "the race's own time";
    EXPECT_EQ(block.u(2, 99), kC1In);
}

// A server whose car record stands at the limits of its numbers (tunes, level and every count 2^31 - 1): the
// card takes the tunes as full tunes and the level as the top class, and the time attack runs from the time
// zone through the race to the run result with nothing overflowing on the way (the sanitizer build stops at
// the first overflow); the result still reaches the server.
TEST_F(OnlineRoadProgram, ACarRecordAtTheLimitsOfItsNumbersRacesTheTimeAttack) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    constexpr uint64_t kTop = 0x7FFFFFFF;
    server.with_state([&](test::GsState& s) {
        test::GsCar& car = *s.car(own);
        car.message = pb::Writer().u(1, own).bytes + test::gs_car_message("Mine", 1, 2, 3, kTop, kTop, kTop);
        pb::Writer counts;
        for (int field : {3, 6, 7, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 29, 34, 36, 37, 40, 41, 70})
            counts.u(field, kTop);
        car.extra = counts.bytes;
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+5:Right,mode_select+9:Enter,";
    script += enter_through({"ta_course", "time_zone", "setting", "ta_loading"}) + kGas;
    script += enter_through({"post_race", "full_tune_popup"}) + quit_from_menu("run_result", 60);
    const test::RaceRun r = run(script, 4400);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    EXPECT_FALSE(has(e, "runtime error")) << "an overflow on the way";
    size_t at = after(e, "flow: net:   car " + std::to_string(own) + " ", 0);
    const std::string line = e.substr(at, e.find('\n', at) - at);
    EXPECT_TRUE(has(line, " P24 H24 level 74 ")) << line;
    EXPECT_TRUE(has(line, " odometer 2147483647 plays 2147483647 ")) << line;
    at = after(e, ": screen time_zone\n", at);
    at = after(e, ": screen setting\n", at);  // a full tune chooses its gearbox
    at = after(e, ": race started\n", at);
    won_at_the_goal(e, at);
    at = after(e, ": screen run_result\n", at);
    after(e, "flow: net: saved car " + std::to_string(own) + ": mode 2,", at);
    ended_from_the_menu(e);
    EXPECT_EQ(server.bodies("save_game_result").size(), 1u);
}

// The heartbeat of a player's race: with the beat on, a time attack raced from the card touch beats with the
// race's state and the player's card, as the menus with the card in do. The race is held a few steps in until
// the server has had such a beat, and the run ends there.
TEST_F(OnlineRoadProgram, TheHeartbeatOfARaceCarriesThePlayersCard) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir gates;
    std::string script = enter_through({"launcher", "attract", "card", "car_select"});
    script += "data_check+20:Enter,mode_select+3:Right,mode_select+5:Right,mode_select+9:Enter,";
    script += enter_through({"ta_course", "time_zone", "ta_loading"}) + kGas;
    const std::string quit = home.file("quit");
    const std::vector<std::string> env = {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=4400", "VL_RACE_SAVE=off",
                                          "no_proxy=127.0.0.1", kPace, "VL_HEARTBEAT=on", "VL_HEARTBEAT_SECONDS=1",
                                          "VL_HOLD_UP=race+20^beat", "VL_FLOW_GATES=" + gates.path(),
                                          "VL_QUIT_GATE=" + quit};
    const std::vector<std::string> args = {"--data", game.root(), "--config", ini, "--drive-template", race};
    const std::string user = home.path();
    std::future<test::RaceRun> running = std::async(std::launch::async, [args, env, user] {
        return test::run_vorlyn(args, env, user, "340x192", nullptr, test::kHungPlayRun);
    });
    const std::string race_state = "\"state\":\"race\"";
    const std::string log_file = home.file(".vorlyn/vorlyn.log");
    bool held = false;
    std::vector<std::string> race_beats;
    while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        held = held || has(test::read_text(log_file).value_or(""), "held up on race until the gate beat opens");
        race_beats.clear();
        for (const std::string& b : server.bodies("/vorlyn/heartbeat"))
            if (has(b, race_state)) race_beats.push_back(b);
        if (held && !race_beats.empty()) break;
    }
    test::write_text(quit, "");
    test::write_text(gates.file("beat"), "");
    const test::RaceRun r = running.get();
    const std::string& e = r.err;
    const LogOnFailure show{e};
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(held) << "the race was never held";
    ASSERT_FALSE(race_beats.empty()) << "no beat of the race";
    for (const std::string& b : race_beats)
        EXPECT_TRUE(has(b, race_state + ",\"access_code\":\"" + kCode + "\""))
            << "a beat of the race without the card: " << b;
    size_t at = after(e, ": screen card\n", 0);
    at = after(e, ": race started\n", at);
    after(e, "vorlyn: VL_QUIT_GATE open", at);
    EXPECT_FALSE(has(e, kCode)) << "the card's code is in no line of the log";
}

// A ghost battle from the card touch: the mode select's ghost battle, its bingo item over the bingo start and
// the area select to the server's bingo targets, the rival, the loading and the VS intro, and the race raced to
// the goal ahead of the ghost. The after-race road goes as the server's answers lead: the dress-up part won,
// the bingo number drawn, the stamps, the trophy; the result save carries the number won and registers the
// run's trail, which the server then offers as a ghost. The race was the car's hundredth, so "no" at the
// continue leads to the custom colour, which is sent with the car update.
TEST_F(OnlineRoadProgram, AGhostBattleWonThroughTheBingoRegistersItsTrailAndUpdatesTheCar) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::HudRaceEvents events;
    events.trail_records = 20;
    test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f, events);
    server.with_state([&](test::GsState& s) {
        s.user_by_code(kCode)->extra += pb::Writer().u(44, 3).bytes;  // three bingo plays: no new-card message
        s.car(own)->extra = pb::Writer().u(7, 99).bytes;              // 99 plays
        test::gs_bingo_card(s, 5);  // every number but 5 acquired
        s.ghosts = {test::gs_ghost(800, "Ball")};
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,ghost_battle+3:Left,ghost_battle+5:Enter,";
    script += enter_through({"ghost_bingo_start", "ghost_course", "ghost_list", "ghost_rival", "time_zone",
                             "ghost_loading", "ghost_vs"});
    script += kGas;
    script += enter_through({"post_race", "ghost_dressup", "ghost_bingo_result", "ghost_stamp", "ghost_trophy",
                             "full_tune_popup", "run_result", "custom_color"});
    script += "continue+3:Right,continue+8:Enter," + quit_from_menu("save_card", 5);
    const test::RaceRun r = run(script, 4000);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, ": mode ghost battle\n", 0);
    at = after(e, ": ghost battle item 3\n", at);
    at = after(e, ": screen ghost_bingo_start\n", at);
    at = after(e, "flow: ghost list (bingo): area 0, 1 ghost from the server\n", at);
    at = after(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Shiodome (Target.eStage 262), ", at);
    at = after(e, ": screen ghost_rival\n", at);
    at = after(e, ": screen ghost_vs\n", at);
    at = after(e, "ghost VS intro done, the race (C1In_Shiodome)\n", at);
    at = after(e, ": race started\n", at);
    const int ms = won_at_the_goal(e, at);
    at = after(e, "flow: play 100 of the car: a custom body colour earned\n", at);
    at = after(e, ": screen ghost_dressup\n", at);
    at = after(e, ": screen ghost_bingo_result\n", at);
    at = after(e, "flow: bingo card (result): 23 -> 24 numbers, lines 9 -> 12, drawn 5\n", at);
    at = after(e, ": screen ghost_trophy\n", at);
    at = after(e, ": screen run_result\n", at);
    at = after(e, "flow: net: registered the trail of car " + std::to_string(own) + ": C1In_Shiodome (area 0, ramp ", at);
    at = after(e, ": continue no\n", at);
    at = after(e, ": screen custom_color\n", at);
    at = after(e, "flow: net: updated car " + std::to_string(own) + " (custom colour): custom colour ", at);
    after(e, ": screen save_card\n", at);
    EXPECT_EQ(e.find("VL_FLOW_RACE_RESULT"), std::string::npos);
    ended_from_the_menu(e);

    // At the server: the result with the number won, the trail registered as a ghost of the car, the car
    // updated with its new colour.
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    pb::Message result;
    ASSERT_TRUE(result.parse(saves[0]));
    const std::vector<pb::Message> rivals = result.m(25).ms(1);
    ASSERT_EQ(rivals.size(), 1u);
    EXPECT_EQ(rivals[0].u(2, 0), 800u);
    EXPECT_EQ(rivals[0].u(6, 0), 5u);
    EXPECT_EQ(server.count("register_ghost_trail"), 1u);
    server.with_state([&](test::GsState& s) {
        ASSERT_EQ(s.trails.size(), 1u);
        pb::Message trail;
        ASSERT_TRUE(trail.parse(s.trails.begin()->second));
        EXPECT_EQ(trail.u(4, 0), uint64_t(ms)) << "the run's own time";
        const auto mine = std::find_if(s.ghosts.begin(), s.ghosts.end(),
                                       [&](const test::GsGhost& g) { return g.car_id == own; });
        ASSERT_NE(mine, s.ghosts.end()) << "the registered trail is a ghost the server offers";
        EXPECT_EQ(mine->ramp, 1);
        ASSERT_EQ(s.car(own)->updates.size(), 1u);
        pb::Message update;
        ASSERT_TRUE(update.parse(s.car(own)->updates[0]));
        EXPECT_EQ(update.u(1, 0), own);
    });
}

// A ghost battle through the bingo on a card's third bingo play, the bingo's explanations not yet seen: the
// play draws a bingo chance, and the rival list holds its choice back while the chance popup and the two
// bingo explanations show one after the other. The race is raced to the goal and its result save carries
// both explanations among the card's confirmed ones.
TEST_F(OnlineRoadProgram, TheRivalListShowsTheBingoChanceAndItsExplanationsBeforeTheChoice) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = *s.user_by_code(kCode);
        user.extra = tutorials_field({0, 1, 2, 6, 22, 40, 41, 49});
        user.extra += pb::Writer().u(44, 2).bytes;  // two bingo plays: this one is the third
        test::gs_bingo_card(s, 5);
        s.ghosts = {test::gs_ghost(800, "Ball")};
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,ghost_battle+3:Left,ghost_battle+5:Enter,";
    script += enter_through({"ghost_bingo_tutorial", "ghost_bingo_start", "ghost_course"});
    script += on("ghost_list", "Enter", kHalfSecond, 600);
    script += enter_through({"ghost_rival", "time_zone", "ghost_loading", "ghost_vs"}) + kGas;
    script += enter_through({"post_race", "ghost_dressup", "ghost_bingo_result", "ghost_stamp", "ghost_trophy",
                             "full_tune_popup", "run_result"});
    script += quit_from_menu("continue", 5);
    const test::RaceRun r = run(script, 4400);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: bingo chance: play 3, roll ", 0);
    EXPECT_NE(e.find(" (tutorial 58 not confirmed) -> kind 1, 1 balls (", at), std::string::npos);
    at = after(e, ": screen ghost_bingo_tutorial\n", at);
    at = after(e, ": screen ghost_list\n", at);
    at = after(e, ": ghost list: B174_05 chance popup\n", at);
    at = after(e, ": ghost list: chance popup done\n", at);
    at = after(e, ": ghost list: B174_05 tutorial (52)\n", at);
    at = after(e, ": ghost list: tutorial 52 confirmed\n", at);
    at = after(e, ": ghost list: B174_05 tutorial (58)\n", at);
    at = after(e, ": ghost list: tutorial 58 confirmed\n", at);
    at = after(e, ": screen ghost_rival\n", at);
    at = after(e, ": race started\n", at);
    won_at_the_goal(e, at);
    ended_from_the_menu(e);

    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    pb::Message result;
    ASSERT_TRUE(result.parse(saves[0]));
    const std::vector<uint64_t> confirmed = result.us(12);
    for (uint64_t id : {52u, 58u})
        EXPECT_NE(std::find(confirmed.begin(), confirmed.end(), id), confirmed.end()) << "tutorial " << id;
}

// A ghost battle the server holds for the car: after the car select the opponent's ghost is shown with its
// trail fetched, the player chooses to race it, and the race against it (the VS intro's opponent scene) is
// raced to the goal; the result save names the opponent as the rival beaten.
TEST_F(OnlineRoadProgram, TheServersOpponentGhostIsRacedFromTheCarSelect) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    using W = pb::Writer;
    server.with_state([&](test::GsState& s) {
        test::GsGhost opponent = test::gs_ghost(800, "Oppo");
        opponent.trail_id = 77;
        s.ghosts = {opponent};
        // The opponent record: its target's car, the ramp index 1 (C1In_Shiodome) and the trail to fetch.
        s.car(own)->extra = W().s(44, W().s(1, W().s(1, opponent.car).bytes).u(3, 1).u(7, 77).bytes).bytes;
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select"}) + "vs_opponent+8:Enter,";
    script += enter_through({"ghost_rival", "time_zone", "ghost_loading", "ghost_vs"}) + kGas;
    script += enter_through({"post_race", "ghost_dressup", "ghost_stamp", "ghost_trophy", "full_tune_popup",
                             "run_result"});
    script += quit_from_menu("continue", 5);
    const test::RaceRun r = run(script, 3400);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, ": screen vs_opponent\n", 0);
    at = after(e, "flow: net: opponent ghost: car 800 ", at);
    EXPECT_NE(e.find("\"Oppo\" P12 H11 from C1In_Shiodome, trail: " + std::to_string(test::gs_ghost(800, "Oppo").trail.size()) +
                         " bytes\n",
                     at),
              std::string::npos);
    at = after(e, ": B051_4_2_2: race the opponent ghost\n", at);
    at = after(e, ": screen ghost_rival\n", at);
    at = after(e, ": screen ghost_vs\n", at);
    at = after(e, "scene type 5 ", at);
    at = after(e, ": race started\n", at);
    won_at_the_goal(e, at);
    EXPECT_EQ(e.find(": screen data_check\n"), std::string::npos) << "the opponent was not raced at once";
    ended_from_the_menu(e);

    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    pb::Message result;
    ASSERT_TRUE(result.parse(saves[0]));
    const std::vector<pb::Message> rivals = result.m(25).ms(1);
    ASSERT_EQ(rivals.size(), 1u);
    EXPECT_EQ(rivals[0].u(2, 0), 800u);
}

// Another player's car challenges the card's car, as two players meet on the server. First the other card
// races the card's car from the recommended list and wins: its result save sends its stamp to the car raced,
// and its run's trail is registered. Then this card is touched, its car picked, and the server names the
// other as the challenger: the reception shows the other's name and stamp, the offer to race it follows, and
// the race taken makes the other's car and its registered run the ghost of the rival screen. Declined, the
// road goes on to the car data.
TEST_F(OnlineRoadProgram, AStampSentByAnotherPlayersRaceComesAsAChallengeAtTheNextCardTouch) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    constexpr const char* kOther = "58316209475831620948";
    constexpr uint32_t kOthersStamp = 4;
    test::HudRaceEvents events;
    events.trail_records = 20;
    test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f, events);
    const std::string others_ini = home.file("other.ini");
    test::write_text(others_ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kOther + "\nasync = off\n");
    uint32_t other = 0;
    server.with_state([&](test::GsState& s) {
        test::GsUser& user = s.add_user(kOther);
        user.extra = tutorials_field({0, 1, 2, 6, 22, 40, 41, 49, 52, 58});
        test::GsCar& car = s.add_car(user.id, test::gs_car_message("Rival", 1, 2, 3, 10, 10, 9));
        car.rg_stamp = kOthersStamp;
        other = car.id;
        // The card's car has a ghost on the server's recommended list.
        test::GsGhost ghost = test::gs_ghost(own, "Mine");
        ghost.car = s.car(own)->message;
        s.ghosts = {ghost};
        s.user_by_code(kCode)->extra = tutorials_field({0, 1, 2, 6, 20, 21, 22, 40, 41, 49, 52, 58});
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,";
    script += enter_through({"ghost_battle", "ghost_course", "ghost_list", "ghost_rival", "time_zone", "ghost_loading",
                             "ghost_vs"});
    script += kGas;
    script += enter_through({"post_race", "ghost_dressup", "ghost_stamp", "ghost_trophy", "full_tune_popup", "run_result"});
    script += quit_from_menu("continue", 5);
    const test::RaceRun raced = run(script, 3400, others_ini);
    ASSERT_EQ(raced.status, 0) << raced.err;
    std::string sent;  // the sampling of the other's run as registered
    int64_t lead = 0;  // the other's lead over the card's car as saved
    {
        const std::string& e = raced.err;
        const LogOnFailure show{e};
        size_t at = after(e, "flow: net: user ", 0);
        at = after(e, ": ghost battle item ", at);
        at = after(e, "flow: ghost rival: ", at);
        at = after(e, ": race started\n", at);
        won_at_the_goal(e, at);
        at = after(e, "flow: ghost stamp: B071_27, 1 raced car(s), 0 stamp(s) received\n", at);
        at = after(e, "own stamp " + std::to_string(kOthersStamp) + "\n", at);
        after(e, "flow: net: registered the trail of car " + std::to_string(other) + ": C1In_Shiodome (area 0, ", at);
        ended_from_the_menu(e);
        server.with_state([&](test::GsState& s) {
            ASSERT_EQ(s.trails.size(), 1u);
            pb::Message trail;
            ASSERT_TRUE(trail.parse(s.trails.begin()->second));
            sent = trail.m(5).s(1);
            ASSERT_EQ(s.results.size(), 1u);
            pb::Message result;
            ASSERT_TRUE(result.parse(s.results[0]));
            const std::vector<pb::Message> rivals = result.m(25).ms(1);
            ASSERT_EQ(rivals.size(), 1u);
            EXPECT_EQ(rivals[0].u(2, 0), own);
            lead = rivals[0].si(1, 0);
            EXPECT_FALSE(s.car(own)->challenger.empty()) << "the stamp went to the car raced";
        });
        ASSERT_FALSE(sent.empty());
    }

    // The card's car is touched after the other's race: the challenger's stamp comes with it.
    const std::string to_the_offer = enter_through({"launcher", "attract", "card", "car_select"});
    const test::RaceRun taken =
        run(to_the_offer + on("receive_stamp", "Enter", kHalfSecond, 80) + quit_from_menu("ghost_rival", 5), 700);
    ASSERT_EQ(taken.status, 0) << taken.err;
    {
        const std::string& e = taken.err;
        const LogOnFailure show{e};
        size_t at = after(e, ": screen receive_stamp\n", 0);
        at = after(e, "flow: B071_25_1: challenger car " + std::to_string(other) + " \"Rival\" (region 0), stamp " +
                          std::to_string(kOthersStamp) + ", area 0\n",
                   at);
        const std::string offer =
            "flow: B051_6_2: revenge_select00 0, stamp_select00 " + std::to_string(kOthersStamp + 1) + ", result ";
        at = after(e, offer + std::to_string(lead) + "\n", at);
        EXPECT_GT(lead, 0) << "the other won";
        at = after(e, ": B051_6_2: race the challenger\n", at);
        at = after(e, "flow: net: challenger: car " + std::to_string(other) + " ", at);
        const std::string trail = home.file(".vorlyn/cards/" + std::string(kCode) + ".ghosts/net_challenger" +
                                            std::to_string(other) + "_area0.sampling");
        at = after(e, "\"Rival\" P10 H10 area 0 from ", at);
        after(e, ": screen ghost_rival\n", at);
        EXPECT_EQ(test::read_text(trail).value_or(""), sent) << "the other's run is the ghost";
        EXPECT_EQ(e.find(": screen data_check\n"), std::string::npos) << "the challenger is raced at once";
        ended_from_the_menu(e);
    }

    const test::RaceRun declined = run(to_the_offer + on("receive_stamp", "Right", 5, 80) +
                                           on("receive_stamp", "Enter", 9, 80) + quit_from_menu("data_check", 5),
                                       600);
    ASSERT_EQ(declined.status, 0) << declined.err;
    const std::string& e = declined.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: B071_25_1: challenger car " + std::to_string(other) + " ", 0);
    at = after(e, ": B051_6_2: no\n", at);
    after(e, ": screen data_check\n", at);
    EXPECT_EQ(e.find(": screen ghost_rival\n"), std::string::npos) << e;
    ended_from_the_menu(e);
}

// A qualifying race of the competition from the card touch: the ghost battle's competition item, the event's
// explanation and title, the challenge, and the race against the event's target raced to the goal; after it
// the brake game, braked, wins a slot's name plate, and the result save carries the brake point.
TEST_F(OnlineRoadProgram, AQualifyingRaceOfTheCompetitionEndsInTheBrakeGame) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    using W = pb::Writer;
    server.with_state([&](test::GsState& s) {
        // The event's target: car 700 of another player on the ramp of index 1.
        const std::string car = W().u(1, 700).bytes + test::gs_car_message("Rival", 1, 2, 3, 12, 11, 20);
        competition_qualifying(s, W().s(3, W().s(1, car).u(3, 1).bytes).bytes);
    });
    std::string script = to_the_competition_race();
    script += kGas + enter_through({"post_race", "ghost_dressup"});
    script += "ghost_ocm_minigame+3:Backspace,ghost_ocm_minigame+15:Enter,";
    script += enter_through({"ghost_trophy", "full_tune_popup", "run_result"});
    script += quit_from_menu("continue", 5);
    const test::RaceRun r = run(script, 3600);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: competition 1: phase 2, period 1, open, qualified, rank 4, result 1250", 0);
    at = after(e, ": ghost battle item 0\n", at);
    at = after(e, ": screen ghost_ocm_tutorial\n", at);
    at = after(e, ": screen ghost_ocm_challenge\n", at);
    at = after(e, ": screen ghost_rival\n", at);
    at = after(e, ": race started\n", at);
    won_at_the_goal(e, at);
    at = after(e, ": screen ghost_ocm_minigame\n", at);
    at = after(e, ": B074_4_1: brake\n", at);
    const std::string point = ": B074_4: brake point ";
    at = after(e, point, at);
    const int brake_point = std::atoi(e.c_str() + at + point.size());
    EXPECT_GT(brake_point, 0);
    ended_from_the_menu(e);

    // The result save carries the qualifying race and the brake game's point.
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    pb::Message result;
    ASSERT_TRUE(result.parse(saves[0]));
    const pb::Message ghost = result.m(25);
    EXPECT_EQ(ghost.u(16, 0), 1u);
    EXPECT_EQ(ghost.u(17, 0), 1u);
    EXPECT_EQ(ghost.u(18, 0), uint64_t(brake_point));
}

// The ghost search from the card touch: the ghost battle's search item and its way select. By name: the name
// typed on the name-search screen goes to the server, whose car of that name is listed and chosen as the
// rival. By level: the car's level is searched on the chosen area, and the server's car of that level is
// listed and chosen.
TEST_F(OnlineRoadProgram, TheGhostSearchByNameAndByLevelListsTheServersCar) {
    server.with_state([&](test::GsState& s) {
        test::GsGhost g = test::gs_ghost(800, "キャン");
        g.level = 11;
        s.ghosts = {g};
    });
    const std::string to_the_search = enter_through({"launcher", "attract", "card", "car_select", "data_check"}) +
                                      "mode_select+3:Right,mode_select+9:Enter,ghost_battle+3:Right,"
                                      "ghost_battle+5:Enter,";
    const std::string to_the_rival = enter_through({"ghost_course", "ghost_list"}) + quit_from_menu("ghost_rival", 5);

    const test::RaceRun by_name = run(to_the_search + "ghost_search_way+5:Right,ghost_search_way+10:Enter," +
                                          "ghost_search_name+8:Type=kixyaxn,ghost_search_name+13:Enter," + to_the_rival,
                                      1100);
    ASSERT_EQ(by_name.status, 0) << by_name.err;
    {
        const std::string& e = by_name.err;
        const LogOnFailure show{e};
        size_t at = after(e, ": screen ghost_search_way\n", 0);
        at = after(e, ": B072_1_1 result 1, item 1\n", at);
        at = after(e, ": screen ghost_search_name\n", at);
        at = after(e, "flow: B072_3_1 result 1, name キャン\n", at);
        at = after(e, "car_summary?limit=30&name=%E3%82%AD%E3%83%A3%E3%83%B3:", at);
        at = after(e, "flow: ghost list (name): area -1, 1 ghost from the server\n", at);
        at = after(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Shiodome (Target.eStage 262), ", at);
        after(e, ": screen ghost_rival\n", at);
        ended_from_the_menu(e);
    }

    const test::RaceRun by_level =
        run(to_the_search + "ghost_search_way+10:Enter," + enter_through({"ghost_level"}) + to_the_rival, 1100);
    ASSERT_EQ(by_level.status, 0) << by_level.err;
    const std::string& e = by_level.err;
    const LogOnFailure show{e};
    size_t at = after(e, ": B072_1_1 result 1, item 0\n", 0);
    at = after(e, ": ghost search level 10\n", at);  // the select's item of level 11
    at = after(e, "flow: net: ghost search (level, area 0): 1 cars, 1 listed, 1 with a trail", at);
    at = after(e, "flow: ghost list (area): area 0, 1 ghost from the server\n", at);
    at = after(e, "flow: ghost rival: PLC_CP9A6_GSR from C1In_Shiodome (Target.eStage 262), ", at);
    after(e, ": screen ghost_rival\n", at);
    ended_from_the_menu(e);
    const std::vector<std::string> asked = server.bodies("search_cars_by_level");
    ASSERT_EQ(asked.size(), 1u);
    pb::Message request;
    ASSERT_TRUE(request.parse(asked[0]));
    EXPECT_EQ(request.u(2, 0), 11u) << "the car's level";
    EXPECT_EQ(request.u(3, 9), 0u) << "the area chosen";
}

// An expedition race against a wanted car from the card touch: the ghost battle's expedition item, the map's
// first area and the path's one target, a wanted car, chosen; as the race is handed over the wanted car is
// locked at the server for this car's race.
TEST_F(OnlineRoadProgram, AnExpeditionRaceAgainstAWantedCarLocksItAtTheServer) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::GsGhost ghost = test::gs_ghost(700, "Wanted");
    ghost.trail_id = 5;
    const test::GsExpeditionTarget wanted = test::gs_wanted_target(ghost);
    server.with_state([&](test::GsState& s) {
        s.user_by_code(kCode)->extra = test::gs_all_tutorials_seen();
        s.ghosts = {wanted.ghost};
        test::gs_expedition_on_first_square(s, wanted, uint64_t(std::time(nullptr)));
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,";
    script += "ghost_battle+3:Left,ghost_battle+5:Left,ghost_battle+7:Left,ghost_battle+10:Enter,";
    script += enter_through({"expedition_wanted_tutorial", "ghost_expedition_map", "ghost_list", "ghost_rival",
                             "time_zone", "ghost_loading", "ghost_vs"});
    script += quit_from_menu("race", 5);
    const test::RaceRun r = run(script, 2400);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, ": ghost battle item 1\n", 0);
    at = after(e, "flow: expedition map: area 0, path 3\n", at);
    at = after(e, "flow: ghost list (expedition): B071_3_3 type 11, 1 cars (1 wanted in all)\n", at);
    at = after(e, "flow: net: lock_wanted 700: locked\n", at);
    after(e, ": race started\n", at);
    ended_from_the_menu(e);
    server.with_state([&](test::GsState& s) {
        ASSERT_EQ(s.locked_wanted.count(700), 1u);
        EXPECT_EQ(s.locked_wanted[700], 36000u);
    });
}

// A crown race from the card touch: the level search's crown item lists the area's crown holder, whose crown
// is locked and whose trail is raced; the race won at the goal takes the crown, and the run's trail goes to the
// server as the crown's.
TEST_F(OnlineRoadProgram, AWonCrownRaceTakesTheCrownAndRegistersItsTrail) {
    if (!standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::HudRaceEvents events;
    events.trail_records = 20;
    test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f, events);
    server.with_state([&](test::GsState& s) {
        const test::GsGhost holder = test::gs_ghost(700, "Crown");
        s.crowns.push_back({holder.car_id, holder.area, holder.car, holder.trail_id, 0});
        s.ghosts = {holder};
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,ghost_battle+3:Right,ghost_battle+5:Enter,";
    script += "ghost_search_way+10:Enter,ghost_level+5:Right,ghost_level+10:Enter,";
    script += enter_through({"ghost_list", "ghost_rival", "time_zone", "ghost_loading", "ghost_vs"}) + kGas;
    script += enter_through({"post_race", "ghost_dressup", "ghost_crown", "ghost_stamp", "ghost_trophy",
                             "full_tune_popup", "run_result"});
    script += quit_from_menu("continue", 5);
    const test::RaceRun r = run(script, 3600);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: crown locked (area 0)\n", 0);
    at = after(e, ": race started\n", at);
    won_at_the_goal(e, at);
    at = after(e, ": screen ghost_crown\n", at);
    after(e, "flow: net: registered the trail of car " + std::to_string(own) + ": C1In_Shiodome (area 0, ramp ", at);
    EXPECT_TRUE(e.find(", the crown's trail\n", at) != std::string::npos);
    ended_from_the_menu(e);
    EXPECT_EQ(server.count("lock_crown"), 1u);
    EXPECT_EQ(server.count("register_ghost_trail"), 1u);
}

// The player's online roads on a folder whose logic module races the menus' races natively (its course
// has the ramp C1In_Kandabashi, area 0's first ghost ramp): a downloaded trail is checked there against
// that course, and one the race cannot take is dropped so that the race runs against the logic's own target.
class NativeOnlineRoadProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.menu_races = true;
        options.race_hud = true;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kCode + "\nasync = off\n");
        server.with_state([&](test::GsState& s) {
            test::GsUser& user = s.add_user(kCode);
            user.extra = tutorials_field({0, 1, 2, 6, 22, 40, 41, 49, 52, 58});
            s.add_car(user.id, test::gs_car_message("Mine", 1, 2, 3, 10, 10, 11));
        });
    }

    test::RaceRun run(const std::string& script) {
        return test::run_vorlyn({"--data", game.root(), "--config", ini},
                                {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=2400", "VL_RACE_SAVE=off",
                                 "no_proxy=127.0.0.1", kPace},
                                home.path(), "340x192", nullptr, test::kHungPlayRun);
    }

    // A recorded drive on C1In_Kandabashi over the course's area 2, as a trail file.
    static std::string drive_trail(const std::function<void(test::TrailFile&)>& change) {
        test::TrailFile t;
        t.areas = {test::init_area_name(2)};
        t.ramp = "C1In_Kandabashi";
        t.records = test::drive_samples(40);
        change(t);
        const std::vector<uint8_t> bytes = test::trail_file_bytes(t);
        return std::string(bytes.begin(), bytes.end());
    }

    // The race ran natively against the logic's own target, with nothing refused on the way.
    static void raced_the_logics_target(const std::string& e, size_t at) {
        at = after(e, ": race started\n", at);
        ended_from_the_menu(e);
        EXPECT_FALSE(has(e, "--drive-trail")) << "the race logic's own target";
        for (const char* fault : {"runtime error", "not native", "did not load", "card play ends"})
            EXPECT_FALSE(has(e, fault)) << fault;
    }

    test::FakeGame game;
    test::TempDir home;
    test::GameServer server;
    const std::string ini = home.file("net.ini");
};

// The competition's target comes with a trail whose drive goes 990 km down a course of one area: it is
// refused where it comes in, and the qualifying race runs against the logic's own target.
TEST_F(NativeOnlineRoadProgram, ACompetitionTrailBeyondItsAreasIsDroppedAndTheRaceRuns) {
    using W = pb::Writer;
    const std::string far = drive_trail([](test::TrailFile& t) {
        const float d = 9.9e8f;
        std::memcpy(t.records[20].data(), &d, 4);
    });
    server.with_state([&](test::GsState& s) {
        // The target: car 700 on ramp 0, its trail 77.
        const std::string car = W().u(1, 700).bytes + test::gs_car_message("Rival", 1, 2, 3, 12, 11, 20);
        competition_qualifying(s, W().s(3, W().s(1, car).u(3, 0).u(7, 77).bytes).bytes);
        test::GsGhost g;
        g.car_id = 700;
        g.car = car;
        g.area = g.ramp = 0;
        g.trail_id = 77;
        g.trail = far;
        s.ghosts = {g};
    });
    const test::RaceRun r = run(to_the_competition_race() + quit_from_menu("race", 60));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: net_ocm1_trail77.sampling: trail refused (a course distance beyond its areas)\n", 0);
    at = after(e, "flow: net: competition 1 ghost: car 700 ", at);
    at = after(e, ", trail 77: no sampling (the DLL's target)\n", at);
    raced_the_logics_target(e, at);
}

// The crown of area 0, whose holder's trail answer is a run from ramp 26 (area 9's): no run of the crown's
// area, it is not raced; the crown race runs from area 0's ramp against the logic's own target.
TEST_F(NativeOnlineRoadProgram, ACrownTrailOfAnotherAreasRampIsDroppedAndTheRaceRuns) {
    server.with_state([&](test::GsState& s) {
        test::GsGhost holder = test::gs_ghost(700, "Crown");
        holder.ramp = 26;
        holder.trail = drive_trail([](test::TrailFile& t) { t.ramp = flow_ghost_ramps()[26]; });
        s.crowns.push_back({holder.car_id, holder.area, holder.car, holder.trail_id, 0});
        s.ghosts = {holder};
    });
    std::string script = enter_through({"launcher", "attract", "card", "car_select", "data_check"});
    script += "mode_select+3:Right,mode_select+9:Enter,ghost_battle+3:Right,ghost_battle+5:Enter,";
    script += "ghost_search_way+10:Enter,ghost_level+5:Right,ghost_level+10:Enter,";
    script += enter_through({"ghost_list", "ghost_rival", "time_zone", "ghost_loading", "ghost_vs"});
    const test::RaceRun r = run(script + quit_from_menu("race", 60));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: crown locked (area 0)\n", 0);
    at = after(e, "flow: net: crown trail of car 700 refused (its ramp lies in another area)\n", at);
    at = after(e, "flow: net: crown: can't get crown trail (", at);
    raced_the_logics_target(e, at);
}

}  // namespace
}  // namespace vl
