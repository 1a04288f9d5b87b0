// The powertrain of a car: latched accelerator, gear and brake become engine speed, drive-wheel speed and the
// drive wheel's rotation angle, once a frame, inside the handling step. The record is the car object's block
// from +0x358; the gearbox thresholds of the automatic mode are worked out once at car set-up.
#pragma once

#include "sim/frame/obj.h"

namespace vl::sim {

// One frame. pt: the powertrain record (car object +0x358); input: the car's input copy (f32 steering,
// accelerator, brake, i32 gear); road_force: the negated longitudinal tyre force; speed: the planar speed.
void powertrain_step(Obj pt, float road_force, float brake_torque, Obj input, float speed);
// The rev limiter and the engine torque for a throttle (updates the limiter latch); the throttle after the
// limiter comes back through *throttle.
float engine_torque(Obj pt, float* throttle);
// True when engine and wheel speeds lie on the same side as in the previous frame (no crossing).
bool clutch_synced(Obj pt, float old_engine, float old_wheel);
// The automatic gearbox's upshift and downshift speeds (after the gear table pointer is in place).
void powertrain_thresholds(Obj pt);
// The effective ratio of a gear: 0 neutral, q[g-1] x q[8] forward, -(q[8] x q[0]) reverse.
float gear_ratio(Obj gears, int32_t g);
// The number of forward gears the tables hold (the gear table's count, within the record's room).
int32_t gear_count(Obj gears);

}  // namespace vl::sim
