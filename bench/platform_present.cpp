// Presentation cost per picture: a 1360x768 and a 1920x1080 picture presented into a 1920x1080 window
// (window pass, blit, commit, and the GPU finishing the work), with brightness 100 and 120 (one more draw
// with blending). Counters give each case's milliseconds per picture and the ratios against 1360x768 at
// brightness 100, measured in one loop so that the machine's load moves them together. Runs on SDL's
// offscreen video driver when no display is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/present.h"
#include "app/renderer.h"
#include "gpu/render_target.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace {

using namespace vl;

struct Bench {
    PresentPipelines pipes;
    RenderTarget stage, full;
};

Bench& bench() {
    static Bench b;
    static const bool ok = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::Desc d;
        d.hidden = true;
        d.width = 1920;
        d.height = 1080;
        std::string error;
        if (!window::open(d, &error) || !renderer_setup_gpu() || !make_blit(b.pipes)) {
            std::fprintf(stderr, "bench: no GL window: %s\n", error.c_str());
            return false;
        }
        b.stage = make_render_target(1360, 768, gfx::PixelFormat::rgba8, false, 1);
        b.full = make_render_target(1920, 1080, gfx::PixelFormat::rgba8, false, 1);
        return gfx::error_count() == 0;
    }();
    if (!ok) std::exit(1);
    return b;
}

double present_once(const RenderTarget& t, int brightness) {
    Bench& b = bench();
    PresentFrame f;
    f.brightness = brightness;
    f.before_commit = [] { gfx::finish(); };  // the GPU's work counts too
    const auto t0 = std::chrono::steady_clock::now();
    present(t, f, b.pipes);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PresentPicture(benchmark::State& state) {
    Bench& b = bench();
    present_once(b.stage, 100);  // pipelines and caches warm
    present_once(b.stage, 120);
    std::vector<double> s100, s120, f100, f120;
    for (auto _ : state) {
        s100.push_back(present_once(b.stage, 100));
        f100.push_back(present_once(b.full, 100));
        s120.push_back(present_once(b.stage, 120));
        f120.push_back(present_once(b.full, 120));
    }
    const double base = median(s100);
    state.counters["ms_1360x768"] = base;
    state.counters["ms_1920x1080"] = median(f100);
    state.counters["ms_1360x768_bright120"] = median(s120);
    state.counters["ms_1920x1080_bright120"] = median(f120);
    state.counters["ratio_1920x1080"] = median(f100) / base;
    state.counters["ratio_bright120"] = median(s120) / base;
    if (gfx::error_count() != 0) state.SkipWithError(gfx::last_error().c_str());
}
BENCHMARK(BM_PresentPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
