// The sound of one race: takes the race's sound options, starts the race's music and the player car's
// engine sound, collects the sound records of the logic's trace and drives the race sound engine once per
// logic step. At the end it reports on the sound device and, when asked, renders the whole race's sound
// into a WAV file. All calls come from the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/other_voices.h"
#include "base/trace.h"

namespace vl {

namespace audio {
class DriveSound;
}

class DriveAudio {
public:
    DriveAudio() = default;
    ~DriveAudio();
    DriveAudio(const DriveAudio&) = delete;
    DriveAudio& operator=(const DriveAudio&) = delete;

    // One race option; true when it is one of the sound options (values come through `next`).
    bool parse_arg(const std::string& option, const std::function<std::string()>& next);
    // One trace record of the race.
    void record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length);
    // Starts the race sound once: the music and the engine of `car` (or `fallback` when `car` is empty).
    // `no_device`: do not open the sound device unless --sound-device asked for it.
    void start(const std::string& car, const std::string& fallback, bool no_device);
    // One logic step of sound, with the step's input.
    void step(const CGameInput& input);
    // A stage sound effect for the engine's next step.
    void stage_se(int id, float volume);
    // The device counters since the last call; empty without a device.
    std::string status();
    // Detaches the engine from the device and prints the device summary.
    void stop();

    // The music a race plays without --race-bgm or --flow-race-bgm, from the configuration; `source`
    // names where the choice came from.
    int auto_bgm(std::string& source) const;
    // The title logged for a music id.
    static std::string bgm_name(int id);
    // The engine sound of a rival's car name ("CRC_" story names try the car parts of the rest).
    static int rival_engine_sound(const std::string& name);

    uint8_t sound_on = 1;
    uint8_t device_wanted = 0;
    uint8_t device_open = 0;
    uint8_t started = 0;
    float volume = 1.0f;
    float effect_volume = 1.0f;
    uint8_t pan = 1;
    uint8_t doppler = 1;
    int32_t tune_override = -1;
    std::string capture_path;
    std::vector<uint8_t> configuration;  // the last kind-1 payload
    std::vector<uint8_t> player_sound;   // the last kind-16 payload
    uint8_t tunnel = 0;                  // set before each step
    uint8_t phase = 0;                   // set before each step: the race has finished
    uint8_t effects_on = 1;
    uint8_t arcade_layout = 1;
    uint32_t player_sound_frame = 0;
    uint8_t player_sound_new = 0;
    uint64_t repeated_seen = 0, dropped_seen = 0;
    int32_t race_bgm = -2;
    int32_t flow_race_bgm = -2;
    int32_t first_sound_frame = -1;
    std::shared_ptr<audio::DriveSound> engine;
    int32_t race_slot = -1;
    audio::CarSoundFrame cars;
    std::function<std::string(int)> rival_name;  // slot 1..3 -> car name
    std::array<uint8_t, 3> rival_named{};
    int rate = 48000;  // the engine's output rate

    // The --sound-out capture written now, while the run can still end as a failed one when it cannot be,
    // and not again when the object goes.
    void finish_capture();

private:
    void device_summary() const;
    void write_capture();
    bool capture_finished_ = false;
};

}  // namespace vl
