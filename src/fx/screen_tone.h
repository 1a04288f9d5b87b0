// The tone of the whole picture while the player's car passes marked places: sets of a name and a target
// value read from the stage's screen-tone files, applied where the stage's "EFFECT"/"SET_PE" zones hold the
// car, animated between the neutral 0.55 and the targets over about a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/vec.h"
#include "fx/shade_zones.h"

namespace vl {

class ScreenTone {
public:
    static constexpr float kNeutral = 0.55f;

    struct Set {
        std::string name;  // matched inside zone names; empty matches every zone
        float speed = kNeutral;  // the target value
    };
    struct Anim {
        int32_t set = 0;
        bool on = false;
        float t = 0;
        float from = kNeutral, to = kNeutral, value = kNeutral;
    };
    // A frame's position and section (below 0: any); false when there is none.
    using Locate = std::function<bool(int frame, Vec3& position, int& section)>;

    std::vector<Set> sets;
    std::vector<Anim> anims;
    ShadeZones zones;
    std::string loaded;
    int32_t last_frame = -1000000;
    bool active = false;
    float tone = kNeutral;

    // Reads a stage's sets and zones (nothing for the stage already loaded); answers the set count.
    size_t load(const std::string& stage);
    // Steps the animation frame by frame to `frame`, starting over when time went back or leapt ahead.
    void update(int first_frame, int frame, const Locate& locate);
    void step(int frame, const Locate& locate);
    void start(Anim& anim, float target);
    // The current tone while an animation exists; false (out untouched) before.
    bool value(float& out) const;
    std::string describe() const;
};

// The screen-tone sets of one file's text, in order.
std::vector<ScreenTone::Set> screen_tone_sets(const std::string& text);
// A stage name less a trailing "_NML", then less a trailing "_EXT" (each only on names above 4 characters).
std::string stage_folder_name(const std::string& stage);

}  // namespace vl
