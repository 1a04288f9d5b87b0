/*
 * Resolves sound requests to tones, tracks by frame number which music and loops are on, and mixes
 * the result into stereo buffers. Request methods update that bookkeeping and hand a Cmd to push,
 * which stamps it with the frame and queues it while a device is attached; pull or pull_paused
 * later drains the queue. Changing music takes two steps: bgm notes the next piece and starts a
 * fade, and set_clock, called as frames advance, starts that piece when the fade's end frame
 * arrives. Where both locks are held, render_mutex_ is taken before mutex.
 */
#include "audio/sys_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "audio/drive_sound.h"
#include "audio/sound_tables.h"
#include "base/switches.h"
#include "data/folders.h"

namespace vl::audio {

namespace {

// The switch is read on the first call and kept, so changing it later in the run has no effect.
bool sound_log() {
    static const bool on = switch_set("VL_SOUND_LOG");
    return on;
}

// A NaN or infinite gain becomes silence, since multiplying by it would spoil every sample of the
// buffer.
float clean_gain(float g) { return std::isfinite(g) ? g : 0.0f; }

std::string sound_folder() { return game_root() + "/data/sound"; }

}  // namespace

SysSound& sys_sound() {
    static SysSound* service = new SysSound;  // never destroyed: other threads may use it at exit
    return *service;
}

// Each command layer takes a reference to its mixer, so the class must declare each mixer before
// its layer: members are built in declaration order.
SysSound::SysSound()
    : main_mixer_(std::make_unique<qvox::Mixer>()),
      main_sys_(std::make_unique<Mixer>(*main_mixer_)),
      pause_mixer_(std::make_unique<qvox::Mixer>()),
      pause_sys_(std::make_unique<Mixer>(*pause_mixer_)) {}

SysSound::~SysSound() = default;

void SysSound::log_line(const char* format, ...) {
    if (!sound_log()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Two caches work here: whole banks, and single tones per bank. A missing tone is cached as null,
// so it is reported once and later requests fail quietly.
std::shared_ptr<const Tone> SysSound::tone(int bank, int number) {
    if (bank < 0 || bank > 7 || number < 0) return nullptr;
    auto& cache = tones[bank];
    if (auto it = cache.find(number); it != cache.end()) return it->second;
    auto loaded = banks.find(bank);
    if (loaded == banks.end()) {
        // The bank is entered before its file is read, so a file that fails to load is not tried
        // again for each tone.
        loaded = banks.emplace(bank, NubBank{}).first;
        std::string error;
        if (!nub_load(sound_folder() + "/" + bank_name(bank) + ".nub", "", loaded->second, &error))
            std::fprintf(stderr, "sound: %s\n", error.c_str());
    }
    std::shared_ptr<const Tone> result;
    const NubBank& b = loaded->second;
    if (static_cast<size_t>(number) < b.tones.size())
        result = std::make_shared<const Tone>(b.tones[number]);
    else
        std::fprintf(stderr, "sound: no tone %d in bank %s\n", number, bank_name(bank));
    cache[number] = result;
    return result;
}

// A music file supplies only its first tone. Failures are cached as null and take a place in the
// load order like any other piece.
std::shared_ptr<const Tone> SysSound::bgm_tone(int id) {
    if (auto it = bgm_tones.find(id); it != bgm_tones.end()) return it->second;
    NubBank bank;
    std::string error;
    std::shared_ptr<const Tone> result;
    const bool ok = nub_load(sound_folder() + "/BGM/" + bgm_file(id) + ".nub", "", bank, &error);
    if (ok && !bank.tones.empty())
        result = std::make_shared<const Tone>(std::move(bank.tones.front()));
    else
        std::fprintf(stderr, "sound: BGM %d %s: %s\n", id, bgm_file(id).c_str(),
                     ok || error.empty() ? "no tone" : error.c_str());
    bgm_tones[id] = result;
    bgm_loaded.push_back(id);
    // Evicts by load order, not by last use: after loading 5, 6, 7 and 8, piece 5 goes even if it
    // was just requested. A queued command that shares the tone keeps it alive.
    while (bgm_loaded.size() > 3) {
        bgm_tones.erase(bgm_loaded.front());
        bgm_loaded.pop_front();
    }
    return result;
}

// Fills gains[channel][speaker] and returns 1 for the configured speaker layout or 0 for the plain
// stereo one. Channels beyond the eighth get no gains, and a tone without channels leaves the
// table at zero.
int SysSound::layout_speakers(const Tone& t, bool stream, float gains[8][6]) {
    for (int c = 0; c < 8; ++c)
        for (int s = 0; s < 6; ++s) gains[c][s] = 0;
    if (t.channels == 0) return 0;
    const int n = std::min<int>(t.channels, 8);
    // The configuration is read when first needed. A failed attempt also counts as tried, so the
    // file is not reopened for each sound.
    if (arcade_layout && !speakers_tried) {
        auto layout = std::make_unique<Nu3d>();
        if (layout->load_speakers(sound_folder() + "/config.bin"))
            speakers = std::move(layout);
        else
            std::fprintf(stderr,
                         "sound: no output modes in data/sound/config.bin: the menus' sounds in the stereo layout\n");
        speakers_tried = true;
    }
    if (arcade_layout && speakers) {
        if (stream)
            speakers->speakers_stream(n, t.pan, t.width, t.center, gains);
        else
            speakers->speakers_voice(n, t.pan, t.width, t.spread, t.center, gains);
        return 1;
    }
    if (n == 1) {
        gains[0][0] = gains[0][1] = 1.0f;
    } else if (n == 2) {
        gains[0][0] = 1.0f;
        gains[1][1] = 1.0f;
    } else {
        // Each side's gains sum to 1: with 4 channels, every channel adds 0.25 to left and right.
        for (int c = 0; c < n; ++c) gains[c][0] = gains[c][1] = 1.0f / static_cast<float>(n);
    }
    return 0;
}

void SysSound::push(Cmd cmd) {
    cmd.clock = clock;
    // Only the kinds that start a tone need gains. They are worked out before the lock is taken,
    // because the first layout may read a file.
    if ((cmd.kind == 0 || cmd.kind == 1 || cmd.kind == 3) && cmd.tone)
        cmd.laid_out = layout_speakers(*cmd.tone, cmd.kind == 3, cmd.gains);
    if (recording) record.push_back(cmd);
    // Without a device nothing drains the queue, so commands are not kept for one; recording above
    // works either way.
    if (device_attached.load()) {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back(std::move(cmd));
    }
}

void SysSound::se(int number, int bank) {
    if (!enabled) return;
    log_line("sound: frame %d se %s %d\n", clock, bank_name(bank), number);
    auto t = tone(bank, number);
    if (!t) return;
    ++se_count;
    Cmd cmd;
    cmd.kind = 0;
    cmd.tone = std::move(t);
    cmd.name = std::string(bank_name(bank)) + " " + std::to_string(number);
    push(std::move(cmd));
}

void SysSound::se_loop(int number, int loop, int bank) {
    if (!enabled) return;
    // A loop number that is already on ignores the request, even for another tone; it must be
    // stopped first.
    if (auto it = loops.find(loop); it != loops.end() && it->second) return;
    log_line("sound: frame %d loop %d: %s %d\n", clock, loop, bank_name(bank), number);
    auto t = tone(bank, number);
    if (!t) return;
    // Marked as on only once the tone is found, so a failed start leaves the number free.
    loops[loop] = true;
    ++loop_count;
    Cmd cmd;
    cmd.kind = 1;
    cmd.number = loop;
    cmd.tone = std::move(t);
    cmd.name = std::string(bank_name(bank)) + " " + std::to_string(number);
    push(std::move(cmd));
}

void SysSound::se_loop_stop(int loop) {
    if (!enabled) return;
    log_line("sound: frame %d loop %d off\n", clock, loop);
    loops[loop] = false;
    Cmd cmd;
    cmd.kind = 2;
    cmd.number = loop;
    push(std::move(cmd));
}

void SysSound::bgm_level(int level) {
    if (!enabled) return;
    if (level < 0 || level > 3) level = 2;
    // Compared after the range check, so level 7 while at level 2 queues nothing.
    if (level == music_level) return;
    music_level = level;
    log_line("sound: frame %d bgm level %d\n", clock, level);
    Cmd cmd;
    cmd.kind = 6;
    cmd.number = level;
    push(std::move(cmd));
}

void SysSound::bgm(int id, int fade_ms) {
    if (!enabled || id == -1) return;
    log_line("sound: frame %d playBGM(%d, %d), playing %d\n", clock, id, fade_ms, playing_bgm);
    // Tested before the range check, which would refuse this id. playing_bgm is cleared at once
    // although the stream may still be fading, so a piece requested during that fade starts
    // immediately.
    if (id == kBgmNone) {
        playing_bgm = -1;
        stream_fade(fade_ms);
        return;
    }
    if (id < 0 || id > 139) {
        std::fprintf(stderr, "sound: playBGM(%d): %s\n", id, id == kBgmRandom ? "BGM_RANDOM cannot set" : "no such BGM");
        return;
    }
    if (playing_bgm == -1) {
        stream_start(id);
        // If the tone could not be loaded, nothing counts as playing and the next request starts
        // directly instead of waiting for a fade.
        playing_bgm = streaming ? id : -1;
        return;
    }
    if (id == playing_bgm) return;
    // Only one piece can wait: a request for yet another piece during the fade replaces it.
    next_bgm = id;
    stream_fade(fade_ms);
}

// Unlike a request for no music, this leaves playing_bgm set until set_clock finds the stream
// over.
void SysSound::bgm_stop(int fade_ms) {
    if (!enabled) return;
    stream_fade(fade_ms);
}

void SysSound::stream_fade(int ms) {
    if (!streaming) return;
    // Rounds up to whole frames at 60 per second: 500 ms gives 30, 510 ms gives 31 and 1 ms gives
    // 1. The 64-bit product cannot overflow.
    const int64_t frames = ms > 0 ? (static_cast<int64_t>(ms) * 60 + 999) / 1000 : 0;
    if (frames > 0) {
        const int64_t end = std::min<int64_t>(clock + frames, INT32_MAX);
        // A running fade can only be shortened. With its end at frame 130, a 60-frame fade asked
        // for at frame 110 would end at 170 and is dropped, while a 10-frame one ends at 120 and
        // takes over.
        if (fade_end >= 0 && end >= fade_end) return;
        fade_end = static_cast<int>(end);
    } else {
        streaming = false;
    }
    log_line("sound: frame %d bgm fade %d ms\n", clock, ms);
    Cmd cmd;
    cmd.kind = 4;
    cmd.ms = std::max(ms, 0);
    push(std::move(cmd));
}

void SysSound::stream_start(int id) {
    auto t = bgm_tone(id);
    streaming = t != nullptr;
    // Clears the previous piece's fade end; otherwise set_clock would count the new stream as
    // finished at that frame.
    fade_end = -1;
    if (!t) return;
    ++bgm_count;
    log_line("sound: frame %d bgm %d %s (%s) starts\n", clock, id, bgm_file(id).c_str(), bgm_title(id).c_str());
    Cmd cmd;
    cmd.kind = 3;
    cmd.tone = std::move(t);
    cmd.name = bgm_file(id);
    push(std::move(cmd));
}

void SysSound::set_clock(int frame) {
    if (!enabled) return;
    // A repeated frame does nothing. The max_clock test lets the very first call through even for
    // frame 0, which equals the initial clock.
    if (frame == clock && max_clock >= 0) return;
    clock = frame;
    max_clock = std::max(max_clock, frame);
    if (streaming) {
        // The stream goes on while no fade is set or its end frame is still ahead.
        if (fade_end < 0 || frame < fade_end) return;
        streaming = false;
    }
    if (next_bgm >= 0) {
        const int id = next_bgm;
        // Cleared before starting, so a piece that fails to load is not tried again on every
        // frame.
        next_bgm = -1;
        stream_start(id);
        playing_bgm = streaming ? id : -1;
    } else {
        playing_bgm = -1;
    }
}

// Gives a new or departing device a clean start: queued commands are dropped and both mixers
// replaced, so no old voice carries over.
void SysSound::attach_device(bool attached) {
    // Build the new mixers before taking the locks, and let the old ones go after releasing them.
    auto main_mixer = std::make_unique<qvox::Mixer>();
    auto main_sys = std::make_unique<Mixer>(*main_mixer);
    auto pause_mixer = std::make_unique<qvox::Mixer>();
    auto pause_sys = std::make_unique<Mixer>(*pause_mixer);
    std::vector<Cmd> dropped;
    {
        std::lock_guard<std::mutex> render(render_mutex_);
        std::lock_guard<std::mutex> queue(mutex);
        device_attached = attached;
        // The dropped commands release their tones after both locks are gone, which keeps the time
        // the audio thread is shut out short. Reserving the old capacity spares push from
        // regrowing the queue under its lock.
        dropped.swap(pending);
        pending.reserve(dropped.capacity());
        applying_.clear();
        std::swap(main_sys_, main_sys);
        std::swap(main_mixer_, main_mixer);
        // Changes together with the main mixer; the engine is handed both, so it can tell a new
        // mixer from the old one.
        ++generation_;
        std::swap(pause_sys_, pause_sys);
        std::swap(pause_mixer_, pause_mixer);
    }
    // The command layers refer to their mixers: destroy them first.
    main_sys.reset();
    pause_sys.reset();
}

void SysSound::take_pending() {
    std::unique_lock<std::mutex> queue(mutex, std::try_to_lock);
    if (!queue.owns_lock()) {
        deferred_buffers_.fetch_add(1);
        return;
    }
    // The swap takes the whole queue without copying and gives the emptied vector's storage back
    // to the main thread. applying_ must be empty here, or commands already applied would be
    // queued again.
    applying_.swap(pending);
    gains_.ui = clean_gain(se_gain * se_user);
    gains_.music = clean_gain(bgm_gain * bgm_user);
    gains_.master = clean_gain(master_gain);
}

void SysSound::pull(float* out, int frames, int rate, DriveSound* engine) {
    std::unique_lock<std::mutex> render(render_mutex_, std::try_to_lock);
    if (!render.owns_lock()) {
        // The buffer holds two interleaved channels, hence 2 * frames samples. Queued commands
        // stay untouched for a later buffer.
        std::fill(out, out + 2 * static_cast<size_t>(std::max(frames, 0)), 0.0f);
        silent_buffers_.fetch_add(1);
        return;
    }
    take_pending();
    for (const Cmd& cmd : applying_) main_sys_->apply(cmd);
    applying_.clear();

    struct Hook {
        DriveSound* engine;
        qvox::Mixer* mixer;
        uint64_t generation;
        void operator()(uint64_t sample) const { engine->device_block(*mixer, generation, sample); }
    } hook{engine, main_mixer_.get(), generation_.load()};
    main_sys_->render(out, frames, rate, gains_.ui, gains_.music, engine ? qvox::BlockFn::of(hook) : qvox::BlockFn{});

    // Effects started during a pause live in the pause mixer, so they are mixed in here until they
    // finish after play resumes.
    if (pause_sys_->has_effects()) {
        pause_out_.resize(2 * static_cast<size_t>(frames));
        pause_sys_->render(pause_out_.data(), frames, rate, gains_.ui, 0.0f);
        for (int i = 0; i < 2 * frames; ++i) out[i] += pause_out_[i];
    }
    for (int i = 0; i < 2 * frames; ++i) out[i] *= gains_.master;
    // The engine receives the finished buffer, with the master gain already applied.
    if (engine) engine->device_out(out, frames);
}

// The main mixer is not rendered here, so its voices stay where they were until pull runs again.
void SysSound::pull_paused(float* out, int frames, int rate) {
    std::fill(out, out + 2 * static_cast<size_t>(std::max(frames, 0)), 0.0f);
    std::unique_lock<std::mutex> render(render_mutex_, std::try_to_lock);
    if (!render.owns_lock()) {
        silent_buffers_.fetch_add(1);
        return;
    }
    {
        std::unique_lock<std::mutex> queue(mutex, std::try_to_lock);
        if (queue.owns_lock()) {
            // Effects play through the pause mixer now; everything else keeps its place in the queue.
            size_t kept = 0;
            // Compacts the queue in place, in order: kinds 0, 4, 0, 1 leave 4 and 1 in the first
            // two slots and kept at 2. A command already in its slot is only counted, which avoids
            // moving it onto itself.
            for (size_t i = 0; i < pending.size(); ++i) {
                if (pending[i].kind == 0)
                    pause_sys_->apply(pending[i]);
                else if (kept != i)
                    pending[kept++] = std::move(pending[i]);
                else
                    ++kept;
            }
            pending.resize(kept);
            gains_.ui = clean_gain(se_gain * se_user);
            gains_.music = clean_gain(bgm_gain * bgm_user);
            gains_.master = clean_gain(master_gain);
        } else {
            deferred_buffers_.fetch_add(1);
        }
    }
    if (!pause_sys_->has_effects()) return;
    pause_sys_->render(out, frames, rate, gains_.ui, 0.0f);
    for (int i = 0; i < 2 * frames; ++i) out[i] *= gains_.master;
}

void SysSound::device_detach(DriveSound* engine) {
    if (!engine) return;
    // Waits for a buffer in progress to finish, so the engine is not detached in the middle of a
    // render.
    std::lock_guard<std::mutex> render(render_mutex_);
    engine->device_detach(*main_mixer_, generation_.load());
}

// The counts cover requests whose tone was found, whether or not a device was attached to play
// them.
std::string SysSound::summary() const {
    char text[160];
    std::snprintf(text, sizeof text, "ui sound: %llu SE, %llu SE loops, %llu BGM starts (SE x%.2f, BGM x%.3f)",
                  static_cast<unsigned long long>(se_count), static_cast<unsigned long long>(loop_count),
                  static_cast<unsigned long long>(bgm_count), se_gain, bgm_gain);
    return text;
}

}  // namespace vl::audio
