// Cost of one device buffer (1,024 frames at 48 kHz, 21.3 ms of sound) through the voice mixer with its
// reverb, at 64 and at 192 playing voices (mono and stereo tones at three sample rates, varied pitches, half
// of them filtered, all sending to the reverb, six-speaker gains). Reported beside a plain sum of the same
// number of 16-bit sources into a stereo buffer (no resampling, filters, panning ramps or reverb):
//   buffer_share  mixer time per buffer / 21.33 ms
//   x_plain_sum   mixer time / plain-sum time
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "fixtures/nub_writer.h"

namespace {

using vl::audio::Tone;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1024;
constexpr double kBufferSeconds = kFrames / 48000.0;

std::vector<std::shared_ptr<const Tone>> make_tones() {
    std::vector<std::shared_ptr<const Tone>> tones;
    const uint32_t rates[3] = {48000, 44100, 22050};
    for (int i = 0; i < 12; ++i) {
        auto t = std::make_shared<Tone>();
        t->channels = i % 3 == 1 ? 2 : 1;
        t->rate = rates[i % 3];
        t->pcm = vl::test::noise_pcm(t->rate, t->channels, 17 + i, 0.3);  // one second
        t->loop = true;
        t->loop_start = 100;
        t->loop_end = t->rate;
        tones.push_back(std::move(t));
    }
    return tones;
}

void BM_MixerBuffer(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const auto tones = make_tones();
    vl::audio::qvox::Mixer mixer;
    mixer.set_reverb(vl::audio::nufx::frvb_preset(7));
    for (int v = 0; v < voices; ++v) {
        const Tone& t = *tones[v % tones.size()];
        const int id = mixer.acquire();
        mixer.submit(id, t, "bench", tones[v % tones.size()]);
        mixer.set_pitch(id, 0.7f + 0.9f * static_cast<float>(v % 10) / 10.0f);
        mixer.set_volume(id, 0.02f);
        mixer.set_fx_volume(id, 0.3f);
        const float g[6] = {0.6f, 0.5f, 0.3f, 0, 0.2f, 0.1f};
        for (int c = 0; c < t.channels; ++c) mixer.set_speakers(id, c, g);
        if (v % 2) mixer.set_lhpf(id, 0.6f, 0.4f);
        mixer.play(id);
    }
    std::vector<float> out(2 * kFrames);
    mixer.pull(out.data(), kFrames, 48000);  // past the fade-in

    // The plain sum reads the same tones' samples at pitch 1.
    std::vector<size_t> at(voices, 0);
    std::vector<float> plain(2 * kFrames);
    double mix_s = 0, sum_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mixer.pull(out.data(), kFrames, 48000);
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        std::fill(plain.begin(), plain.end(), 0.0f);
        for (int v = 0; v < voices; ++v) {
            const Tone& t = *tones[v % tones.size()];
            const size_t n = t.pcm.size();
            size_t k = at[v];
            for (int f = 0; f < kFrames; ++f) {
                const float l = t.pcm[k] * (0.02f / 32768.0f);
                const float r = t.pcm[t.channels == 2 ? k + 1 : k] * (0.02f / 32768.0f);
                plain[2 * f] += l;
                plain[2 * f + 1] += r;
                k += t.channels;
                if (k + 1 >= n) k = 0;
            }
            at[v] = k;
        }
        benchmark::DoNotOptimize(plain.data());
        const auto t2 = Clock::now();
        mix_s += std::chrono::duration<double>(t1 - t0).count();
        sum_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["mix_ms"] = mix_s * 1e3 / n;
    state.counters["plain_sum_ms"] = sum_s * 1e3 / n;
    state.counters["buffer_share"] = mix_s / n / kBufferSeconds;
    state.counters["x_plain_sum"] = mix_s / sum_s;
}
BENCHMARK(BM_MixerBuffer)->Arg(64)->Arg(192)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
