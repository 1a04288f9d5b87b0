// Lighting a car by where it stands on the stage: the ambient colour of the car-ambient zone it is in (the
// stage's "EFFECT"/"SET_CA" zones matched by name against CarAmbient.lua), and the two light factors that ease
// in and out while it passes through shade.
#pragma once

#include <string>
#include <vector>

#include "base/vec.h"
#include "fx/shade_zones.h"

namespace vl {

class CarAmbientZones {
public:
    struct Entry {
        std::string name;  // matched inside a zone's name; empty matches every zone
        float color[3] = {};
    };

    ShadeZones zones;
    std::vector<Entry> entries;

    // Reads the entry table and the stage's zones; answers the zones' triangle count (0: no zones).
    uint64_t init(const std::string& stage);
    // The colour of the first entry matching the zone that holds the position; false (out untouched) when
    // no zone holds it or no entry matches.
    bool target(const Vec3& position, int section, float out[3]) const;
};

// The entries of CarAmbient.lua's text (comments already stripped), in file order.
std::vector<CarAmbientZones::Entry> car_ambient_entries(const std::string& text);

// A car's shadow opacity at full light, and the weight of the shade level in its bent light direction.
inline constexpr float kShadeDepth = 0.70229f;

// Two light factors of a car that ease towards their shade values (0.3 and 0) inside shade and back to 1
// outside; the owner sets the start values.
struct ShadeLight {
    float level = 1.0f;   // the car's brightness and the height of the tilted light
    float direct = 1.0f;  // the direct light; never below 0

    void step(bool in_shade);
    // The direction normalised, with level x k as a fourth component, the whole normalised; out may alias.
    void light_dir(const float direction[3], float k, float out[4]) const;
};

}  // namespace vl
