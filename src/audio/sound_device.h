// The sound device's settings and the process-wide sound service's levels. So far the values that the
// shell sets; the device thread and the mixer come with the audio subsystem, and until then nothing plays.
#pragma once

#include <mutex>

namespace vl {

void sound_device_volume(float volume);  // clamped to 0..1
float sound_device_volume();
void sound_device_level(float level);    // the output level reference
float sound_device_level();
void sound_device_keep_open(bool keep);
bool sound_device_keeps_open();
// Asks for the device to be opened now (it is opened once the device thread exists).
void sound_device_open();
bool sound_device_open_asked();

namespace audio {

class SysSound {
public:
    std::mutex mutex;
    float music = 1.0f;    // under mutex
    float effects = 1.0f;  // under mutex
};

// The process-wide sound service, made on first use and never destroyed.
SysSound& sys_sound();

// The race sound's engine and car-effect gains, each clamped to 0..1.
void set_race_user_gains(float engine, float effects);
float race_engine_gain();
float race_effects_gain();

}  // namespace audio
}  // namespace vl
