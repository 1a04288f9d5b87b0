// Car-to-car collisions: once a frame every participant's placed shape goes into the collision set, every pair
// is tested, overlapping shapes are separated and each shape's impulse worked out; the player car then applies
// its own separation and impulse.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct CollideSources;

// Contact record (40 bytes): shape 1, i32 point index, shape 2, i32 edge index, f32 depth, separation (z, x).
void collide_list(Obj set, const CollideSources& sources);
void collide_pairs(Obj set);
bool collide_test(Obj contact, Obj a, Obj b);
// Point i of a inside b: a deeper contact than *best_depth replaces the contact.
bool collide_point(Obj contact, float* best_depth, Obj a, int32_t i, Obj b);
void collide_resolve(Obj contact, float blend);
void collide_finish(Obj shape);
void collision_impulse(Obj car);

}  // namespace vl::sim
