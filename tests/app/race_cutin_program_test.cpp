// The story race's cut-ins in the program: a story race of the synthetic folder's episode on the stand-in
// logic module loads the episode's cut-in lists, messages and layouts and runs their rules on every logic
// frame of the race.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/cutin_files.h"
#include "fixtures/hud_mode_files.h"

namespace vl {
namespace {

TEST(RaceCutInProgram, AStoryRaceLoadsItsEpisodesCutInsAndRunsThemEveryFrame) {
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    // The common layers a race HUD needs (the car's meter and the main layer).
    for (const char* common : {"Meter/METER_NORMAL_D019", "Drive/000_CMN_RACE_MAIN00"})
        f.game.write(std::string("data_jp/flash/DRIVE/Race/") + common + ".LMD", test::hud_mode_layer_lmd({1300, 700}));
    test::TempDir home;
    const int frames = 400;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-mode", "story", "--drive-course", "003",
         "--drive-frames", std::to_string(frames), "--drive-keys", "0-" + std::to_string(frames) + ":gas", "--hud", "on",
         "--shot", home.file("race.png")},
        {"VL_CUTIN_LOG=1"}, home.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cutin: episode 003: 2 range seeds (2 drawn), 1 hit seeds, 3 messages, 3 layouts"), std::string::npos)
        << r.err;
    for (const int frame : {1, 200, frames - 1})
        EXPECT_NE(r.err.find("cutin: frame " + std::to_string(frame) + " dist "), std::string::npos) << frame << "\n" << r.err;
}

}  // namespace
}  // namespace vl
