// Replay intake against plain walks of the same trace records, timed side by side in each iteration:
// loading a trace log file (Replay::load_kova) against walking its records with the trace reader and
// touching every payload byte; taking a live race's records one by one (Replay::add_record) against
// copying their payloads. "ratio" is our time over the walk's (1.0 = as fast as reading the records);
// "replay_MB" is what the loaded replay holds, "file_MB" the log's size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drive/replay.h"
#include "drive/trace_log.h"
#include "fixtures/scene_set_writer.h"
#include "fixtures/trace_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// A race of `frames` frames with what a replay keeps of each: the player, three rivals and four traffic
// cars, their effect records, the camera, meter, race and HUD records (about 3.6 KiB a frame).
std::vector<vl::test::TraceRecord> race(uint32_t frames) {
    std::vector<vl::test::TraceRecord> out;
    out.push_back({1, 0, 0, std::vector<uint8_t>(1128, 0)});
    for (uint32_t f = 1; f <= frames; ++f) {
        const float z = 0.5f * float(f);
        out.push_back({2, 0, f, std::vector<uint8_t>(24, 0)});
        out.push_back({10, 0, f, {2, 0, 0, 0, 0, 0, 0, 0}});
        out.push_back({11, 0, f, std::vector<uint8_t>(32, 1)});
        out.push_back({12, 0, f, std::vector<uint8_t>(36, 1)});
        out.push_back({13, 0, f, vl::test::disp_record(vl::test::car_at(0, 0, z, 30))});
        out.push_back({14, 0, f, std::vector<uint8_t>(216, 0)});
        std::vector<uint8_t> cam(80, 0);
        const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -z, 1};
        std::memcpy(cam.data(), view, 64);
        out.push_back({15, 0, f, cam});
        for (uint16_t k = 1; k <= 3; ++k) {
            out.push_back({17, k, f, vl::test::disp_record(vl::test::car_at(10.0f * k, 0, z, 30))});
            out.push_back({24, k, f, std::vector<uint8_t>(216, 0)});
        }
        for (uint16_t k = 4; k < 8; ++k) {
            vl::test::DispSpec t = vl::test::car_at(-10.0f * k, 0, z, 20);
            t.type = 142;
            out.push_back({18, k, f, vl::test::disp_record(t)});
        }
        for (uint16_t kind : {19, 20, 22, 25, 26, 27, 28, 29, 30, 31})
            out.push_back({kind, 0, f, std::vector<uint8_t>(size_t(vl::trace_payload_size(kind)), 0)});
        out.push_back({23, 0, f, std::vector<uint8_t>(16, 0)});
    }
    return out;
}

std::string write_log(uint32_t frames) {
    const char* dir = std::getenv("TMPDIR");
    const std::string path =
        std::string(dir && *dir ? dir : "/tmp") + "/replay_bench_" + std::to_string(frames) + "_" + std::to_string(::getpid());
    vl::test::write_bytes(path, vl::test::trace_bytes(race(frames)));
    return path;
}

size_t replay_bytes(const vl::Replay& r) {
    size_t n = 0;
    for (const auto& t : r.tracks) n += t.frames.capacity() * sizeof(vl::ReplayFrame);
    for (const auto& e : r.effects) n += e.capacity() * sizeof(vl::ReplayEffect);
    for (int s = 0; s < vl::kHudSlots; ++s) n += r.hud[s].capacity() * (vl::kHudBytes + 1);
    n += r.cameras.capacity() * (sizeof(vl::ReplayCamera) + 1);
    n += r.meter.capacity() * 33 + r.race_info.capacity() * 37 + r.place.capacity() * 13;
    n += r.mirror_calc.capacity() * 161 + r.object_word.capacity() * 9 + r.play_states.capacity();
    for (const auto& t : r.traffic_frames) n += sizeof t + t.capacity() * sizeof(vl::ReplayTraffic);
    return n;
}

void BM_LoadTraceLog(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const std::string path = write_log(frames);
    double ours = 0, walk = 0;
    size_t held = 0, file = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vl::Replay r;
        r.load_kova(path);  // one log line per load
        held = replay_bytes(r);
        const auto t1 = Clock::now();
        uint64_t sum = 0;
        file = 0;
        vl::trace_file_records(path, [&](uint16_t, uint16_t, uint32_t, const uint8_t* p, uint32_t n) {
            for (uint32_t i = 0; i < n; i += 64) sum += p[i];
            file += n + 12;
        });
        benchmark::DoNotOptimize(sum);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        walk += std::chrono::duration<double>(t2 - t1).count();
    }
    std::remove(path.c_str());
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["walk_s"] = walk / double(state.iterations());
    state.counters["ratio"] = ours / walk;
    state.counters["replay_MB"] = double(held) / 1e6;
    state.counters["file_MB"] = double(file) / 1e6;
}
BENCHMARK(BM_LoadTraceLog)->Arg(3600)->Arg(36000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LiveIntake(benchmark::State& state) {
    const auto records = race(3600);
    std::vector<uint8_t> sink(1 << 16);
    double ours = 0, copy = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vl::Replay r;
        r.begin_records();
        for (const auto& rec : records)
            r.add_record(rec.kind, rec.sub, rec.frame, rec.payload.data(), uint32_t(rec.payload.size()));
        const auto t1 = Clock::now();
        for (const auto& rec : records) std::memcpy(sink.data(), rec.payload.data(), rec.payload.size());
        benchmark::DoNotOptimize(sink.data());
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours_us/frame"] = 1e6 * ours / double(state.iterations()) / 3600;
    state.counters["copy_us/frame"] = 1e6 * copy / double(state.iterations()) / 3600;
    state.counters["ratio"] = ours / copy;
}
BENCHMARK(BM_LiveIntake)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
