// Two per-car costs the car code keeps low, each against the work it avoids, side by side in one run:
// - car_path: 64 car files looked up through the path cache against asking the file system for the
//   Japanese tree's file each time (what every car load would do without the cache). "ratio" is the
//   median of cached / file-system time per iteration.
// - The car's shadow update with still lights (the stretched shadow buffers are kept) against lights that
//   move every frame (both lights' buffers are remade for a 32 x 32-cell shadow mesh). "ratio" is the median
//   of still / moving per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "models/car.h"
#include "data/car_path.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_CarPathCachedVsFileStatus(benchmark::State& state) {
    test::FakeGame game;
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) {
        names.push_back("car_data/playerCar/PLC_B" + std::to_string(i) + "/PLC_B" + std::to_string(i) + ".mdl");
        game.write((i % 2 ? "data_jp/car/" : "data/car/") + names.back(), "x");
    }
    const std::string jp = game.root() + "/data_jp/car/";
    size_t found = 0;
    double cached = 0, status = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (const std::string& n : names) found += car_path(n).size();
        const double c = seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        for (const std::string& n : names) {
            std::error_code ec;
            found += std::filesystem::exists(std::filesystem::status(jp + n, ec)) ? 1 : 0;
        }
        const double s = seconds_since(t1);
        cached += c;
        status += s;
        ratios.push_back(c / s);
    }
    benchmark::DoNotOptimize(found);
    const double n = static_cast<double>(state.iterations());
    state.counters["cached_ns_per_path"] = cached / n / 64 * 1e9;
    state.counters["status_ns_per_path"] = status / n / 64 * 1e9;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_CarPathCachedVsFileStatus)->Unit(benchmark::kMicrosecond);

void BM_ShadowStillVsMovingLights(benchmark::State& state) {
    test::DummyGpu gpu;
    if (!gpu.ok()) {
        state.SkipWithError("no GPU layer");
        return;
    }
    // One shadow mesh of 32 x 32 cells whose vertices carry the four corner tags in turn.
    DrawItem item;
    item.material.flags = 10;
    for (int y = 0; y <= 32; ++y)
        for (int x = 0; x <= 32; ++x) {
            Vertex v;
            v.position = {float(x) - 16, 0, float(y) - 16};
            item.skin_vertices.push_back(v);
            item.bones.push_back(uint8_t(3 + (x + y) % 4));
        }
    Car car;
    const float corners[4][3] = {{-8, 0, 14}, {8, 0, 14}, {-8, 0, -14}, {8, 0, -14}};
    for (int k = 0; k < 4; ++k) car.shadow_points[3 + k] = {corners[k][0], corners[k][1], corners[k][2]};
    car.shadow_pieces.push_back({&item, {}, {}, {}});
    car.shadow_light_count = 2;
    car.shadow_lights[1] = {0, 1, 1};
    const DMat4 pose = DMat4::identity();

    double still = 0, moving = 0;
    std::vector<double> ratios;
    int frame = 0;
    for (auto _ : state) {
        car.shadow_lights[0] = {1, 1, 0};
        car.update_shadow(pose);  // settle
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < 16; ++i) car.update_shadow(pose);
        const double s = seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < 16; ++i) {
            ++frame;
            car.shadow_lights[0] = {1.0f + 0.01f * float(frame % 50), 1, 0};
            car.shadow_lights[1] = {0, 1, 1.0f + 0.01f * float(frame % 50)};
            car.update_shadow(pose);
        }
        const double m = seconds_since(t1);
        still += s;
        moving += m;
        ratios.push_back(s / m);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["still_us_per_frame"] = still / n / 16 * 1e6;
    state.counters["moving_us_per_frame"] = moving / n / 16 * 1e6;
    state.counters["ratio"] = median(ratios);
    if (!car.shadow_pieces[0].valid[0] || !car.shadow_pieces[0].valid[1]) state.SkipWithError("no shadow buffers");
}
BENCHMARK(BM_ShadowStillVsMovingLights)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
