// The race hand-over in a run of the program: the menu session's option list reaches the race, the race
// runs, and its end brings the flow to the post-race screen; the test result text stands in for a race and
// leads to the same screen without one.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "race_runs.h"

namespace vl {
namespace {

TEST(RaceHandOverProgram, TheOptionListReachesTheRaceAndItsEndLeadsToThePostRaceScreen) {
    test::RaceFolder f(300.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    // Episode 003 is the synthetic folder's story series; the built-in card's first car races it (a night episode).
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003",
                                              "--flow-frames", "400", "--flow-until", "post_race", "--drive",
                                              f.template_path(), "--drive-keys", "0-400:gas"},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flow: race: --drive-car PLC_CP9A6_GSR --drive-tune 17,17 --drive-gearbox at --drive-card on "
                         "--drive-course 003 --drive-mode story --drive-time night --flow-race-bgm "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("story episode 003"), std::string::npos) << "the race took the episode\n" << r.err;
    EXPECT_NE(r.err.find("race started\n"), std::string::npos) << r.err;
    const size_t over = r.err.find("flow: race over at drive frame ");
    const size_t post = r.err.find("screen post_race\n");
    ASSERT_NE(over, std::string::npos) << r.err;
    ASSERT_NE(post, std::string::npos) << r.err;
    EXPECT_LT(over, post) << "the post-race screen follows the race's end";
    EXPECT_NE(r.err.find("reached post_race (--flow-until)"), std::string::npos) << r.err;
}

// A time attack on C1In from the menus: the car passes the course's first speed camera (13,562 m before the
// goal, 270 km/h at least) at about 310 km/h, and the time runs out before the next one; the race end
// counts the one camera from the race's own records.
TEST(RaceHandOverProgram, TheRaceEndCountsTheSpeedCamerasPassed) {
    test::RaceFolder f(300.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::StandinRaceOptions o;
    o.flags = STANDIN_HUD | STANDIN_FAST;
    o.goal_distance = 135620 + 1300;  // the camera about 100 frames after the start
    o.time_limit = 2.5f;
    const std::string race = f.work.file("ta.kova");
    test::write_standin_race(race, o);
    const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-mode", "ta",
                                              "--flow-course", "C1In", "--flow-frames", "900", "--flow-until",
                                              "post_race", "--drive", race, "--drive-keys", "0-900:gas"},
                                             {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex(R"(flow: race over at drive frame \d+ \(rank -?\d+, \d+ km, time up, \d+ ms, 1 speed cameras\))")))
        << r.err;
}

TEST(RaceHandOverProgram, ATestResultTakesTheRacesPlace) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const test::RaceRun r =
        test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--flow-frames", "6", "--flow-until",
                          "post_race"},
                         {"VL_FLOW_RACE_RESULT=1,1200,timeup,ta=C1In", "VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"},
                         home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("race result rank 1, time up (VL_FLOW_RACE_RESULT)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GPU resources before"), std::string::npos) << "no race was loaded\n" << r.err;
    EXPECT_NE(r.err.find("screen post_race\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl
