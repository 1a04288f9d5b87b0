// The busiest particle effects of a race, each at its largest count on four cars: tyre smoke (a full batch of
// puffs), sparks (every contact hard), the leaves kicked up on a toll-road tyre zone (the whole leaf list) and
// the exhaust after-fire. Per picture, each effect's CPU time (stepping and building its vertices, drawn into
// the dummy GPU backend) is set beside a plain loop that writes the same number of billboard quads into a
// vertex list, the least any effect of that size could cost:
//   <effect>_ms        the effect's time per picture
//   <effect>_quads     quads it built in the last picture (a list longer than its batch draws only the batch)
//   x_plain_<effect>   effect time / plain-loop time for the same quads
//   share_of_16.7ms    all four effects against one 60 Hz logic step
//   draws_added        draws the four effects add to a picture
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/folders.h"
#include "drive/replay.h"
#include "fixtures/fake_game.h"
#include "fx_bench_race.h"
#include "fixtures/game_folder.h"
#include "fx/after_fire.h"
#include "fx/car_effect_values.h"
#include "fx/fx_layer.h"
#include "fx/sparks.h"
#include "fx/tire_leaves.h"
#include "fx/tire_smoke.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using L = test::GameFolderLayout;
using Clock = std::chrono::steady_clock;
constexpr double kStepMs = 1000.0 / 60.0;
constexpr int kFrames = 600;
constexpr float kStartZ = -1800, kPerFrame = 10;  // the cars' road: inside the tyre-leaf zone throughout

test::FakeGame& folder() {
    static test::FakeGame* game = [] {
        auto* g = new test::FakeGame;
        test::GameFolderOptions options;
        options.turnpike = true;  // the toll-road stage and its tyre-leaf zone
        test::write_game_folder(*g, options);
        // Four exhaust outlets, the most an after-fire flame set carries.
        g->write("data/car/position/pos/getTirePos_BENCH_CAR.lua",
                 "TailLampNum_N = 2\nTailLampPos_N = { {-6, 5.7, -20}, {6, 5.7, -20} }\n"
                 "Muffler_NNum_N = 4\nMufflerPos_N_N = { {-5, 2, -21}, {-3, 2, -21}, {3, 2, -21}, {5, 2, -21} }\n");
        return g;
    }();
    return *game;
}

float car_z(int frame) { return kStartZ + kPerFrame * float(frame); }

// Four cars side by side up the road (their exhausts face the eye behind them), every effect on.
Replay busy_race() { return bench::fx_bench_race({kFrames, kStartZ, kPerFrame, true}); }

// The floor: `quads` camera-facing quads (centre, size, colour, the cell's uv) into a vertex list.
void plain_quads(size_t quads, const Vec3& right, const Vec3& up, std::vector<FxVertex>& out) {
    out.clear();
    for (size_t q = 0; q < quads; ++q) {
        const float f = float(q);
        const Vec3 c{std::sin(f) * 40, 2 + float(q % 7), 100 + float(q % 97)};
        const float s = 1 + 0.01f * float(q % 13);
        const Vec3 r{right.x * s, right.y * s, right.z * s}, u{up.x * s, up.y * s, up.z * s};
        const Vec3 corners[4] = {{c.x - r.x - u.x, c.y - r.y - u.y, c.z - r.z - u.z},
                                 {c.x + r.x - u.x, c.y + r.y - u.y, c.z + r.z - u.z},
                                 {c.x + r.x + u.x, c.y + r.y + u.y, c.z + r.z + u.z},
                                 {c.x - r.x + u.x, c.y - r.y + u.y, c.z - r.z + u.z}};
        static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
        static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const int k : kOrder) {
            FxVertex v;
            v.pos[0] = corners[k].x;
            v.pos[1] = corners[k].y;
            v.pos[2] = corners[k].z;
            v.color[0] = v.color[1] = v.color[2] = 0.8f;
            v.color[3] = 0.5f;
            v.uv[0] = kUv[k][0];
            v.uv[1] = kUv[k][1];
            out.push_back(v);
        }
    }
}

size_t quads_of(const std::vector<FxVertex>& a, const std::vector<FxVertex>& b) {
    return std::max(a.size(), b.size()) / 6;
}

enum Effect { kSmoke, kSparks, kLeaves, kFire, kEffects };
const char* const kNames[kEffects] = {"smoke", "sparks", "leaves", "after_fire"};

void BusiestParticles(benchmark::State& state) {
    gfx::Desc desc;
    desc.backend = gfx::Backend::dummy;
    gfx::setup(desc);
    set_game_root(folder().root());
    const Replay r = busy_race();
    std::array<TireSmoke, 4> smoke;
    std::array<Sparks, 4> sparks;
    std::array<AfterFire, 4> fire;
    for (int k = 0; k < 4; ++k) {
        smoke[size_t(k)].slot = sparks[size_t(k)].slot = fire[size_t(k)].slot = k;
        smoke[size_t(k)].load();
        sparks[size_t(k)].load();
        fire[size_t(k)].load();
        for (Sparks::Kind& kind : sparks[size_t(k)].p.kinds) kind.threshold = 0.05f;  // every contact throws
    }
    TireLeaves leaves;
    leaves.load(L::kTurnpikeStage);
    leaves.p[2] = 0.5f;  // two leaves a wheel and frame: the list fills to its batch
    DrawSink sink;
    set_draw_sink(&sink);
    std::vector<FxVertex> plain;
    plain.reserve(6 * 1024);
    double effect_s[kEffects] = {}, plain_s[kEffects] = {};
    size_t quads[kEffects] = {}, draws = 0;
    int frame = 100;
    for (auto _ : state) {
        // The eye 80 behind the cars and 10 up, looking along +z (the view turns z round).
        const float z = car_z(frame) - 80;
        DMat4 view = DMat4::identity();
        view.m[0] = -1;
        view.m[10] = -1;
        view.m[12] = 0;
        view.m[13] = -10;
        view.m[14] = z;
        const DMat4 vp = view;
        const Vec3 eye{0, 10, z};
        const EyeAt eye_at = [](int i) { return Vec3{0, 10, car_z(i) - 80}; };
        const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
        const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};

        auto t0 = Clock::now();
        for (TireSmoke& s : smoke) s.draw(r, frame, vp, view, eye, 0, nullptr);
        auto t1 = Clock::now();
        for (Sparks& s : sparks) s.draw(r, frame, vp, view, eye_at, nullptr);
        auto t2 = Clock::now();
        std::vector<TireLeaves::CarIn> cars;
        for (int k = 0; k < 4; ++k) {
            const ReplayFrame& fr = r.tracks[size_t(k)].frames[size_t(frame)];
            TireLeaves::CarIn in;
            in.slot = k;
            in.has_effect = 1;
            in.position = {fr.pose.m[12], 0.5f, fr.pose.m[14]};
            in.velocity = effect_velocity(r.effects[size_t(k)][size_t(frame)]);
            for (int w = 0; w < 4; ++w) {
                in.wheels[w] = fr.pose;
                in.wheels[w].m[12] += w % 2 ? 3.0f : -3.0f;
                in.wheels[w].m[13] = 3.5f;
                in.wheels[w].m[14] += w < 2 ? 5.0f : -5.0f;
            }
            cars.push_back(in);
        }
        leaves.step(frame, cars, eye, L::kFirstSection, false, false);
        leaves.draw(vp, view);
        auto t3 = Clock::now();
        for (AfterFire& f : fire) f.draw(r, frame, vp, view, eye_at, "BENCH_CAR", 0, 0, true, nullptr);
        auto t4 = Clock::now();
        effect_s[kSmoke] += std::chrono::duration<double>(t1 - t0).count();
        effect_s[kSparks] += std::chrono::duration<double>(t2 - t1).count();
        effect_s[kLeaves] += std::chrono::duration<double>(t3 - t2).count();
        effect_s[kFire] += std::chrono::duration<double>(t4 - t3).count();
        draws = sink.entries().size();
        sink.flush();

        std::fill(std::begin(quads), std::end(quads), size_t(0));
        for (int k = 0; k < 4; ++k) {
            quads[kSmoke] += smoke[size_t(k)].vertices.size() / 6;
            quads[kSparks] += quads_of(sparks[size_t(k)].out, sparks[size_t(k)].display_out);
            quads[kFire] += quads_of(fire[size_t(k)].out, fire[size_t(k)].display_out);
        }
        quads[kLeaves] = leaves.vertices.size() / 6;
        for (int e = 0; e < kEffects; ++e) {
            const auto p0 = Clock::now();
            plain_quads(quads[e], right, up, plain);
            benchmark::DoNotOptimize(plain.data());
            plain_s[e] += std::chrono::duration<double>(Clock::now() - p0).count();
        }
        frame = frame + 1 < kFrames ? frame + 1 : 100;
    }
    set_draw_sink(nullptr);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    double total = 0;
    for (int e = 0; e < kEffects; ++e) {
        const std::string name = kNames[e];
        state.counters[name + "_ms"] = effect_s[e] * 1e3 / n;
        state.counters[name + "_quads"] = double(quads[e]);
        state.counters["x_plain_" + name] = plain_s[e] > 0 ? effect_s[e] / plain_s[e] : 0.0;
        total += effect_s[e];
    }
    state.counters["share_of_16.7ms"] = total * 1e3 / n / kStepMs;
    state.counters["draws_added"] = double(draws);
    set_game_root("");
    gfx::shutdown();
}
BENCHMARK(BusiestParticles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("(budget: %.1f ms a picture; x_plain_*: the effect against writing its quads in a plain loop)\n",
                kStepMs);
    benchmark::Shutdown();
}
