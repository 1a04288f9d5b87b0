// One race-mode frame of the autopilot (96 road samples, curvature and racing line, 15 cars, the planner's
// 4 x 67 candidates over a 3 s horizon, lookahead chord, steering), beside its plain baseline in the same
// run: the 96 edge queries alone, which every frame needs whatever it does with them; also as a share of
// the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/autopilot/autopilot.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::sim::Obj;
constexpr double kFrameUs = 1.0e6 / 60.0;
constexpr double kRadius = 300.0;  // m, a long left-hand bend
constexpr double kHalf = 6.0;      // m

// Edges of the bend at course distance d (mm), in the edge query's units (10 per metre).
bool bend(void*, float d, float* a, float* b) {
    const double t = d * 0.001 / kRadius;
    const double cx = kRadius * std::sin(t), cz = kRadius * (1 - std::cos(t));
    const double nx = -std::sin(t), nz = std::cos(t);
    a[0] = static_cast<float>((cx - kHalf * nx) * 10), a[1] = 0, a[2] = static_cast<float>((cz - kHalf * nz) * 10);
    b[0] = static_cast<float>((cx + kHalf * nx) * 10), b[1] = 0, b[2] = static_cast<float>((cz + kHalf * nz) * 10);
    return true;
}

void BM_AutopilotRaceFrame(benchmark::State& state) {
    alignas(8) static uint8_t car[0xC00] = {};
    const Obj c(car);
    c.set_f32(0x958, 40000.0f);
    c.set_f32(0xAE8, 30000.0f);  // 30 m/s
    c.set_i32(0x3A0, 1);          // no gear logic
    vl::sim::Autopilot a;
    a.configure("race");
    a.set_play_state(2);
    uint8_t disp[364] = {};
    const float dir[3] = {1.0f, 0.0f, 0.0f}, pos[3] = {400.0f, 0.0f, 26.7f};
    std::memcpy(disp + 0x28, dir, sizeof dir);
    std::memcpy(disp + 0x38, pos, sizeof pos);
    a.set_disp(disp);
    for (int k = 0; k < 15; ++k) {  // spread over the next 150 m, across the road
        auto& s = a.slots()[k];
        const double t = (40 + 10.0 * k) / kRadius;
        s.present = s.valid = 1;
        s.x = kRadius * std::sin(t), s.z = kRadius * (1 - std::cos(t)) + (k % 5 - 2) * 1.5;
        s.vx = 25, s.vz = 0;
    }
    vl::sim::AprView view;
    view.car = c;
    view.info_line = bend;
    double frame_us = 0, plain_us = 0;
    float edges[6];
    for (auto _ : state) {
        uint8_t input[24] = {};
        const auto t0 = Clock::now();
        a.apply(input, view);
        benchmark::DoNotOptimize(input);
        const auto t1 = Clock::now();
        for (int i = 0; i < 96; ++i) bend(nullptr, 40000.0f + 5000.0f * i, edges, edges + 3);
        benchmark::DoNotOptimize(edges);
        const auto t2 = Clock::now();
        frame_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        plain_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = frame_us / n;
    state.counters["edges_us"] = plain_us / n;
    state.counters["ratio"] = plain_us > 0 ? frame_us / plain_us : 0;
    state.counters["frame_share"] = frame_us / n / kFrameUs;
}
BENCHMARK(BM_AutopilotRaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
