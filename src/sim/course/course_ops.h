// The course, shape and wheel operations that the World's call tables reach (their own files hold how they
// work). Until an operation has native code it throws SeqMissing with its name, so that the race goes on in
// the logic host program.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct ExecEnv;

int course_side(Obj area, float d, float lateral);
int course_marker(Obj area, float g, float h);
int course_joint(Obj area, float g, float h, float lateral);
int area_zone(Obj area, float d, float lateral);
void course_track(Obj tracker, const float* position, Obj image);
void course_set_road(Obj tracker, float distance, float lateral, Obj image);
float course_place_start(Obj tracker, Obj location, Obj image);
void course_place(Obj tracker, Obj location, Obj image);
int16_t course_road_heading(Obj tracker, float a, float g, Obj image);
void course_road_frame(Obj tracker, float* m);
bool course_shape_wall(Obj tracker, float* push, float* normal, const float* point);
uint64_t area_call(Obj processor, int slot, Obj cursor, Obj image);
float area_call_f(Obj processor, int slot, Obj cursor, float x, Obj image);
void shape_collide(Obj shape, const float* previous_position, Obj tracker, const ExecEnv& env);
void wheels_on_road(Obj attitude, float* lift, const float* road);

// Environment forms: the first argument is the caller's user value (an Env, or null for the road-to-world).
void native_road_to_world(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker);
float native_course_curvature(void* env, Obj tracker, float a, float g);
float native_road_align_assist(void* env, Obj car, float x);
bool native_wall_collide(void* env, Obj tracker, float* out, const float* position, float margin, float scale);
void native_attitude(void* env, Obj attitude, const float* m, const float* p, const float* b, float g, float h);

}  // namespace vl::sim
