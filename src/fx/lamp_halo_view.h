// How the head lamp and strobe halos are seen: the range and angle a halo shows in and fades over, its fade
// by day, how far its sprite rolls in the rear mirror, and how far it is slid towards the eye so that it
// stays in front of its own lamp. Each halo kind reads these from its own parameter file, under the same keys.
#pragma once

#include <string>

#include "base/vec.h"
#include "fx/fx_space.h"

namespace vl {

struct LampHaloView {
    float disp_range = 1200;
    float alpha_range = 500;
    float cos_angle = 0.069756474f;       // cos 86 degrees
    float cos_alpha_angle = 0.39073113f;  // cos 67 degrees
    float day_alpha_rate = 0.9f;
    float nonroll_range = 21;
    float roll_range = 150;
    float switch_mat = 200;
    float slide_front = 9;
    float slide_mirror = 9;

    // The view keys of a halo parameter file; a missing key keeps its default.
    void read_view(const std::string& path);
    // The alpha of a halo `dist` away whose lamp faces the eye at |cos| `acs` (at least cos_angle).
    float fade(float dist, float acs, bool night) const;
    // The sprite's roll for the lamp axis seen along `dir`; with `mirror_roll`, eased in over the mirror's
    // roll range from `dist` on.
    float roll(const Vec3& dir, const Vec3& axis, float dist, bool mirror_roll) const;
    // The lamp point slid towards the camera's eye.
    Vec3 slid(const Vec3& p, const fx_space::Camera& cam) const;
};

}  // namespace vl
