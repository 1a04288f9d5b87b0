// The body step of a car: one logic frame of its latched input, integrator rates, suspension force and load,
// handling, road-edge push, move, turn about the up axis, wall push and the course's attitude update.
#pragma once

#include "sim/frame/obj.h"

namespace vl::sim {

struct Env;

// input: the latched input record (f32 steering, accelerator, brake, i32 gear, then four flag bytes).
void update_dynamics(Obj car, Obj input, const Env& env);
// The suspension force at extension x and speed v (0 with the wheel off the ground, flags kept then).
float spring_force(Obj spring, float x, float v);
// A damper curve's value at a speed (0 below 0).
float spring_curve(Obj curve, float v);
// Steps 4 to 6 of the body step (previous pose, downforce, suspension); returns the suspension force.
float vertical_step(Obj car, const Env& env);
// The road-edge push of the frame as a displacement (x, y, z).
void road_edge_push(Obj car, float* out, float dt);
// A pulse timer {f32 duration, f32 elapsed, i32 count, u8 active, u8 pulse}.
void timer_step(Obj timer, bool trigger, float dt);

}  // namespace vl::sim
