// One logic step through the host program, as the race session takes it: the client writes the input,
// kova_rire runs Exec and the 54 getters of the stand-in module and writes the frame (about 11 KiB with
// the player car), the client reads and hands on every record. Timed side by side in each iteration with
// the same client against the scripted fake host, whose frames hold three small records: the bare cost of
// the pipe round trip and two process wake-ups. "ratio" is the kova_rire step time over the bare one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "drive/kova_client.h"
#include "fixtures/input_scripts.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_ClientStep(benchmark::State& state) {
    const std::string bin = fs::read_symlink("/proc/self/exe").parent_path().string();
    const std::string standin = bin + "/../standin/standin.dll";
    if (!fs::exists(standin) || !fs::exists(bin + "/fake_kova_rire")) {
        state.SkipWithError("needs the stand-in module and the fake host beside the benchmark");
        return;
    }
    vl::test::TempDir tmp;
    const std::string game = tmp.file("K4X20JPA07"), module = game + "/Jz6Kova_Release_IDL0.dll";
    fs::create_directories(game + "/data/Kova");
    fs::copy_file(standin, module);
    const std::string log = tmp.file("config.bin");
    vl::test::write_bytes(log, vl::test::trace_bytes({{1, 0, 0, std::vector<uint8_t>(vl::kConfigPlayBytes)}}));
    fs::create_directories(tmp.file("fake"));

    uint64_t records = 0, bytes = 0;
    const vl::RecordSink sink = [&](uint16_t, uint16_t, uint32_t, const uint8_t*, uint32_t n) {
        ++records;
        bytes += n;
    };
    vl::KovaRire helper, bare;
    if (!helper.start(vl::default_helper(), module, tmp.file("work"), log, sink) ||
        !bare.start(bin + "/fake_kova_rire", "normal", tmp.file("fake"), log, sink)) {
        state.SkipWithError("a host program did not start");
        return;
    }
    const auto inputs = vl::test::script_steering_sine(100, 60);
    double ours = 0, base = 0;
    uint64_t helper_records = 0, helper_bytes = 0, steps = 0;
    for (auto _ : state) {
        records = bytes = 0;
        auto t0 = Clock::now();
        for (const auto& in : inputs) helper.step(in, sink);
        auto t1 = Clock::now();
        helper_records += records;
        helper_bytes += bytes;
        for (const auto& in : inputs) bare.step(in, sink);
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
        steps += inputs.size();
    }
    const double n = static_cast<double>(steps);
    state.counters["kova_rire_us/step"] = ours / n * 1e6;
    state.counters["bare_us/step"] = base / n * 1e6;
    state.counters["ratio"] = ours / base;
    state.counters["records/step"] = static_cast<double>(helper_records) / n;
    state.counters["KiB/step"] = static_cast<double>(helper_bytes) / n / 1024;
    helper.stop();
    bare.stop();
}
BENCHMARK(BM_ClientStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
