// The frame pacer's cost per call, beside a pacer that takes its median by sorting all samples; and the
// frame loop's own cost per picture with nothing to draw (dummy GPU, no window), as a share of one 60 Hz
// logic step (16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/frame_loop.h"
#include "app/frame_pacer.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace {

// Frame lengths of a 120 Hz display with timer noise.
double frame_length(int i) { return 1.0 / 120 + 0.0002 * std::sin(i * 0.7); }

// The same pacing with the median taken by a full sort of a copy of the ring (the obvious way).
struct SortingPacer {
    double samples[31] = {};
    int count = 0, next = 0;
    double fraction = 0;
    int step(double seconds) {
        double s = std::clamp(seconds * 60, 0.0, 1000.0);
        samples[next] = s;
        next = (next + 1) % 31;
        count = std::min(count + 1, 31);
        double sorted[31];
        std::copy(samples, samples + count, sorted);
        std::sort(sorted, sorted + count);
        const double m = sorted[count / 2];
        const double near = std::floor(2 * m + 0.5);
        if (near >= 1 && std::fabs(2 * m - near) < 0.1) s = 0.5 * std::floor(s / 0.5 + 0.5);
        const double total = s + fraction;
        const double whole = std::floor(total + 1e-9);
        fraction = total - whole;
        return static_cast<int>(std::min(whole, 4.0));
    }
};

void BM_FramePacerStep(benchmark::State& state) {
    vl::FramePacer pacer;
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(pacer.step(frame_length(i++)));
    state.SetItemsProcessed(state.iterations());

    // The sorting pacer on the same lengths, timed here so that the two figures come from one run.
    SortingPacer sorting;
    const int n = 200000;
    int sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) sink += sorting.step(frame_length(k));
    const auto t1 = std::chrono::steady_clock::now();
    vl::FramePacer ours;
    for (int k = 0; k < n; ++k) sink += ours.step(frame_length(k));
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    const double sort_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    const double ours_ns = std::chrono::duration<double, std::nano>(t2 - t1).count() / n;
    state.counters["ns_per_step"] = ours_ns;
    state.counters["sorting_ns_per_step"] = sort_ns;
    state.counters["sorting_over_ours"] = sort_ns / ours_ns;
}
BENCHMARK(BM_FramePacerStep);

// One picture of a play run with the menu flow on and nothing to draw: pacing, controllers, the flow's
// steps, the menu picture's passes and presentation on the dummy GPU.
void BM_FrameLoopPicture(benchmark::State& state) {
    vl::gfx::Desc desc;
    desc.backend = vl::gfx::Backend::dummy;
    if (!vl::gfx::setup(desc)) {
        state.SkipWithError("the dummy GPU did not start");
        return;
    }
    vl::set_render_res(1360, 768, 1);
    vl::G.play = true;
    vl::G.use_flow = true;
    vl::G.quit_after = 0;
    vl::G.flow_target = vl::make_render_target(1360, 768, vl::gfx::PixelFormat::rgba8, false, 1);
    std::FILE* saved = stderr;
    stderr = std::fopen("/dev/null", "w");  // the first picture's log lines
    for (auto _ : state) vl::frame();
    std::fclose(stderr);
    stderr = saved;
    state.SetItemsProcessed(state.iterations());
    vl::destroy_render_target(vl::G.flow_target);
    vl::gfx::shutdown();
}
BENCHMARK(BM_FrameLoopPicture)->Unit(benchmark::kMicrosecond);

// The frame loop's share of one logic step, from the same measurement.
void BM_FrameLoopShareOfStep(benchmark::State& state) {
    vl::gfx::Desc desc;
    desc.backend = vl::gfx::Backend::dummy;
    if (!vl::gfx::setup(desc)) {
        state.SkipWithError("the dummy GPU did not start");
        return;
    }
    vl::set_render_res(1360, 768, 1);
    vl::G.play = true;
    vl::G.use_flow = true;
    vl::G.flow_target = vl::make_render_target(1360, 768, vl::gfx::PixelFormat::rgba8, false, 1);
    std::FILE* saved = stderr;
    stderr = std::fopen("/dev/null", "w");
    double seconds = 0;
    int64_t pictures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 100; ++k) vl::frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pictures += 100;
    }
    std::fclose(stderr);
    stderr = saved;
    state.counters["us_per_picture"] = seconds / double(pictures) * 1e6;
    state.counters["percent_of_16.7ms_step"] = seconds / double(pictures) / (1.0 / 60) * 100;
    vl::destroy_render_target(vl::G.flow_target);
    vl::gfx::shutdown();
}
BENCHMARK(BM_FrameLoopShareOfStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
