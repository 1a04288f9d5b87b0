// Named reads of a car effect frame's 44 values: the wheels' contact points, the car's velocity, the
// per-wheel smoke and skid amounts and the three contacts (wall, car, road) the race logic reports.
#pragma once

#include "drive/replay.h"
#include "base/vec.h"

namespace vl {

// One contact of a car with a wall, another car or the road.
struct EffectContact {
    float active = 0;
    Vec3 position;  // world
    Vec3 vector;
};

inline Vec3 effect_wheel_point(const ReplayEffect& e, int wheel) {
    const float* v = &e.values[size_t(3 * wheel)];
    return {v[0], v[1], v[2]};
}
inline Vec3 effect_velocity(const ReplayEffect& e) { return {e.values[12], e.values[13], e.values[14]}; }
inline float effect_smoke(const ReplayEffect& e, int wheel) { return e.values[size_t(15 + wheel)]; }
inline float effect_skid(const ReplayEffect& e, int wheel) { return e.values[size_t(19 + wheel)]; }
// Contact 0 is the wall, 1 another car, 2 the road.
inline EffectContact effect_contact(const ReplayEffect& e, int k) {
    const float* v = &e.values[size_t(23 + 7 * k)];
    return {v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}};
}

}  // namespace vl
