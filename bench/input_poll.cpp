// The controllers' cost per picture with a wheel rig (wheel, pedals, shifter) and a gamepad connected: one
// real poll (classification, tracking, choice, device notes, the rig's mapping) plus the mapping of the chosen
// device, beside the polls of the other callers of the same picture, which the 1 ms cache answers; and the
// rig's mapping with the devices' built-in layouts kept, beside making them again for every slot.
#include <benchmark/benchmark.h>

#include <chrono>

#include "config/pad_kinds.h"
#include "input/pad_map.h"
#include "input/pad_poll.h"

namespace {

double g_now = 0;
double bench_clock() { return g_now; }

std::vector<vl::PadRaw> rig_devices() {
    auto make = [](const char* name, const char* id, int axes, int buttons, int hats, uint32_t n) {
        vl::PadRaw d;
        d.connected = true;
        d.name = name;
        d.vid_pid = id;
        d.axis_count = axes;
        d.button_count = buttons;
        d.hat_count = hats;
        d.id = n;
        return d;
    };
    std::vector<vl::PadRaw> list = {
        make("Logitech G29 Driving Force Racing Wheel", "046d:c24f", 4, 25, 1, 1),
        make("Sim Pedals", "16c0:0e01", 3, 0, 0, 2),
        make("H Shifter", "16c0:0e02", 0, 8, 0, 3),
        make("Xbox Wireless Controller", "045e:0b13", 6, 11, 1, 4),
    };
    list[3].gamepad = true;
    list[0].axes = {0.1f, 1, 1, 1};
    list[1].axes = {1, 1, 1};
    return list;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ControllerPicture(benchmark::State& state) {
    const std::vector<vl::PadRaw> devices = rig_devices();
    vl::pad_poll_reset();
    vl::pad_backend_clock(&bench_clock);
    vl::pad_backend_fake([&](std::vector<vl::PadRaw>& out) { out.insert(out.end(), devices.begin(), devices.end()); });
    vl::PadRaw raw;
    g_now = 1;
    vl::pad_poll_raw(raw);  // connected and settled before timing
    g_now = 2;
    for (auto _ : state) {
        g_now += 1.0 / 60;
        vl::pad_poll_raw(raw);
        benchmark::DoNotOptimize(vl::pad_map(raw));
    }
    state.SetItemsProcessed(state.iterations());

    // The same picture's later callers, answered from the cache, timed in the same run.
    const int n = 20000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        g_now += 1.0 / 60;
        vl::pad_poll_raw(raw);
        benchmark::DoNotOptimize(vl::pad_map(raw));
    }
    const double fresh = seconds_since(t0) / n;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        vl::pad_poll_raw(raw);
        benchmark::DoNotOptimize(vl::pad_map(raw));
    }
    const double cached = seconds_since(t0) / n;
    state.counters["us_fresh_poll_and_map"] = fresh * 1e6;
    state.counters["us_cached_poll_and_map"] = cached * 1e6;
    state.counters["fresh_over_cached"] = fresh / cached;
    state.counters["share_of_a_step_pct"] = fresh / (1.0 / 60) * 100;
    vl::pad_backend_fake(nullptr);
    vl::pad_backend_clock(nullptr);
    vl::pad_poll_reset();
}
BENCHMARK(BM_ControllerPicture);

void BM_RigMapping(benchmark::State& state) {
    std::vector<vl::PadRaw> devices = rig_devices();
    for (vl::PadRaw& d : devices) vl::pad_classify(d);
    const vl::PadBindings b = vl::default_wheel_bindings();  // every slot "auto"
    for (auto _ : state) benchmark::DoNotOptimize(vl::pad_rig_map_of(devices, b, 0));
    state.SetItemsProcessed(state.iterations());

    // Making each rig device's built-in layout again for every slot, as resolving "auto" slots would without
    // the layout table: the work the table saves on every mapping.
    const int n = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(vl::pad_rig_map_of(devices, b, 0));
    const double kept = seconds_since(t0) / n;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        for (int slot = 0; slot < vl::kPadSlotCount; ++slot)
            for (const vl::PadRaw& d : devices) benchmark::DoNotOptimize(vl::default_wheel_bindings(d));
    const double remade = seconds_since(t0) / n;
    state.counters["us_map_with_kept_layouts"] = kept * 1e6;
    state.counters["us_remaking_layouts_alone"] = remade * 1e6;
    state.counters["remaking_over_map"] = remade / kept;
}
BENCHMARK(BM_RigMapping);

}  // namespace

BENCHMARK_MAIN();
