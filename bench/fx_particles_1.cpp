// The car and weather effects of one race picture at their largest counts: tail-lamp trails of four cars
// (eight full ribbons), after-images (64 sprites), after-fire and engine-blow smoke on four cars, and the
// falling leaves and petals (64 each). CPU time per picture on the dummy GPU backend, beside the 16.7 ms of
// one 60 Hz logic step, and the draws the effects add to the picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/folders.h"
#include "drive/replay.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fx/after_fire.h"
#include "fx/engine_blow.h"
#include "fx/falling_fx.h"
#include "fx/tail_lamp_image_lags.h"
#include "fx/tail_lamp_trails.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using L = test::GameFolderLayout;
using Clock = std::chrono::steady_clock;
constexpr double kStepMs = 1000.0 / 60.0;
constexpr int kFrames = 600;

test::FakeGame& folder() {
    static test::FakeGame* game = [] {
        auto* g = new test::FakeGame;
        test::write_game_folder(*g);
        // Four exhaust outlets, the most an engine-blow puff carries.
        g->write("data/car/position/pos/getTirePos_BENCH_CAR.lua",
                 "TailLampNum_N = 2\nTailLampPos_N = { {-6, 5.7, -20}, {6, 5.7, -20} }\n"
                 "Muffler_NNum_N = 4\nMufflerPos_N_N = { {-5, 2, -21}, {-3, 2, -21}, {3, 2, -21}, {5, 2, -21} }\n");
        return g;
    }();
    return *game;
}

Mat4 car_at(float x, float z) {
    Mat4 m = Mat4::identity();
    m.m[0] = -1;
    m.m[10] = -1;  // turned half round: the rear faces an eye on +z
    m.m[12] = x;
    m.m[14] = z;
    return m;
}

// Four cars weaving across the road with every effect byte set on every frame.
Replay weaving_race() {
    Replay r;
    r.tracks.resize(4);
    for (int k = 0; k < 4; ++k) {
        ReplayTrack& t = r.tracks[size_t(k)];
        t.frames.resize(kFrames);
        r.effects[size_t(k)].resize(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            t.frames[size_t(i)].pose = car_at(float(k) * 20 - 30, -12.0f * float(i));
            t.frames[size_t(i)].has_car = 1;
            r.effects[size_t(k)][size_t(i)].flags = {1, 1, 1};
        }
        t.first = 0;
        t.last = kFrames - 1;
    }
    return r;
}

DMat4 view_at(float z) {
    DMat4 v = DMat4::identity();
    v.m[14] = -z;
    return v;
}

void CarFx(benchmark::State& state) {
    gfx::Desc desc;
    desc.backend = gfx::Backend::dummy;
    gfx::setup(desc);
    set_game_root(folder().root());
    const Replay r = weaving_race();
    TailLampTrails trails;
    TailLampImageLags lags;
    std::array<AfterFire, 4> fire;
    std::array<EngineBlow, 4> blow;
    FallingFx leaves(1), petals(0);
    trails.load();
    lags.load();
    for (int k = 0; k < 4; ++k) {
        fire[size_t(k)].slot = blow[size_t(k)].slot = k;
        fire[size_t(k)].load();
        blow[size_t(k)].load();
    }
    leaves.load(L::kStage);
    petals.load(L::kStage);
    // Fill the particle lists to their most.
    leaves.p.frames_per = petals.p.frames_per = 0.5f;
    DrawSink sink;
    set_draw_sink(&sink);
    int frame = 100;
    size_t draws = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const float z = -12.0f * float(frame);
        const DMat4 view = view_at(z + 100), vp = view;
        const Vec3 eye{0, 0, z + 100};
        const EyeAt eye_at = [](int i) { return Vec3{0, 0, -12.0f * float(i) + 100}; };
        std::vector<TailLampTrails::CarIn> tc;
        std::vector<TailLampImageLags::CarIn> lc;
        for (int k = 0; k < 4; ++k) {
            // Every car swings sideways so that each lamp leaves a node every frame.
            Mat4 pose = r.tracks[size_t(k)].frames[size_t(frame)].pose;
            pose.m[12] += float(frame % 7) * 2;
            tc.push_back({pose, "BENCH_CAR", 0});
            lc.push_back({pose, "BENCH_CAR", 0, uint8_t(frame % 2)});
        }
        trails.step(tc, view, eye, true, true, false);
        lags.counters.fill(0);
        lags.step(lc, view, eye, true, true);
        for (int k = 0; k < 4; ++k) {
            fire[size_t(k)].draw(r, frame, vp, view, eye_at, "BENCH_CAR", 0, 0, true, nullptr);
            blow[size_t(k)].draw(r, frame, vp, view, eye_at, "BENCH_CAR", 0, 0, 1, nullptr);
        }
        // The leaves' zone lies on the first section: the zone test runs as in a race.
        const Vec3 car{0, 0.5f, -1000};
        leaves.step(frame, true, car, {0, 10, -1060}, L::kFirstSection, true);
        petals.step(frame, true, car, {0, 10, -1060}, L::kFirstSection, true);
        trails.draw(vp);
        lags.draw(vp);
        leaves.draw(vp, view);
        petals.draw(vp, view);
        draws = sink.entries().size();
        sink.flush();
        frame = frame + 1 < kFrames ? frame + 1 : 100;
    }
    set_draw_sink(nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.counters["share_of_16.7ms"] = ms / double(std::max<int64_t>(1, state.iterations())) / kStepMs;
    state.counters["draws_added"] = double(draws);
    state.counters["trail_quads"] = double(trails.step_list.size() / 6);
    state.counters["leaves"] = double(leaves.particles.size());
    set_game_root("");
    gfx::shutdown();
}
BENCHMARK(CarFx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("(budget: %.1f ms a picture)\n", kStepMs);
    benchmark::Shutdown();
}
