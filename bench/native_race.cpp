// Whole races on the program's own race logic, side by side in one run:
// - native steps per second (Init, every Exec step with its records, the End files) for the race kit's modes,
//   from the time-attack base to the fullest field (the story race: three rivals and traffic; the phantom
//   battle: three ghosts), as a multiple of real time (60 steps a second). `x_realtime` encodes the records
//   into one step's byte stream as the program's engines do; `kept_x_realtime` is the same race keeping every
//   record as the tests do (one payload vector each, then the scan for address words);
// - the same number of steps through kova_rire on the stand-in module (a child process, one pipe round trip
//   per step), and native over host.
// BM_NativeRaceParts says where a race goes: the call table's entries timed one by one (a table of timing
// wrappers installed for the run, nothing in the logic itself), summed by part of the logic, as percentages
// of the whole race; `frame_pct` is what no entry accounts for (the frame's own code, the records' encoding).
// A mode that stops before its end reports the steps it ran and why it stopped (the label).
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "fixtures/ghost_kit.h"
#include "fixtures/input_scripts.h"
#include "fixtures/race_kit.h"
#include "fixtures/run_program.h"
#include "fixtures/standin_race.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/frame/seq_parts.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::RaceMode;

constexpr int kSteps = 6000;  // 100 seconds of race at most; every stage of the kit ends before
constexpr double kRealTime = 60.0;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The native races are timed on this thread's processor clock, and a mode's figure is its fastest race: the
// machine may be shared, and a race never waits for anything.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

// The program's way with a step's records: encoded one after another into a byte stream, emptied each step.
struct StepStream {
    std::vector<uint8_t> bytes;
    vl::RecordSink sink() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            if (kind == vl::kTraceInput) bytes.clear();
            vl::trace_append(bytes, kind, sub, frame, p, n);
        };
    }
};

void BM_NativeRace(benchmark::State& state) {
    const auto mode = static_cast<RaceMode>(state.range(0));
    const auto inputs = vl::test::script_steering_sine(kSteps, 240, 0.125f);
    double native_s = 1e30, kept_s = 1e30, host_s = 0.0;
    int64_t native_steps = 0, kept_steps = 0, host_steps = 0;
    std::string label = vl::test::race_mode_name(mode);
    StepStream stream;
    vl::test::RunOptions encoded;
    encoded.sink = stream.sink();
    {
        // One race before the clock: the first in a process also pays for the file cache and the allocator.
        vl::test::RaceKit warm(mode);
        fill_mode(warm);
        vl::test::run_native_race(warm, inputs, encoded);
    }
    for (auto _ : state) {
        vl::test::RaceKit kit(mode);
        fill_mode(kit);
        kit.module_path();  // the module is written before the clock starts
        double t0 = thread_seconds();
        const vl::test::NativeRun run = vl::test::run_native_race(kit, inputs, encoded);
        native_s = std::min(native_s, thread_seconds() - t0);
        native_steps = run.steps;
        if (!run.failure.empty()) label += ", stopped after " + std::to_string(run.steps) + " steps: " + run.failure;

        vl::test::RaceKit again(mode);
        fill_mode(again);
        again.module_path();
        t0 = thread_seconds();
        const vl::test::NativeRun kept = vl::test::run_native_race(again, inputs);
        kept_s = std::min(kept_s, thread_seconds() - t0);
        kept_steps = kept.steps;

        const HostRace host = host_race(std::vector<vl::CGameInput>(inputs.begin(), inputs.begin() + run.steps));
        if (!host.error.empty()) label += ", host: " + host.error;
        host_s += host.seconds;
        host_steps += host.frames;
    }
    const double native_rate = native_s > 0 ? static_cast<double>(native_steps) / native_s : 0.0;
    const double kept_rate = kept_s > 0 ? static_cast<double>(kept_steps) / kept_s : 0.0;
    const double host_rate = host_s > 0 ? static_cast<double>(host_steps) / host_s : 0.0;
    state.counters["steps"] = static_cast<double>(native_steps);
    state.counters["native_steps_s"] = native_rate;
    state.counters["x_realtime"] = native_rate / kRealTime;
    state.counters["kept_x_realtime"] = kept_rate / kRealTime;
    state.counters["host_steps_s"] = host_rate;
    state.counters["native_over_host"] = host_rate > 0 ? native_rate / host_rate : 0.0;
    state.SetLabel(label);
}
BENCHMARK(BM_NativeRace)
    ->Arg(static_cast<int>(RaceMode::time_attack))
    ->Arg(static_cast<int>(RaceMode::story))
    ->Arg(static_cast<int>(RaceMode::phantom))
    ->Arg(static_cast<int>(RaceMode::traffic))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The parts of the logic the call table's entries are summed into.
enum Piece { kInit, kRules, kCar, kCollide, kRivals, kGhosts, kTarget, kTraffic, kLink, kSound, kSampling, kGetters,
             kEnd, kPieces };
constexpr const char* kPieceName[kPieces] = {"init_pct",   "rules_pct",  "car_pct",     "collide_pct", "rivals_pct",
                                             "ghosts_pct", "target_pct", "traffic_pct", "link_pct",    "sound_pct",
                                             "sampling_pct", "getters_pct", "end_pct"};

std::array<uint64_t, kPieces> g_ticks;
vl::sim::SeqParts g_native;

template <class M>
struct Timed;
template <class R, class... A>
struct Timed<R (*vl::sim::SeqParts::*)(A...)> {
    template <auto Entry, Piece P>
    static R call(A... a) {
        const uint64_t t0 = __rdtsc();
        struct Add {
            uint64_t t0;
            ~Add() { g_ticks[P] += __rdtsc() - t0; }
        } add{t0};
        return (g_native.*Entry)(a...);
    }
};

template <auto Entry, Piece P>
void timed(vl::sim::SeqParts& t) {
    t.*Entry = &Timed<decltype(Entry)>::template call<Entry, P>;
}

vl::sim::SeqParts timing_table() {
    using S = vl::sim::SeqParts;
    g_native = vl::sim::native_seq_parts();
    S t = g_native;
#define VL_TIMED(name, piece) timed<&S::name, piece>(t)
    VL_TIMED(course_area_counts, kInit);
    VL_TIMED(course_link_areas, kInit);
    VL_TIMED(link_init, kInit);
    VL_TIMED(rival_parse_series, kInit);
    VL_TIMED(target_build, kInit);
    VL_TIMED(make_area_processor, kInit);
    VL_TIMED(race_state_init, kInit);
    VL_TIMED(target_rival_start, kInit);
    VL_TIMED(story_rival_start, kInit);
    VL_TIMED(phantom_cars, kInit);
    VL_TIMED(phantom_player_run, kInit);
    VL_TIMED(player_car_init, kInit);
    VL_TIMED(link_cars_init, kInit);
    VL_TIMED(traffic_wanted, kInit);
    VL_TIMED(traffic_setup, kInit);
    VL_TIMED(link_extra_init, kInit);
    VL_TIMED(map_runner_ctor, kInit);
    VL_TIMED(map_runner_start, kInit);

    VL_TIMED(link_receive, kLink);
    VL_TIMED(link_handshake, kLink);
    VL_TIMED(link_record, kLink);
    VL_TIMED(traffic_record, kTraffic);
    VL_TIMED(link_send_fields, kLink);
    VL_TIMED(latch_input, kRules);
    VL_TIMED(pedal_deadzone, kRules);
    VL_TIMED(exec_post_latch, kRules);
    VL_TIMED(rival_think, kRivals);
    VL_TIMED(ghost_driver_think, kGhosts);
    VL_TIMED(traffic_lane_keep, kTraffic);
    VL_TIMED(exec_pre_rules, kRules);
    VL_TIMED(race_state_machine, kRules);
    VL_TIMED(traffic_exec_spawn, kTraffic);
    VL_TIMED(update_dynamics, kCar);
    VL_TIMED(ghost_control, kGhosts);
    VL_TIMED(rival_car_move, kRivals);
    VL_TIMED(target_move, kTarget);
    VL_TIMED(traffic_update_cars, kTraffic);
    VL_TIMED(link_extrapolate, kLink);
    VL_TIMED(link_car_matrix, kLink);
    VL_TIMED(link_extra_assign, kLink);
    VL_TIMED(link_extra_matrices, kLink);
    VL_TIMED(my_shape_update, kCollide);
    VL_TIMED(ghost_shape_update, kGhosts);
    VL_TIMED(rival_pre_collide, kRivals);
    VL_TIMED(shape_update, kCollide);
    VL_TIMED(traffic_update_shapes, kTraffic);
    VL_TIMED(collide_list, kCollide);
    VL_TIMED(collide_pairs, kCollide);
    VL_TIMED(collision_impulse, kCar);
    VL_TIMED(ghost_impulse, kGhosts);
    VL_TIMED(rival_post_collide, kRivals);
    VL_TIMED(target_post_collide, kTarget);
    VL_TIMED(traffic_apply_impulse, kTraffic);
    VL_TIMED(update_0c0, kCar);
    VL_TIMED(ghost_0c0, kGhosts);
    VL_TIMED(rival_shape_walls, kRivals);
    VL_TIMED(target_walls, kTarget);
    VL_TIMED(traffic_integrate, kTraffic);
    VL_TIMED(update_478, kCar);  // the player's and the ghosts' road contact
    VL_TIMED(ghost_state, kGhosts);
    VL_TIMED(ghost_sound, kGhosts);
    VL_TIMED(traffic_move, kTraffic);
    VL_TIMED(link_extra_move, kLink);
    VL_TIMED(rival_car_finish, kRivals);
    VL_TIMED(link_car_sound, kLink);
    VL_TIMED(target_finish, kTarget);
    VL_TIMED(exec_frame_tail, kRules);
    VL_TIMED(compensate_update, kRules);
    VL_TIMED(exec_sections, kRules);
    VL_TIMED(sampling_point, kSampling);
    VL_TIMED(sampling_store, kSampling);
    VL_TIMED(exec_wall_stats, kRules);
    VL_TIMED(drive_stats_update, kRules);
    VL_TIMED(habit_observe, kTraffic);
    VL_TIMED(listener_update, kSound);
    VL_TIMED(traffic_sound_slots, kTraffic);
    VL_TIMED(link_extra_sound, kLink);
    VL_TIMED(zone_sound, kSound);
    VL_TIMED(exec_reactive, kRules);
    VL_TIMED(play_log_update, kRules);
    VL_TIMED(exec_story, kRules);

    VL_TIMED(get_play_state, kGetters);
    VL_TIMED(get_my_car_disp, kGetters);
    VL_TIMED(get_rival_car_disp, kGetters);
    VL_TIMED(traffic_disp, kGetters);
    VL_TIMED(traffic_effect, kGetters);
    VL_TIMED(link_extra_disp, kGetters);
    VL_TIMED(link_extra_effect, kGetters);
    VL_TIMED(get_car_camera, kGetters);
    VL_TIMED(get_se_info_my_car, kGetters);
    VL_TIMED(get_2d_info_meter, kGetters);
    VL_TIMED(get_2d_info_race, kGetters);
    VL_TIMED(get_play_result, kGetters);
    VL_TIMED(get_play_log, kGetters);
    VL_TIMED(get_reactive_param, kGetters);
    VL_TIMED(get_info_my_car_place, kGetters);
    VL_TIMED(get_2d_info_sign, kGetters);
    VL_TIMED(get_2d_info_jct_select, kGetters);
    VL_TIMED(get_2d_info_time_attack, kGetters);
    VL_TIMED(get_info_jct_block_disp, kGetters);
    VL_TIMED(get_2d_info_story, kGetters);
    VL_TIMED(get_2d_info_cut_in, kGetters);
    VL_TIMED(get_info_mirror_camera, kGetters);
    VL_TIMED(get_2d_info_target, kGetters);
    VL_TIMED(get_2d_info_phantom, kGetters);
    VL_TIMED(get_info_jct_decide_line, kGetters);
    VL_TIMED(get_2d_info_battle, kGetters);
    VL_TIMED(info_line, kGetters);

    VL_TIMED(phantom_end, kEnd);
    VL_TIMED(sampling_file, kEnd);
    VL_TIMED(carryover_text, kEnd);
#undef VL_TIMED
    return t;
}

// Where a race goes, part by part, as percentages of the whole race (the program's encoding of the records).
void BM_NativeRaceParts(benchmark::State& state) {
    const auto mode = static_cast<RaceMode>(state.range(0));
    const auto inputs = vl::test::script_steering_sine(kSteps, 240, 0.125f);
    const vl::sim::SeqParts table = timing_table();
    StepStream stream;
    uint64_t init_end = 0;  // the clock when the first step's input arrives: Init and frame 0 are over
    vl::test::RunOptions options;
    options.parts = &table;
    options.sink = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
        if (kind == vl::kTraceInput && frame == 1) init_end = __rdtsc();
        stream.sink()(kind, sub, frame, p, n);
    };
    g_ticks.fill(0);
    uint64_t whole = 0, init_whole = 0;
    for (auto _ : state) {
        vl::test::RaceKit kit(mode);
        fill_mode(kit);
        kit.module_path();
        const uint64_t t0 = __rdtsc();
        vl::test::run_native_race(kit, inputs, options);
        whole += __rdtsc() - t0;
        init_whole += init_end - t0;
    }
    // Init's own entries are inside its whole; every other entry runs after it.
    const uint64_t init_rest = init_whole - g_ticks[kInit];
    uint64_t parts = 0;
    for (int p = 0; p < kPieces; ++p) {
        parts += g_ticks[p];
        const uint64_t t = p == kInit ? init_whole : g_ticks[p];
        state.counters[kPieceName[p]] = 100.0 * static_cast<double>(t) / static_cast<double>(whole);
    }
    state.counters["frame_pct"] = 100.0 * static_cast<double>(whole - parts - init_rest) / static_cast<double>(whole);
    state.SetLabel(vl::test::race_mode_name(mode));
}
BENCHMARK(BM_NativeRaceParts)
    ->Arg(static_cast<int>(RaceMode::time_attack))
    ->Arg(static_cast<int>(RaceMode::story))
    ->Arg(static_cast<int>(RaceMode::phantom))
    ->Arg(static_cast<int>(RaceMode::traffic))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
