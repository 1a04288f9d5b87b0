// The player car's race sound effects: the logic's player-car sound record (eight continuous effects with
// a level and a pitch, seven triggered ones) turned into the RACE bank's loops and one-shots that the race
// car sound plays, with counters for the race's effects summary. Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::audio {

// The effect fields of the player-car sound record.
struct SeEffects {
    struct Continuous {
        float level = 0;
        int32_t pitch = 0;  // cents
    };
    struct Triggered {
        bool on = false;
        float level = 0;
        int32_t pitch = 0;  // cents
    };
    std::array<Continuous, 8> continuous{};
    int32_t brake_kind = 0;
    std::array<Triggered, 7> triggered{};
    int32_t backfire_kind = 0;
    int32_t crash_kind = 0;

    static constexpr size_t kBytes = 368;
    // False (nothing parsed) for a record shorter than kBytes. Levels that are not finite read as 0.
    static bool parse(const uint8_t* record, size_t length, SeEffects& out);
};

// The player-car sound record as the race car sound reads it.
struct SeMyCar {
    float se_rpm = 0;    // engine speed as the logic's sound reports it
    float speed = 0;     // vehicle speed
    uint32_t flags = 0;  // bit 0 throttle on, 1 throttle off, 2 and 3 the two shift kinds
    bool has_effects = false;
    SeEffects effects{};

    static constexpr size_t kMinBytes = 28;
    // False (nothing parsed) below kMinBytes; the effects are taken when the record holds them.
    static bool parse(const uint8_t* record, size_t length, SeMyCar& out);
};

class SePlayer {
public:
    // One loop or car voice command; the car voices of the race sound use the same record.
    struct LoopCmd {
        int tone = -1;  // RACE tone, -1 none
        float volume = 0;
        int pitch = 0;  // cents
        float ratio = 1.0f;
        float lpf = 1.0f;  // 1 = open
        float hpf = 1.0f;
        float fx_db = 0;  // added to the tone's effect send
        bool has_gains = false;
        float gains[6] = {1, 1, 0, 0, 0, 0};
    };
    struct OneShot {
        int slot = 0;  // voice slot 0..8
        int tone = -1;
        float volume = 0;
        int busy[2] = {-1, -1};  // slots that must be silent for this one to start
        int pitch = 0;
    };
    static constexpr int kLoops = 6;
    struct Step {
        std::array<LoopCmd, kLoops> loops{};
        std::vector<OneShot> one_shots;
    };

    // Counters, in summary order.
    enum LoopCounter { kRev, kBrake, kSlip, kWall };
    enum OneCounter { kValve, kBackfire, kGyap, kCrash6, kCrash5, kCrash4, kCrash };
    std::array<uint64_t, 4> loop_steps{};
    std::array<uint64_t, 7> one_shots{};

    bool rev_loop = false;
    bool fixed_brake = false;
    int valve_tone = 17;

    // `valve_type` is the car's blow-off valve sound number, clamped to the table.
    void set_car(bool rev_loop, int valve_type);
    // Clears the trigger memory so that a trigger held at the next step fires.
    void reset_triggers() { prev_on_.fill(false); }
    Step step(const SeEffects& effects);
    // 0 stays 0, anything else min(1, 0.6 v + 0.4).
    static float level_of(float v);
    // 10^(db/20) for db above -90, else 0.
    static float db_lin(float db);

private:
    std::array<bool, 7> prev_on_{};
};

}  // namespace vl::audio
