// The ghost car of a phantom battle: a full physics car held on a rail, a lateral offset from the road's
// reference line that follows its ghost driver's target lateral. Rail states: 0 follows the target (with a
// decaying snap-back offset), 1 the same with the speed locked to the target, 2 free (the offset integrates
// the car's own lateral dynamics). The physics car is embedded at +8.
//
// One frame (unless the hold byte of the control copy is set): control, shape update, impulse, second
// collision pass, then ghost_state, the car's update and ghost_sound.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr uint32_t kGhostCarSize = 3760;
inline constexpr int kGhostCar = 0x8;        // the embedded car object
inline constexpr int kGhostControl = 0xE68;  // copy of the driver's 36-byte control block

// Constructs the embedded car and the rail fields.
void ghost_car_ctor(Obj ghost);
// The rail fields from the ghost parameters (+0x10 k_p, +0x14 k_v), the rail time step and the engine curve.
void ghost_car_fields(Obj ghost, Obj params, const float* time_step, Obj image);
// After the start placement: the rail offset from the car's lateral, free state.
void ghost_car_start_fields(Obj ghost);
// One frame of driving: the control block's copy, the pedals and steering from the target speed and lateral,
// the car's dynamics step, then the rail's step and the move along the road (nothing moves a held ghost).
void ghost_control(Obj ghost, Obj command, const GhostEnv& env);
// The rail's lateral dynamics for one step with the steering bias.
void ghost_speed_offset(Obj ghost, float bias);
// Carries the car along the rail: the tracker to the rail's place and the car's velocity along the road.
void ghost_road_move(Obj ghost, const GhostEnv& env);
// The unit road direction (x, z) at the tracker, interpolated over the segment.
void road_dir(Obj tracker, float* out);
// Full throttle while the car still decelerates faster than its braking factor allows.
bool ghost_braking(Obj car);
// The rail state machine of one frame.
void ghost_state(Obj ghost, const GhostEnv& env);
// Whether the free car can return to the rail smoothly; on success stores the snap-back offset and factor.
bool ghost_recover(Obj ghost, const GhostEnv& env);
// The car's collision shape, moving with the rail's lateral speed.
void ghost_shape_update(Obj ghost, const GhostEnv& env);
// The car's collision impulse (respectively its second collision pass) and the push onto the rail.
void ghost_impulse(Obj ghost, const GhostEnv& env);
void ghost_0c0(Obj ghost, const GhostEnv& env);
// A contact's impulse (the vector at car offset impulse_off) moves the rail offset and its lateral speed.
void ghost_push(Obj ghost, const GhostEnv& env, int impulse_off);
// The engine sound emitter from the engine value, placed at the car's sound position.
void ghost_sound(Obj ghost, const GhostEnv& env);

}  // namespace vl::sim
