/*
 * Turns each game step of a drive into a snapshot of voice commands and plays the snapshots on a
 * mixer. step() runs the engine, effect and car models and queues the result; device_block() takes
 * snapshots off the queue at 60 per second of sound, and apply() turns them into voices, volumes,
 * pitches and filters. The queue, the flags and the voices are guarded by mutex_, so the game side
 * never touches live voices but asks for their release. A capture keeps its own list of snapshots
 * and plays them on a second set of voices. setup() must succeed before step() does anything, and
 * it uses files read ahead by prefetch() when they are still current.
 */
#include "audio/drive_sound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <regex>

#include "audio/filters.h"
#include "audio/mixer.h"
#include "base/bytes.h"
#include "base/switches.h"
#include "data/car_path.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/workers.h"

namespace vl::audio {

namespace {

// Atomic because apply() reads the gains while mutex_ does not cover their writers.
std::atomic<float> g_user_engine{1.0f};
std::atomic<float> g_user_effects{1.0f};

// The sound files read ahead for the next race.
std::mutex g_files_m;
// Signals the end of a read-ahead. g_files and g_files_loading are touched only under g_files_m.
std::condition_variable g_files_cv;
std::unique_ptr<DriveSoundFiles> g_files;
bool g_files_loading = false;

float clamp01(float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0

bool fx_clamped() {
    // The switch is read once, at the first use.
    static const bool clamped = !switch_is("VL_FX_CLAMP", "off");
    return clamped;
}

// Converts hundredths of a decibel to a linear factor: 0 gives 1, -2000 gives 0.1. Below -9999 the
// result is exactly 0, which is what the -10000 of a muted step relies on.
float mb_gain(int mb) { return mb < -9999 ? 0.0f : std::pow(10.0f, static_cast<float>(mb) / 2000.0f); }

// The stem of a sample name: after the last '/' or '\', before the last '.'.
std::string stem_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string s = slash == std::string::npos ? name : name.substr(slash + 1);
    // Searched after the folders are cut off, so a dot in a folder name does not shorten the stem.
    const size_t dot = s.find_last_of('.');
    if (dot != std::string::npos) s.resize(dot);
    return s;
}

// The first number after `key` in the car's "_Specification.lua" file, -1 when none.
int spec_number(const std::string& model, const char* pattern) {
    if (model.empty()) return -1;
    // The prefix is added only when missing, so "ABC" and "PLC_ABC" read the same sheet.
    const std::string name = model.rfind("PLC_", 0) == 0 ? model : "PLC_" + model;
    const std::vector<uint8_t> bytes = read_file(car_sheet_path(name));
    if (bytes.empty()) return -1;
    const std::string text(bytes.begin(), bytes.end());
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return -1;
    const std::string digits = m[1].str();
    int v = -1;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return r.ec == std::errc() ? v : -1;  // a number beyond int range counts as absent
}

}  // namespace

void set_race_user_gains(float engine, float effects) {
    // Both gains are kept within 0 to 1; the next snapshot applied picks them up.
    g_user_engine = clamp01(engine);
    g_user_effects = clamp01(effects);
}
float race_engine_gain() { return g_user_engine; }
float race_effects_gain() { return g_user_effects; }

std::unique_ptr<DriveSoundFiles> load_drive_sound_files() {
    auto f = std::make_unique<DriveSoundFiles>();
    // Taken before reading, so that files changed during the load leave this set marked as
    // outdated.
    f->generation = game_files_generation();
    const std::string dir = game_root() + "/data/sound";
    // The tables and the engine bank are required: a failure returns early with `error` set and
    // engine_loaded still false. The other banks are optional and only leave their own flag off.
    if (!emtis_load(dir, f->tables, &f->error)) return f;
    if (!nub_load(dir + "/ENGINE.nub", "", f->engine, &f->error)) return f;
    f->engine_loaded = true;
    f->race_loaded = nub_load(dir + "/RACE.nub", "", f->race);
    f->cars_loaded = f->cars.load(dir);
    f->misfire_loaded = nub_load(dir + "/MISSFIRE.nub", "", f->misfire);
    f->fx_preset = DriveSound::config_fx_preset(dir + "/config.bin");
    return f;
}

void DriveSound::prefetch() {
    // Without workers nothing is read ahead, and setup() loads the files itself.
    if (worker_count() <= 0) return;
    {
        std::lock_guard<std::mutex> lock(g_files_m);
        // At most one load runs at a time, and a set that is still current is not read again.
        if (g_files_loading || (g_files && g_files->generation == game_files_generation())) return;
        g_files_loading = true;
    }
    run_async([] {
        auto files = load_drive_sound_files();
        // Declared outside the lock so that the replaced set is freed after the lock is gone and
        // does not hold up a waiting setup().
        std::unique_ptr<DriveSoundFiles> old;
        {
            std::lock_guard<std::mutex> lock(g_files_m);
            old = std::move(g_files);
            g_files = std::move(files);
            g_files_loading = false;
        }
        g_files_cv.notify_all();
    });
}

void DriveSound::await_prefetch() {
    std::unique_lock<std::mutex> lock(g_files_m);
    // Returns at once when no load is under way.
    g_files_cv.wait(lock, [] { return !g_files_loading; });
}

int DriveSound::engine_sound_of(const std::string& model) { return spec_number(model, R"(EngineSound\s*=\s*(\d+))"); }

int DriveSound::valve_type_of(const std::string& model) {
    return spec_number(model, R"(BlowDryOffSound\s*=\s*(\d+))");
}

int DriveSound::tune_level_of(const uint8_t* record, size_t length) {
    // 56 bytes cover both reads below: the byte at 52 and the four bytes from 36.
    if (!record || length < 56) return -1;
    if (record[52] == 0) return 4;
    int32_t power;
    // Copied byte by byte because the record need not be aligned for an int32_t.
    std::memcpy(&power, record + 36, 4);
    return std::clamp(power, 0, 9);
}

int DriveSound::config_fx_preset(const std::string& path) {
    constexpr int kDefault = 7;
    const std::vector<uint8_t> b = read_file(path);
    // The fixed header fields reach up to byte 40, so the size check covers them all.
    if (b.size() < 72 || std::memcmp(b.data(), "nusc", 4) != 0) return kDefault;
    const int32_t count = i32_at(b, 24);
    const uint32_t a = static_cast<uint32_t>(i32_at(b, 28));
    if (count <= 0 || a == 0) return kDefault;
    // The sum is made in 64 bits so that a large offset cannot wrap round. An index lying beyond
    // the end of the file reads as 0, the first table entry.
    const int32_t h = uint64_t{a} + 12 > b.size() ? 0 : i32_at(b, uint64_t{a} + 8);
    if (h < 0) return kDefault;
    const int32_t presets = i32_at(b, 32);
    const uint32_t table = static_cast<uint32_t>(i32_at(b, 36));
    if (h >= presets || table == 0) return kDefault;
    // Entries are 16 bytes long and begin with the preset: a table at 256 and index 3 give byte
    // 304.
    const uint64_t at = uint64_t{table} + 16 * static_cast<uint64_t>(h);
    // A table cut off before the entry gives preset 0, not the default.
    if (b.size() < at + 4) return 0;
    const int32_t p = i32_at(b, at);
    return p < 9 ? p : kDefault;
}

bool DriveSound::setup(int engine_sound, int tune_level, int rate, std::string* error) {
    // The files are taken over once; later calls only set the engine up again and reset the state.
    if (!files_taken_) {
        std::unique_ptr<DriveSoundFiles> files;
        {
            std::unique_lock<std::mutex> lock(g_files_m);
            // Waiting for a load under way avoids reading the same files twice.
            g_files_cv.wait(lock, [] { return !g_files_loading; });
            if (g_files && g_files->generation == game_files_generation()) files = std::move(g_files);
            // Drops an outdated set as well, as nobody else would use it.
            g_files.reset();
        }
        if (!files) files = load_drive_sound_files();
        if (!files->engine_loaded) {
            if (error) *error = files->error;
            return false;
        }
        tables_ = std::move(files->tables);
        engine_bank_ = std::move(files->engine);
        race_bank_ = std::move(files->race);
        misfire_bank_ = std::move(files->misfire);
        // Assigning the loaded cars overwrites the whole object, so the switches already chosen
        // are saved and put back.
        const bool keep_arcade = arcade;
        const bool doppler = cars.doppler, pan = cars.pan, filters = cars.filters;
        cars = std::move(files->cars);
        cars.arcade = keep_arcade;
        cars.doppler = doppler;
        cars.pan = pan;
        cars.filters = filters;
        race_loaded_ = files->race_loaded;
        cars_loaded_ = files->cars_loaded;
        fx_preset = files->fx_preset;
        // -1 marks a slot without a tone. Tones are matched by sample name, without folder and
        // extension.
        misfire_tones_.fill(-1);
        if (files->misfire_loaded)
            for (size_t i = 0; i < misfire_tones_.size() && i < tables_.f58_names.size(); ++i)
                misfire_tones_[i] = misfire_bank_.find(stem_of(tables_.f58_names[i]));
        // Set only after success, so a failed load is tried again at the next call.
        files_taken_ = true;
    }
    {
        // Stops step() and the playing of snapshots while the engine is rebuilt. If the engine's
        // setup fails, the sound stays stopped.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    if (!engine.setup(tables_, engine_bank_, engine_sound, tune_level, error)) return false;

    std::lock_guard<std::mutex> lock(mutex_);
    engine_sound_ = engine_sound;
    tune_level_ = tune_level;
    rate_ = rate < 1 ? 48000 : rate;
    cars.restart();
    stage_.clear();
    stage_toggle_ = false;
    queue_.clear();
    // The live voices belong to the audio side, so the next device_block() is asked to release
    // them and to restart its clock.
    release_asked_ = true;
    rebase_asked_ = true;
    cap_list_.clear();
    cap_samples_ = 0;
    cap_frac_ = 0;
    csv_.clear();
    cap_restart_ = false;
    started_ = false;
    throttle_ = 0;
    flowing_ = false;
    log_reverb_ = false;
    log_loop_tone_.fill(-1);
    log_car_on_.fill(false);
    running_ = true;
    return true;
}

bool DriveSound::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void DriveSound::set_arcade(bool on) {
    arcade = on;
    // The cars keep a copy of the switch, so both must change together.
    cars.arcade = on;
    if (!on || !cars.nu3d.loaded || !switch_set("VL_SOUND_LOG")) return;
    for (float spread : {0.0f, 0.5f, 1.0f}) {
        float g4[1][4] = {};
        cars.nu3d.arcade_voice(1, 0, 0, spread, 0, g4);
        std::fprintf(stderr, "sound: arcade layout, a 2D voice of spread %.1f: %.6f / %.6f, FX bus %.6f / %.6f\n",
                     spread, g4[0][0], g4[0][1], g4[0][2], g4[0][3]);
    }
}

void DriveSound::step(uint32_t frame, const SeMyCar& car, float input_throttle, const CarSoundFrame* others) {
    if (!running()) return;
    uint32_t flags = car.flags;
    // The engine starts on flag 1 or on the first throttle input. In the second case the flag is
    // added for this step, so that the start sounds the same.
    if (!started_) {
        if (flags & 1u)
            started_ = true;
        else if (input_throttle > 0) {
            started_ = true;
            flags |= 1u;
        }
    }
    // Flag 1 opens the throttle and flag 2 closes it; with neither, the last value stays.
    if (flags & 1u)
        throttle_ = 1.0f;
    else if (flags & 2u)
        throttle_ = 0.0f;

    engine.update(EngineSound::rpm_from_se(car.se_rpm), trunc_i32(car.speed), throttle_,
                  static_cast<int32_t>(flags & 12u));

    Snapshot s;
    for (auto& l : s.loops) l = SePlayer::LoopCmd{};
    for (int i = 0; i < kEngineVoices; ++i) {
        const auto& v = engine.voices[static_cast<size_t>(i)];
        s.engine_mb[static_cast<size_t>(i)] = v.mb;
        s.engine_ct[static_cast<size_t>(i)] = v.ct;
        s.engine_tone[static_cast<size_t>(i)] = v.tone;
    }
    if (car.has_effects) {
        SePlayer::Step st = se.step(car.effects);
        s.loops = st.loops;
        s.one_shots = std::move(st.one_shots);
    }
    // A negative tone means the engine had no pop in this step.
    if (engine.pop_tone >= 0) {
        s.misfire_slot = engine.pop_tone;
        s.misfire_mb = engine.pop_mb;
    }
    if (others && others->listener_valid && cars_loaded_) s.cars = cars.step(*others);
    // The models above have already run, so sounds continue from the right place when muting ends;
    // only their output is silenced here.
    if (muted) {
        s.engine_mb.fill(-10000);
        for (auto& l : s.loops) l.volume = 0;
        for (auto& c : s.cars) c.volume = 0;
        s.one_shots.clear();
        s.misfire_slot = -1;
    }
    // Added after the muting, so these sounds are heard in a muted step too. They alternate
    // between slots 7 and 8, which lets one ring on while the next begins.
    for (const StageSe& st : stage_) {
        SePlayer::OneShot one;
        one.slot = stage_toggle_ ? 8 : 7;
        stage_toggle_ = !stage_toggle_;
        one.tone = st.tone;
        one.volume = st.volume;
        s.one_shots.push_back(one);
    }
    stage_.clear();
    s.reverb = sound_fx && tunnel && !muted;
    if (s.reverb) ++reverb_steps_;
    s.frame = frame;
    log_step(s);

    uint64_t before = 0, samples = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(s);
        // The oldest snapshots go first, which keeps the sound close to the current picture.
        while (queue_.size() > kQueueKept) {
            queue_.pop_front();
            ++stats_.dropped;
        }
        if (capture) {
            before = cap_samples_;
            // The fraction is carried over so that the capture does not drift: 44100 gives 735
            // samples per step, while 22050 gives 367 and 368 in turn.
            const double x = cap_frac_ + rate_ / 60.0;
            samples = static_cast<uint64_t>(std::floor(x));
            cap_frac_ = x - std::floor(x);
            cap_samples_ += samples;
        }
    }
    if (capture) {
        // Set after the queue has its copy, so only the capture carries the mark; the live side is
        // told through release_asked_.
        s.restart = cap_restart_;
        cap_restart_ = false;
        // The row must be written before the snapshot is moved into the list.
        csv_row(s, car, input_throttle, before, samples);
        cap_list_.push_back(std::move(s));
    }
}

void DriveSound::restart() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
    }
    // Uses the sound and tune level of the last setup(); the files are not read again.
    engine.setup(tables_, engine_bank_, engine_sound_, tune_level_);
    started_ = false;
    throttle_ = 0;
    cars.restart();
    stage_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    // Snapshots from before the restart must not play after it.
    queue_.clear();
    release_asked_ = true;
    cap_restart_ = true;
}

// Waits for the next step(); a restart or a new setup drops it.
void DriveSound::stage_se(int tone, float vol) { stage_.push_back({tone, vol}); }

float DriveSound::speakers_2d(const Tone& tone, float gains[][6]) const {
    // Eight is the number of rows the caller's gain table has. A tone without channels returns 0
    // and leaves the gains unset.
    const int channels = std::min<int>(tone.channels, 8);
    if (channels <= 0) return 0;
    if (arcade && cars.nu3d.loaded) return cars.nu3d.speakers_voice(channels, tone.pan, tone.width, tone.spread,
                                                                     tone.center, gains);
    // Plain layout: mono goes to both front speakers in full, stereo goes straight through, and
    // more channels share evenly, so four give 0.25 each.
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < 6; ++s) gains[c][s] = 0;
    if (channels == 1) {
        gains[0][0] = gains[0][1] = 1.0f;
    } else if (channels == 2) {
        gains[0][0] = 1.0f;
        gains[1][1] = 1.0f;
    } else {
        for (int c = 0; c < channels; ++c) gains[c][0] = gains[c][1] = 1.0f / static_cast<float>(channels);
    }
    return 1.0f;
}

// ---- audio side ----

void DriveSound::device_block(qvox::Mixer& mixer, uint64_t generation, uint64_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The generation is compared too, because a rebuilt mixer can have the same address.
    if (live_.mixer != &mixer || live_.generation != generation) {
        // A new mixer (or a rebuilt one): the old voices are gone with it.
        clear_side(live_);
        live_.mixer = &mixer;
        live_.generation = generation;
        // The reverb preset is given once to each new mixer.
        mixer.set_reverb(nufx::frvb_preset(fx_preset));
        rebase_asked_ = true;
        // The voice ids were just forgotten, so there is nothing left to release in this mixer.
        release_asked_ = false;
    } else if (release_asked_) {
        release_side(live_);
        release_asked_ = false;
    }
    ++stats_.blocks;
    // Releases asked for have been done by now, so a stopped drive still falls silent.
    if (!running_) return;
    if (rebase_asked_) {
        // Restarts the clock at the present position, so the time before it is not played as a
        // backlog.
        live_.next = position;
        live_.frac = 0;
        // The next step is not due yet; the voices go on with their last settings.
        rebase_asked_ = false;
    } else if (position < live_.next) {
        return;
    }
    // A long block can cover several steps, and each one due is played in turn.
    while (position >= live_.next) {
        // Skips old snapshots when the queue has grown too long, which limits the delay between
        // picture and sound.
        while (queue_.size() > kQueueAtBlock) {
            queue_.pop_front();
            ++stats_.dropped;
        }
        if (!queue_.empty()) {
            apply(live_, queue_.front());
            queue_.pop_front();
            flowing_ = true;
        } else if (flowing_) {
            ++stats_.frames_without;
        }
        ++stats_.frames_played;
        // Counts in the capture's rate and converts to mixer positions. At 44100, 735 samples
        // become kRate / 60 positions; the fraction is kept for the next step.
        const double x = live_.frac + rate_ / 60.0;
        const double whole = std::floor(x);
        live_.frac = x - whole;
        live_.next += static_cast<uint64_t>(whole) * qvox::kRate / static_cast<uint64_t>(rate_);
    }
}

void DriveSound::device_out(const float* samples, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_.mixer || frames <= 0 || !samples) return;
    // The samples are stereo pairs, so peak and clipping are counted per channel value.
    for (int i = 0; i < 2 * frames; ++i) {
        const float m = std::fabs(samples[i]);
        if (m > stats_.peak) stats_.peak = m;
        if (m > 1.0f) ++stats_.clipped;
    }
    stats_.samples_out += static_cast<uint64_t>(frames);
}

void DriveSound::device_detach(qvox::Mixer& mixer, uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A late call for a mixer already replaced must not stop the voices of the new one.
    if (live_.mixer != &mixer || live_.generation != generation) return;
    // Calls into the mixer, which must therefore still exist here.
    release_side(live_);
    clear_side(live_);
    live_.mixer = nullptr;
    live_.generation = 0;
}

DriveSound::Stats DriveSound::device_stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Stats s = stats_;
    s.queued = queue_.size();
    return s;
}

const qvox::Mixer* DriveSound::live_mixer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.mixer;
}

uint64_t DriveSound::live_generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.generation;
}

void DriveSound::cap_begin(qvox::Mixer& mixer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgets the voices of an earlier capture without calling its mixer, which may be gone.
    clear_side(cap_);
    cap_.mixer = &mixer;
    mixer.set_reverb(nufx::frvb_preset(fx_preset));
}

void DriveSound::cap_apply(int index) {
    if (index < 0 || static_cast<size_t>(index) >= cap_list_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cap_.mixer) return;
    const Snapshot& s = cap_list_[static_cast<size_t>(index)];
    // Matches the live side, where a restart also releases every voice before the next snapshot.
    if (s.restart) release_side(cap_);
    // Only affects logging: skipped one-shots are reported for the capture and not for the live
    // sound.
    on_capture_side_ = true;
    apply(cap_, s);
    on_capture_side_ = false;
}

// ---- applying a snapshot ----

bool DriveSound::busy(const Side& side, int slot) const {
    // A slot out of range, such as -1, means there is nothing to wait for.
    if (slot < 0 || slot >= kOneVoices) return false;
    const Voice& v = side.ones[static_cast<size_t>(slot)];
    return v.id >= 0 && side.mixer->playing(v.id);
}

// The callers hold mutex_, so nothing called from here may lock it again. In each group the
// parameters are set before play, so that a voice starts with the right volume and pitch.
void DriveSound::apply(Side& side, const Snapshot& snap) {
    if (!side.mixer) return;
    qvox::Mixer& mixer = *side.mixer;
    const float user_engine = g_user_engine.load();
    const float user_effects = g_user_effects.load();
    const float se_gain = se_volume.load();

    // Finished voices are given back first, which makes their ids free for the sounds started
    // below.
    for (Voice& v : side.ones)
        if (v.id >= 0 && mixer.finished(v.id)) off(side, v);
    if (side.misfire.id >= 0 && mixer.finished(side.misfire.id)) off(side, side.misfire);

    for (size_t i = 0; i < side.engine.size(); ++i) {
        Voice& v = side.engine[i];
        // An engine voice is started once and then only changes volume and pitch, so the loop runs
        // on without a break.
        if (v.id < 0 && snap.engine_tone[i] >= 0) key_on(side, v, engine_bank_, "ENGINE", snap.engine_tone[i], true);
        if (v.id < 0) continue;
        const float vol = mb_gain(snap.engine_mb[i]) * tone_gain(v.bank->tones[static_cast<size_t>(v.tone)]) *
                          user_engine;
        params(side, v, vol, qvox::nu_pitch(static_cast<float>(snap.engine_ct[i])), nullptr, snap.reverb, 0, 1, 1);
        if (!mixer.playing(v.id)) mixer.play(v.id);
    }

    if (race_loaded_ && se_gain > 0) {
        for (size_t i = 0; i < side.loops.size(); ++i) {
            const SePlayer::LoopCmd& c = snap.loops[i];
            Voice& v = side.loops[i];
            // Written as a negated comparison so that a NaN volume also switches the loop off.
            if (c.tone < 0 || !(c.volume > 0)) {
                off(side, v);
                continue;
            }
            // Only a new tone restarts the loop; the same tone just gets new parameters.
            const bool fresh = v.id < 0 || v.tone != c.tone;
            if (fresh && !key_on(side, v, race_bank_, "RACE", c.tone, true)) continue;
            const float vol = tone_gain(race_bank_.tones[static_cast<size_t>(v.tone)]) * c.volume * se_gain * user_effects;
            params(side, v, vol, qvox::nu_pitch(static_cast<float>(c.pitch)), nullptr, snap.reverb, c.fx_db, c.lpf,
                   c.hpf);
            if (fresh) mixer.play(v.id);
        }
        for (const SePlayer::OneShot& o : snap.one_shots) {
            if (o.tone < 0 || o.slot < 0 || o.slot >= kOneVoices) continue;
            // A one-shot can name two slots, and it is left out while either is still playing.
            if (busy(side, o.busy[0]) || busy(side, o.busy[1])) {
                if (on_capture_side_ && switch_set("VL_SOUND_LOG"))
                    std::fprintf(stderr, "sound: race %u one-busy RACE %d\n", snap.frame, o.tone);
                continue;
            }
            Voice& v = side.ones[static_cast<size_t>(o.slot)];
            if (!key_on(side, v, race_bank_, "RACE", o.tone, false)) continue;
            // Kept because a one-shot comes in a single snapshot, while its parameters are
            // refreshed in all that follow.
            v.volume = o.volume;
            v.pitch = o.pitch;
            const float vol = o.volume * tone_gain(race_bank_.tones[static_cast<size_t>(v.tone)]) * se_gain * user_effects;
            params(side, v, vol, qvox::nu_pitch(static_cast<float>(o.pitch)), nullptr, snap.reverb, 0, 1, 1);
            mixer.play(v.id);
        }
        // Lets changes of the user's gains and of the reverb reach one-shots that are already
        // sounding.
        for (Voice& v : side.ones) {
            if (v.id < 0 || !mixer.playing(v.id)) continue;
            const float vol = v.volume * tone_gain(v.bank->tones[static_cast<size_t>(v.tone)]) * se_gain * user_effects;
            params(side, v, vol, qvox::nu_pitch(static_cast<float>(v.pitch)), nullptr, snap.reverb, 0, 1, 1);
        }
    }

    if (cars_loaded_ && se_gain > 0) {
        for (size_t i = 0; i < side.cars.size(); ++i) {
            const SePlayer::LoopCmd& c = snap.cars[i];
            if (c.tone < 0) continue;
            Voice& v = side.cars[i];
            // The first kRivals voices play from the rival bank, the rest from the other cars'
            // bank.
            const bool rival = i < CarVoices::kRivals;
            const NubBank& bank = rival ? cars.rivalcar : cars.othercar;
            const bool fresh = v.id < 0 || v.tone != c.tone;
            if (fresh && !key_on(side, v, bank, rival ? "RIVALCAR" : "OTHERCAR", c.tone, true)) continue;
            float cents = static_cast<float>(c.pitch);
            // The ratio is added as cents: 2 adds 1200 and 0.5 takes 1200 away. Zero and negative
            // ratios are skipped, as they have no logarithm.
            if (c.ratio > 0 && c.ratio != 1.0f) cents += 1200.0f * std::log2(c.ratio);
            const float vol = c.volume * tone_gain(bank.tones[static_cast<size_t>(v.tone)]) * se_gain * user_engine;
            params(side, v, vol, qvox::nu_pitch(cents), c.has_gains ? c.gains : nullptr, snap.reverb, c.fx_db, c.lpf,
                   c.hpf);
            if (fresh) mixer.play(v.id);
        }
    }

    Voice& m = side.misfire;
    const int slot = snap.misfire_slot;
    if (slot >= 0 && slot < 8 && misfire_tones_[static_cast<size_t>(slot)] >= 0) {
        // There is one misfire voice, so a new pop cuts off the one before.
        if (key_on(side, m, misfire_bank_, "MISSFIRE", misfire_tones_[static_cast<size_t>(slot)], false)) {
            m.volume = mb_gain(snap.misfire_mb);
            params(side, m, m.volume * tone_gain(misfire_bank_.tones[static_cast<size_t>(m.tone)]) * user_engine, 1.0f,
                   nullptr, snap.reverb, 0, 1, 1);
            mixer.play(m.id);
        }
    } else if (m.id >= 0 && mixer.playing(m.id)) {
        // With no new pop, the one still sounding follows the user's gain and the reverb at its
        // stored volume.
        params(side, m, m.volume * tone_gain(misfire_bank_.tones[static_cast<size_t>(m.tone)]) * user_engine, 1.0f,
               nullptr, snap.reverb, 0, 1, 1);
    }
}

bool DriveSound::key_on(Side& side, Voice& voice, const NubBank& bank, const char* bank_name, int tone, bool loop) {
    // The old sound is released first, so after a failure the voice is empty and not still on the
    // old tone.
    off(side, voice);
    if (!side.mixer || tone < 0 || static_cast<size_t>(tone) >= bank.tones.size()) return false;
    qvox::Mixer& mixer = *side.mixer;
    const int id = mixer.acquire();
    if (id < 0) return false;
    char name[64];
    std::snprintf(name, sizeof name, "%s %d", bank_name, tone);
    // Passes shared ownership of this object, which holds the banks, along with the tone. It is
    // null when the object is not held by a shared_ptr.
    if (!mixer.submit(id, bank.tones[static_cast<size_t>(tone)], name, weak_from_this().lock())) {
        // Without this the id would stay taken with no voice left to release it.
        mixer.release(id);
        return false;
    }
    voice.id = id;
    voice.tone = tone;
    // Points at a member bank, so a bank must not be replaced while a voice uses it.
    voice.bank = &bank;
    voice.loop = loop;
    return true;
}

void DriveSound::params(Side& side, Voice& voice, float vol, float pitch_ratio, const float* gains, bool fx,
                        float fx_db_add, float lpf, float hpf) {
    if (voice.id < 0 || !side.mixer) return;
    qvox::Mixer& mixer = *side.mixer;
    const Tone& tone = voice.bank->tones[static_cast<size_t>(voice.tone)];
    mixer.set_volume(voice.id, vol);
    mixer.set_pitch(voice.id, pitch_ratio);
    // The tone's own send and the extra one add up in decibels before the change to a linear
    // factor.
    float send = sound_fx && fx ? SePlayer::db_lin(tone.fx_db + fx_db_add) : 0.0f;
    if (fx_clamped()) send = std::min(send, 1.0f);
    mixer.set_fx_volume(voice.id, send);
    if (sound_fx) {
        const qvox::Mixer::Voice* mv = mixer.voice(voice.id);
        // A voice once filtered keeps getting its values, so that 1 and 1 can open the filter
        // again.
        if (lpf < 1 || hpf < 1 || (mv && mv->filtered)) mixer.set_lhpf(voice.id, lpf, hpf);
    }
    const int channels = std::min<int>(tone.channels, 8);
    float g[8][6] = {};
    if (gains) {
        // Given gains hold one set of six speakers, which is used for every channel of the tone.
        for (int c = 0; c < channels; ++c) std::memcpy(g[c], gains, sizeof g[c]);
    } else {
        speakers_2d(tone, g);
    }
    for (int c = 0; c < channels; ++c) mixer.set_speakers(voice.id, c, g[c]);
}

// Only forgets the voices and never calls the mixer, so it also works when the old mixer is gone.
// Use release_side() first when the mixer is still there.
void DriveSound::clear_side(Side& side) {
    for (Voice& v : side.engine) v = Voice{};
    for (Voice& v : side.loops) v = Voice{};
    for (Voice& v : side.ones) v = Voice{};
    for (Voice& v : side.cars) v = Voice{};
    side.misfire = Voice{};
}

void DriveSound::release_side(Side& side) {
    if (!side.mixer) return;
    for (Voice& v : side.engine) off(side, v);
    for (Voice& v : side.loops) off(side, v);
    for (Voice& v : side.ones) off(side, v);
    for (Voice& v : side.cars) off(side, v);
    off(side, side.misfire);
}

// Does no harm on an empty voice, so callers need not check first.
void DriveSound::off(Side& side, Voice& voice) {
    if (voice.id >= 0 && side.mixer) side.mixer->release(voice.id);
    voice = Voice{};
}

}  // namespace vl::audio
