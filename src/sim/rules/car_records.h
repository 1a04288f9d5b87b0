// The records of every car the HUD, the replay and the sound draw: SInfoCarDisp (364 bytes: body and wheel
// matrices, wheel angles and spin, brake lamp), SInfoCarEffect (216 bytes: wheel contact points, velocity and
// effect values) and SSEInfoMyCar (368 bytes: the player car's engine and sound state), filled from the
// module's car objects; and the sound listener block. Bytes a filler does not name keep the payload's fill.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr uint32_t kCarDispBytes = 364;
inline constexpr uint32_t kCarEffectBytes = 216;
inline constexpr uint32_t kSeMyCarBytes = 368;

// Player layout (for a ghost car the object passed is the ghost car + 8).
void my_car_disp(Obj car, uint8_t* out);
void my_car_effect(Obj car, uint8_t* out);
void rival_car_disp(Obj car, uint8_t* out);
void rival_car_effect(Obj car, uint8_t* out);
void target_disp(Obj car, uint8_t* out);
void target_effect(Obj car, uint8_t* out);

// Kinds 13 and 14; effect may be null (then only the display record is filled).
bool get_my_car_disp(const World& w, uint8_t* disp, uint8_t* effect);
// Kinds 17 and 24 of opponent sub (1..3) by game mode.
bool get_rival_car_disp(const World& w, int32_t sub, uint8_t* disp, uint8_t* effect);
// Kind 16.
bool get_se_info_my_car(const World& w, uint8_t* out);
void se_info_fill(Obj sound_block, uint8_t* out);

// The listener block at 0x29B598: position, body matrix, its transposed rotation, velocity.
void listener_update(World& w, Obj position, Obj matrix, const float* velocity);

}  // namespace vl::sim
