// Car shapes: every collision participant's outline in the course plane, placed each frame at its pose; the
// collision of a shape with the course's obstacle polygons and walls; and the player car's response to a wall
// hit. Points are stored as pairs (z, x); vectors computed from them are (x, z).
#pragma once

#include "sim/course/course_ops.h"
#include "sim/frame/obj.h"

namespace vl::sim {

struct ExecEnv;

void shape_construct(Obj S);
void shape_init(Obj S, Obj matrix, Obj position);
void shape_place(Obj S, Obj matrix, Obj position);
void shape_reset(Obj S);
void shape_update(Obj S, Obj matrix, Obj position, Obj velocity);
void my_shape_update(Obj car);
bool segments_cross(const float* a, const float* b, const float* c, const float* d);
// A local copy of an obstacle polygon with its edges (0xD4 bytes).
void load_poly(Obj poly, Obj source);
// shape_collide(S, previous position, tracker, env): declared with the course operations (course_ops.h).
void update_0c0(Obj car, const ExecEnv& env);

}  // namespace vl::sim
