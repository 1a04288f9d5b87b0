// Runs the real program (bin/vorlyn, next to this test binary) the way a player or a script would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not end normally
    std::string err;  // standard error, or the log file when the program wrote one
};

// Starts the program with the arguments in a fresh home folder, headless, and waits (at most two minutes).
ProgramRun run_program(const std::vector<std::string>& args, const std::vector<std::string>& env_extra = {}) {
    test::TempDir dir;
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    // The GL driver's own allocations cannot be told apart once it is unloaded; our code's are checked by
    // the unit tests.
    run.env_set = {"HOME=" + dir.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions};
    run.env_set.insert(run.env_set.end(), env_extra.begin(), env_extra.end());
    const test::ProgramOutcome o = test::run_program(run);
    ProgramRun r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.err = o.err;
    // A run not started from a terminal may send its log to the user folder instead.
    if (const auto log = test::read_text(dir.file(".vorlyn/vorlyn.log"))) r.err += *log;
    return r;
}

TEST(Program, RunsTheFrameLoopOneLogicStepPerPictureUntilQuitAfter) {
    test::FakeGame game;
    test::TempDir logs;
    const std::string pace_log = logs.file("pace.txt");
    const ProgramRun r = run_program({"--no-launcher", "--data", game.root(), "--quit-after", "2"},
                              {"VL_PACE_HZ=60", "VL_PACE_LOG=" + pace_log});
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex(R"(vorlyn: --quit-after 2\.0 s: (\d+) pictures, (\d+) game frames)")))
        << r.err;
    EXPECT_EQ(m[1], m[2]) << "one logic step per picture at a fixed 60 Hz";
    const long pictures = std::stol(m[1]);
    EXPECT_GE(pictures, 1);
    EXPECT_NE(r.err.find("vorlyn: game data " + game.root()), std::string::npos) << r.err;

    // The pace log: its header, then one line per picture with one step each, the last at or past 2 s.
    const std::string text = test::read_text(pace_log).value_or("");
    std::istringstream lines(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "# picture t dt_wall dt_sokol dt_unfiltered steps");
    long count = 0;
    double last_t = 0;
    while (std::getline(lines, line)) {
        long picture = 0;
        double t = 0, dt = 0, d = 0, du = 0;
        int steps = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %lf %lf %lf %lf %d", &picture, &t, &dt, &d, &du, &steps), 6) << line;
        EXPECT_EQ(picture, ++count);
        EXPECT_EQ(steps, 1) << line;
        last_t = t;
    }
    EXPECT_EQ(count, pictures);
    EXPECT_GE(last_t, 2.0);
}

// Unusable developer values: each says so in its own line; most end the run with status 2 before the
// window opens, a bad --traffic only warns and the run (here a play run) goes on.
TEST(Program, UnusableDeveloperValuesSayWhyAndMostEndTheRun) {
    test::FakeGame game;
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status = 2;
    };
    const Case cases[] = {
        {{"--aero", "-1"}, "--aero/--bonnet out of range (0..15): -1/0\n"},
        {{"--traffic", "nope", "--play"}, "bad --traffic nope (want NAME:SUB:16 numbers)\n", 0},
        {{"--plate", "USA,10000"},
         "bad --plate USA,10000 (PLACE[,NUMBER 0..9999[,FRAME none|logo|stripe1|luxury1|illumination1|0..4"
         "[,COLOUR]]] or off)\n"},
        {{"--flow-input", "5:fly"},
         "bad --flow-input 5:fly (FRAME:KEY, FROM-TO:KEY or SCREEN[#K|#*]+N[-M][/P]:KEY, comma separated; keys "
         "left right gas brake card test)\n"},
        {{"--flow-mode", "rally"}, "bad --flow-mode rally (story, ta, ghost or versus)\n"},
        {{"--flow-time", "dusk"}, "bad --flow-time dusk (day or night)\n"},
        {{"--event-scene", "NoSuchScene"}, "--event-scene NoSuchScene: no car track\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--no-launcher", "--data", game.root()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = run_program(args, {"VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=3"});
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("VL_QUIT_AFTER_PICTURES 3: 3 pictures") != std::string::npos, c.status == 0)
            << "the run goes on to its pictures only after a warning\n" << r.err;
    }
}

TEST(Program, TheKeyScriptDrivesTheRealEventEntry) {
    // In play, Escape opens the pause menu, which holds the game; Escape in the menu closes it again.
    test::FakeGame game;
    const ProgramRun r = run_program({"--no-launcher", "--data", game.root()}, {"VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=8",
                                                               "VL_KEY_SCRIPT=3:Escape,junk,6:Escape"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vorlyn: VL_KEY_SCRIPT: cannot read \"junk\"\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vorlyn: picture 3: key Escape down (VL_KEY_SCRIPT)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vorlyn: VL_QUIT_AFTER_PICTURES 8: 8 pictures, 5 game frames (the flow at frame "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(3 pictures paused, 3 frames not run)"), std::string::npos) << r.err;
}

TEST(Program, AMissingGameFolderIsAStartUpFailure) {
    test::TempDir empty;
    const ProgramRun r = run_program({"--no-launcher", "--data", empty.path(), "--quit-after", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Looked at:\n  " + empty.path()), std::string::npos) << r.err;
}

TEST(Program, TheScriptSweepRunsHeadlessAndEndsTheProgram) {
    test::FakeGame game;
    test::TempDir movies;
    const ProgramRun r = run_program({"--no-launcher", "--data", game.root()}, {"VL_AS_SWEEP=" + movies.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sweep: 0 files, 240 frames each"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pictures"), std::string::npos) << "no frame loop after the sweep";
}

}  // namespace
}  // namespace vl
