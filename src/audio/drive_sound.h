// The sound of one race: the player car's engine (synthesised from the engine tables and the ENGINE bank),
// the RACE bank's loops and one-shots, misfire pops from MISSFIRE, stage sounds and the other cars' voices.
// Once per logic frame the game thread turns the logic's sound records into one self-contained snapshot of
// everything that should sound; the audio thread applies the snapshots at the logic's own pace, one per
// 1/60 s of mixed samples, to voices of the sound service's mixer. The same snapshots can be kept and
// rendered offline into a WAV file with a per-frame CSV beside it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "audio/engine_tables.h"
#include "audio/nub.h"
#include "audio/other_voices.h"
#include "audio/race_se.h"

namespace vl::audio {

namespace qvox {
class Mixer;
}

// Everything the race sound reads from "<game root>/data/sound", loaded once per game folder.
struct DriveSoundFiles {
    EmtisTables tables;
    NubBank engine, race, misfire;
    CarVoices cars;
    int fx_preset = 7;
    bool engine_loaded = false, race_loaded = false, cars_loaded = false, misfire_loaded = false;
    std::string error;
    uint32_t generation = 0;
};

// Reads the race sound files of the current game folder (on a worker or on the caller's thread).
std::unique_ptr<DriveSoundFiles> load_drive_sound_files();

class DriveSound : public std::enable_shared_from_this<DriveSound> {
public:
    static constexpr int kEngineVoices = EngineSound::kVoices;
    static constexpr int kLoopVoices = SePlayer::kLoops;
    static constexpr int kOneVoices = 9;
    static constexpr int kCarVoices = CarVoices::kEntries;
    static constexpr size_t kQueueKept = 16;  // game side
    static constexpr size_t kQueueAtBlock = 4;

    struct Stats {
        uint64_t samples_out = 0;
        uint64_t blocks = 0;  // mixer blocks seen while bound
        uint64_t frames_played = 0;
        uint64_t frames_without = 0;  // frames played while no snapshot was waiting
        uint64_t dropped = 0;
        uint64_t clipped = 0;  // samples above full scale
        float peak = 0;
        size_t queued = 0;
    };

    struct Snapshot {
        std::array<int, kEngineVoices> engine_mb{};
        std::array<int, kEngineVoices> engine_ct{};
        std::array<int, kEngineVoices> engine_tone{};
        std::array<SePlayer::LoopCmd, kLoopVoices> loops{};
        std::vector<SePlayer::OneShot> one_shots;
        std::array<SePlayer::LoopCmd, kCarVoices> cars{};  // 0..2 rivals (RIVALCAR), 3..7 traffic (OTHERCAR)
        int misfire_slot = -1;
        int misfire_mb = -10000;
        bool reverb = false, restart = false;
        uint32_t frame = 0;
    };

    struct Voice {
        int id = -1;  // mixer voice
        int tone = -1;
        const NubBank* bank = nullptr;
        float volume = 0;  // kept for one-shots and the misfire
        int pitch = 0;     // cents, kept for one-shots
        bool loop = false;
    };

    struct Side {
        qvox::Mixer* mixer = nullptr;
        uint64_t generation = 0;
        std::array<Voice, kEngineVoices> engine{};
        std::array<Voice, kLoopVoices> loops{};
        std::array<Voice, kOneVoices> ones{};
        std::array<Voice, kCarVoices> cars{};
        Voice misfire{};
        uint64_t next = 0;  // next snapshot position, mixer samples
        double frac = 0;
    };

    // Settings from the bridge. The atomics are read on the audio thread.
    std::atomic<bool> sound_fx{true};
    bool tunnel = false;  // set before each step: the car is in a reverb zone
    std::atomic<bool> arcade{false};
    bool muted = false;  // set before each step
    std::atomic<int> fx_preset{7};
    float volume = 1.0f;  // the capture's gain
    std::atomic<float> se_volume{1.0f};
    bool capture = false;

    // The race's parts, valid after a successful setup.
    CarVoices cars;
    SePlayer se;
    EngineSound engine;

    // Starts loading the sound files on the worker pool, unless there are no workers, a load runs, or the
    // cache holds the files of the current game folder.
    static void prefetch();
    // Returns once no prefetch load is running (setup waits the same way before it takes the cache).
    static void await_prefetch();
    // The car's EngineSound and BlowDryOffSound numbers, -1 when absent.
    static int engine_sound_of(const std::string& model);
    static int valve_type_of(const std::string& model);
    // The tune level from the race configuration record: -1 when absent or short, 4 off the card, else 0..9.
    static int tune_level_of(const uint8_t* record, size_t length);
    // The effect-reverb preset of config.bin (0..8, default 7).
    static int config_fx_preset(const std::string& path);

    // Game thread.
    bool setup(int engine_sound, int tune_level, int rate, std::string* error = nullptr);
    void set_arcade(bool on);
    void step(uint32_t frame, const SeMyCar& car, float input_throttle, const CarSoundFrame* cars);
    void restart();
    void stage_se(int tone, float volume);
    // The 2D gains of each of a tone's channels (six each, up to 8 channels).
    float speakers_2d(const Tone& tone, float gains[][6]) const;
    bool running() const;
    bool race_loaded() const { return race_loaded_; }
    bool cars_loaded() const { return cars_loaded_; }
    const std::array<int, 8>& misfire_tones() const { return misfire_tones_; }
    uint64_t reverb_steps() const { return reverb_steps_; }

    // Audio thread.
    // Before each mixer block, with the mixer's generation and the block's first sample.
    void device_block(qvox::Mixer& mixer, uint64_t generation, uint64_t position);
    // The final interleaved stereo output of one device buffer.
    void device_out(const float* samples, int frames);
    // The mixer is going away: release and forget the live side when it is bound to it.
    void device_detach(qvox::Mixer& mixer, uint64_t generation);
    Stats device_stats() const;
    // Which mixer and generation the live side is bound to (null when none).
    const qvox::Mixer* live_mixer() const;
    uint64_t live_generation() const;
    // The voices in use, for diagnostics; the live side only while no audio thread runs.
    const Side& live_side() const { return live_; }
    const Side& capture_side() const { return cap_; }

    // Offline capture (game thread, after the race).
    void cap_begin(qvox::Mixer& mixer);
    void cap_apply(int index);
    const std::vector<Snapshot>& captured() const { return cap_list_; }
    // Renders the kept snapshots into a 16-bit stereo WAV at the output rate and the CSV beside it; `text`
    // (when given) gets the effects summary appended. The WAV writer's result.
    bool write_capture(const std::string& path, std::string* text = nullptr);
    // The per-frame CSV to `path` with its extension replaced by ".csv".
    bool write_csv(const std::string& path) const;
    std::string effects_summary() const;
    const std::string& csv() const { return csv_; }

private:
    struct StageSe {
        int tone;
        float volume;
    };

    void apply(Side& side, const Snapshot& snap);
    bool key_on(Side& side, Voice& voice, const NubBank& bank, const char* bank_name, int tone, bool loop);
    void params(Side& side, Voice& voice, float volume, float pitch_ratio, const float* gains, bool fx,
                float fx_db_add, float lpf, float hpf);
    void clear_side(Side& side);
    void release_side(Side& side);
    void off(Side& side, Voice& voice);
    bool busy(const Side& side, int slot) const;
    void log_step(const Snapshot& snap);
    void csv_row(const Snapshot& snap, const SeMyCar& car, float input_throttle, uint64_t before, uint64_t samples);

    // Taken from the sound files at the first setup.
    EmtisTables tables_;
    NubBank engine_bank_, race_bank_, misfire_bank_;
    bool race_loaded_ = false, cars_loaded_ = false, files_taken_ = false;
    std::array<int, 8> misfire_tones_{-1, -1, -1, -1, -1, -1, -1, -1};

    std::vector<StageSe> stage_;
    bool stage_toggle_ = false;
    int engine_sound_ = -1, tune_level_ = -1;
    bool started_ = false;
    float throttle_ = 0;
    uint64_t reverb_steps_ = 0;

    // Shared with the audio thread, under mutex_.
    mutable std::mutex mutex_;
    bool running_ = false;
    int rate_ = 48000;
    std::deque<Snapshot> queue_;
    Stats stats_;
    bool flowing_ = false;
    bool release_asked_ = false, rebase_asked_ = false;
    Side live_;

    // Capture (game thread).
    Side cap_;
    bool on_capture_side_ = false;  // apply runs for the capture side (its busy skips are logged)
    std::vector<Snapshot> cap_list_;
    uint64_t cap_samples_ = 0;
    double cap_frac_ = 0;
    std::string csv_;
    bool cap_restart_ = false;

    // Log memory (game thread).
    bool log_reverb_ = false;
    std::array<int, kLoopVoices> log_loop_tone_{-1, -1, -1, -1, -1, -1};
    std::array<bool, kCarVoices> log_car_on_{};
};

// The race sound's engine and car-effect gains, each clamped to 0..1 (NaN counts as 0); read atomically by
// the audio thread.
void set_race_user_gains(float engine, float effects);
float race_engine_gain();
float race_effects_gain();

}  // namespace vl::audio
