/*
 * Reads a halo's view settings and turns distance, angle and position into alpha, roll and a
 * shifted point. The methods after read_view change no state. fade does not clamp, so callers drop
 * halos outside the range and angle first.
 */
#include "fx/lamp_halo_view.h"

#include <cmath>

#include "data/lua_params.h"

namespace vl {

namespace {

constexpr float kDegToRad = 0.017453292f;

}  // namespace

using fx_space::read_param;

void LampHaloView::read_view(const std::string& path) {
    read_param(path, "DISP_RANGE", disp_range);
    read_param(path, "DISP_ALPHA_RANGE", alpha_range);
    float v = 0;
    // Kept as cosines to compare directly with dot products; a wider angle means a smaller value.
    if (read_lua_number(path, "DISP_ANGLE", v)) cos_angle = std::cos(v * kDegToRad);
    if (read_lua_number(path, "DISP_ALPHA_ANGLE", v)) cos_alpha_angle = std::cos(v * kDegToRad);
    read_param(path, "DISP_DAY_ALPHA_RATE", day_alpha_rate);
    read_param(path, "DISP_NONROLL_RANGE", nonroll_range);
    read_param(path, "DISP_ROLL_RANGE", roll_range);
    read_param(path, "DISP_SWITCH_MAT", switch_mat);
    read_param(path, "DISP_SLIDE_FRONT", slide_front);
    read_param(path, "DISP_SLIDE_MIRROR", slide_mirror);
}

float LampHaloView::fade(float dist, float acs, bool night) const {
    float alpha = 1;
    // With the defaults, a distance of 850 gives 350 / 700 = 0.5.
    if (dist > alpha_range) alpha = (disp_range - dist) / (disp_range - alpha_range);
    if (acs < cos_alpha_angle) alpha *= (acs - cos_angle) / (cos_alpha_angle - cos_angle);
    if (!night) alpha *= day_alpha_rate;
    return alpha;
}

float LampHaloView::roll(const Vec3& dir, const Vec3& axis, float dist, bool mirror_roll) const {
    const float rotation = -3.1415927f * (dir.z * axis.x - dir.x * axis.z);
    if (!mirror_roll) return rotation;
    // The factor is 0 at nonroll_range and 1 at roll_range: with 21 and 150, a distance of 85.5
    // gives 64.5 / 129 = 0.5. It keeps growing beyond that.
    return dist < nonroll_range ? 0 : rotation * (dist - nonroll_range) / (roll_range - nonroll_range);
}

Vec3 LampHaloView::slid(const Vec3& p, const fx_space::Camera& cam) const {
    const Vec3 to_eye{cam.eye.x - p.x, cam.eye.y - p.y, cam.eye.z - p.z};
    const float l = fx_space::length(to_eye);
    // A point exactly at the eye has no direction to slide in and would divide by zero.
    if (!(l > 0)) return p;
    const float s = (cam.mirror ? slide_mirror : slide_front) / l;
    return {p.x + to_eye.x * s, p.y + to_eye.y * s, p.z + to_eye.z * s};
}

}  // namespace vl
