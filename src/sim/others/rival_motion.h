// The rival car's motion. A rival does not run the tyre and body model of the player car: it moves in road
// coordinates (course distance and lateral offset) with a velocity along and across the road, driven toward
// the brain's command, and rebuilds its world pose from the course tracker each frame. The brain's pace factor
// scales the rival's clock (every step size), not its speed values.
//
// One frame: rival_car_move, rival_pre_collide, the collision pass, rival_post_collide, rival_shape_walls,
// rival_car_finish. Every step but rival_pre_collide does nothing while the car's hold byte (+0x945) is set.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// One frame of motion and the new pose from the brain's command block (hold, target speed, steering, pace,
// yaw offset, flash, blow).
void rival_car_move(Obj car, Obj command, const RivalEnv& env);
// The spring step of the ride height.
void rival_vertical(Obj car, const RivalEnv& env);
// The velocity step toward the target speed and the steering's across-road speed.
void rival_long_speed(Obj car, float target, float steering, const RivalEnv& env);
// The along-road force of the curve {A traction limit, B power, C top speed, D offset, E brake} at target speed
// T and forward speed u; negative pushes forward.
float rival_drive_force(Obj curve, float target, float u);
// The yaw rotation of the road frame (4x4, rows), the angle in 16-bit units.
void rival_yaw_matrix(float* y, int16_t units);
// The side, up and forward unit vectors (+0x814, +0x824, +0x834) and the same basis by columns (+0x854) of the
// road at the normal and the horizontal road direction (x, z).
void rival_store_basis(Obj car, const float* normal, float tx, float tz);
// Places the shape for the collision pass (also while held).
void rival_pre_collide(Obj car);
// Applies the collision pass's separation push and, for a hit by a car of slot 0..3, its impulse.
void rival_post_collide(Obj car);
// Obstacles and walls: the push moves the car, its velocity is kept.
void rival_shape_walls(Obj car, const ExecEnv& env);
// Floor, road frame, wheels, re-tracking from the pushed world position, engine sound.
void rival_car_finish(Obj car, const RivalEnv& env);
// Gear (0..4, one step at most) and engine pitch of a 48-byte sound record at speed v, then the emitter. Also
// the target car's engine sound.
void sound_update(Obj record, const float* position, const float* velocity, float v, Obj image);
// The 28-byte emitter record {position, velocity, pitch value}: the position is placed relative to the
// listener block of the image (0x29B598..0x29B63B), the velocity eases toward the given one.
void sound_emitter(Obj record, const float* position, const float* velocity, int32_t value, Obj image);

}  // namespace vl::sim
