// The logic steps per picture under a 60 Hz and a 144 Hz display: each picture's length (with timer
// noise) goes through the frame pacer, and the race session runs the steps it hands out on a live race
// (the logic host on the stand-in module over the synthetic game folder's race template). Reported per
// picture:
//   steps_per_picture  logic steps run, on average (1 at 60 Hz; 60/144 = 0.417 at 144 Hz)
//   no_step, two_steps share of pictures that ran none or two
//   ms_per_picture     wall time of the race session's advance per picture (the logic host's steps included)
//   ms_per_step        the same per logic step
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/frame_pacer.h"
#include "data/folders.h"
#include "drive/kova_client.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "input/pad_poll.h"
#include "race/replay_player.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_RacePacer(benchmark::State& state) {
    const int hz = static_cast<int>(state.range(0));
    vl::test::GameFolderOptions options;
    options.standin_module = vl::test::standin_module_path();
    vl::test::FakeGame game;
    if (!vl::test::write_game_folder(game, options).standin) {
        state.SkipWithError("the stand-in logic module is not built");
        return;
    }
    vl::test::TempDir work;
    vl::set_work_dir(work.file("work"));
    const std::string race = work.file("race.kova");
    vl::test::write_standin_race_template(race, 1e9f);
    vl::pad_backend_fake([](std::vector<vl::PadRaw>&) {});

    auto start = [&](vl::ReplayPlayer& s) {
        std::vector<std::string> args = {"--drive", race, "--drive-hold", "1,0,0"};
        for (size_t i = 0; i < args.size(); ++i) s.parse_arg(args[i], [&] { return args[++i]; });
        return s.start_client() && s.replay.start_rire("", false);
    };
    auto session = std::make_unique<vl::ReplayPlayer>();
    if (!start(*session)) {
        state.SkipWithError("the live race did not start");
        return;
    }

    vl::FramePacer pacer;
    int picture = 0;
    double pictures = 0, steps = 0, none = 0, two = 0, seconds = 0;
    for (auto _ : state) {
        const double length = 1.0 / hz + 0.0003 * std::sin(picture++ * 0.9);
        const int n = pacer.step(length);
        const auto t0 = Clock::now();
        session->advance_frames(n);
        const auto t1 = Clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        pictures += 1;
        steps += n;
        none += n == 0;
        two += n == 2;
        if (session->scene_time > 50000) {  // a fresh race before the logic's tables fill
            state.PauseTiming();
            session = std::make_unique<vl::ReplayPlayer>();
            start(*session);
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_picture"] = steps / pictures;
    state.counters["no_step"] = none / pictures;
    state.counters["two_steps"] = two / pictures;
    state.counters["ms_per_picture"] = seconds * 1e3 / pictures;
    state.counters["ms_per_step"] = steps > 0 ? seconds * 1e3 / steps : 0;
    session.reset();
    vl::pad_backend_fake(nullptr);
    vl::set_work_dir("");
}
BENCHMARK(BM_RacePacer)->Arg(60)->Arg(144)->Iterations(1440)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
