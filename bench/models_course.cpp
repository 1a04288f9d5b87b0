// Two per-picture costs the course keeps low, each against the work it avoids, side by side in one run
// (dummy GPU backend, so the figures are the CPU side):
// - Pipelines: 64 item draws looking their pipeline up in the course pipeline cache against making (and
//   dropping) a pipeline per draw. "ratio" is the median of cached / made time per iteration.
// - Section reveal: the most expensive streaming step while a 256-entry section is revealed five entries a
//   picture, against revealing the whole section in one picture. "ratio" is the median of worst step /
//   whole reveal per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/course_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/stage_writer.h"
#include "gpu/resolution.h"
#include "models/course.h"
#include "platform/gfx.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Dummy {
    Dummy() {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        d.pipeline_pool_size = 1024;
        d.buffer_pool_size = 4096;
        ok = gfx::setup(d);
        set_pass_samples(1);
        if (ok) Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
    }
    ~Dummy() { gfx::shutdown(); }
    bool ok = false;
};

void BM_CoursePipelineCachedVsMade(benchmark::State& state) {
    Dummy gpu;
    if (!gpu.ok) {
        state.SkipWithError("no GPU layer");
        return;
    }
    // The descriptions the cache makes its pipelines from, caught as they are made.
    static std::vector<gfx::PipelineDesc> descs;
    descs.clear();
    gfx::Hooks h;
    h.make_pipeline = [](const gfx::PipelineDesc& d, gfx::Pipeline, void*) { descs.push_back(d); };
    const gfx::Hooks before = gfx::install_hooks(h);
    std::vector<size_t> which;
    for (int i = 0; i < 64; ++i) {
        const size_t n = descs.size();
        course_pipeline(i % 3, i % 3, uint16_t(i % 8), true, false, false);
        which.push_back(descs.size() > n ? descs.size() - 1 : which[size_t(i % 24)]);
    }
    gfx::install_hooks(before);

    uint64_t sum = 0;
    double cached = 0, made = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < 64; ++i) sum += course_pipeline(i % 3, i % 3, uint16_t(i % 8), true, false, false).id;
        const double c = seconds_since(t0);
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < 64; ++i) {
            // What a draw without the cache would do: make its pipeline and drop it.
            const gfx::Pipeline p = gfx::make_pipeline(descs[which[size_t(i)]]);
            sum += p.id;
            gfx::destroy_pipeline(p);
        }
        const double m = seconds_since(t1);
        cached += c;
        made += m;
        ratios.push_back(c / m);
    }
    benchmark::DoNotOptimize(sum);
    const double n = static_cast<double>(state.iterations());
    state.counters["cached_ns_per_draw"] = cached / n / 64 * 1e9;
    state.counters["made_ns_per_draw"] = made / n / 64 * 1e9;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_CoursePipelineCachedVsMade)->Unit(benchmark::kMicrosecond);

void BM_CourseRevealSpreadVsWhole(benchmark::State& state) {
    Dummy gpu;
    if (!gpu.ok) {
        state.SkipWithError("no GPU layer");
        return;
    }
    test::FakeGame game;
    const std::string stage = "A_OSAKA_DAY_NML";
    std::vector<std::vector<test::CourseObject>> entries(256);
    for (size_t k = 0; k < entries.size(); ++k) {
        test::CourseObject o;
        o.name = "OBJ_NEAR_" + std::to_string(k);
        o.textures = {0x100};
        entries[k] = {o, o};
    }
    test::write_stage_model(game, stage, "COMMON", "C.bin", test::course_model({}));
    test::write_section(game, stage, "AREA1", 101, test::course_model_entries(entries));
    Course course;
    if (!course.load(stage, "", {101})) {
        state.SkipWithError("stage did not load");
        return;
    }
    std::vector<double> ratios;
    double worst_sum = 0, whole_sum = 0;
    for (auto _ : state) {
        double worst = 0;
        course.create_speed = 5;
        for (auto& it : course.items) it.ready = false;
        for (uint32_t e = 0; e < entries.size(); ++e) course.pending.emplace_back(101, e);
        while (!course.pending.empty()) {
            const Clock::time_point t0 = Clock::now();
            course.step_loading();
            worst = std::max(worst, seconds_since(t0));
        }
        course.create_speed = int(entries.size());
        for (auto& it : course.items) it.ready = false;
        for (uint32_t e = 0; e < entries.size(); ++e) course.pending.emplace_back(101, e);
        const Clock::time_point t1 = Clock::now();
        course.step_loading();
        const double whole = seconds_since(t1);
        worst_sum += worst;
        whole_sum += whole;
        ratios.push_back(worst / whole);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["worst_step_us"] = worst_sum / n * 1e6;
    state.counters["whole_reveal_us"] = whole_sum / n * 1e6;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_CourseRevealSpreadVsWhole)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
