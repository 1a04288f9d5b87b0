// Whole races on the program's own race logic, side by side in one run:
// - native steps per second (Init, every Exec step with its records, the End files) for the race kit's modes,
//   from the time-attack base to the fullest field (the story race: three rivals and traffic; the phantom
//   battle: three ghosts), as a multiple of real time (60 steps a second);
// - the same number of steps through kova_rire on the stand-in module (a child process, one pipe round trip
//   per step), and native over host.
// A mode that stops before its end reports the steps it ran and why it stopped (the label).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/ghost_kit.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/run_program.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::RaceMode;

constexpr int kSteps = 6000;  // 100 seconds of race at most; every stage of the kit ends before
constexpr double kRealTime = 60.0;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The stand-in module's race through kova_rire for `inputs`; the wall time of the child and the frames it ran.
struct HostRace {
    double seconds = 0.0;
    int frames = 0;
    std::string error;
};

HostRace host_race(const std::vector<vl::CGameInput>& inputs) {
    HostRace r;
    const std::string dll = vl::test::standin_module_path();
    if (dll.empty()) {
        r.error = "no stand-in module (mingw-w64 missing)";
        return r;
    }
    vl::test::TempDir tmp;
    const std::string game = tmp.file("K4X20JPA07"), work = tmp.file("work");
    const std::string module = game + "/Jz6Kova_Release_IDL0.dll", config = tmp.file("config.bin"),
                      input = tmp.file("inputs.bin");
    const auto bytes = vl::test::read_text(dll);
    if (!bytes) {
        r.error = "cannot read " + dll;
        return r;
    }
    vl::test::write_text(module, *bytes);
    vl::test::write_text(game + "/data/Kova/ytConfigStorySeries.txt", "");
    vl::test::write_standin_race_template(config, 1.0e9f);  // a goal the race never reaches
    std::vector<uint8_t> in;
    for (const vl::CGameInput& i : inputs) in.insert(in.end(), i.bytes(), i.bytes() + vl::kGameInputBytes);
    vl::test::write_bytes(input, in);

    vl::test::ProgramRun run;
    run.program = "/bin/sh";
    run.args = {"-c", "in=$1; shift; exec \"$@\" < \"$in\"", "sh", input, vl::test::bin_program("kova_rire"), module,
                work, config};
    run.env_drop = {"KOVA_RIRE_"};
    const auto t0 = Clock::now();
    const vl::test::ProgramOutcome out = vl::test::run_program(run);
    r.seconds = seconds_since(t0);
    if (!out.started || out.status != 0) {
        r.error = "kova_rire: status " + std::to_string(out.status) + ": " + out.err.substr(0, 200);
        return r;
    }
    for (const auto& rec : vl::test::parse_trace(std::vector<uint8_t>(out.out.begin(), out.out.end())))
        r.frames += rec.kind == vl::kTraceInput;
    return r;
}

// The kit of a mode with the fullest field it can give: the phantom battle with all three ghosts.
void fill_mode(vl::test::RaceKit& kit) {
    if (kit.mode() == RaceMode::phantom) vl::test::phantom_sets(kit.config, 7);
}

void BM_NativeRace(benchmark::State& state) {
    const auto mode = static_cast<RaceMode>(state.range(0));
    const auto inputs = vl::test::script_steering_sine(kSteps, 240, 0.125f);
    double native_s = 0.0, host_s = 0.0;
    int64_t native_steps = 0, host_steps = 0;
    std::string label = vl::test::race_mode_name(mode);
    {
        // One race before the clock: the first in a process also pays for the file cache and the allocator.
        vl::test::RaceKit warm(mode);
        fill_mode(warm);
        vl::test::run_native_race(warm, inputs);
    }
    for (auto _ : state) {
        vl::test::RaceKit kit(mode);
        fill_mode(kit);
        kit.module_path();  // the module is written before the clock starts
        const auto t0 = Clock::now();
        const vl::test::NativeRun run = vl::test::run_native_race(kit, inputs);
        native_s += seconds_since(t0);
        native_steps += run.steps;
        if (!run.failure.empty()) label += ", stopped after " + std::to_string(run.steps) + " steps: " + run.failure;

        const HostRace host = host_race(std::vector<vl::CGameInput>(inputs.begin(), inputs.begin() + run.steps));
        if (!host.error.empty()) label += ", host: " + host.error;
        host_s += host.seconds;
        host_steps += host.frames;
    }
    const double native_rate = native_s > 0 ? static_cast<double>(native_steps) / native_s : 0.0;
    const double host_rate = host_s > 0 ? static_cast<double>(host_steps) / host_s : 0.0;
    state.counters["steps"] = static_cast<double>(native_steps) / static_cast<double>(state.iterations());
    state.counters["native_steps_s"] = native_rate;
    state.counters["x_realtime"] = native_rate / kRealTime;
    state.counters["host_steps_s"] = host_rate;
    state.counters["native_over_host"] = host_rate > 0 ? native_rate / host_rate : 0.0;
    state.SetLabel(label);
}
BENCHMARK(BM_NativeRace)
    ->Arg(static_cast<int>(RaceMode::time_attack))
    ->Arg(static_cast<int>(RaceMode::story))
    ->Arg(static_cast<int>(RaceMode::phantom))
    ->Arg(static_cast<int>(RaceMode::traffic))
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
