// The road a new player takes first, taken as a player takes it: a play run (no developer option) on the
// synthetic folder, Enter pressed every half second from the attract through the new card's screens to the
// story's first episode and the accelerator held through its race. The race's own end records carry through
// the post-race screens to the card save, the next episode starts from the menus, and a second run reads the
// saved card back. The other modes of the mode select, and the pause menu in a race, on the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_race.h"
#include "fixtures/run_program.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "base/trace.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"
#include "race_shot.h"
#include "road_log.h"

namespace vl {
namespace {

using test::kHungPlayRun;

// The pace of a play run and the key script's times at it. A player's run draws 60 pictures a second, one
// logic step each; the long roads run at 15, four logic steps a picture, so that a race of thousands of steps
// draws a quarter of the pictures. The scripts count pictures: at 15 a second, Enter every 8 pictures is
// about the half second it is at 60.
struct Pace {
    int hz;
    int enter;  // pictures between two presses of Enter
    std::string env() const { return "VL_PACE_HZ=" + std::to_string(hz); }
};
const Pace kPlayPace = {60, 30};
const Pace kQuickPace = {15, 8};

// Enter every 30 pictures up to `last`, and W (the accelerator) held through the first race unless `gas` is off.
std::string enter_script(int last, bool gas = true) {
    std::string s;
    for (int p = 30; p <= last; p += 30) s += std::to_string(p) + ":Enter,";
    if (gas) return s + "race+20-900:W";
    s.pop_back();
    return s;
}

// Enter every half second on each of `screens` (for ten seconds), as long as the flow stays on it
// ("story_select#2": its second visit).
std::string enter_on(const std::vector<std::string>& screens, const Pace& pace) {
    std::string s;
    for (const std::string& screen : screens)
        for (int p = pace.enter; p <= 20 * pace.enter; p += pace.enter) s += screen + "+" + std::to_string(p) + ":Enter,";
    return s;
}

// The folder exactly as a new user makes it: `fake_game_folder DIR`. Returns its root, empty (and a failure)
// when it could not be written.
std::string new_user_folder(const test::TempDir& dir) {
    const std::string root = dir.file("K4X20JPA07");
    test::ProgramRun make;
    make.program = test::bin_program("fake_game_folder");
    make.args = {root};
    const test::ProgramOutcome made = test::run_program(make);
    EXPECT_TRUE(made.started) << make.program << ": build the fake_game_folder target";
    EXPECT_EQ(made.status, 0) << made.err;
    return made.started && made.status == 0 ? root : std::string();
}

// A play run on that folder: `script` as the key script for at most `pictures` pictures, `env` added.
test::RaceRun play_new_user_folder(const std::string& root, const test::TempDir& home, const std::string& script,
                                   int pictures, std::vector<std::string> env = {}, const Pace& pace = kPlayPace) {
    env.insert(env.end(), {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures),
                           "VL_RACE_SAVE=off", pace.env()});
    return test::run_vorlyn({"--data", root}, env, home.path(), "340x192", nullptr, kHungPlayRun);
}

using test::after;
using test::ended_from_the_menu;
using test::quit_from_menu;

// The race's own end on the folder's native logic, from `at` on (moved past it): the "race over" line, whose
// drive frame is also the number of steps the native logic ran.
std::string native_race_over(const std::string& e, size_t& at) {
    const std::string over_at = "flow: race over at drive frame ", steps_at = "drive: simulation native: ";
    at = after(e, over_at, at);
    const std::string over = e.substr(at, e.find('\n', at) - at);
    at = after(e, steps_at, at);
    EXPECT_EQ(std::atoi(e.c_str() + at + steps_at.size()), std::atoi(over.c_str() + over_at.size()))
        << "the steps the native logic ran";
    return over;
}

// The one card file the launcher made in the home folder.
std::string card_file(const std::string& home) {
    std::string found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home + "/.vorlyn/cards", ec))
        if (e.path().extension() == ".json") found = e.path().string();
    return found;
}

TEST(FirstRoadProgram, ANewCardRacesTheFirstEpisodeSavesItsResultAndTheNextRunReadsTheCard) {
    test::FakeGame game;
    test::GameFolderOptions options;
    options.standin_module = test::standin_module_path();
    options.race_hud = true;
    if (!test::write_game_folder(game, options).standin)
        GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::TempDir home;
    const std::string race = home.file("race.kova");
    test::write_hud_race_template(race, test::HudRaceKind::story, 1000.0f);
    const std::vector<std::string> args = {"--data", game.root(), "--drive-template", race};

    // Enter on each screen of the road, the accelerator in the race, and Quit once the next episode's race has
    // started.
    const std::string road =
        enter_on({"launcher", "attract", "card", "card_info", "new_car", "name_entry", "car_entry", "data_check",
                  "mode_select", "story_tutorial", "story_select", "episode_select", "post_race", "tune_up",
                  "set_parts", "full_tune_popup", "run_result", "continue", "story_select#2", "episode_select#2"},
                 kQuickPace) +
        "race+5-225:W," + quit_from_menu("race#2", 5);
    const test::RaceRun first =
        test::run_vorlyn(args, {"VL_KEY_SCRIPT=" + road, "VL_QUIT_AFTER_PICTURES=4400", "VL_RACE_SAVE=off", kQuickPace.env()},
                         home.path(), "340x192", nullptr, kHungPlayRun);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string& e = first.err;
    {
        SCOPED_TRACE(e);
        size_t at = 0;
        for (const char* screen : {"attract", "card", "card_info", "new_car", "name_entry", "car_entry", "data_check",
                                   "mode_select", "story_tutorial", "story_select", "episode_select"})
            at = after(e, std::string(": screen ") + screen + "\n", at);
        at = after(e, ": episode 001\n", at);
        at = after(e, ": screen story_tips\n", at);
        at = after(e, ": story episode 001, the race\n", at);
        at = after(e, ": race started\n", at);
        // The race's own end: first place at the goal, in a time the logic counted.
        test::won_at_the_goal(e, at);
        at = after(e, ": screen post_race\n", at);
        at = after(e, "written (save play result)\n", at);
        // The next race from the menus: the episode the win opened.
        at = after(e, ": episode 002\n", at);
        at = after(e, ": story episode 002, the race\n", at);
        after(e, ": race started\n", at);
        EXPECT_EQ(e.find("VL_FLOW_RACE_RESULT"), std::string::npos);
        ended_from_the_menu(e);
    }

    const std::string path = card_file(home.path());
    ASSERT_FALSE(path.empty()) << "no card saved\n" << e;
    FlowCard card;
    std::string error;
    ASSERT_TRUE(card_from_json(test::read_text(path).value_or(""), card, &error)) << error;
    ASSERT_EQ(card.cars.size(), 1u);
    const FlowCar& car = card.cars[0];
    EXPECT_EQ(car.story.st_clear_count, 1);
    EXPECT_EQ(car.story.st_clear_bits & 1u, 1u) << "episode 001 cleared";
    EXPECT_EQ(car.story.st_consecutive_wins, 1);
    EXPECT_EQ(car.tune_power + car.tune_handling, 1) << "the win's tune-up point";
    EXPECT_EQ(car.play_count, 1);

    // A second run touches the same card: it is read, not made anew, and its story goes on at episode 002.
    const std::string again =
        enter_on({"launcher", "attract", "card", "car_select", "data_check", "mode_select", "story_select",
                  "episode_select"},
                 kQuickPace) +
        quit_from_menu("story_tips", 5);
    const test::RaceRun second =
        test::run_vorlyn(args, {"VL_KEY_SCRIPT=" + again, "VL_QUIT_AFTER_PICTURES=800", "VL_RACE_SAVE=off", kQuickPace.env()},
                         home.path(), "340x192", nullptr, kHungPlayRun);
    ASSERT_EQ(second.status, 0) << second.err;
    {
        SCOPED_TRACE(second.err);
        // The log names the card file by its number's last four characters only.
        const std::string stem = std::filesystem::path(path).stem().string();
        const std::string shown = std::filesystem::path(path).parent_path().string() + "/..." +
                                  stem.substr(stem.size() - std::min<size_t>(stem.size(), 4)) + ".json";
        const std::string read = "flow: card " + shown + ": " + card.driver + ", 1 cars\n";
        size_t at = after(second.err, read, 0);
        at = after(second.err, ": screen car_select\n", at);
        after(second.err, ": episode 002\n", at);
        EXPECT_EQ(second.err.find(": screen new_car\n"), std::string::npos) << "the saved card was not read";
        ended_from_the_menu(second.err);
    }
}

// The race's own end at or after `at` (moved onto the native logic's step count after it): over at the goal,
// in a time the logic counted, after as many native steps as the race ran. Returns that time in ms (0 and a
// failure when the race did not end so).
int native_goal(const std::string& e, size_t& at) {
    const std::string over = native_race_over(e, at);
    const size_t goal = over.find(", goal, ");
    EXPECT_NE(goal, std::string::npos) << over;
    const int ms = goal == std::string::npos ? 0 : std::atoi(over.c_str() + goal + 8);
    EXPECT_GT(ms, 0) << over;
    return ms;
}

// The same road on the folder exactly as a new user makes it: `fake_game_folder DIR`, then `vorlyn --data DIR`,
// with no race template. The folder's own logic module races the story's first episode natively, from the
// story text's race field to its goal, on the folder's road: a picture mid-race shows the player's car on the
// road's grey, the sky above the horizon, and a rival's car in its own paint where the logic put it.
TEST(FirstRoadProgram, OnTheFolderAsWrittenTheFirstEpisodeRacesNativelyToItsGoal) {
    test::TempDir dir, home;
    const std::string root = new_user_folder(dir);
    ASSERT_FALSE(root.empty());

    const std::string shot = home.file("race.png"), trace = home.file("race.trace");
    const test::RaceRun run = play_new_user_folder(root, home, enter_script(3000), 3000,
                                                   {"VL_WINDOW_SHOT=race+300:" + shot, "VL_DRIVE_RECORD=" + trace});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& e = run.err;
    SCOPED_TRACE(e);
    size_t at = after(e, ": screen attract\n", 0);
    at = after(e, ": episode 001\n", at);
    at = after(e, ": story episode 001, the race\n", at);
    at = after(e, "--drive-mode story", at);
    // The episode's own race field, three rivals, and the logic of the folder's module run here.
    at = after(e, "story episode 001 (ESeries 1; RaceField {FIELD_001 C1In_Kandabashi 600 250 end}), rivals Kaede", at);
    at = after(e, "drive: native simulation", at);
    // The episode's music: stage 0's of the type of the new car's standard music source.
    at = after(e, "sound: race BGM 9  (the flow)\n", at);
    EXPECT_EQ(e.find("sound: BGM 9 "), std::string::npos) << "its music file did not load";
    at = after(e, ": race started\n", at);
    // The race's own end: at the goal, in a time the logic counted, every step native.
    native_goal(e, at);
    after(e, ": screen post_race\n", at);
    for (const char* fault : {"is not native", "the simulation gave no player car", "simulation helper"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;

    using L = test::GameFolderLayout;
    test::expect_raced_on_the_road(test::read_race_shot(shot, trace), test::paint_of(L::kSecondCarPaint),
                                   test::paint_of(L::kRivalCarPaint), {1, 2, 3});
}

// From the launcher through a new card's screens to the mode select, Right pressed `rights` times there, and on
// through `screens` to the race: Enter every half second on each screen (for ten seconds), as long as the flow
// stays on it.
std::string mode_road(int rights, const std::vector<std::string>& screens, const Pace& pace = kPlayPace) {
    std::string s;
    const int moment = (pace.enter + 2) / 3;  // a third of a second: the mode select takes keys after it
    for (int k = 0; k < rights; ++k) s += "mode_select+" + std::to_string(moment + 2 * k) + ":Right,";
    s += "mode_select+" + std::to_string(2 * moment + 2 * rights) + ":Enter,";
    std::vector<std::string> all = {"launcher",   "attract",   "card",      "card_info",
                                    "new_car",    "name_entry", "car_entry", "data_check"};
    all.insert(all.end(), screens.begin(), screens.end());
    return s + enter_on(all, pace);
}

const std::vector<std::string> kTimeAttackScreens = {"ta_tutorial", "ta_course", "time_zone", "ta_loading"};

// The other roads from the mode select on the folder as written, with no race template: a new card, then
// Right on the mode select to the mode, through its menus and tutorial into a race the folder's module races
// natively, the accelerator held to the goal, then the screen after the race. The run ends there through the
// pause menu's Quit. The roads run at the quick pace: the ghost battle races 12 km.
TEST(FirstRoadProgram, OnTheFolderAsWrittenTheTimeAttackAndTheGhostBattleRaceNativelyToTheirGoal) {
    struct Road {
        const char* mode;
        int rights;  // presses of Right on the mode select
        std::vector<std::string> screens;  // from the mode select to the race, in order
        const char* drive;
        const char* race;    // the race the logic is told about
        std::string keys;    // what the road needs besides Enter
        const char* result;  // what the results make of the race's end
        bool timed;          // the result goes on with the race's time
    };
    const Pace& pace = kQuickPace;
    const Road roads[] = {
        {"time attack", 2, kTimeAttackScreens, "--drive-mode ta", ", Time Attack TA_C1In (EStage 123)", "",
         "flow: time attack C1In: new best ", true},
        // The ghost battle's tutorial movie is skipped with the view key, as a player skips it. Driven straight on
        // through the traffic, the car reaches the goal ahead of the ghost.
        {"ghost battle", 1,
         {"ghost_tutorial", "ghost_battle", "ghost_list", "ghost_rival", "time_zone", "ghost_loading", "ghost_vs"},
         "--drive-mode ghost", ", ghost battle (EGameMode_Target) from C1In_Kandabashi", "ghost_tutorial+2:V,",
         "flow: ghost battle C1In_Kandabashi: won, ", false},
    };
    test::TempDir dir;
    const std::string root = new_user_folder(dir);
    ASSERT_FALSE(root.empty());
    for (const Road& road : roads) {
        SCOPED_TRACE(road.mode);
        std::string script = road.keys + mode_road(road.rights, road.screens, pace);
        // The accelerator in spans of 150 pictures (ten seconds) while the race lasts; Quit from the pause menu
        // after it.
        for (int p = 5; p < 7500; p += 150)
            script += "race+" + std::to_string(p) + "-" + std::to_string(p + 150) + ":W,";
        script += quit_from_menu("post_race", 3);

        test::TempDir home;
        const test::RaceRun run = play_new_user_folder(root, home, script, 10000, {}, pace);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string& e = run.err;
        test::LogOnFailure shown{e};
        size_t at = after(e, ": screen mode_select\n", 0);
        at = after(e, std::string(": mode ") + road.mode + "\n", at);
        for (const std::string& screen : road.screens) at = after(e, ": screen " + screen + "\n", at);
        at = after(e, road.drive, at);
        at = after(e, road.race, at);
        at = after(e, "drive: native simulation", at);
        at = after(e, ": race started\n", at);
        const int ms = native_goal(e, at);
        after(e, std::string(road.result) + (road.timed ? std::to_string(ms) + " ms\n" : ""), at);
        after(e, ": screen post_race\n", at);
        ended_from_the_menu(e);
        for (const char* fault : {"is not native", "the simulation gave no player car", "simulation helper"})
            EXPECT_EQ(e.find(fault), std::string::npos) << fault;
    }
}

// The pause menu opened in a race from the menus: on the settings panel's GAME tab the language goes from
// Japanese to Chinese, which takes effect at once: the installed Chinese pack is laid over the game files once,
// and the menu's close saves the language.
TEST(FirstRoadProgram, ThePauseMenuInARaceChangesTheLanguageAndItsPackIsAppliedOnce) {
    test::TempDir dir, home;
    const std::string root = new_user_folder(dir);
    ASSERT_FALSE(root.empty());
    const std::string pack = home.file(".vorlyn/packs/test-zh");
    test::write_text(pack + "/data/extra.bin", "abc");
    test::write_text(pack + "/pack.json",
                     "{\"id\": \"test-zh\", \"name\": \"Test Chinese\", \"language\": \"zh-CN\", "
                     "\"files\": {\"data/extra.bin\": 3}}");
    // Escape, Down, Enter: the settings panel; three tabs on, GAME, whose first row is the language; Right
    // steps it to Chinese. Escape closes the panel; Up twice from Settings reaches Quit.
    const std::string script = mode_road(2, kTimeAttackScreens) +
                               "race+60:Escape,race+62:Down,race+64:Enter,race+66:E,race+68:E,race+70:E,"
                               "race+72:Right,race+80:Escape,race+82:Up,race+84:Up,race+86:Enter";
    const test::RaceRun run = test::run_vorlyn(
        {"--data", root, "--lang", "ja"},
        {"VL_KEY_SCRIPT=" + script, "VL_QUIT_AFTER_PICTURES=20000", "VL_RACE_SAVE=off"}, home.path(), "340x192",
        nullptr, kHungPlayRun);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& e = run.err;
    test::LogOnFailure shown{e};
    size_t at = after(e, "vorlyn: language ja\n", 0);
    at = after(e, ": screen race (VL_KEY_SCRIPT)\n", at);
    at = after(e, "settings: open (DISPLAY)\n", at);
    const std::string used = "vorlyn: using the pack test-zh (" + pack + ")\n";
    const size_t first = e.find(used);
    ASSERT_NE(first, std::string::npos) << used;
    EXPECT_GT(first, at) << "the pack is used once the language changed, not before";
    EXPECT_EQ(e.find(used, first + 1), std::string::npos) << "the pack laid over twice";
    at = after(e, "vorlyn: language zh-CN\n", at);
    at = after(e, "settings: game.language = 简体中文\n", at);
    after(e, "settings: closed\n", at);
    EXPECT_EQ(e.find("VL_QUIT_AFTER_PICTURES 20000"), std::string::npos) << "the run did not end from the menu";
    EXPECT_NE(test::read_text(home.file(".vorlyn/vorlyn.ini")).value_or("").find("language = zh-CN"),
              std::string::npos);
}

// The story's first race on the folder as written, its logic stopped (VL_SIM_STOP_AT, as any native step that
// fails stops it) at its first step and mid-race, and the logic host unable to take the race over (it cannot run
// the folder's module): no frame comes any more, so the race ends there, at once and without a result, and the
// flow goes on through the screens after a race to the story's menus, where the player quits. The player sees
// the screen after the race, not a race standing still.
TEST(FirstRoadProgram, OnTheFolderAsWrittenAFirstEpisodeWhoseLogicStopsEndsThereAndTheMenusGoOn) {
    for (const char* stop : {"1", "400"}) {
        SCOPED_TRACE(std::string("stopped at ") + stop);
        test::TempDir dir, home;
        const std::string root = new_user_folder(dir);
        ASSERT_FALSE(root.empty());
        const std::string script =
            enter_on({"launcher", "attract", "card", "card_info", "new_car", "name_entry", "car_entry", "data_check",
                      "mode_select", "story_tutorial", "story_select", "episode_select", "post_race", "get_title",
                      "title_write", "title_rewrite", "full_tune_popup", "run_result", "continue", "story_select#2",
                      "episode_select#2"},
                     kQuickPace) +
            quit_from_menu("story_tips#2", 5);
        const std::string shot = home.file("after.png");
        const test::RaceRun run = play_new_user_folder(
            root, home, script, 3000,
            {std::string("VL_SIM_STOP_AT=") + stop, "VL_WINDOW_SHOT=post_race+10:" + shot}, kQuickPace);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string& e = run.err;
        SCOPED_TRACE(e);
        size_t at = 0;
        for (const std::string& line :
             {std::string(": story episode 001, the race\n"), std::string(": race started\n"),
              "drive: native Exec stopped at frame " + std::string(stop) + ": VL_SIM_STOP_AT\n",
              std::string("drive: the helper could not take the race over\n"),
              std::string(": the race logic stopped at drive frame "), std::string("flow: race over at drive frame ")})
            at = after(e, line, at);
        const size_t over = at;
        EXPECT_NE(e.find("(rank -1, ", over), std::string::npos) << "no result";
        EXPECT_EQ(e.find("drive: frame ", over), std::string::npos) << "the race stepped on";
        for (const char* line : {": screen post_race\n", ": screen story_select\n", ": screen episode_select\n"})
            at = after(e, line, at);
        ended_from_the_menu(e);
        EXPECT_FALSE(test::read_picture(shot).empty()) << "the screen after the race was shown";
        for (const char* fault : {"runtime error", "AddressSanitizer"})
            EXPECT_EQ(e.find(fault), std::string::npos) << fault;
    }
}

// Nobody at the wheel: the story's first race on the folder as written, no accelerator at all. The rivals pull
// away through the traffic and meet it; the race still ends by its own rules, and every car the logic shows,
// rivals and traffic, stays a finite pose on every step. The run ends from the pause menu on the screen after
// the race; the checks wait for the race's own end in the log.
TEST(FirstRoadProgram, WithNoGasTheFirstEpisodeEndsByItsRulesAndEveryCarStaysFinite) {
    test::TempDir dir, home;
    const std::string root = new_user_folder(dir);
    ASSERT_FALSE(root.empty());
    const std::string trace = home.file("race.trace");
    const std::string script = enter_on({"launcher", "attract", "card", "card_info", "new_car", "name_entry",
                                         "car_entry", "data_check", "mode_select", "story_tutorial", "story_select",
                                         "episode_select"},
                                        kQuickPace) +
                               quit_from_menu("post_race", 3);
    const test::RaceRun run =
        play_new_user_folder(root, home, script, 4000, {"VL_DRIVE_RECORD=" + trace}, kQuickPace);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& e = run.err;
    SCOPED_TRACE(e);
    size_t at = after(e, ": story episode 001, the race\n", 0);
    at = after(e, "drive: native simulation", at);
    at = after(e, ": race started\n", at);
    const std::string over = native_race_over(e, at);
    const int end = std::atoi(over.c_str() + std::strlen("flow: race over at drive frame "));
    EXPECT_TRUE(over.find(", goal, ") != std::string::npos || over.find(", time up, ") != std::string::npos) << over;
    EXPECT_EQ(over.find("(rank 0, "), std::string::npos) << "nobody drove, yet the player won: " << over;
    after(e, "flow: story 001 lost", at);
    ended_from_the_menu(e);
    for (const char* fault : {"is not native", "drive: native Exec stopped", "runtime error", "AddressSanitizer"})
        EXPECT_EQ(e.find(fault), std::string::npos) << fault;

    // Every shown rival (1..3) and traffic car (4..15) on every step: a finite pose matrix.
    int rivals_shown = 0, traffic_shown = 0, not_finite = 0;
    std::string first_bad;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        if ((r.kind != kTraceRivalDisp && r.kind != kTraceOtherDisp) || r.payload.size() < 0x48 || !r.payload[4])
            continue;
        (r.kind == kTraceRivalDisp ? rivals_shown : traffic_shown) += 1;
        float pose[16];
        std::memcpy(pose, r.payload.data() + 8, sizeof pose);
        if (std::all_of(pose, pose + 16, [](float v) { return std::isfinite(v); })) continue;
        if (not_finite++ == 0) first_bad = "car " + std::to_string(r.sub) + " at step " + std::to_string(r.frame);
    }
    EXPECT_EQ(not_finite, 0) << "poses that are not finite, the first: " << first_bad;
    EXPECT_GE(rivals_shown, 3 * end) << "the three rivals on every step";
    EXPECT_GT(traffic_shown, 0) << "the race had traffic";
}

}  // namespace
}  // namespace vl
