// The voice mixer under a race: one device buffer (1,024 frames at 48 kHz, 21.3 ms of sound) of the race
// sound with every voice of the race playing (the engine's voices, the effect loops, one-shots fired every
// logic step, three rivals and five traffic slots placed around the listener, stage sounds), pulled through
// the sound service as the device callback pulls it. The race sound files are those of the synthetic game
// folder. Reported beside a plain sum of the same voices' samples into a stereo buffer in the same run:
//   voices        mixer voices playing during the buffer
//   realtime_x    buffer length / mixer time (how many such races one core could mix)
//   x_plain_sum   mixer time / plain-sum time
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/drive_sound.h"
#include "audio/sys_sound.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::audio::DriveSound;
constexpr int kFrames = 1024;
constexpr int kRate = 48000;
constexpr double kBufferSeconds = double(kFrames) / kRate;

// The player car's sound record at a high engine speed with the throttle on, every continuous effect at
// full level and every triggered effect on at odd steps (so that each fires every other step).
std::vector<uint8_t> player_record(int step) {
    std::vector<uint8_t> r(vl::audio::SeEffects::kBytes, 0);
    const float rpm = 5200 + 400 * float(step % 5), speed = 120;
    std::memcpy(r.data() + 16, &rpm, 4);
    std::memcpy(r.data() + 20, &speed, 4);
    r[24] = 1;
    for (size_t k = 0; k < 8; ++k) {
        const float level = 1;
        std::memcpy(r.data() + 40 + 20 * k, &level, 4);
    }
    for (size_t j = 0; j < 7; ++j) {
        const int32_t on = step % 2;
        const float level = 1;
        std::memcpy(r.data() + 204 + 24 * j, &on, 4);
        std::memcpy(r.data() + 208 + 24 * j, &level, 4);
    }
    return r;
}

// Three rivals and twelve traffic cars around a listener at the origin.
vl::audio::CarSoundFrame cars_around(int step) {
    vl::audio::CarSoundFrame f;
    f.listener_valid = true;
    auto place = [&](vl::audio::CarSoundInfo& c, int i) {
        c.present = true;
        c.position[0] = 30.0f * float(i % 5) - 60;
        c.position[2] = 40.0f + 15.0f * float(i) + 0.5f * float(step);
        c.velocity[2] = 2;
        c.gain = 1;
        c.pitch = 100 * (i % 4);
        c.kind = i == 7 ? vl::audio::CarSoundInfo::kLargeVehicle : 0;
    };
    for (int i = 0; i < 3; ++i) place(f.rivals[size_t(i)], i);
    for (int i = 0; i < 12; ++i) place(f.traffic[size_t(i)], i + 3);
    return f;
}

int voices_playing(const DriveSound::Side& side, std::vector<const DriveSound::Voice*>& out) {
    out.clear();
    auto add = [&](const auto& list) {
        for (const DriveSound::Voice& v : list)
            if (v.id >= 0 && v.bank && v.tone >= 0) out.push_back(&v);
    };
    add(side.engine);
    add(side.loops);
    add(side.ones);
    add(side.cars);
    if (side.misfire.id >= 0 && side.misfire.bank) out.push_back(&side.misfire);
    return static_cast<int>(out.size());
}

void BM_RaceSoundBuffer(benchmark::State& state) {
    vl::test::FakeGame game;
    vl::test::write_folder_sound(game);
    auto engine = std::make_shared<DriveSound>();
    std::string error;
    if (!engine->setup(0, 9, kRate, &error)) {
        state.SkipWithError(("race sound setup: " + error).c_str());
        return;
    }
    engine->se.set_car(true, 2);
    engine->cars.rival_tones = {0, 1, 2};
    vl::audio::SysSound& sys = vl::audio::sys_sound();

    int step = 0;
    auto one_step = [&] {
        const std::vector<uint8_t> rec = player_record(step);
        vl::audio::SeMyCar car;
        vl::audio::SeMyCar::parse(rec.data(), rec.size(), car);
        const vl::audio::CarSoundFrame cars = cars_around(step);
        engine->stage_se(7 + step % 3, 1.0f);
        engine->step(uint32_t(step + 1), car, 1.0f, &cars);
        ++step;
    };
    std::vector<float> out(2 * kFrames), plain(2 * kFrames);
    // Past the engine's start and the voices' fade-in.
    for (int i = 0; i < 30; ++i) {
        one_step();
        one_step();
        sys.pull(out.data(), kFrames, kRate, engine.get());
    }

    std::vector<const DriveSound::Voice*> playing;
    std::vector<size_t> at(64, 0);
    double mix_s = 0, sum_s = 0, voices = 0;
    for (auto _ : state) {
        one_step();  // 1,024 frames hold 1.28 logic steps: keep the queue fed
        if (step % 4) one_step();
        const auto t0 = Clock::now();
        sys.pull(out.data(), kFrames, kRate, engine.get());
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        // The plain sum: the same voices' 16-bit samples at pitch 1, straight into the stereo buffer.
        const int n = voices_playing(engine->live_side(), playing);
        voices += n;
        std::fill(plain.begin(), plain.end(), 0.0f);
        const auto t2 = Clock::now();
        for (int v = 0; v < n; ++v) {
            const vl::audio::Tone& t = playing[size_t(v)]->bank->tones[size_t(playing[size_t(v)]->tone)];
            const size_t len = t.pcm.size(), ch = size_t(std::max(1, int(t.channels)));
            if (len < ch + 1) continue;
            size_t k = at[size_t(v) % at.size()];
            for (int f = 0; f < kFrames; ++f) {
                plain[2 * size_t(f)] += t.pcm[k] * (0.02f / 32768.0f);
                plain[2 * size_t(f) + 1] += t.pcm[ch == 2 ? k + 1 : k] * (0.02f / 32768.0f);
                k += ch;
                if (k + ch >= len) k = 0;
            }
            at[size_t(v) % at.size()] = k;
        }
        benchmark::DoNotOptimize(plain.data());
        const auto t3 = Clock::now();
        mix_s += std::chrono::duration<double>(t1 - t0).count();
        sum_s += std::chrono::duration<double>(t3 - t2).count();
    }
    // Give the race's mixer voices back: the sound service outlives this run, and a repetition would
    // otherwise find its voices taken by the last one's, still playing.
    sys.device_detach(engine.get());
    sys.pull(out.data(), kFrames, kRate, nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["voices"] = voices / n;
    state.counters["mix_ms"] = mix_s * 1e3 / n;
    state.counters["plain_sum_ms"] = sum_s * 1e3 / n;
    state.counters["realtime_x"] = kBufferSeconds / (mix_s / n);
    state.counters["x_plain_sum"] = mix_s / sum_s;
}
BENCHMARK(BM_RaceSoundBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
