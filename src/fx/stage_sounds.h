// Positional one-shot sounds of a stage: named sets of timed entries read from the stage's sound files. While
// the player's car stays in an "EFFECT"/"SET_PA" zone whose name holds a set's name, the set walks its entries
// and each entry with a tone starts it, its volume falling off with the listener's distance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/vec.h"
#include "fx/shade_zones.h"

namespace vl {

class StageSound {
public:
    struct Entry {
        int32_t tone = 0;  // -1: a silent entry
        int32_t frames = 0;
        Vec3 pos;
        float near = 0, far = 0;
    };
    struct Set {
        std::string name;
        std::vector<Entry> entries;
        bool triggered = false;
        int32_t count = 0;
        int32_t current = 0;
    };
    struct Play {
        int32_t tone = 0;
        float volume = 0;
    };
    // A frame's car position, section (-1: any) and listener; false when the car's state is unknown.
    using Position = std::function<bool(int frame, Vec3& car, int& section, Vec3& listener)>;

    std::vector<Set> sets;
    ShadeZones zones;
    std::string stage;
    int32_t last_frame = -1000000;

    uint64_t load(const std::string& stage_name);
    std::vector<Play> update(int first, int frame, const Position& position);
    void step(int frame, const Position& position, std::vector<Play>& plays);
    static int32_t tone_of(const std::string& name);
};

// The sound sets of one parameter file's text, entries included (sets without entries too).
std::vector<StageSound::Set> stage_sound_sets(const std::string& text);
// The volume of an entry for a listener at `distance`: 1 up to near, 0 from far on, linear between.
float stage_sound_volume(const StageSound::Entry& e, float distance);

}  // namespace vl
