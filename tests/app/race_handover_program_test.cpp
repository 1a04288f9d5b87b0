// The race hand-over in a run of the program: the menu session's option list reaches the race, the race
// runs, and its end brings the flow to the post-race screen; the test result text stands in for a race and
// leads to the same screen without one.
#include <gtest/gtest.h>

#include <string>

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
