// The opt-in frame profiler. Off unless VL_PROFILE is set ("0" or empty: off; "gpu": each GPU stage is
// committed and waited for on its own, so stage GPU times are separate and CPU times include the waits; any
// other value: CPU stages, with the GPU time per picture). When on it collects per picture the CPU time of
// named stages, the GPU time of labelled work, load timings, the audio callback's cost and the GPU layer's
// call counts, prints a "profile: picture" line for slow pictures, and a summary report at exit (and every
// VL_PROFILE_EVERY pictures). VL_PROFILE_SKIP leaves the first pictures out; VL_PROFILE_SPIKE sets the slow
// picture threshold in ms (default 25, 0 or less: no such lines).
//
// Stages and GPU labels are keyed by the address of their name: pass string literals (one literal, one
// stage). Main thread, except audio_add (the audio thread; atomic counters) and the GPU sink (one mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "data/prof_sinks.h"

namespace vl::prof {

// 0 off, 1 CPU stages, 2 GPU split, from a VL_PROFILE value (nothing: unset).
int mode_of(std::optional<std::string_view> value);

// The GPU layer's counts of one finished frame.
struct FrameCounts {
    float passes = 0, draws = 0, pipelines = 0, bindings = 0, uniforms = 0;
};

struct Settings {
    int mode = 0;
    int32_t skip = 0;
    int32_t every = 0;
    double spike_ms = 25;
};
// From VL_PROFILE, VL_PROFILE_SKIP, VL_PROFILE_EVERY and VL_PROFILE_SPIKE.
Settings settings_from_env();

// What a profiler reads and writes outside itself.
struct Env {
    std::function<double()> clock_ms;                      // steady milliseconds
    std::function<ByteStats()> bytes;                      // the file layer's counters
    std::function<bool(FrameCounts&)> frame_counts;        // the last finished frame's, when known
    std::function<bool(int label, bool split)> gpu_label;  // label (and with split, commit and wait for) GPU work
    std::function<void(const std::string&)> write;         // one whole line, newline included
    std::function<void()> on_setup;                        // once, at the first measurement
};

class Profiler {
public:
    Profiler(const Settings& settings, Env env);
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    bool on() const { return settings_.mode != 0; }
    bool gpu_split_on() const { return settings_.mode == 2; }
    void add(const char* name, double ms);
    void load(const char* kind, const char* detail, double total_ms, double read_ms, double gunzip_ms);
    void picture_end();
    void report();
    void audio_add(double ms, int frames);
    void gpu_split(const char* name);
    void gpu_frame(const char* name);
    // A labelled GPU time arrived (any thread).
    void gpu_sample(int label, double ms);
    bool reported() const { return reported_; }

private:
    struct Stage {
        const char* name;
        double ms = 0;
        std::vector<float> samples;
        int64_t calls = 0;
        int32_t first = 0;
    };
    struct Load {
        std::string kind;
        int32_t times = 0;
        double total_ms = 0, max_ms = 0;
    };
    struct Label {
        const char* name;
        std::vector<float> samples;
    };

    void setup();
    int label_index(const char* name);  // under gpu_lock_
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Settings settings_;
    Env env_;
    bool set_up_ = false;
    std::vector<Stage> stages_;
    std::vector<Load> loads_;
    std::vector<float> intervals_;
    double last_ms_ = 0;
    int32_t pictures_ = 0;
    int32_t skipped_ = 0;
    std::vector<float> passes_, draws_, pipelines_, bindings_, uniforms_;
    std::mutex gpu_lock_;
    std::vector<Label> labels_;
    std::atomic<int64_t> audio_calls_{0}, audio_frames_{0}, audio_us_{0}, audio_max_us_{0};
    bool reported_ = false;
};

// The process-wide profiler: settings from the environment, made on first use and never destroyed (its
// report runs from the exit handlers).
Profiler& profiler();

bool on();
bool gpu_split_on();
void add(const char* name, double ms);
void load(const char* kind, const char* detail, double total_ms, double read_ms, double gunzip_ms);
void picture_end();
void report();
void audio_add(double ms, int frames);
void gpu_split(const char* name);
void gpu_frame(const char* name);

double now_ms();

// Lap (a stage's time) and LoadScope (a load's time with the file reads and gunzips it caused) come from
// data/prof_sinks.h, so that the layers below this one time themselves too.

}  // namespace vl::prof
