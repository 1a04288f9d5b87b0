// The stage environment's CPU cost: loading a large zone set by parsing against taking it from the zone
// cache, and the per-frame stepping of the screen tone, the three gimmick kinds and the stage sounds on a
// zone set of the game's size, both one frame per picture and a catch-up of a minute of race after a
// scrub back, beside the 16.7 ms of one 60 Hz logic step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/fake_game.h"
#include "fixtures/stage_env_files.h"
#include "fx/screen_tone.h"
#include "fx/shade_zones.h"
#include "fx/stage_gimmick.h"
#include "fx/stage_sounds.h"

namespace {

using namespace vl;
constexpr double kStepMs = 1000.0 / 60.0;
constexpr int kZones = 400;  // surfaces of two triangles, 100 long each, along +z

test::FakeGame& folder() {
    static test::FakeGame* game = [] {
        auto* g = new test::FakeGame;
        std::string text;
        for (int i = 0; i < kZones; ++i)
            text += test::env_zone_text(test::env_zone_name("SET_PA_Zone" + std::to_string(i)), -70, 100.0f * float(i),
                                        70, 100.0f * float(i + 1), {1});
        g->write("data/course/stage/BENCH/A01/env_param/EFFECT_BENCH_A01.lua", text);
        set_game_root(g->root());
        return g;
    }();
    return *game;
}

void ZoneParse(benchmark::State& state) {
    folder();
    for (auto _ : state) benchmark::DoNotOptimize(ShadeZones().parse("BENCH", "EFFECT", "SET_PA"));
    state.counters["triangles"] = double(2 * kZones);
}
BENCHMARK(ZoneParse)->Unit(benchmark::kMillisecond);

void ZoneCached(benchmark::State& state) {
    folder();
    ShadeZones().init("BENCH", "EFFECT", "SET_PA");
    for (auto _ : state) benchmark::DoNotOptimize(ShadeZones().init("BENCH", "EFFECT", "SET_PA"));
}
BENCHMARK(ZoneCached)->Unit(benchmark::kMillisecond);

// The stage objects of one race, every set triggered by its own zone as the car drives along.
struct Stage {
    ScreenTone tone;
    StageGimmick kinds[3] = {StageGimmick(0), StageGimmick(1), StageGimmick(2)};
    StageSound sound;

    Stage() {
        ShadeZones zones;
        zones.init("BENCH", "EFFECT", "SET_PA");
        tone.zones = zones;
        sound.zones = zones;
        Act act;
        act.nodes.resize(8);
        act.end = 100;
        act.fps = 30;
        for (int n = 0; n < 8; ++n) act.channels.push_back({n, 4, 1, 2, {0, 0, 100, 360}});
        for (StageGimmick& g : kinds) {
            g.last_frame = -1;  // as update's start from the race's first frame (0) leaves it
            g.zones = zones;
            g.acts = {act};
            g.rails = {{{0, 0, 0}, {0, 0, 500}, {500, 0, 500}}};
        }
        for (int i = 0; i < kZones; ++i) {
            const std::string name = "Zone" + std::to_string(i);
            tone.sets.push_back({name, i % 2 ? 0.3f : 0.9f});
            StageSound::Set s;
            s.name = name;
            s.entries = {{14, 30, {0, 0, 100.0f * float(i)}, 300, 3000}, {-1, 60, {}, 0, 0}};
            sound.sets.push_back(s);
            for (StageGimmick& g : kinds) {
                g.sets.push_back({name, {int32_t(g.actors.size())}, -1});
                StageGimmick::Actor a;
                a.set = int32_t(g.sets.size() - 1);
                a.motion = 0;
                a.model = "w";
                a.loop = true;
                a.rot = {0.5f, 1, 2};
                g.actors.push_back(a);
                g.patterns.push_back({"w", {1, 2, 3}, int32_t(g.patterns.size() * 3), false, -1});
            }
        }
    }

    // The car moves 25 a frame down the zones.
    static bool at(int f, Vec3& p, int& section) {
        p = {0, 0.5f, 25.0f * float(f % (kZones * 4))};
        section = -1;
        return true;
    }
    void step(int first, int frame) {
        tone.update(first, frame, at);
        for (StageGimmick& g : kinds)
            for (int f = g.last_frame + 1; f <= frame; ++f) g.step(f, at);
        sound.update(first, frame, [](int f, Vec3& p, int& s, Vec3& l) { return at(f, p, s) && (l = p, true); });
        for (StageGimmick& g : kinds) g.last_frame = frame;
    }
};

void StageEnvPerPicture(benchmark::State& state) {
    folder();
    Stage s;
    int frame = 0;
    s.step(0, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) s.step(0, ++frame);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["share_of_16.7ms"] = ms / double(std::max<int64_t>(1, state.iterations())) / kStepMs;
}
BENCHMARK(StageEnvPerPicture)->Unit(benchmark::kMicrosecond);

// A scrub back after a minute of race: everything is stepped again from the first frame.
void StageEnvCatchUpMinute(benchmark::State& state) {
    folder();
    double ms = 0;
    for (auto _ : state) {
        Stage s;
        const auto start = std::chrono::steady_clock::now();
        s.step(0, 3600);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["catch_up_in_16.7ms_steps"] = ms / double(std::max<int64_t>(1, state.iterations())) / kStepMs;
}
BENCHMARK(StageEnvCatchUpMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
