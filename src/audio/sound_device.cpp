/*
 * A device thread opens the stream, publishes the outcome and then sleeps until a close request,
 * so that opening and shutting down happen on the same thread. Meanwhile stream_cb pulls stereo
 * samples from the sound service, together with the registered engine, and passes them through
 * sound_device_output. Settings and timings are atomics shared with the callback; the device state
 * and the engine pointer each have a mutex of their own. A failed open leaves the thread parked in
 * state 3, and sound_device_close must join it before another open can be tried.
 */
#include "audio/sound_device.h"

#include <SDL2/SDL_thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "base/output_files.h"
#include "base/switches.h"
#include "platform/audio_stream.h"
#include "base/thread_begin.h"
#include "data/prof_sinks.h"

namespace vl {

namespace {

struct Device {
    std::mutex mutex;
    std::condition_variable cv;
    int state = 0;  // 0 closed, 1 opening, 2 open, 3 failed
    bool stop = false;
    // Set from a successful open request until a close takes it, even when the device itself
    // failed, because that thread is still waiting to be joined.
    std::thread* thread = nullptr;
};

Device& device() {
    static Device* d = new Device;  // never destroyed: the audio thread may outlive static destruction
    return *d;
}

// The callback holds this mutex for the whole pull, so once sound_device_engine has returned, the
// previous engine is no longer in use there.
struct Engine {
    std::mutex mutex;
    audio::DriveSound* engine = nullptr;
};

Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

// These starting values are what the getters and the report give before a device has reported its
// own.
std::atomic<int> g_frames{1024};
std::atomic<int> g_rate{48000};
std::atomic<float> g_volume{1.0f};
std::atomic<float> g_level{1.0f};
std::atomic<int> g_channels{2};
std::atomic<bool> g_keep_open{false};
std::atomic<bool> g_paused{false};
// The times come from now_ms, and 0 means that the event has not happened yet.
std::atomic<double> g_open_ms{0};
std::atomic<double> g_first_cb_ms{0};
std::atomic<double> g_last_cb_ms{0};
std::atomic<double> g_max_gap_ms{0};
std::atomic<double> g_max_cb_ms{0};
std::atomic<uint64_t> g_callbacks{0};
std::atomic<uint64_t> g_late{0};
std::atomic<void (*)(double, int)> g_cost_hook{nullptr};

// The steady clock keeps gaps correct when the system time is changed; counting nanoseconds first
// preserves fractions of a millisecond.
double now_ms() {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1e6;
}

std::FILE* device_dump() {
    // The variable is read once, on the first callback, so changing it later has no effect.
    static std::FILE* f = [] {
        const std::string path = env_text("VL_DEVICE_DUMP");
        return path.empty() ? nullptr : output_open(path, "wb", "sound: VL_DEVICE_DUMP");
    }();
    return f;
}

void stream_cb(float* buffer, int frames, int channels, void*) {
    // The callback runs on the audio library's own thread: it announces that thread once, so that a crash
    // in the mixer has a signal stack to report from.
    thread_local bool announced = false;
    if (!announced) {
        announced = true;
        thread_begin();
    }
    const double t = now_ms();
    if (g_first_cb_ms.load() == 0) g_first_cb_ms = t;
    const double last = g_last_cb_ms.load();
    if (last > 0) {
        const double gap = t - last;
        if (gap > g_max_gap_ms.load()) g_max_gap_ms = gap;
        if (sound_device_late(gap, frames, g_rate.load())) g_late.fetch_add(1);
    }
    g_last_cb_ms = t;
    g_callbacks.fetch_add(1);

    thread_local std::vector<float> st;
    // Two samples per frame, zeroed before the pull. The vector belongs to the thread and keeps
    // its capacity, so it allocates only when a buffer is larger than those before it.
    st.assign(2 * static_cast<size_t>(std::max(frames, 0)), 0.0f);
    audio::SysSound& sound = audio::sys_sound();
    if (g_paused.load()) {
        sound.pull_paused(st.data(), frames, g_rate.load());
    } else {
        // Never wait for the main thread: while it swaps the engine, this buffer goes without it.
        Engine& e = engine();
        // The lock lasts to the end of this branch, which covers the pull and keeps the engine
        // registered while it is being used.
        std::unique_lock<std::mutex> lock(e.mutex, std::try_to_lock);
        sound.pull(st.data(), frames, g_rate.load(), lock.owns_lock() ? e.engine : nullptr);
    }
    // The dump holds raw stereo floats from before the output stage, so level, volume and clipping
    // don't show in it.
    if (std::FILE* dump = device_dump()) {
        std::fwrite(st.data(), sizeof(float), st.size(), dump);
        std::fflush(dump);
    }
    sound_device_output(st.data(), frames, g_level.load(), g_volume.load(), buffer, channels);

    // The measured cost includes the dump and the output stage as well as the mixing.
    const double spent = now_ms() - t;
    if (spent > g_max_cb_ms.load()) g_max_cb_ms = spent;
    if (auto hook = g_cost_hook.load()) hook(spent, frames);
}

void device_thread() {
    thread_begin();
    const double start = now_ms();
    AudioStreamDesc desc;
    desc.sample_rate = 48000;
    desc.channels = 2;
    desc.buffer_frames = 1024;
    desc.stream = stream_cb;
    int state;
    const bool opened = audio_stream_setup(desc);
    if (opened) {
        // The values are read back because the device need not grant the 48000 Hz, two channels
        // and 1024 frames requested.
        g_rate = audio_stream_sample_rate();
        g_channels = audio_stream_channels();
        g_frames = audio_stream_buffer_frames();
        if (prof::load_sink_on())
            std::fprintf(stderr,
                         "profile: sound device open on its thread %.1f ms (%d Hz, %d channel(s), buffer %d frames)\n",
                         now_ms() - start, g_rate.load(), g_channels.load(), g_frames.load());
        state = 2;
    } else {
        audio_stream_shutdown();
        std::fprintf(stderr, "sound: the audio output could not open an audio device: no sound output\n");
        // Takes back the attach made by sound_device_open, since no callback will come to pull the
        // sound.
        audio::sys_sound().attach_device(false);
        state = 3;
    }
    Device& d = device();
    std::unique_lock<std::mutex> lock(d.mutex);
    d.state = state;
    d.cv.notify_all();
    // The predicate also covers a close that arrives while the device is still opening: `stop` is
    // already set then and the wait returns at once.
    d.cv.wait(lock, [&d] { return d.stop; });
    // A failed setup was already shut down above, so this runs only for a stream that opened.
    if (opened) audio_stream_shutdown();
    // SDL keeps per-thread data (its error text) that it frees only for threads it started itself.
    SDL_TLSCleanup();
}

}  // namespace

// Returns without waiting for the device, so true may mean no more than that the attempt has
// begun; a failure appears later as state 3.
bool sound_device_open() {
    Device& d = device();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.state == 1 || d.state == 2) return true;
        if (d.state == 3) return false;
    }
    if (!audio::sys_sound().enabled) return false;
    // Attaching comes before the thread starts, so that the detach after a failed open is the
    // later of the two and stands.
    audio::sys_sound().attach_device(true);
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.thread) return d.state != 3;  // another caller opened it meanwhile
    d.state = 1;
    d.stop = false;
    // Only the first request is timed; later reopenings leave the report's starting point alone.
    if (g_open_ms.load() == 0) g_open_ms = now_ms();
    d.thread = new std::thread(device_thread);
    return true;
}

void sound_device_close() {
    Device& d = device();
    std::thread* thread;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.thread) return;
        // Taking the pointer under the lock lets just one caller join; a second one finds null and
        // returns.
        thread = d.thread;
        d.thread = nullptr;
        d.stop = true;
        d.cv.notify_all();
    }
    // The join must happen without the mutex, because the device thread needs it to publish its
    // state and to wake up.
    thread->join();
    delete thread;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Only now can a failed device be opened again, since state 3 makes sound_device_open
        // refuse.
        d.state = 0;
    }
    audio::sys_sound().attach_device(false);
}

bool sound_device_running() {
    Device& d = device();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.state == 1 || d.state == 2;
}

int sound_device_state() {
    Device& d = device();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.state;
}

void sound_device_cost_hook(void (*hook)(double ms, int frames)) { g_cost_hook = hook; }

void sound_device_keep_open(bool keep) { g_keep_open = keep; }
bool sound_device_keeps_open() { return g_keep_open; }

void sound_device_release() {
    if (!g_keep_open.load()) sound_device_close();
}

void sound_device_pause(bool paused) { g_paused = paused; }

void sound_device_volume(float volume) { g_volume = volume >= 0 ? std::min(volume, 1.0f) : 0.0f; }  // NaN gives 0
float sound_device_volume() { return g_volume; }
void sound_device_level(float level) { g_level = level >= 0 ? level : 0.0f; }  // NaN gives 0
float sound_device_level() { return g_level; }

int sound_device_rate() { return g_rate; }
// Opening counts as running, so until the device has reported, this gives the default or the value
// from the previous open.
int sound_device_channels() { return sound_device_running() ? g_channels.load() : 0; }
int sound_device_buffer_frames() { return sound_device_running() ? g_frames.load() : 0; }

void sound_device_engine(audio::DriveSound* e) {
    Engine& r = engine();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The old engine is detached under the lock, when the callback cannot be inside a pull with
    // it. Registering the same engine again detaches nothing.
    if (r.engine && r.engine != e) audio::sys_sound().device_detach(r.engine);
    r.engine = e;
}

// Each field is loaded separately, so a callback running at the same time can make the figures
// differ by one buffer.
SoundDeviceStats sound_device_stats() {
    SoundDeviceStats s;
    s.open_ms = g_open_ms;
    s.first_cb_ms = g_first_cb_ms;
    s.last_cb_ms = g_last_cb_ms;
    s.max_gap_ms = g_max_gap_ms;
    s.max_cb_ms = g_max_cb_ms;
    s.callbacks = g_callbacks;
    s.late = g_late;
    s.frames = g_frames;
    s.rate = g_rate;
    return s;
}

std::string sound_device_report_text(const SoundDeviceStats& s) {
    // The report shows -1.0 ms when no callback has come yet.
    const double first = s.first_cb_ms != 0 ? s.first_cb_ms - s.open_ms : -1.0;
    const double buffer_ms = s.frames * 1000.0 / (s.rate < 2 ? 1 : s.rate);
    char text[320];
    std::snprintf(text, sizeof text,
                  "sound: device report: first callback %.1f ms after the open request, %lld callbacks of %d frames "
                  "(%.1f ms), longest gap %.1f ms, %lld late (gap > 1.5 buffers), longest callback %.2f ms\n",
                  first, static_cast<long long>(s.callbacks), s.frames, buffer_ms, s.max_gap_ms,
                  static_cast<long long>(s.late), s.max_cb_ms);
    return text;
}

void sound_device_report() {
    const SoundDeviceStats s = sound_device_stats();
    if (s.open_ms == 0) return;
    std::fputs(sound_device_report_text(s).c_str(), stderr);
}

bool sound_device_late(double gap_ms, int frames, int rate) {
    // With 1024 frames at 48000 Hz a buffer lasts 21.3 ms, so a gap counts as late above 32 ms.
    // Rates below 2 are taken as 1, which avoids a division by zero.
    return gap_ms > 1.5 * (frames * 1000.0 / (rate < 2 ? 1 : rate));
}

void sound_device_output(const float* st, int frames, float level, float volume, float* out, int channels) {
    if (frames <= 0 || channels <= 0) return;
    const bool scale = level != 1.0f;
    auto stage = [&](float v) {
        if (scale) v *= level;
        // Clamping comes before the volume, so the volume also bounds the output: 0.8 at level 2
        // becomes 1.6, is cut to 1 and leaves as 0.5 at volume 0.5. NaN passes both comparisons
        // and is caught by `v == v` on the next line.
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        return (v == v ? v : 0.0f) * volume;
    };
    if (channels == 1) {
        // Each side is clamped before averaging: 1.5 on the left and 0 on the right give 0.5, not
        // 0.75.
        for (int i = 0; i < frames; ++i) out[i] = (stage(st[2 * i]) + stage(st[2 * i + 1])) * 0.5f;
        return;
    }
    if (channels == 2) {
        for (int i = 0; i < 2 * frames; ++i) out[i] = stage(st[i]);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        float* o = out + static_cast<size_t>(i) * channels;
        o[0] = stage(st[2 * i]);
        o[1] = stage(st[2 * i + 1]);
        for (int c = 2; c < channels; ++c) o[c] = 0;
    }
}

}  // namespace vl
