// The other cars heard in a race: up to three rivals and twelve traffic cars reported by the logic each
// frame, kept in three rival and five traffic slots, placed around the listener by the 3D model and handed
// to the race car sound as eight voice entries (rivals from RIVALCAR, traffic from OTHERCAR). Game thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/nub.h"
#include "audio/panning.h"
#include "audio/race_se.h"

namespace vl::audio {

// One car's sound record (rival or traffic).
struct CarSoundInfo {
    bool present = false;
    float velocity[3] = {};
    float position[3] = {};
    float gain = 0;
    int32_t pitch = 0;  // cents
    int32_t kind = 0;   // 146: a large vehicle with its own traffic tone

    static constexpr int32_t kLargeVehicle = 146;
    // The record as the logic writes it: velocity (bytes 0..11), position (12..23), gain, pitch, kind. False
    // (nothing changed) below 32 bytes; the kind is read when the record holds it.
    static bool parse(const uint8_t* record, size_t length, CarSoundInfo& out);
};

// What the bridge gathers from one logic frame.
struct CarSoundFrame {
    std::array<CarSoundInfo, 3> rivals{};
    std::array<CarSoundInfo, 12> traffic{};
    bool listener_valid = false;
    Nu3dListener listener{};
};

class CarVoices {
public:
    using Entry = SePlayer::LoopCmd;  // tone, volume, pitch, Doppler ratio, filters, reverb dB, gains
    static constexpr int kRivals = 3;
    static constexpr int kTraffic = 5;
    static constexpr int kEntries = kRivals + kTraffic;

    struct Slot {
        float position[3] = {};
        float velocity[3] = {};
        float gain = 0;
        int32_t pitch = 0;
        int32_t kind = 0;
        int tone = -1;
        float ratio = 1.0f;
        float lpf = 1.0f, hpf = 1.0f;
        float reverb_db = 0;
        float gains[6] = {1, 1, 0, 0, 0, 0};
    };

    // Counters: steps with a positive volume per rival and per traffic slot; dropped ordinary and large cars.
    std::array<uint64_t, kRivals> rival_steps{};
    std::array<uint64_t, kTraffic> traffic_steps{};
    uint64_t dropped = 0, dropped_large = 0;

    bool loaded = false;
    NubBank rivalcar, othercar;
    Nu3d nu3d;
    // The last placement and slot gain of each entry, for the diagnostics.
    std::array<Nu3d::Param, kEntries> last_param{};
    std::array<float, kEntries> last_gain{};

    bool doppler = true, pan = true, filters = true, arcade = false;
    int rival_type = 0;
    std::array<int, 4> traffic_types{};  // by OTHERCAR tone 0..3
    std::array<int, kRivals> rival_tones{-1, -1, -1};  // RIVALCAR tone of each rival (its engine sound number)
    std::array<Slot, kRivals> rivals{};
    std::array<Slot, kTraffic> traffic{};

    // Reads RIVALCAR.nub, OTHERCAR.nub, then the 3D model (config_3d.bin with config.bin) from `dir`.
    bool load(const std::string& dir, std::string* error = nullptr);
    void restart();
    std::array<Entry, kEntries> step(const CarSoundFrame& frame);
    // Places `slot` for the listener and makes its entry; `index` is the entry number (0..7).
    void voice(Slot& slot, int index, int tone, int type, const CarSoundFrame& frame, Entry& entry);
    std::string summary() const;
};

}  // namespace vl::audio
