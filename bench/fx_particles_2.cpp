// The wheel and screen effects of one race picture at their largest counts: tyre marks (NODE_MAX nodes in
// game mode 3), sparks with every contact hard on four cars, tyre smoke to its full batch on four cars, the
// kicked-up leaves of four cars on a tyre-leaf zone, and the lens flare. CPU time per picture on the dummy
// GPU backend, beside the 16.7 ms of one 60 Hz logic step, and the draws the effects add to the picture.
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
#include "fx_bench_race.h"
#include "fixtures/game_folder.h"
#include "fx/lens_flare.h"
#include "fx/sparks.h"
#include "fx/tire_leaves.h"
#include "fx/tire_marks.h"
#include "fx/tire_smoke.h"
#include "gpu/draw_list.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using L = test::GameFolderLayout;
using Clock = std::chrono::steady_clock;
constexpr double kStepMs = 1000.0 / 60.0;
constexpr int kFrames = 600;
constexpr const char* kTurnpike = "A_TURNPIKE_DAY_NML";

test::FakeGame& folder() {
    static test::FakeGame* game = [] {
        auto* g = new test::FakeGame;
        test::write_game_folder(*g);
        // A tyre-leaf zone over the whole bench road on a Turnpike stage.
        std::string name = "ZONE_T1_Tire_";
        name.resize(40, '0');
        g->write(std::string("data/course/stage/") + kTurnpike + "/T1/env_param/EFFECT_" + kTurnpike + "_T1.lua",
                 "SECT_ID = 1\nEFFECT = { PARAM_FNAME = \"" + name + "EF_MomijiTire\",\n"
                 "{ -500,-50,-9000, 0,1,0,  500,-50,-9000, 0,1,0,  500,-50,1000, 0,1,0 },\n"
                 "{ -500,-50,-9000, 0,1,0,  500,-50,1000, 0,1,0,  -500,-50,1000, 0,1,0 } }\n");
        return g;
    }();
    return *game;
}

// Four cars sliding down the road side by side: every wheel skids and smokes and every contact is hard.
Replay sliding_race() { return bench::fx_bench_race({kFrames, 0.0f, -15.0f, false}); }

DMat4 view_at(float z) {
    DMat4 v = DMat4::identity();
    v.m[14] = -z;
    return v;
}

void WheelFx(benchmark::State& state) {
    gfx::Desc desc;
    desc.backend = gfx::Backend::dummy;
    gfx::setup(desc);
    set_game_root(folder().root());
    const Replay r = sliding_race();
    std::array<TireMarks, 4> marks;
    std::array<Sparks, 4> sparks;
    std::array<TireSmoke, 4> smoke;
    for (int k = 0; k < 4; ++k) {
        marks[size_t(k)].slot = sparks[size_t(k)].slot = smoke[size_t(k)].slot = k;
        marks[size_t(k)].load();
        sparks[size_t(k)].load();
        smoke[size_t(k)].load();
        // Every contact throws streaks.
        for (Sparks::Kind& kind : sparks[size_t(k)].p.kinds) kind.threshold = 0.05f;
    }
    TireLeaves leaves;
    leaves.load(kTurnpike);
    leaves.p[2] = 0.5f;  // two leaves a wheel and frame: the list fills to its batch
    LensFlare flare;
    flare.load(L::kStage);
    DMat4 proj;
    proj.m[0] = proj.m[5] = 1;
    proj.m[10] = -1.0001;
    proj.m[11] = -1;
    proj.m[14] = -0.2;
    DrawSink sink;
    set_draw_sink(&sink);
    int frame = 100;
    size_t draws = 0, streaks = 0, nodes = 0, puffs = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const float z = -15.0f * float(frame);
        const DMat4 view = view_at(z + 80), vp = view;
        const Vec3 eye{0, 10, z + 80};
        const EyeAt eye_at = [](int i) { return Vec3{0, 10, -15.0f * float(i) + 80}; };
        std::vector<TireLeaves::CarIn> cars;
        for (int k = 0; k < 4; ++k) {
            marks[size_t(k)].draw(r, frame, vp, eye_at, nullptr);
            sparks[size_t(k)].draw(r, frame, vp, view, eye_at, nullptr);
            smoke[size_t(k)].draw(r, frame, vp, view, eye, 0, nullptr);
            const ReplayFrame& fr = r.tracks[size_t(k)].frames[size_t(frame)];
            TireLeaves::CarIn in;
            in.slot = k;
            in.has_effect = 1;
            in.position = {fr.pose.m[12], 0.5f, fr.pose.m[14]};
            in.velocity = {0, 0, 150 * 150};
            for (int w = 0; w < 4; ++w) {
                in.wheels[w] = fr.pose;
                in.wheels[w].m[12] += w % 2 ? 3.0f : -3.0f;
                in.wheels[w].m[14] += w < 2 ? 5.0f : -5.0f;
            }
            cars.push_back(in);
        }
        leaves.step(frame, cars, eye, 1, false, false);
        leaves.draw(vp, view);
        flare.update(true, 1, view, proj, eye, false);
        flare.draw(proj * view);
        draws = sink.entries().size();
        sink.flush();
        streaks = nodes = puffs = 0;
        for (int k = 0; k < 4; ++k) {
            streaks += sparks[size_t(k)].streaks.size();
            nodes += marks[size_t(k)].node_count();
            puffs += smoke[size_t(k)].vertices.size() / 6;
        }
        frame = frame + 1 < kFrames ? frame + 1 : 100;
    }
    set_draw_sink(nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.counters["share_of_16.7ms"] = ms / double(std::max<int64_t>(1, state.iterations())) / kStepMs;
    state.counters["draws_added"] = double(draws);
    state.counters["spark_streaks"] = double(streaks);
    state.counters["mark_nodes"] = double(nodes);
    state.counters["smoke_puffs"] = double(puffs);
    state.counters["leaves"] = double(leaves.leaves.size());
    set_game_root("");
    gfx::shutdown();
}
BENCHMARK(WheelFx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("(budget: %.1f ms a picture)\n", kStepMs);
    benchmark::Shutdown();
}
