// Runs of the real program on the synthetic game folder for the race tests: headless, paced at one logic
// step a picture (unless a run names another pace), in a fresh home folder, with the race saves and the
// logic's trace kept in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/run_program.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"

namespace vl::test {

struct RaceRun {
    int status = -1;
    std::string err;
    std::string out;  // the program's standard output (reports such as --qa)
};

// A synthetic game folder whose logic module is the stand-in, and a race template on it.
class RaceFolder {
public:
    explicit RaceFolder(float goal_distance = 600.0f, bool turnpike = false) {
        GameFolderOptions options;
        options.standin_module = standin_module_path();
        options.turnpike = turnpike;
        standin = write_game_folder(game, options).standin;
        write_standin_race_template(template_path(), goal_distance);
    }
    std::string template_path() const { return work.file("race_template.kova"); }
    std::string saves() const { return work.file("saves"); }

    FakeGame game;
    TempDir work;
    bool standin = false;
};

// The last resort of a long paced play run (thousands of pictures, slow under the sanitizers on a loaded
// machine), which only ends a run that hangs: far above what a healthy run needs there, and below the test
// driver's 2,400 s for a case (CASE_TIMEOUT in cmake/vl.cmake), so that a run that hangs fails the case with
// the program's log instead of being cut off by ctest.
inline constexpr int kHungPlayRun = 1200;

// Runs the program with the arguments on a small picture (the race's pictures cost little; `size` another)
// and waits; a run that has not ended after `timeout_seconds` (by default run_program's last resort, far
// above a loaded machine's need) is killed and fails the test with its log.
inline RaceRun run_vorlyn(const std::vector<std::string>& args, const std::vector<std::string>& env_extra,
                          const std::string& home, const std::string& size = "340x192",
                          std::atomic<int>* pid = nullptr, int timeout_seconds = ProgramRun{}.timeout_seconds) {
    ProgramRun run;
    run.pid = pid;
    run.timeout_seconds = timeout_seconds;
    run.program = bin_program("vorlyn");
    run.args = args;
    run.args.insert(run.args.end(), {"--render-res", size, "--window-size", size});
    run.env_drop = {"HOME=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "VL_"};
    run.env_set = {"HOME=" + home, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   kProgramSanitizerOptions};
    // One logic step a picture, unless the run names its own pace (the program reads the first of two).
    if (std::none_of(env_extra.begin(), env_extra.end(),
                     [](const std::string& e) { return e.rfind("VL_PACE_HZ=", 0) == 0; }))
        run.env_set.push_back("VL_PACE_HZ=60");
    run.env_set.insert(run.env_set.end(), env_extra.begin(), env_extra.end());
    const ProgramOutcome o = run_program(run);
    RaceRun r;
    // A run not started from a terminal sends its log to the user folder.
    const std::string log = read_text(home + "/.vorlyn/vorlyn.log").value_or("");
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end:\n" << o.err << log;
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.err = o.err + log;
    r.out = o.out;
    return r;
}

}  // namespace vl::test
