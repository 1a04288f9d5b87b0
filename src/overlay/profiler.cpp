/*
 * Collects the timings of each picture in one Profiler and prints them as a table. Stage times
 * arrive through add and pile up until picture_end, which makes one sample per stage of them,
 * checks the interval for a spike line and starts the next picture. gpu_frame and gpu_split hand
 * the GPU layer a label index, and the measured time comes back under that index through gpu_sink
 * and gpu_sample. The first measurement runs setup, which connects that sink and registers the
 * exit report. Labels are guarded by gpu_lock_ and the audio figures are atomics; the other state
 * has no locking.
 */
#include "overlay/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "base/text.h"
#include "platform/gfx.h"
#include "platform/gpu_glue.h"
#include "ui/ui_prefetch.h"

namespace vl::prof {

namespace {

struct Stats {
    double mean = 0, p50 = 0, p95 = 0, max = 0;
};

// Works on a copy because it sorts, and the callers' series have to stay in picture order. For 10
// samples p50 is the sixth smallest (index 5) and p95 the largest (index 9); an empty series gives
// zeros.
Stats stats_of(std::vector<float> v) {
    Stats s;
    const size_t n = v.size();
    if (n == 0) return s;
    double sum = 0;
    for (const float f : v) sum += f;
    s.mean = sum / static_cast<double>(n);
    std::sort(v.begin(), v.end());
    s.p50 = v[n / 2];
    s.p95 = v[std::min(n - 1, static_cast<size_t>(static_cast<double>(n) * 0.95))];
    s.max = v.back();
    return s;
}

// Negative counts become 0, which means nothing skipped or no periodic report.
int32_t env_count(const char* name) { return std::max(saturated_atoi(env_text(name)), 0); }

void gpu_sink(int label, double ms) { profiler().gpu_sample(label, ms); }

// A report asked for directly leaves reported_ set and suppresses this one; a periodic report
// clears it again.
void at_exit() {
    Profiler& p = profiler();
    if (p.on() && !p.reported()) p.report();
}

}  // namespace

// Any other text counts as on, even "off".
int mode_of(std::optional<std::string_view> value) {
    if (!value || value->empty() || *value == "0") return 0;
    return *value == "gpu" ? 2 : 1;
}

// A spike value that is not a number parses as 0 and so turns those lines off too.
Settings settings_from_env() {
    Settings s;
    s.mode = mode_of(switch_value("VL_PROFILE"));
    s.skip = env_count("VL_PROFILE_SKIP");
    s.every = env_count("VL_PROFILE_EVERY");
    // Set but empty reads as 0, which turns the spike lines off; only an unset switch keeps the default.
    if (const std::optional<std::string> v = switch_value("VL_PROFILE_SPIKE")) s.spike_ms = std::strtod(v->c_str(), nullptr);
    return s;
}

double now_ms() {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1e6;
}

Profiler::Profiler(const Settings& settings, Env env) : settings_(settings), env_(std::move(env)) {}

void Profiler::line(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (env_.write) env_.write(std::string("profile: ") + buf + "\n");
}

void Profiler::setup() {
    if (set_up_) return;
    // Set before the hook runs, so that a measurement made from inside the hook returns above
    // instead of starting the set-up again.
    set_up_ = true;
    if (env_.on_setup) env_.on_setup();
    line("on (%s)", gpu_split_on() ? "GPU work split per stage, CPU times not real" : "CPU stages, GPU per command buffer");
}

// Several calls within one picture add up to one sample. on() is not tested here; profiler()
// registers this path as a sink only when profiling is on.
void Profiler::add(const char* name, double ms) {
    setup();
    auto it = std::find_if(stages_.begin(), stages_.end(), [name](const Stage& s) { return s.name == name; });
    if (it == stages_.end()) {
        // The last field records how many counted pictures passed before this stage first
        // appeared. report puts that many zeros in front of its samples, so the mean covers those
        // pictures too.
        stages_.push_back({name, 0, {}, 0, pictures_ - skipped_});
        // push_back may move the vector's storage, which makes the old iterator invalid.
        it = stages_.end() - 1;
    }
    it->ms += ms;
    ++it->calls;
}

void Profiler::load(const char* kind, const char* detail, double total, double read, double gunzip) {
    setup();
    line("load %s %s %.1f ms (file reads %.1f ms, gunzip %.1f ms)", kind, detail ? detail : "", total, read, gunzip);
    // Kinds are matched by their text and copied, unlike stages, which are matched by address.
    for (Load& l : loads_)
        if (l.kind == kind) {
            ++l.times;
            l.total_ms += total;
            l.max_ms = std::max(l.max_ms, total);
            return;
        }
    loads_.push_back({kind, 1, total, total});
}

void Profiler::picture_end() {
    if (!on()) return;
    setup();
    const double now = env_.clock_ms ? env_.clock_ms() : now_ms();
    // last_ms_ is 0 until the first picture has ended, so that one has no interval. Skipped
    // pictures can still print a spike line, and the line names only stages that took 1 ms or
    // more.
    if (settings_.spike_ms > 0 && last_ms_ != 0 && now - last_ms_ >= settings_.spike_ms) {
        std::string parts;
        char buf[160];
        for (const Stage& s : stages_)
            if (s.ms >= 1.0) {
                std::snprintf(buf, sizeof buf, " %s %.1f", s.name, s.ms);
                parts += buf;
            }
        line("picture %d: %.1f ms:%s", pictures_, now - last_ms_, parts.c_str());
    }
    if (pictures_ < settings_.skip) {
        ++skipped_;
    } else {
        if (last_ms_ != 0) intervals_.push_back(static_cast<float>(now - last_ms_));
        for (Stage& s : stages_) s.samples.push_back(static_cast<float>(s.ms));
    }
    // Cleared for skipped pictures as well, so their time does not leak into the next sample. The
    // call counts run on, which is why report divides them by all pictures and not by the counted
    // ones.
    for (Stage& s : stages_) s.ms = 0;
    last_ms_ = now;
    ++pictures_;
    if (settings_.every > 0 && pictures_ % settings_.every == 0) {
        report();
        // Lets at_exit still print a final report. With every = 100 the periodic ones come after
        // 100, 200 and so on pictures, each covering the whole run so far.
        reported_ = false;
    }
}

// Entries are only appended, so an index given to the GPU layer stays valid for samples that
// arrive late.
int Profiler::label_index(const char* name) {
    for (size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i].name == name) return static_cast<int>(i);
    labels_.push_back({name, {}});
    return static_cast<int>(labels_.size() - 1);
}

void Profiler::gpu_frame(const char* name) {
    if (!on()) return;
    setup();
    FrameCounts c;
    if (pictures_ >= settings_.skip && env_.frame_counts && env_.frame_counts(c)) {
        passes_.push_back(c.passes);
        draws_.push_back(c.draws);
        pipelines_.push_back(c.pipelines);
        bindings_.push_back(c.bindings);
        uniforms_.push_back(c.uniforms);
    }
    int index;
    {
        std::lock_guard<std::mutex> lock(gpu_lock_);
        // Outside split mode the one literal here gives one address, so the pictures share a
        // single label.
        index = label_index(gpu_split_on() ? name : "whole picture");
    }
    // Called after the lock is released: gpu_sample takes the same non-recursive mutex, and a
    // sample delivered during this call would otherwise deadlock.
    if (env_.gpu_label) env_.gpu_label(index, false);
}

void Profiler::gpu_split(const char* name) {
    if (!gpu_split_on()) return;
    setup();
    int index;
    {
        std::lock_guard<std::mutex> lock(gpu_lock_);
        index = label_index(name);
    }
    if (env_.gpu_label) env_.gpu_label(index, true);
}

// Needs the lock because label_index may be growing labels_ on another thread at that moment. A
// label out of range is dropped.
void Profiler::gpu_sample(int label, double ms) {
    std::lock_guard<std::mutex> lock(gpu_lock_);
    if (label >= 0 && static_cast<size_t>(label) < labels_.size())
        labels_[static_cast<size_t>(label)].samples.push_back(static_cast<float>(ms));
}

void Profiler::audio_add(double ms, int frames) {
    if (!on()) return;
    audio_calls_.fetch_add(1, std::memory_order_relaxed);
    audio_frames_.fetch_add(frames, std::memory_order_relaxed);
    const int64_t us = static_cast<int64_t>(ms * 1000);
    audio_us_.fetch_add(us, std::memory_order_relaxed);
    int64_t seen = audio_max_us_.load(std::memory_order_relaxed);
    // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
    // this value is stored or the stored one is at least as large.
    while (seen < us && !audio_max_us_.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {
    }
}

void Profiler::report() {
    reported_ = true;
    const int32_t counted = pictures_ - skipped_;
    line("%d pictures (%d skipped)%s", counted, skipped_,
         gpu_split_on() ? "; GPU split per stage: CPU times include the waits" : "");
    if (!intervals_.empty()) {
        const Stats s = stats_of(intervals_);
        line("picture interval ms: mean %.2f p50 %.2f p95 %.2f max %.2f", s.mean, s.p50, s.p95, s.max);
    }
    line("%-34s %8s %8s %8s %8s %8s %10s", "CPU stage (ms per picture)", "mean", "p50", "p95", "max", "calls/pic",
         "pictures");
    for (const Stage& st : stages_) {
        std::vector<float> series(static_cast<size_t>(std::max(st.first, 0)), 0.0f);
        series.insert(series.end(), st.samples.begin(), st.samples.end());
        const Stats s = stats_of(series);
        const double per_picture =
            counted >= 1 ? static_cast<double>(st.calls) / static_cast<double>(std::max(pictures_, 1)) : 0.0;
        const int with_time = static_cast<int>(std::count_if(series.begin(), series.end(), [](float v) { return v > 0; }));
        line("%-34s %8.3f %8.3f %8.3f %8.3f %8.2f %10d", st.name, s.mean, s.p50, s.p95, s.max, per_picture, with_time);
    }
    if (!draws_.empty()) {
        const Stats p = stats_of(passes_), d = stats_of(draws_), pi = stats_of(pipelines_), b = stats_of(bindings_),
                    u = stats_of(uniforms_);
        line("sokol per picture (mean / max): passes %.1f / %.0f, draws %.1f / %.0f, pipelines %.1f / %.0f, "
             "bindings %.1f / %.0f, uniforms %.1f / %.0f",
             p.mean, p.max, d.mean, d.max, pi.mean, pi.max, b.mean, b.max, u.mean, u.max);
    }
    {
        // Held while the lines are printed, since samples can still arrive; line itself does not
        // take this lock.
        std::lock_guard<std::mutex> lock(gpu_lock_);
        for (const Label& l : labels_) {
            if (l.samples.empty()) continue;
            std::vector<float> used = l.samples;
            // Keeps the newest samples up to the number of counted pictures: of 130 samples with
            // 100 counted, the first 30 go.
            if (counted > 0 && used.size() > static_cast<size_t>(counted))
                used.erase(used.begin(), used.end() - counted);  // the skipped pictures' buffers
            const Stats s = stats_of(used);
            line("GPU %-30s %8.3f %8.3f %8.3f %8.3f %8zu buffers", l.name, s.mean, s.p50, s.p95, s.max, used.size());
        }
    }
    const int64_t calls = audio_calls_.load();
    if (calls > 0) {
        const double us = static_cast<double>(audio_us_.load()), frames = static_cast<double>(audio_frames_.load());
        // Time spent over time played at 48000 frames a second: 200000 us for 480000 frames is 0.2
        // s of 10 s, so 2 %.
        const double share = frames > 0 ? (us / 1000 * 100 / 1000) / (frames / 48000) : 0.0;
        line("audio callback: %lld calls, %.3f ms mean, %.3f ms max, %.2f %% of the audio's time",
             static_cast<long long>(calls), us / 1000 / static_cast<double>(calls),
             static_cast<double>(audio_max_us_.load()) / 1000, share);
    }
    const ByteStats b = env_.bytes ? env_.bytes() : ByteStats{};
    line("files: %lld read (%.1f MB, %.1f ms), %lld gunzip (%.1f MB -> %.1f MB, %.1f ms), %lld from load()'s cache "
         "(%.1f MB)",
         static_cast<long long>(b.files), static_cast<double>(b.file_bytes) / 1e6, b.read_ms,
         static_cast<long long>(b.gunzips), static_cast<double>(b.gz_in) / 1e6, static_cast<double>(b.gz_out) / 1e6,
         b.gunzip_ms, static_cast<long long>(b.cache_hits), static_cast<double>(b.cache_hit_bytes) / 1e6);
    for (const Load& l : loads_)
        line("load %-28s %4d times, %9.1f ms total, %8.1f ms max", l.kind.c_str(), l.times, l.total_ms, l.max_ms);
}

Profiler& profiler() {
    static Profiler* p = [] {
        Env env;
        env.clock_ms = now_ms;
        env.bytes = byte_stats;
        env.frame_counts = [](FrameCounts& c) {
            if (!gfx::is_valid()) return false;
            const gfx::FrameStats s = gfx::last_frame_stats();
            c = {float(s.passes), float(s.draws), float(s.pipelines), float(s.bindings), float(s.uniforms)};
            return true;
        };
        env.gpu_label = [](int label, bool split) { return vl_gpu_label(label, split); };
        env.write = [](const std::string& s) { std::fputs(s.c_str(), stderr); };
        // Runs at the first measurement and not at creation, so a run that measures nothing
        // registers no exit report.
        env.on_setup = [] {
            vl_gpu_set_sink(gpu_sink);
            std::atexit(at_exit);
        };
        auto* made = new Profiler(settings_from_env(), std::move(env));  // never destroyed: the exit report needs it
        // The registered functions call profiler() again, which must not happen until this
        // initializer has returned, because re-entering the initialization of a local static is
        // undefined.
        if (made->on()) {
            set_load_sink(load);  // laps and loaders below us report through data's sinks
            set_lap_sink(add);
            set_lmd_wait_sink(add);
        }
        return made;
    }();
    return *p;
}

bool on() { return profiler().on(); }
bool gpu_split_on() { return profiler().gpu_split_on(); }
void add(const char* name, double ms) { profiler().add(name, ms); }
void load(const char* kind, const char* detail, double total_ms, double read_ms, double gunzip_ms) {
    profiler().load(kind, detail, total_ms, read_ms, gunzip_ms);
}
void picture_end() { profiler().picture_end(); }
void report() { profiler().report(); }
void audio_add(double ms, int frames) { profiler().audio_add(ms, frames); }
void gpu_split(const char* name) { profiler().gpu_split(name); }
void gpu_frame(const char* name) { profiler().gpu_frame(name); }

}  // namespace vl::prof
