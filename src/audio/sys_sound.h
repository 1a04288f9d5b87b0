// The process-wide sound service: every menu sound effect, looping effect and piece of music goes through
// it, and the race's car sound reaches the output through it. Requests run on the main thread: the first
// request for a tone reads its bank there, then each request only queues a command. The audio callback
// takes the queued commands at the start of a buffer, applies them to the voice mixer and renders.
//
// The audio thread never waits for the main thread: it only try-locks. When the queue is busy the commands
// wait for the next buffer; when the mixers are being rebuilt the buffer is silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/nub.h"
#include "audio/panning.h"

namespace vl::audio {

class DriveSound;

class SysSound {
public:
    struct Cmd {
        uint8_t kind = 0;  // 0 se, 1 loop, 2 loop off, 3 BGM start, 4 BGM fade, 5 race snapshot, 6 BGM level
        int clock = 0;
        int number = -1;
        int ms = 0;
        int race = -1;
        std::shared_ptr<const Tone> tone;
        std::string name;
        int laid_out = 0;
        float gains[8][6] = {};
    };

    // Turns commands into operations on one voice mixer and keeps its voices up to date block by block.
    class Mixer {
    public:
        struct Voice {
            int id = -1;
            std::shared_ptr<const Tone> tone;
            float volume = -1;
        };

        explicit Mixer(qvox::Mixer& mixer);
        void apply(const Cmd& cmd);
        // `block` receives each block's first sample number before the block is rendered.
        void render(float* out, int frames, int rate, float ui_gain, float music_gain, qvox::BlockFn block = {});

        bool has_effects() const { return !se_.empty(); }
        const std::vector<Voice>& effects() const { return se_; }
        const Voice* loop(int number) const;
        const Voice& bgm() const { return bgm_; }
        int fade_blocks() const { return fade_blocks_; }
        float fade_gain() const { return fade_gain_; }
        float level_gain() const { return level_gain_; }
        bool stream_ended() const { return stream_ended_; }

    private:
        void start(Voice& voice, const Cmd& cmd, bool stream);
        void stream_fill();
        void before_block();
        void after_block();
        void free_voice(Voice& voice);
        void send_volume(Voice& voice, float volume);
        float bgm_volume() const;

        qvox::Mixer& mixer_;
        std::vector<Voice> se_;
        std::vector<std::pair<int, Voice>> loops_;  // by loop number
        Voice bgm_;
        int fade_blocks_ = 0;
        float fade_gain_ = 1, fade_step_ = 0;
        float ui_gain_ = 1, music_gain_ = 1, level_gain_ = 1;
        uint32_t queued_ = 0, chunk_start_ = 0, chunk_len_ = 0;
        int chunk_flags_ = 0;
        bool chunk_pending_ = false, stream_ended_ = false, stream_playing_ = false;
    };

    SysSound();
    ~SysSound();
    SysSound(const SysSound&) = delete;
    SysSound& operator=(const SysSound&) = delete;

    // Requests (main thread; nothing happens while `enabled` is false).
    void se(int tone, int bank);
    void se_loop(int tone, int loop, int bank);
    void se_loop_stop(int loop);
    void bgm(int id, int fade_ms);  // 0..139 music, 140 none, -1 ignored
    void bgm_stop(int fade_ms);
    void bgm_level(int level);  // 0..3, anything else 2
    void set_clock(int frame);

    // Lookups (main thread).
    std::shared_ptr<const Tone> tone(int bank, int tone);
    std::shared_ptr<const Tone> bgm_tone(int id);
    int layout_speakers(const Tone& tone, bool stream, float gains[8][6]);
    void push(Cmd cmd);
    void stream_start(int id);
    void stream_fade(int ms);

    // Device side.
    void attach_device(bool attached);                                 // main or device thread
    void pull(float* out, int frames, int rate, DriveSound* engine);   // audio thread
    void pull_paused(float* out, int frames, int rate);                // audio thread
    void device_detach(DriveSound* engine);                            // main thread

    std::string summary() const;

    // Offline capture (main thread).
    int race_add(std::shared_ptr<DriveSound> engine);
    void race_step(int index, int frame, uint32_t snapshot);
    void render(std::vector<float>& out, int rate, int from, int to);

    // Buffers the audio thread rendered as silence because the mixers were being rebuilt, and buffers whose
    // commands waited because the queue was busy.
    uint64_t silent_buffers() const { return silent_buffers_.load(); }
    uint64_t deferred_buffers() const { return deferred_buffers_.load(); }
    uint64_t generation() const { return generation_.load(); }
    // The main mixer pair; only for a caller that holds no device (tests, offline tools).
    qvox::Mixer& main_mixer() { return *main_mixer_; }
    Mixer& main_sys() { return *main_sys_; }
    Mixer& pause_sys() { return *pause_sys_; }

    bool enabled = true;
    bool flow_clock = false;
    bool recording = false;
    bool arcade_layout = true;
    std::atomic<bool> device_attached{false};
    std::unique_ptr<Nu3d> speakers;
    bool speakers_tried = false;
    // Gains: written by other subsystems while they hold `mutex`.
    float master_gain = 1.0f;
    float se_gain = 1.0f;
    float bgm_gain = 0.6005f;
    float bgm_user = 1.0f;
    float se_user = 1.0f;
    int clock = 0;
    int max_clock = -1;
    int music_level = 2;
    int playing_bgm = -1;
    int next_bgm = -1;
    bool streaming = false;
    int fade_end = -1;
    std::map<int, NubBank> banks;
    std::map<int, std::shared_ptr<const Tone>> tones[8];
    std::map<int, std::shared_ptr<const Tone>> bgm_tones;
    std::deque<int> bgm_loaded;
    std::map<int, bool> loops;
    std::vector<Cmd> record;
    std::vector<std::shared_ptr<DriveSound>> races;
    // Guards `pending` and the gain fields; held by its users only to move a command or write a gain.
    std::mutex mutex;
    std::vector<Cmd> pending;
    uint64_t se_count = 0, loop_count = 0, bgm_count = 0;

private:
    struct Gains {
        float ui = 1, music = 0.6005f, master = 1;
    };
    void take_pending();
    void log_line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Guards the mixers and everything below that the audio thread uses. The audio thread only try-locks it.
    std::mutex render_mutex_;
    std::unique_ptr<qvox::Mixer> main_mixer_;
    std::unique_ptr<Mixer> main_sys_;
    std::unique_ptr<qvox::Mixer> pause_mixer_;
    std::unique_ptr<Mixer> pause_sys_;
    std::atomic<uint64_t> generation_{1};
    std::vector<Cmd> applying_;    // commands taken from `pending`, applied on the audio thread
    std::vector<float> pause_out_; // the pause mixer's share of a buffer
    Gains gains_;                  // the gains of the last buffer that could read them
    std::atomic<uint64_t> silent_buffers_{0}, deferred_buffers_{0};
};

// The process-wide sound service, made on first use and never destroyed.
SysSound& sys_sound();

// The music level's gain: 0 silent, 1 at -3.5 dB, 2 unity, 3 at +3.5 dB; other levels count as 2.
float bgm_level_gain(int level);

}  // namespace vl::audio
