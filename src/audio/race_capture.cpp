// The race sound's diagnostics: its log lines, the per-frame CSV of the engine and the other cars, the
// offline render of the kept snapshots into a WAV file, and the effects summary.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "audio/drive_sound.h"
#include "audio/mixer.h"
#include "audio/sound_capture.h"
#include "base/output_files.h"
#include "base/switches.h"

namespace vl::audio {

namespace {

const char* const kCarNames[CarVoices::kEntries] = {"rv1", "rv2", "rv3", "ot0", "ot1", "ot2", "ot3", "ot4"};

// -1 when VL_SOUND_LOG is not set, else its value as an integer.
int log_level() {
    // The static is set on the first call, so changing VL_SOUND_LOG later in the run has no
    // effect.
    static const int level = switch_int("VL_SOUND_LOG").value_or(-1);
    return level;
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write, which can exceed the buffer. The cap at 511
    // keeps append inside buf, so a longer piece is cut there, and a negative n from a formatting
    // error adds nothing.
    if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// The left and right shares of an entry's speaker gains as they reach a stereo pair.
void stereo_of(const SePlayer::LoopCmd& e, bool arcade, float& l, float& r) {
    // Outside arcade mode the front pair passes unchanged. In arcade mode the centre goes to both
    // sides at 0.7071 and each rear to its own side at half: front left 0.4, centre 0.2 and rear
    // left 0.2 give l = 0.4 + 0.14142 + 0.1 = 0.64142. The low-frequency gain g[3] is left out.
    const float* g = e.gains;
    l = arcade ? g[0] + 0.7071f * g[2] + 0.5f * g[4] : g[0];
    r = arcade ? g[1] + 0.7071f * g[2] + 0.5f * g[5] : g[1];
}

std::FILE* open_env(const char* name, const char* mode) {
    const std::string path = env_text(name);
    return path.empty() ? nullptr : output_open(path, mode, ("sound: " + std::string(name)).c_str());
}

}  // namespace

// Finds changes by comparing the snapshot with the log_ members the previous call left, so
// snapshots must come in frame order. Level 0 prints changes and one-shots; level 2 adds a line
// per step for each sounding loop and each car that has a tone.
void DriveSound::log_step(const Snapshot& s) {
    const int level = log_level();
    if (level < 0) {
        for (size_t i = 0; i < s.loops.size(); ++i)
            log_loop_tone_[i] = s.loops[i].tone >= 0 && s.loops[i].volume > 0 ? s.loops[i].tone : -1;
        log_reverb_ = s.reverb;
        return;
    }
    if (s.reverb != log_reverb_) std::fprintf(stderr, "sound: race %u reverb %s\n", s.frame, s.reverb ? "on" : "off");
    log_reverb_ = s.reverb;
    for (const auto& o : s.one_shots)
        if (o.tone >= 0)
            std::fprintf(stderr, "sound: race %u one RACE %d vol %.6g pitch %d\n", s.frame, o.tone, o.volume, o.pitch);
    for (size_t i = 0; i < s.loops.size(); ++i) {
        const SePlayer::LoopCmd& l = s.loops[i];
        const bool sounding = l.tone >= 0 && l.volume > 0;
        // A tone change while sounding prints only an "on" line: prev 2 and a new tone 3 log "RACE
        // 3 on" with no "off" for 2. The "off" line names prev because the silent command may
        // carry tone -1.
        int& prev = log_loop_tone_[i];
        if (sounding && prev != l.tone)
            std::fprintf(stderr, "sound: race %u loop %zu RACE %d on\n", s.frame, i, l.tone);
        else if (!sounding && prev >= 0)
            std::fprintf(stderr, "sound: race %u loop %zu RACE %d off\n", s.frame, i, prev);
        if (sounding && level >= 2)
            std::fprintf(stderr, "sound: race %u vpp %zu vol %.6g pitch %d\n", s.frame, i, l.volume, l.pitch);
        prev = sounding ? l.tone : -1;
    }
    for (size_t i = 0; i < s.cars.size(); ++i) {
        const SePlayer::LoopCmd& c = s.cars[i];
        if (c.tone < 0) continue;
        // log_car_on_ is set here and not cleared in this method, so a car that falls silent and
        // returns prints no second "on" line.
        if (c.volume > 0 && !log_car_on_[i]) {
            log_car_on_[i] = true;
            std::fprintf(stderr, "sound: race %u car %s %s %d on\n", s.frame, kCarNames[i],
                         i < CarVoices::kRivals ? "RIVALCAR" : "OTHERCAR", c.tone);
        }
        if (level >= 2) {
            float pl, pr;
            stereo_of(c, arcade, pl, pr);
            std::fprintf(stderr,
                         "sound: race %u 3d %s vol %.6g pitch %d gain %.6g pl %.6g pr %.6g dop %.7g lpf %.6g hpf %.6g "
                         "rvb %.6g\n",
                         s.frame, kCarNames[i], muted ? 0.0f : cars.last_gain[i], muted ? 0 : c.pitch, c.volume, pl,
                         pr, c.ratio, c.lpf, c.hpf, c.fx_db);
        }
    }
}

// Appends one line to csv_, which write_csv saves later. Header and values are built separately in
// the same order, so a column added to one must go in at the same place in the other, or the later
// values shift under wrong names.
void DriveSound::csv_row(const Snapshot& s, const SeMyCar& car, float input_throttle, uint64_t before,
                         uint64_t samples) {
    std::string& out = csv_;
    if (out.empty()) {
        out = "frame,layer,t,se_rpm,rpm,speed,throttle,exh,mech,g4,g5,sample0,samples";
        // Names four columns per voice up to kEngineVoices, whereas the row loops over
        // engine.voices, so the two lengths must agree.
        for (int i = 0; i < kEngineVoices; ++i) appendf(out, ",wv%d,mb%d,ct%d,fq%d", i, i, i, i);
        out += ",flags,input_throttle,rpm_v,rpm_j,pop_tone,pop_mb";
        for (const char* n : kCarNames) appendf(out, ",%s_tone,%s_gain,%s_ct", n, n, n);
        for (const char* n : kCarNames) appendf(out, ",%s_pl,%s_pr,%s_dop,%s_ang", n, n, n, n);
        out += ",reverb";
        for (const char* n : kCarNames) appendf(out, ",%s_lpf,%s_hpf", n, n);
        out += "\n";
    }
    // The t column is the frame number over 60, so frame 90 gives 1.500000 seconds. level_g1 and
    // level_g2 fill the exh and mech columns.
    appendf(out, "%u,%d,%.6f,%.9g,%d,%d,%g,%.9g,%.9g,%.9g,%.9g,%zu,%zu", s.frame, engine.layer, s.frame / 60.0,
            static_cast<double>(car.se_rpm), EngineSound::rpm_from_se(car.se_rpm), trunc_i32(car.speed),
            static_cast<double>(throttle_), static_cast<double>(engine.level_g1), static_cast<double>(engine.level_g2),
            static_cast<double>(engine.level_g4), static_cast<double>(engine.level_g5), static_cast<size_t>(before),
            static_cast<size_t>(samples));
    for (const auto& v : engine.voices) appendf(out, ",%d,%d,%d,%d", v.wv, v.mb, v.ct, v.fq);
    appendf(out, ",%u,%g,%d,%d,%d,%d", car.flags, static_cast<double>(input_throttle), engine.rpm_v, engine.rpm_j,
            s.misfire_slot, s.misfire_mb);
    for (const auto& c : s.cars) appendf(out, ",%d,%.6g,%d", c.tone, static_cast<double>(c.volume), c.pitch);
    for (size_t i = 0; i < s.cars.size(); ++i) {
        float pl, pr;
        stereo_of(s.cars[i], arcade, pl, pr);
        const Nu3d::Param& p = cars.last_param[i];
        // An invalid Param writes angle 0, which reads the same as a car straight ahead.
        appendf(out, ",%.7g,%.7g,%.7g,%.7g", static_cast<double>(pl), static_cast<double>(pr),
                static_cast<double>(s.cars[i].ratio), p.valid ? static_cast<double>(p.azimuth) : 0.0);
    }
    out += s.reverb ? ",1" : ",0";
    for (const auto& c : s.cars) appendf(out, ",%.7g,%.7g", static_cast<double>(c.lpf), static_cast<double>(c.hpf));
    out += "\n";
}

bool DriveSound::write_csv(const std::string& path) const {
    const std::string csv_path = std::filesystem::path(path).replace_extension(".csv").string();
    std::FILE* f = std::fopen(csv_path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = std::fwrite(csv_.data(), 1, csv_.size(), f) == csv_.size();
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // fclose comes first in the chain so that the file is closed even when the write or flush
    // failed. Its own result counts too, since closing can report a late error.
    return (std::fclose(f) == 0) && wrote && flushed;
}

bool DriveSound::write_capture(const std::string& path, std::string* text) {
    auto mixer = std::make_unique<qvox::Mixer>();
    std::FILE* trace = open_env("VL_MIX_LOG", "w");
    std::FILE* dump = open_env("VL_MIX_DUMP", "wb");
    mixer->set_trace(trace);
    mixer->set_dump(dump);
    cap_begin(*mixer);
    int rate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rate = rate_;
    }
    std::vector<float> samples, frame;
    double frac = 0;
    for (size_t i = 0; i < cap_list_.size(); ++i) {
        cap_apply(static_cast<int>(i));
        // Each snapshot lasts a sixtieth of a second, which need not be a whole number of samples,
        // so the remainder carries over. At 22050 Hz a step is 367.5 samples: the first pulls 367
        // and leaves 0.5, the second reaches 368 and leaves 0. Without the carry the sound would
        // drift ahead of the frames.
        const double x = frac + rate / 60.0;
        const auto n = static_cast<int>(std::floor(x));
        frac = x - n;
        frame.resize(2 * static_cast<size_t>(n));
        mixer->pull(frame.data(), n, rate);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // cap_ is cleared and loses its mixer pointer before mixer.reset(), so it is not left
        // pointing at a destroyed object.
        clear_side(cap_);
        cap_.mixer = nullptr;
    }
    // The mixer was given the trace and dump handles, so it is destroyed before they are closed.
    mixer.reset();
    output_close(trace);
    output_close(dump);
    for (float& v : samples) v *= volume;
    const bool ok = write_wav16(path, samples, rate, 2);
    // A failed CSV is reported here but leaves ok unchanged: the return value speaks for the WAV
    // alone.
    if (!write_csv(path)) {
        std::fprintf(stderr, "sound: could not write the .csv beside %s\n", path.c_str());
        output_failed();
    }
    if (text) *text += effects_summary();
    return ok;
}

std::string DriveSound::effects_summary() const {
    std::string out;
    // The negated test also turns away a NaN volume, which a plain <= 0 would let through.
    if (!race_loaded_ || !(se_volume.load() > 0)) return out;
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    appendf(out,
            "; effects x%.2f: loop steps rev %llu brake %llu slip %llu wall %llu, one-shots valve %llu backfire %llu "
            "gyap %llu crash6 %llu crash5 %llu crash4 %llu crash %llu",
            static_cast<double>(se_volume.load()), u(se.loop_steps[0]), u(se.loop_steps[1]), u(se.loop_steps[2]),
            u(se.loop_steps[3]), u(se.one_shots[0]), u(se.one_shots[1]), u(se.one_shots[2]), u(se.one_shots[3]),
            u(se.one_shots[4]), u(se.one_shots[5]), u(se.one_shots[6]));
    appendf(out, "; engine misfire pops %d, shift events %d; reverb (tunnel) steps %llu", engine.pops,
            engine.shift_events, u(reverb_steps_));
    if (cars_loaded_) out += "; other cars: " + cars.summary();
    return out;
}

}  // namespace vl::audio
