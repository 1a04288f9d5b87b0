// Cost of the engine sound per logic frame (1/60 s, 800 samples at 48 kHz): `update` (the dynamics and the
// 16 voices, named values looked up by name) and the mono render of the 16 voices, beside a plain floor that
// sums the same 16 tones' samples at pitch 1 with a fixed gain (no interpolation, ramps or looping rules):
//   frame_share  (update + render) / 16.67 ms
//   x_plain      render time / plain-sum time
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "audio/engine_sound.h"
#include "fixtures/emtis_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 800;
constexpr double kFrameSeconds = 1.0 / 60.0;

void BM_EngineFrame(benchmark::State& state) {
    const vl::test::EmtisSpec spec = vl::test::small_engine();
    vl::audio::EmtisTables tables;
    if (!vl::audio::emtis_parse(vl::test::emtis_text(spec), vl::test::engmap_text(vl::test::small_engmap()), "/b",
                                tables)) {
        state.SkipWithError("tables");
        return;
    }
    auto tone_specs = vl::test::engine_tones(spec.f50_names);
    vl::audio::NubBank bank;
    for (auto& t : tone_specs) {
        vl::audio::Tone tone;
        tone.name = t.name;
        tone.channels = 1;
        tone.rate = 48000;
        tone.pcm = vl::test::noise_pcm(48000, 1, 7, 0.3);
        tone.loop = true;
        tone.loop_start = 0;
        tone.loop_end = 48000;
        bank.tones.push_back(std::move(tone));
    }
    vl::audio::EngineSound engine;
    if (!engine.setup(tables, bank, 0, 5)) {
        state.SkipWithError("setup");
        return;
    }
    std::vector<float> out(kBlock), plain(kBlock);
    std::vector<size_t> at(vl::audio::EngineSound::kVoices, 0);
    double update_s = 0, render_s = 0, plain_s = 0;
    int frame = 0;
    for (auto _ : state) {
        const int rpm = 1500 + (frame * 37) % 6000;
        const bool on = (frame / 120) % 2 == 0;
        const int flags = frame % 240 == 100 ? 4 : frame % 240 == 220 ? 8 : 0;
        ++frame;
        const auto t0 = Clock::now();
        engine.update(rpm, 80, on ? 1.0f : 0.0f, flags);
        const auto t1 = Clock::now();
        std::fill(out.begin(), out.end(), 0.0f);
        engine.render(out.data(), kBlock, 48000);
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        std::fill(plain.begin(), plain.end(), 0.0f);
        for (int v = 0; v < vl::audio::EngineSound::kVoices; ++v) {
            const auto& pcm = bank.tones[static_cast<size_t>(v)].pcm;
            size_t k = at[static_cast<size_t>(v)];
            for (int i = 0; i < kBlock; ++i) {
                plain[static_cast<size_t>(i)] += pcm[k] * (0.1f / 32768.0f);
                if (++k >= pcm.size()) k = 0;
            }
            at[static_cast<size_t>(v)] = k;
        }
        benchmark::DoNotOptimize(plain.data());
        const auto t3 = Clock::now();
        update_s += std::chrono::duration<double>(t1 - t0).count();
        render_s += std::chrono::duration<double>(t2 - t1).count();
        plain_s += std::chrono::duration<double>(t3 - t2).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["update_us"] = update_s * 1e6 / n;
    state.counters["render_us"] = render_s * 1e6 / n;
    state.counters["plain_sum_us"] = plain_s * 1e6 / n;
    state.counters["frame_share"] = (update_s + render_s) / n / kFrameSeconds;
    state.counters["x_plain"] = render_s / plain_s;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
