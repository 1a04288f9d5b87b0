#include "audio/sound_device.h"

#include <algorithm>
#include <atomic>

namespace vl {

namespace {

std::atomic<float> g_volume{1.0f};
std::atomic<float> g_level{1.0f};
std::atomic<bool> g_keep_open{false};
std::atomic<bool> g_open_asked{false};
std::atomic<float> g_engine{1.0f};
std::atomic<float> g_effects{1.0f};

float clamp01(float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0

}  // namespace

void sound_device_volume(float volume) { g_volume = clamp01(volume); }
float sound_device_volume() { return g_volume; }
void sound_device_level(float level) { g_level = level; }
float sound_device_level() { return g_level; }
void sound_device_keep_open(bool keep) { g_keep_open = keep; }
bool sound_device_keeps_open() { return g_keep_open; }
void sound_device_open() { g_open_asked = true; }
bool sound_device_open_asked() { return g_open_asked; }

namespace audio {

SysSound& sys_sound() {
    static SysSound* service = new SysSound;  // never destroyed: other threads may use it at exit
    return *service;
}

void set_race_user_gains(float engine, float effects) {
    g_engine = clamp01(engine);
    g_effects = clamp01(effects);
}
float race_engine_gain() { return g_engine; }
float race_effects_gain() { return g_effects; }

}  // namespace audio
}  // namespace vl
