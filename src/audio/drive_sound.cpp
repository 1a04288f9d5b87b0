#include "audio/drive_sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/filters.h"
#include "audio/mixer.h"

namespace vl::audio {

namespace {

std::atomic<float> g_user_engine{1.0f};
std::atomic<float> g_user_effects{1.0f};

float clamp01(float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0

}  // namespace

void set_race_user_gains(float engine, float effects) {
    g_user_engine = clamp01(engine);
    g_user_effects = clamp01(effects);
}
float race_engine_gain() { return g_user_engine; }
float race_effects_gain() { return g_user_effects; }

void DriveSound::device_block(qvox::Mixer& mixer, uint64_t generation, uint64_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_ != &mixer || generation_ != generation) {
        live_ = &mixer;
        generation_ = generation;
        mixer.set_reverb(nufx::frvb_preset(fx_preset));
    }
    ++stats_.blocks;
}

void DriveSound::device_out(const float* samples, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_ || frames <= 0) return;
    for (int i = 0; i < 2 * frames; ++i) {
        const float m = std::fabs(samples[i]);
        if (m > stats_.peak) stats_.peak = m;
        if (m > 1.0f) ++stats_.clipped;
    }
    stats_.samples_out += static_cast<uint64_t>(frames);
}

void DriveSound::device_detach(qvox::Mixer& mixer, uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_ == &mixer && generation_ == generation) {
        live_ = nullptr;
        generation_ = 0;
    }
}

DriveSound::Stats DriveSound::device_stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

const qvox::Mixer* DriveSound::live_mixer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

uint64_t DriveSound::live_generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

void DriveSound::cap_begin(qvox::Mixer& mixer) {
    std::lock_guard<std::mutex> lock(mutex_);
    capture_ = &mixer;
    mixer.set_reverb(nufx::frvb_preset(fx_preset));
}

void DriveSound::cap_apply(int) {}

}  // namespace vl::audio
