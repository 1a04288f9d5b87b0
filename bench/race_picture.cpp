// One race picture of the synthetic game folder's stage with two cars: the race view, the mini map, the
// environment map, the rear mirror, the main pass, post-processing and the race HUD (the tests' small
// scripted HUD movies, time attack). Timed as CPU work on the dummy GPU backend (everything but the driver)
// and as the whole picture on Mesa's llvmpipe at 1360x768 (finished on the GPU before the clock stops),
// each beside the 16.7 ms of one 60 Hz logic step; one run prints both. Each runs twice: with
// full_redraw:1 every pass draws every picture as if nothing were there yet (the work the passes skip when
// what they would draw is there already, done anyway), with full_redraw:0 as the program draws; the
// pictures are the same.
//
// BM_RacePicturePasses prints where a picture's time goes on llvmpipe, pass by pass (averages per
// picture): the pixels its clears write, the fragments its draws write (those that pass the depth and
// stencil tests), its draws, its GPU time from the driver's elapsed-time queries, and, in a second round
// of pictures that wait for the GPU before and after every pass, its wall time (llvmpipe runs the vertex
// work on the calling thread, outside the queries' time).
//
// BM_RaceTrafficCull prints what the main pass's traffic costs a picture when every traffic car is queued
// and when those outside the view are left out, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture.h"
#include "drive/replay_camera.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "gpu/arena.h"
#include "gpu/redraw.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "hud/hud_layer.h"
#include "models/car.h"
#include "models/course.h"
#include "models/traffic.h"
#include "platform/gfx.h"
#include "platform/pass_stats.h"
#include "platform/window.h"

namespace {

using namespace vl;
using L = test::GameFolderLayout;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 400;
constexpr double kStepMs = 1000.0 / 60.0;

test::FakeGame& folder() {
    static test::FakeGame* game = [] {
        auto* g = new test::FakeGame;
        test::GameFolderOptions options;
        options.race_hud = true;
        test::write_game_folder(*g, options);
        return g;
    }();
    return *game;
}

Mat4 on_road(float z, float x) {
    Mat4 m = Mat4::identity();
    m.m[12] = x;
    m.m[14] = z;
    return m;
}

// A race along the road: the player in the middle at 10 units a frame, a rival beside it, the recorded
// camera behind the player and the mirror looking back; `traffic` cars of the logic's traffic (none by
// default) spread along the road every 100 units, half of them behind the player's camera.
void make_race(ReplayPlayer& rp, int traffic = 0) {
    Replay& r = rp.replay;
    r.stage = L::kStage;
    r.max_frame = kFrames - 1;
    r.end_records();
    for (int i = 0; i < kFrames; ++i) {
        const float z = L::kRoadStart + 100 + 15.0f * i;
        for (int t = 0; t < 2; ++t) {
            ReplayFrame& f = r.tracks[t].frames[i];
            f.pose = on_road(z + 30.0f * t, t == 0 ? 0.0f : 35.0f);
            for (Mat4& w : f.wheels) w = Mat4::identity();
            f.has_car = 1;
        }
        r.cameras[i] = chase_camera(r.tracks[0].frames[i].pose);
        r.camera_ok[i] = 1;
        Mat4 back = r.tracks[0].frames[i].pose;
        back.m[0] = back.m[10] = -1;
        const ReplayCamera m = chase_camera(back);
        for (int k = 0; k < 16; ++k) r.mirror_calc[i][k] = float(m.view.m[k]);
        r.mirror_calc[i][16] = 0.450295f;
        r.mirror_calc[i][17] = 5;
        r.mirror_flags[i] = 1;
    }
    for (ReplayTrack& t : r.tracks) t.finish();
    static constexpr int32_t kModels[4] = {141, 142, 143, 146};
    for (int i = 0; i < kFrames && traffic > 0; ++i) {
        const float z = r.tracks[0].frames[i].pose.m[14];
        for (int k = 0; k < traffic; ++k) {
            ReplayTraffic t;
            t.model = t.type = kModels[k % 4];
            t.pose = on_road(z + 100.0f * float(k - traffic / 2), k % 2 ? 40.0f : -40.0f);
            t.slot = t.disp = k;
            r.traffic_frames[size_t(i)].push_back(t);
        }
    }
    rp.source_path = "bench";
    rp.scene_time = 20;
}

// The race HUD of a time attack over the picture, fed one logic frame of records per picture.
struct Hud {
    HudLayer layer;
    std::array<uint8_t, kRaceInfoBytes> race{};
    std::array<uint8_t, 36> time_attack{};
    std::array<uint8_t, 32> meter{};
    int frame = 0;

    bool init() {
        RaceSetup setup;
        setup.mode = 5;
        setup.ta_stage = 123;
        meter[0] = 1;
        return layer.meter.init("PLC_NONE", false, 0, 0, 0, "") && layer.init_race("PLC_NONE", setup);
    }
    void draw(const RenderTarget& target) {
        const HudMeterGetter meter_get = [&](int f) {
            const float speed = float(f % 200);
            std::memcpy(meter.data() + 8, &speed, 4);
            return meter.data();
        };
        const HudFrameGetter in_get = [&](int f) {
            const float t = float(f) / 60.0f;
            std::memcpy(race.data() + 8, &t, 4);
            std::memcpy(time_attack.data(), &t, 4);
            HudFrameIn in;
            in.race = race.data();
            in.time_attack = time_attack.data();
            in.play_state = 2;
            return in;
        };
        layer.update(meter_get, ++frame, in_get);
        layer.draw(target);
    }
};

struct Scene {
    bool ok = false;
    bool gl = false;
    std::string why;
    std::unique_ptr<Hud> hud;
};

// The GPU layer (GL on a hidden window when asked and possible), the stage, the car and the race.
Scene open_scene(bool want_gl, int traffic = 0) {
    Scene s;
    folder();
    gfx::Desc d;
    d.buffer_pool_size = 16384;
    d.image_pool_size = 4096;
    d.view_pool_size = 8192;
    d.pipeline_pool_size = 1024;
    d.shader_pool_size = 64;
    if (want_gl) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::Desc wd;
        wd.hidden = true;
        wd.width = 1360;
        wd.height = 768;
        s.gl = window::open(wd, &s.why);
        if (!s.gl) return s;
    }
    d.backend = want_gl ? gfx::Backend::gl : gfx::Backend::dummy;
    if (!gfx::setup(d)) {
        s.why = "the GPU layer did not start";
        return s;
    }
    set_render_res(1360, 768, 1);
    Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
    Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
    Traffic::init_pipelines(gfx::PixelFormat::rgba8, 1);
    G.scene_targets = make_scene_targets(1360, 768, 1);
    if (!G.course_model.load(L::kStage, L::kArea, {}) || !G.main_car.load(CarConfig{})) {
        s.why = "the synthetic stage or car did not load";
        return s;
    }
    G.main_car.composite_paint();
    G.env_backdrop = make_solid(150, 160, 175, 255);
    make_race(G.replay, traffic);
    G.replay.init_mirror(L::kStage);
    G.replay.mini_map_ready = G.replay.navi_map.init(L::kStage);
    s.hud = std::make_unique<Hud>();
    if (!s.hud->init()) {
        s.why = "the HUD movies did not load";
        return s;
    }
    s.ok = true;
    return s;
}

void close_scene(Scene& s) {
    s.hud.reset();
    G.replay.~ReplayPlayer();
    new (&G.replay) ReplayPlayer;
    G.main_car.~Car();
    new (&G.main_car) Car;
    G.course_model.~Course();
    new (&G.course_model) Course;
    G.scene_targets = SceneTargets{};
    G.post_chain = Post{};
    if (gfx::is_valid()) gfx::shutdown();
    if (s.gl) window::close();
}

// Pictures at a 120 Hz display's rate: every other picture shows a new logic frame, blended in between.
double picture_ms(Scene& s) {
    const bool gl = s.gl;
    const Clock::time_point t0 = Clock::now();
    G.replay.scene_time += 0.5;
    if (G.replay.scene_time > kFrames - 30) G.replay.scene_time = 20;
    G.pacer.fraction = G.replay.scene_time - int(G.replay.scene_time);
    s.hud->draw(draw_picture(false));
    gfx::commit();
    if (gl) gfx::finish();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The scene of one benchmark run with the redraw mode its argument names, warmed up by five pictures (the
// first set the maps and caches up); false, with the run skipped, when it cannot be opened.
bool warm_scene(benchmark::State& state, bool gl, Scene& s) {
    set_full_redraw(state.range(0) != 0);
    s = open_scene(gl);
    if (!s.ok) {
        close_scene(s);
        state.SkipWithError(s.why.c_str());
        return false;
    }
    G.options.frame_rate = "display";
    G.display_hz = 120;
    for (int i = 0; i < 5; ++i) picture_ms(s);
    return true;
}

void run(benchmark::State& state, bool gl) {
    Scene s;
    if (!warm_scene(state, gl, s)) return;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        total += picture_ms(s);
        ++n;
    }
    state.counters["ms_per_picture"] = total / double(n);
    state.counters["share_of_16.7ms"] = total / double(n) / kStepMs;
    close_scene(s);
}

// The figures of one pass label, summed over the pictures measured.
struct PassSum {
    int order = 0;
    int width = 0, height = 0;
    double passes = 0, cleared = 0, fragments = 0, draws = 0, gpu_ms = 0, wall_ms = 0;
};

// Runs `pictures` pictures with the pass statistics on and adds them up by label.
void sum_passes(Scene& s, int pictures, bool finish_each, std::map<std::string, PassSum>& sums) {
    gfx::set_pass_stats(true, finish_each);
    for (int i = 0; i < pictures; ++i) {
        picture_ms(s);
        for (const gfx::PassStats& p : gfx::take_pass_stats()) {
            auto [it, fresh] = sums.try_emplace(p.label);
            PassSum& sum = it->second;
            if (fresh) sum.order = int(sums.size());
            sum.width = p.width;
            sum.height = p.height;
            if (finish_each) {
                sum.wall_ms += p.wall_ms;
                continue;
            }
            sum.passes += 1;
            sum.cleared += double(p.cleared_pixels);
            sum.fragments += double(std::max<int64_t>(p.fragments, 0));
            sum.draws += p.draws;
            sum.gpu_ms += std::max(p.gpu_ms, 0.0);
        }
    }
    gfx::set_pass_stats(false);
}

void BM_RacePicturePasses(benchmark::State& state) {
    Scene s;
    if (!warm_scene(state, true, s)) return;
    constexpr int kPictures = 40;
    std::map<std::string, PassSum> sums;
    for (auto _ : state) {
        sum_passes(s, kPictures, false, sums);
        sum_passes(s, kPictures, true, sums);
    }
    std::vector<std::pair<std::string, PassSum>> rows(sums.begin(), sums.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    const double n = double(kPictures) * double(state.iterations());
    PassSum total;
    std::printf("\nfull_redraw %d, per picture:\n", int(state.range(0)));
    std::printf("%-18s %9s %6s %10s %10s %7s %8s %8s\n", "pass", "size", "passes", "cleared px", "fragments", "draws",
                "gpu ms", "wall ms");
    for (const auto& [label, p] : rows) {
        const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
        std::printf("%-18s %9s %6.2f %10.0f %10.0f %7.1f %8.3f %8.3f\n", label.c_str(), size.c_str(), p.passes / n,
                    p.cleared / n, p.fragments / n, p.draws / n, p.gpu_ms / n, p.wall_ms / n);
        total.passes += p.passes, total.cleared += p.cleared, total.fragments += p.fragments;
        total.draws += p.draws, total.gpu_ms += p.gpu_ms, total.wall_ms += p.wall_ms;
    }
    std::printf("%-18s %9s %6.2f %10.0f %10.0f %7.1f %8.3f %8.3f\n", "all passes", "", total.passes / n,
                total.cleared / n, total.fragments / n, total.draws / n, total.gpu_ms / n, total.wall_ms / n);
    state.counters["gpu_ms_per_picture"] = total.gpu_ms / n;
    state.counters["wall_ms_per_picture_finished_per_pass"] = total.wall_ms / n;
    close_scene(s);
}

// What the main pass's traffic costs a picture with and without the view cull, side by side: the same race
// with 40 traffic cars (half of them behind the camera) and with none, each drawn under full_redraw 1 (every
// traffic car queued) and 0 (only those the view shows), as CPU work on the dummy backend, with the traffic
// items the main pass queues. The four kinds of picture take turns in one scene (each on whole and on blended
// logic frames), so that a machine busy with other work slows them alike.
void BM_RaceTrafficCull(benchmark::State& state) {
    constexpr int kCars = 40, kRounds = 800;
    Scene s;
    set_full_redraw(false);
    s = open_scene(false, kCars);
    if (!s.ok) {
        close_scene(s);
        state.SkipWithError(s.why.c_str());
        return;
    }
    G.options.frame_rate = "display";
    G.display_hz = 120;
    std::vector<std::vector<ReplayTraffic>> traffic = G.replay.replay.traffic_frames, none(traffic.size());
    for (int i = 0; i < 5; ++i) picture_ms(s);
    double ms[4] = {}, items[4] = {};  // by full redraw (1, 0) and traffic (with, without)
    for (auto _ : state)
        for (int i = 0; i < kRounds * 8; ++i) {
            const int kind = (i / 2) % 4;
            set_full_redraw(kind < 2);
            std::swap(G.replay.replay.traffic_frames, kind % 2 ? none : traffic);
            ms[kind] += picture_ms(s);
            std::swap(G.replay.replay.traffic_frames, kind % 2 ? none : traffic);
            items[kind] += double(G.traffic.entries.size());  // what the main pass, drawn last, queued
        }
    close_scene(s);
    set_full_redraw(false);
    const double n = 2.0 * kRounds * double(state.iterations());
    for (int k = 0; k < 4; ++k) ms[k] /= n, items[k] /= n;
    // The traffic's share of a picture: the picture less the same picture without traffic.
    const double ratio = (ms[2] - ms[3]) / std::max(ms[0] - ms[1], 1e-6);
    std::printf("\n%-22s %12s %12s %12s\n", "per picture", "all queued", "culled", "ratio");
    std::printf("%-22s %12.4f %12.4f %12.3f\n", "traffic's CPU ms", ms[0] - ms[1], ms[2] - ms[3], ratio);
    std::printf("%-22s %12.1f %12.1f %12.3f\n", "traffic items queued", items[0], items[2], items[2] / std::max(items[0], 1.0));
    std::printf("%-22s %12.4f %12.4f\n", "picture ms (traffic)", ms[0], ms[2]);
    std::printf("%-22s %12.4f %12.4f\n", "picture ms (none)", ms[1], ms[3]);
    state.counters["traffic_cpu_ratio"] = ratio;
}

void BM_RacePictureCpu(benchmark::State& state) { run(state, false); }
void BM_RacePictureLlvmpipe(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_RacePictureCpu)->ArgName("full_redraw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RacePictureLlvmpipe)
    ->ArgName("full_redraw")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_RaceTrafficCull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RacePicturePasses)
    ->ArgName("full_redraw")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
