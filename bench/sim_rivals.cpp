// The story rivals' per-frame costs, each beside a plain baseline in the same run:
// - one avoidance bump of the driving field (field_car, module-exact float rules through the module layout)
//   against the same tent written as a plain float loop over 161 samples;
// - one frame of a rival's brain on a road with lanes, six traffic cars and two other rivals (profile lookup,
//   states, field build and steering) against nine plain passes over the 161 samples (one per influence);
//   also as a share of the 1/60 s frame for three rivals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "sim/frame/world.h"
#include "sim/others/driving_field.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::sim::Obj;
// One 60 Hz frame is about 16,667 microseconds; frame_share_3 is a fraction of this.
constexpr double kFrameUs = 1.0e6 / 60.0;

// The plain tent of half-width w and height s x w at lateral c over a 161-sample array.
void plain_tent(float* F, float lat, float c, float w, float s) {
    // With lat 0 the samples run from y = -8000 to 8000 in steps of 100. For c = 0, w = 2100, s =
    // 1, sample 80 (y = 0) gains 2100, sample 60 (y = -2000) gains 100, and sample 59 (y = -2100)
    // gains nothing because the bounds are strict.
    for (int i = 0; i < 161; ++i) {
        const float y = (static_cast<float>(i) * 100.0f - 8000.0f + lat) - c;
        F[i] += (y > -w && y < w) ? (y < 0.0f ? s * (w + y) : s * (w - y)) : 0.0f;
    }
}

void BM_FieldCar(benchmark::State& state) {
    vl::sim::Field field;
    const Obj F = field.obj();
    F.set_f32(vl::sim::kFieldOwn + 0x0C, 20000.0f);
    // Backing bytes for the record, zeroed so unset fields read as 0; the last write, at 0x10,
    // ends at byte 20 of 32.
    alignas(8) uint8_t rec_b[32] = {};
    const Obj rec(static_cast<void*>(rec_b));
    rec.set_f32(0x08, 300.0f);
    rec.set_f32(0x0C, 20000.0f);
    float plain[161] = {};
    double field_us = 0, plain_us = 0;
    float lateral = 0.0f;
    for (auto _ : state) {
        // Moves the bump a little each iteration, so successive calls don't hit the same samples
        // with the same values. The sweep first reaches 3003, then restarts at -3000.
        lateral = lateral > 3000.0f ? -3000.0f : lateral + 7.0f;
        rec.set_f32(0x10, lateral);
        const auto t0 = Clock::now();
        vl::sim::field_car(F, rec, 0, 1.0f);
        benchmark::DoNotOptimize(field.bytes);
        const auto t1 = Clock::now();
        // The tents add up in plain across iterations without a reset; only the time is used, not
        // the values.
        plain_tent(plain, 0.0f, lateral, 2100.0f, 1.0f);
        benchmark::DoNotOptimize(plain);
        const auto t2 = Clock::now();
        field_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        plain_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["field_us"] = field_us / n;
    state.counters["plain_us"] = plain_us / n;
    state.counters["ratio"] = plain_us > 0 ? field_us / plain_us : 0;
}
// The library's own time per iteration covers both halves and the clock reads, so compare the
// counters instead.
BENCHMARK(BM_FieldCar)->Unit(benchmark::kMicrosecond);

// Env keeps pointers to these two, so they must outlive every call that uses it.
float g_dt = 1.0f / 60.0f, g_rate = 60.0f;
float no_curve(void*, Obj, float, float) { return 0.0f; }

void BM_RivalThink(benchmark::State& state) {
    std::vector<uint8_t> brain_b(vl::sim::kRivalBrainBytes), setup_b(vl::sim::kRivalSetupBytes);
    // The vectors start zeroed, so any field not set below reads as 0. The sizes must cover the
    // highest offset written, such as 0x4F80 + 5 in traffic_b.
    std::vector<uint8_t> cars_b(3 * 2376), player_b(3624), area_b(0x110), profile_b(64), lanes_b(64), traffic_b(0x4F90);
    std::vector<float> weave(1024);
    for (int i = 0; i < 1024; ++i) weave[i] = std::sin(static_cast<float>(i) * 0.006f);
    const Obj brain(brain_b.data()), setup(setup_b.data()), player(player_b.data()), area(area_b.data());
    setup.set_f32(0x478, 0.5f);
    setup.set_f32(0x484, 0.3f);
    setup.set_f32(0x4A4, 1.0e9f);
    vl::sim::rival_brain_init(brain, setup.at(8));
    // Two 32-byte records per table. The second holds 1.0e7 at offset 0, above every distance set
    // in the loop, which peaks at 9,010,500 for the last traffic car.
    for (int r = 0; r < 2; ++r) {
        const Obj p(profile_b.data() + 32 * r), l(lanes_b.data() + 32 * r);
        p.set_f32(0, r ? 1.0e7f : 0.0f);
        l.set_f32(0, r ? 1.0e7f : 0.0f);
        for (int k = 0; k < 6; ++k) p.set_f32(8 + 4 * k, 30000.0f + 500.0f * static_cast<float>(k));
        const float lines[4] = {-5250.0f, -1750.0f, 1750.0f, 5250.0f};
        for (int k = 0; k < 4; ++k) l.set_f32(0x10 + 4 * k, lines[k]);
    }
    area.set_ptr(0xD0, Obj(profile_b.data()));
    area.set_i32(0xD8, 2);
    area.set_ptr(0xE0, Obj(lanes_b.data()));
    area.set_i32(0xE8, 2);
    vl::sim::Env e;
    e.course_curvature = no_curve;
    e.user = &e;
    e.frame_step = &g_dt;
    e.frame_rate = &g_rate;
    vl::sim::RivalEnv env;
    env.env = &e;
    env.player = player;
    env.traffic = Obj(traffic_b.data());
    env.weave = weave.data();
    for (int k = 0; k < 3; ++k) {
        const Obj c(cars_b.data() + 2376 * k);
        c.set_ptr(0x728, area);
        c.set_f32(0x30, 1.0f);
        c.set_f32(0x940, 1.0f);
        c.set_f32(0x8C8, -30000.0f);
        c.set_f32(0x764, -1750.0f + 1750.0f * static_cast<float>(k));
        env.rival_car[k] = c;
    }
    // Six cars 0x680 bytes apart, at -3500 to 3500 in steps of 1400, each with its own byte set to
    // 1 from 0x4F80 on.
    for (int i = 0; i < 6; ++i) {
        const Obj t = env.traffic.at(0x680 * i);
        t.set_f32(0x4F4, -3500.0f + 1400.0f * static_cast<float>(i));
        t.set_f32(0x634, -20000.0f);
        env.traffic.set_u8(0x4F80 + i, 1);
    }
    const Obj car = env.rival_car[0];
    float plain[161] = {};
    double think_us = 0, plain_us = 0;
    float d = 10000.0f;
    for (auto _ : state) {
        // Steps of 500 take d to 9,000,500 before it returns to 10000.
        d = d > 9.0e6f ? 10000.0f : d + 500.0f;
        for (int k = 0; k < 3; ++k) {
            env.rival_car[k].set_f32(0x768, d + 1000.0f * static_cast<float>(k));
            // Trails 0x768 by 500, the step of d, so it equals the previous iteration's 0x768
            // except just after d restarts.
            env.rival_car[k].set_f32(0x79C, d + 1000.0f * static_cast<float>(k) - 500.0f);
        }
        // Traffic moves with d, so the gaps to the rivals stay constant and the iterations have
        // similar work.
        for (int i = 0; i < 6; ++i) env.traffic.at(0x680 * i).set_f32(0x4F8, d + 2000.0f * static_cast<float>(i));
        player.set_f32(0x958, d - 3000.0f);
        player.set_f32(0x98C, d - 3600.0f);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(vl::sim::rival_think(brain, car, env));
        const auto t1 = Clock::now();
        // Clearing the array counts towards the plain time.
        for (int i = 0; i < 161; ++i) plain[i] = 0.0f;
        for (int k = 0; k < 9; ++k) plain_tent(plain, 0.0f, 400.0f * static_cast<float>(k), 2100.0f, 1.0f);
        benchmark::DoNotOptimize(plain);
        const auto t2 = Clock::now();
        think_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        plain_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["think_us"] = think_us / n;
    state.counters["plain_us"] = plain_us / n;
    state.counters["ratio"] = plain_us > 0 ? think_us / plain_us : 0;
    // For example, a mean of 100 microseconds per call gives 300 / 16,667, or about 0.018 of a
    // frame.
    state.counters["frame_share_3"] = 3.0 * think_us / n / kFrameUs;
}
BENCHMARK(BM_RivalThink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
