// The program's one audio output: opened and closed on a thread of its own, fed from the process-wide
// sound service in the audio callback, which applies the last output stages (level, clipping, master
// volume, mapping to the device's channels) and keeps timing statistics for a report at shut-down.
#pragma once

#include <cstdint>
#include <string>

#include "audio/drive_sound.h"
#include "audio/sys_sound.h"

namespace vl {

// True when the device is opening or open; false when sound is off or an earlier open failed (until a
// close).
bool sound_device_open();
// Stops and joins the device thread and detaches the sound service.
void sound_device_close();
bool sound_device_running();
void sound_device_keep_open(bool keep);
bool sound_device_keeps_open();
// Closes unless keep-open is set.
void sound_device_release();
// The timing report, once an open was requested.
void sound_device_report();
// While paused only the sound service's pause mixer is heard.
void sound_device_pause(bool paused);
void sound_device_volume(float volume);  // clamped to 0..1
float sound_device_volume();
void sound_device_level(float level);  // raised to 0 when negative
float sound_device_level();
int sound_device_rate();           // the reported rate, 48000 before any open
int sound_device_channels();       // 0 unless running
int sound_device_buffer_frames();  // 0 unless running
// Registers the race sound engine the callback passes to the sound service (null for none). Register null
// before destroying an engine.
void sound_device_engine(audio::DriveSound* engine);

// Told the cost of every callback on the audio thread (milliseconds, sample frames rendered): the
// profiler's audio figures. Null for none; the hook must be safe to call from that thread.
void sound_device_cost_hook(void (*hook)(double ms, int frames));

// The device's state: 0 closed, 1 opening, 2 open, 3 failed.
int sound_device_state();

struct SoundDeviceStats {
    double open_ms = 0, first_cb_ms = 0, last_cb_ms = 0, max_gap_ms = 0, max_cb_ms = 0;
    uint64_t callbacks = 0, late = 0;
    int frames = 1024, rate = 48000;
};
SoundDeviceStats sound_device_stats();
// The report line for the statistics.
std::string sound_device_report_text(const SoundDeviceStats& stats);
// Whether a callback `gap_ms` after the previous one is late: more than 1.5 buffers of `frames` at `rate`.
bool sound_device_late(double gap_ms, int frames, int rate);
// The output stage: stereo samples times level (when not exactly 1), clamped to -1..1 (NaN as 0), times
// volume, written to a device buffer of `channels` channels (mono the average, further channels 0).
void sound_device_output(const float* stereo, int frames, float level, float volume, float* out, int channels);

}  // namespace vl
