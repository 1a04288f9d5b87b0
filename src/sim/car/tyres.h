// The handling model of a car: once a frame, inside the body step, the car's own-frame velocity, the latched
// inputs and the course curvature become the tyres' slip state, tyre forces, brake torque, the powertrain step,
// drag, a steering response, a yaw torque and the new planar velocity and yaw rate.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct Env;

void speed_drag_steer(Obj car, float load, float load_ratio, const Env& env);
// tyres: car object +0x340 (lateral, then longitudinal table pointer); out: lateral force, load, longitudinal.
void tyre_forces(Obj tyres, float* out, Obj tyre_input);
// The slip angle, direction flag and slip ratio of the frame, written to the tyre input record (+0xB00).
void tyre_compute_slip(Obj car, float load);
// The segment of a tyre curve (x values at x, count at count) that v falls in: 1..n.
int32_t curve_find_segment(Obj x, int32_t n, float v);
float smooth_ramp(int16_t angle);
float soft_clip(float a, float Y);
float steer_shape(float steer, float U);
// A clamped line {a0, x0, a1, x1}.
float lin2clamp(Obj line, float x);
// A stepped curve {i32 n; pointer to n + 1 floats}.
float curve32(Obj curve, float x);
float yaw_torque(Obj yaw_record, float steer, float yaw_rate, int16_t angle, float speed, float curvature_factor,
                 float gain, float lift, float f6, float f7);
float yaw_slip_angle_term(Obj term, int16_t angle, float x);
void slide_thrust(Obj car, float* out, int16_t angle, float blend, float force, float speed, const Env& env);
// The grip-assist factor (1 on a straight road); writes the assist level on a curve.
float curve_grip_assist(Obj car, const Env& env);
float yaw_target_rate(Obj line, float g, float h, float r);

}  // namespace vl::sim
