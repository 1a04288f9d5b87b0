// The player car's engine sound: 16 looping voices of the ENGINE bank in five groups, each voice faded in
// and out over its engine-speed window with a pitch that follows the engine speed; the group levels are
// shaped by throttle edges and shift events (envelopes and transients), low- and high-speed boosts, road
// speed and random misfires. The race car sound binds it per race (`setup`), calls `update` once per logic
// frame and plays each voice's `tone`, `mb` and `ct` and the frame's pop itself. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "audio/engine_tables.h"
#include "audio/nub.h"

namespace vl::audio {

class EngineSound {
public:
    static constexpr int kVoices = 16;

    struct Voice {
        int32_t tone = -1;               // ENGINE bank tone, -1 none
        const Window* window = nullptr;  // inside the tables
        int32_t wv = 0;                  // level from the window, 0..the group's full level
        int32_t mb = -10000;             // attenuation, hundredths of a decibel
        int32_t fq = 0;                  // pitch, 16.16 ratio
        int32_t ct = 0;                  // pitch, cents
        double pos = 0;                  // playback position in tone frames (render)
        float gain = 0;                  // linear gain at the end of the last rendered block (render)
        bool active = false;             // plays (render)
    };

    // Attack, then decay, then a release stage that never ends; a stage runs while its rate is not 0.
    struct Envelope {
        float value = 0, release_target = 0, release_rate = 0, decay_target = 0, decay_rate = 0,
              attack_target = 0, attack_rate = 0;
        // 0 moving, 1 the attack ended, 2 the decay ended, 3 at the release target.
        int step();
    };

    // Two legs; ends (inactive) when the second leg ends.
    struct Transient {
        bool active = false;
        float value = 0, second_target = 0, second_rate = 0, first_target = 0, first_rate = 0;
        // 3 when the second leg ended, else 0.
        int step();
    };

    EngineSound();

    // Binds to the tables and the ENGINE bank (both must outlive the binding) for an engine sound number
    // and tune level 0..9. A failure on the numbers changes nothing; a failure on a tone leaves the object
    // partly bound, not to be updated or rendered until a later setup succeeds.
    bool setup(const EmtisTables& tables, const NubBank& bank, int engine_sound, int tune_level,
               std::string* error = nullptr);
    void reset();
    // One logic frame: rpm engine speed, road speed, throttle 0..1, flags bit 2 the first shift kind and bit
    // 3 the second. True on the frame that ends a shift event. Allocates nothing.
    bool update(int32_t rpm, int32_t speed, float throttle, int32_t flags);

    static int32_t rpm_from_se(double se_rpm);
    static float load_curve(float throttle);

    // Adds the active voices, mixed to mono, to out[0..frames) at the output rate.
    void render(float* out, int frames, int rate);
    static void render_voices(std::span<Voice> voices, const NubBank& bank, float* out, int frames, int rate,
                              float* send = nullptr);

    // The level dynamics, called by update; public for the driver's diagnostics and for tests.
    float ed(int k) const;
    void start_transient(Transient& t, float start, float first_scale, float first_target, float second_scale,
                         float second_target, const Curve& first_curve, const Curve& second_curve) const;
    void start_release(Envelope& e, float scale, float target, const Curve& curve) const;
    void start_event_envelope(Envelope& e, float attack_rate, float attack_target, float decay_scale,
                              float decay_target, float release_scale, float release_target,
                              const Curve& decay_curve, const Curve& release_curve) const;
    void on_throttle_on();
    void on_throttle_off();
    void on_event(bool first_kind);
    void schedule_misfire(int kind);
    int32_t update_misfire(int32_t x);
    float rnd(float x);
    bool update_voices(int32_t rpm);

    const EmtisTables* tables = nullptr;
    const NubBank* bank = nullptr;
    const std::array<double, 47>* layer_rec = nullptr;
    int32_t layer = -1;
    int32_t ed_row = 0;
    std::array<Voice, kVoices> voices{};
    int32_t speed = 0;
    std::array<Envelope, 3> level_env{};
    std::array<Transient, 3> level_tr{};
    Transient boost{}, off_boost{}, rpm_offset{};
    int32_t rpm_offset_delay = 0;
    int32_t rpm_v = 0, rpm_j = 0;
    int32_t shift_events = 0;
    bool misfire_armed = false;
    int32_t pops_left = -1, jitter_left = -1, pop_delay = -1, jitter_delay = -1;
    float pop_rate = 0, jitter_rate = 0, pop_noise = 0, jitter_amp = 0, pop_phase = 0, jitter_phase = 0;
    float pop_cut = 0, jitter = 0, pop_chance = 0, pop_range = 0;
    int32_t pop_min_rpm = 0;
    int32_t pop_hold = -1;
    int32_t pop_tone = -1, pop_mb = -10000, pops = 0;
    std::mt19937 rng{0};
    bool event_mode = false, on_latch = false, off_latch = false;
    std::array<int32_t, 5> group_trim{-200, -200, -100, -100, -100};
    float throttle = 0, prev_throttle = 0, load = 0;
    bool high_rpm = false;
    int32_t prev_rpm = 99999, peak_rpm = 99999;
    float high_boost_a = 0, high_boost_b = 0;
    bool idle_zone = false;
    float idle_boost_a = 0, idle_boost_b = 0;
    float level_g1 = 0, level_g2 = 0, level_g4 = 0, level_g5 = 0;

private:
    float G(std::string_view name) const { return static_cast<float>(tables->G(name)); }
    float L(int field) const { return static_cast<float>((*layer_rec)[field]); }
    int32_t Li(int field) const { return trunc_i32((*layer_rec)[field]); }
    float road_fade() const;
    float boost_factor(const Curve& c1, const Curve& c2) const;
    float floor_of(int on, int over, int off) const;
    void frame_step(int32_t rpm, bool& r);
    void set_voice(Voice& v, int group, int32_t M, int32_t N) const;
};

}  // namespace vl::audio
