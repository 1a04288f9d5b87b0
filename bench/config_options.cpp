// Reading the options record stays linear in the size of the configuration: the same kinds of lines at two
// sizes 16x apart, timed side by side, with the ratio of their costs per byte (1 = linear; a cost that grew
// with the square of the size would show about 16).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "config/config.h"
#include "config/options.h"

namespace {

// A configuration whose binding values, device lists and unrelated keys all grow with `scale`.
std::string config_text(int scale) {
    std::string keys, slot, devices, extra;
    for (int i = 0; i < 200 * scale; ++i) {
        keys += i ? ", " : "";
        keys += (i % 3 == 0) ? "Ctrl+Shift+F12" : (i % 3 == 1) ? "kp_add" : "Nope";  // a third of them warn
        slot += i ? ", " : "";
        slot += (i % 2) ? "axis2(+1..-0.5)@1234:5678" : "button7";
        devices += i ? ", " : "";
        devices += (i % 2) ? "1234:5678" : "abcd:ef01";
        extra += "unknown_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    return "[window]\nvsync = 2\nresolution = 1920x1080\nrender_scale = 150\n" + extra + "[keys]\ngas = " + keys +
           "\nbrake = " + keys + "\n[pad]\nsteer = " + slot + "\n[wheel]\ngas = " + slot + "\ndevices = " + devices +
           "\n[sound]\nvolume = 80\n[versus]\nnode = 1\npeer = 10.0.0.2\n";
}

double seconds_per_read(vl::AppConfig& config, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        config.warnings.clear();
        benchmark::DoNotOptimize(vl::options_from_config(config));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_OptionsFromConfigLinear(benchmark::State& state) {
    const std::string small_text = config_text(4), large_text = config_text(64);
    vl::AppConfig small, large;
    vl::config_parse(small_text, "/bench/vorlyn.ini", small);
    vl::config_parse(large_text, "/bench/vorlyn.ini", large);
    double small_s = 0, large_s = 0;
    for (auto _ : state) {
        small_s = seconds_per_read(small, 16);
        large_s = seconds_per_read(large, 1);
    }
    const double small_per_byte = small_s / static_cast<double>(small_text.size());
    const double large_per_byte = large_s / static_cast<double>(large_text.size());
    state.counters["small_bytes"] = static_cast<double>(small_text.size());
    state.counters["large_bytes"] = static_cast<double>(large_text.size());
    state.counters["small_ns_per_byte"] = small_per_byte * 1e9;
    state.counters["large_ns_per_byte"] = large_per_byte * 1e9;
    state.counters["large_vs_small_per_byte"] = large_per_byte / small_per_byte;
}
BENCHMARK(BM_OptionsFromConfigLinear)->Unit(benchmark::kMillisecond)->Iterations(20);

// The plain cost of reading a typical file (the defaults' own lines written out).
void BM_OptionsFromTypicalFile(benchmark::State& state) {
    std::string text;
    std::string section;
    for (const vl::ConfigEntry& e : vl::options_lines(vl::AppOptions{})) {
        if (e.remove) continue;
        if (e.section != section) text += "[" + (section = e.section) + "]\n";
        text += e.key + " = " + e.value + "\n";
    }
    vl::AppConfig config;
    vl::config_parse(text, "/bench/vorlyn.ini", config);
    for (auto _ : state) benchmark::DoNotOptimize(vl::options_from_config(config));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OptionsFromTypicalFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
