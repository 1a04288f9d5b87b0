// The sound service's command layer: commands become voices of one mixer; effects, loops and the one
// music voice are kept up to date block by block, the music streamed into the mixer in chunks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sys_sound.h"

namespace vl::audio {

namespace {

constexpr uint32_t kStreamBytes = 2822400;  // the music voice's ring: 14.7 s of 48 kHz stereo
// Divides evenly by the 16-bit frame size for one to eight channels, so a full chunk doesn't split
// a frame.
constexpr uint32_t kChunkBytes = 705600;    // a quarter of it per chunk
constexpr double kBlockMs = 5.333;          // one block of 256 samples at 48 kHz
constexpr size_t kLoopEntries = 256;

}  // namespace

// The outer steps are about 3.5 dB down and up; level 2 and unknown levels leave the music
// unchanged.
float bgm_level_gain(int level) {
    switch (level) {
        case 0: return 0.0f;
        case 1: return 0.66834390f;
        case 3: return 1.4962357f;
        default: return 1.0f;
    }
}

SysSound::Mixer::Mixer(qvox::Mixer& mixer) : mixer_(mixer) {
    // Voices are bounded by the mixer, so these never grow on the audio thread.
    se_.reserve(qvox::kVoices);
    loops_.reserve(kLoopEntries);
}

// The pointer refers into `loops_` and holds only until a loop is added or removed.
const SysSound::Mixer::Voice* SysSound::Mixer::loop(int number) const {
    for (const auto& [n, v] : loops_)
        if (n == number) return &v;
    return nullptr;
}

// A voice without a mixer id is simply reset, so callers needn't check first.
void SysSound::Mixer::free_voice(Voice& voice) {
    if (voice.id >= 0) mixer_.release(voice.id);
    voice = Voice{};
}

// `volume` remembers what was last sent, so the calls made for every block reach the mixer only
// when the gain has changed.
void SysSound::Mixer::send_volume(Voice& voice, float volume) {
    if (voice.id < 0 || volume == voice.volume) return;
    mixer_.set_volume(voice.id, volume);
    voice.volume = volume;
}

float SysSound::Mixer::bgm_volume() const {
    return bgm_.tone ? music_gain_ * level_gain_ * fade_gain_ * tone_gain(*bgm_.tone) : 0.0f;
}

void SysSound::Mixer::start(Voice& voice, const Cmd& cmd, bool stream) {
    // The old voice goes first, so a command without a playable tone still silences what was
    // sounding.
    free_voice(voice);
    if (!cmd.tone || cmd.tone->channels == 0) return;
    const int id = mixer_.acquire();
    if (id < 0) return;
    bool ok;
    if (stream) {
        char name[112];
        std::snprintf(name, sizeof name, "BGM/%.95s 0", cmd.name.c_str());
        ok = mixer_.submit_stream(id, *cmd.tone, kStreamBytes, name, cmd.tone);
    } else {
        ok = mixer_.submit(id, *cmd.tone, cmd.name, cmd.tone);
    }
    // On failure the acquired voice is returned and `voice.id` stays negative, which is how apply
    // recognizes an effect that did not start.
    if (!ok) {
        mixer_.release(id);
        return;
    }
    voice.id = id;
    voice.tone = cmd.tone;
    const float volume = stream ? bgm_volume() : ui_gain_ * tone_gain(*cmd.tone);
    // The volume is set before playback begins, so that the first block is already at the right
    // gain.
    mixer_.set_volume(id, volume);
    voice.volume = volume;
    const int channels = std::min<int>(cmd.tone->channels, 8);
    if (stream) {
        mixer_.set_fx_volume(id, 0);
        for (int c = 0; c < channels; ++c) mixer_.set_speakers(id, c, cmd.gains[c]);
        mixer_.set_pitch(id, qvox::nu_pitch(0));
        // Streaming starts from the beginning of the tone. The call to stream_fill below queues
        // the first chunks and starts playback itself, once there is data to play.
        queued_ = 0;
        chunk_pending_ = false;
        stream_ended_ = false;
        stream_playing_ = false;
        stream_fill();
    } else {
        for (int c = 0; c < channels; ++c) mixer_.set_speakers(id, c, cmd.gains[c]);
        mixer_.set_fx_volume(id, 0);
        mixer_.play(id);
    }
}

void SysSound::Mixer::apply(const Cmd& cmd) {
    switch (cmd.kind) {
        case 0:
            se_.push_back(Voice{});
            start(se_.back(), cmd, false);
            if (se_.back().id < 0) se_.pop_back();
            break;
        case 1: {
            auto at = std::lower_bound(loops_.begin(), loops_.end(), cmd.number,
                                       [](const std::pair<int, Voice>& e, int n) { return e.first < n; });
            // `loops_` stays sorted by number. A number already present is reused, so starting it
            // again replaces its sound instead of adding a second one.
            if (at == loops_.end() || at->first != cmd.number) at = loops_.insert(at, {cmd.number, Voice{}});
            start(at->second, cmd, false);
            break;
        }
        case 2:
            for (auto it = loops_.begin(); it != loops_.end(); ++it)
                if (it->first == cmd.number) {
                    free_voice(it->second);
                    loops_.erase(it);
                    break;
                }
            break;
        case 3:
            // New music cancels a fade left over from the previous piece and starts at full fade
            // gain.
            fade_gain_ = 1.0f;
            fade_step_ = 0;
            fade_blocks_ = 0;
            start(bgm_, cmd, true);
            break;
        case 4: {
            if (bgm_.id < 0) break;
            // 1000 ms is 187 whole blocks. Less than one block stops the music at once, even
            // during a fade, while a longer request leaves a running fade as it is.
            const int blocks = static_cast<int>(std::trunc(cmd.ms / kBlockMs));
            if (blocks < 1) {
                free_voice(bgm_);
                fade_blocks_ = 0;
                fade_step_ = 0;
            } else if (fade_blocks_ < 1) {
                fade_blocks_ = blocks;
                // The step starts from the current gain and would bring it to zero after `blocks`
                // blocks.
                fade_step_ = -fade_gain_ / static_cast<float>(blocks);
            }
            break;
        }
        case 6:
            // Only the factor is stored; the next before_block sends it, and it stays in force for
            // later music.
            level_gain_ = bgm_level_gain(cmd.number);
            break;
        default:
            break;
    }
}

// Frees finished voices and sends changed gains before the block is mixed, so commands and new
// gains are heard from that block on.
void SysSound::Mixer::before_block() {
    for (size_t i = 0; i < se_.size();) {
        Voice& v = se_[i];
        if (v.id >= 0 && mixer_.finished(v.id)) {
            free_voice(v);
            // The next effect moves into position i, so the index doesn't advance here.
            se_.erase(se_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (v.tone) send_volume(v, ui_gain_ * tone_gain(*v.tone));
        ++i;
    }
    for (auto& [number, v] : loops_) {
        if (v.id < 0) continue;
        if (mixer_.finished(v.id))
            free_voice(v);
        else if (v.tone)
            send_volume(v, ui_gain_ * tone_gain(*v.tone));
    }
    if (bgm_.id >= 0) {
        send_volume(bgm_, bgm_volume());
        if (mixer_.finished(bgm_.id)) free_voice(bgm_);
    }
}

void SysSound::Mixer::after_block() {
    if (fade_blocks_ > 0) {
        // Music that ended by itself during the fade leaves nothing to lower, so the fade is
        // dropped.
        if (bgm_.id < 0) {
            fade_blocks_ = 0;
            fade_step_ = 0;
        } else {
            --fade_blocks_;
            fade_gain_ += fade_step_;
            if (fade_blocks_ == 0) {
                // The last step releases the voice without sending a volume, so rounding in the
                // repeated additions cannot leave a faint remainder.
                free_voice(bgm_);
                fade_step_ = 0;
            } else {
                send_volume(bgm_, bgm_volume());
            }
        }
    }
    stream_fill();
}

// Hands over chunks until the ring has no room for the next one or the stream has ended. It runs
// once at the start and then after every block.
void SysSound::Mixer::stream_fill() {
    while (bgm_.id >= 0 && bgm_.tone && !stream_ended_) {
        const Tone& t = *bgm_.tone;
        const bool loops = t.loop && t.loop_start < t.loop_end;
        const uint64_t frame_bytes = 2ull * t.channels;
        // Looping music ends at the loop end, so anything after it is not played. An empty or
        // reversed loop range is treated as no loop.
        const uint64_t end = (loops ? t.loop_end : t.frames()) * frame_bytes;
        if (!chunk_pending_) {
            if (queued_ >= end) {  // nothing left to hand over (a damaged tone): the stream has ended
                stream_ended_ = true;
                return;
            }
            chunk_start_ = queued_;
            // A stereo tone of 200000 frames without a loop is 800000 bytes: one chunk of 705600,
            // then one of 94400 that carries flag 2.
            chunk_len_ = static_cast<uint32_t>(std::min<uint64_t>(end - queued_, kChunkBytes));
            queued_ += chunk_len_;
            chunk_flags_ = 0;
            if (queued_ >= end) {
                if (loops) {
                    // After the loop end, reading continues at the loop start, so looping music
                    // never sets `stream_ended_`.
                    queued_ = static_cast<uint32_t>(t.loop_start * frame_bytes);
                    chunk_flags_ = 1;
                } else {
                    chunk_flags_ = 2;
                }
            }
            // `queued_` has already moved on, so a chunk that doesn't fit yet is kept and offered
            // again after a later block; working it out anew would skip its data.
            chunk_pending_ = true;
        }
        if (mixer_.stream_writable(bgm_.id) < chunk_len_) return;
        if (mixer_.add_stream(bgm_.id, t, chunk_start_, chunk_len_, chunk_flags_) == 0) return;
        chunk_pending_ = false;
        if (!stream_playing_) {
            mixer_.play(bgm_.id);
            stream_playing_ = true;
        }
        if (chunk_flags_ == 2) stream_ended_ = true;
    }
}

void SysSound::Mixer::render(float* out, int frames, int rate, float ui_gain, float music_gain, qvox::BlockFn block) {
    // The gains are stored because before_block and after_block run inside the pull and read them
    // there.
    ui_gain_ = ui_gain;
    music_gain_ = music_gain;
    auto before = [this, block](uint64_t sample) {
        // Voices are updated first and the caller's `block` runs after that, both ahead of mixing
        // the block.
        before_block();
        block(sample);
    };
    auto after = [this](uint64_t) { after_block(); };
    mixer_.pull(out, frames, rate, qvox::BlockFn::of(before), qvox::BlockFn::of(after));
}

}  // namespace vl::audio
