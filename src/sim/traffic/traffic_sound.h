// Sound objects of traffic cars (and of the link partners' cars, which share them): the 44-byte record of a
// car's voice slot, kind, distance, stretched position and damped velocity relative to the listener, pitch and
// level; and the traffic's voice slots in the two voice pools.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr int32_t kNoVoice = 12;

void sound_object_init(Obj object, int32_t kind, float draw, const TrafficEnv& env);
void sound_object_update(Obj object, const float* position, const float* velocity, const TrafficEnv& env);
// The 36-byte sound-effect record of an object.
void sound_object_se_info(Obj object, uint8_t* out);
// False when car id - 4 names no active slot or its car holds no voice.
bool traffic_se_info(Obj traffic, int32_t car_id, uint8_t* out);
void traffic_sound_slots(Obj traffic, const TrafficEnv& env);

}  // namespace vl::sim
