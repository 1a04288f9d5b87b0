// A race whose logic host stops answering mid-race or gives a result that no race has, in a run of the program
// from the menus: the program never stands still waiting on it. The host is stopped, the race ends there as a
// race whose logic stopped (without a result), and the flow goes on to the screen after the race.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/hud_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "race_runs.h"

namespace vl {
namespace {

// A story race on the stand-in module with the script's flags, from the menus to the post-race screen, whose
// picture is kept in `shot`.
test::RaceRun story_race(test::RaceFolder& f, uint32_t flags, float goal_distance, const std::string& shot) {
    test::StandinRaceOptions o;
    o.flags = flags;
    o.goal_distance = goal_distance;
    const std::string race = f.work.file("story.kova");
    test::write_standin_race(race, o);
    return test::run_vorlyn({"--data", f.game.root(), "--flow-start", "race", "--flow-course", "003", "--flow-frames",
                             "600", "--flow-until", "post_race", "--drive", race, "--drive-keys", "0-600:gas"},
                            {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE_DIR=" + f.saves(),
                             "VL_WINDOW_SHOT=1:" + shot},
                            f.work.path());
}

// What every such run shows: the host's line, the race over without a result, the post-race screen on.
void expect_race_ended_there(const test::RaceRun& r, const std::string& host_line, const std::string& shot) {
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    size_t at = e.find("race started\n");
    ASSERT_NE(at, std::string::npos) << e;
    for (const std::string& line : {host_line, std::string(": the race logic stopped at drive frame "),
                                    std::string("flow: race over at drive frame "), std::string("screen post_race\n"),
                                    std::string("reached post_race (--flow-until)")}) {
        at = e.find(line, at);
        ASSERT_NE(at, std::string::npos) << "no \"" << line << "\" in order\n" << e;
    }
    EXPECT_NE(e.find("(rank -1, ", e.find("flow: race over at drive frame ")), std::string::npos) << "no result\n" << e;
    EXPECT_FALSE(test::read_picture(shot).empty()) << "the screen after the race was shown\n" << e;
    for (const char* fault : {"runtime error", "AddressSanitizer"}) EXPECT_EQ(e.find(fault), std::string::npos) << fault;
}

// A damaged module whose step 100 never returns: the host answers nothing more, alive. It is killed at its
// deadline, and the race save keeps the steps that ran.
TEST(LogicStopsProgram, AHostStuckMidRaceIsStoppedAndTheRaceEndsThere) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const std::string shot = f.work.file("after.png");
    const test::RaceRun r = story_race(f, STANDIN_HUD | STANDIN_STUCK, 1e9f, shot);  // the goal out of reach
    expect_race_ended_there(r, "kova_rire answered nothing for 5 s at frame 100: it is stopped\n", shot);
    EXPECT_NE(r.err.find("race save: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 99 steps"), std::string::npos) << "the save holds the steps that ran\n" << r.err;
}

// A damaged module whose play result at the goal holds a rank of 908,639,647 and a time that is no number: that
// is no result to show on the story's result screen, and the race ends as one whose logic stopped.
TEST(LogicStopsProgram, APlayResultNoRaceHasEndsTheRaceWithoutAResult) {
    test::RaceFolder f;
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::write_folder_hud_movies(f.game);  // the result screen that would show the rank
    const std::string shot = f.work.file("after.png");
    const test::RaceRun r = story_race(f, STANDIN_HUD | STANDIN_FAST | STANDIN_GARBLED, 600.0f, shot);
    expect_race_ended_there(r, "kova_rire gave a play result no race could have at frame ", shot);
    EXPECT_NE(r.err.find("(rank 908639647)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hud: story result: rank 908639647"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl
