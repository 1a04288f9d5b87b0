// The HUD, play state and result records of the native sequence: for each getter of the race HUD, the play
// state and the results, when it reports true and every byte it writes. A getter writes only the bytes named
// for its record; the rest of the payload keeps the fill byte the frame put there.
#pragma once

#include <cstdint>

#include "sim/frame/world.h"

namespace vl::sim {

bool get_play_state(const RulesEnv& env, uint8_t* out);          // kind 10, 8 bytes
bool get_2d_info_meter(const RulesEnv& env, uint8_t* out);       // kind 11, 32 bytes
bool get_2d_info_race(const RulesEnv& env, uint8_t* out);        // kind 12, 36 bytes
bool get_play_result(const RulesEnv& env, uint8_t* out);         // kind 19, 32 bytes
bool get_reactive_param(const RulesEnv& env, uint8_t* out);      // kind 21, 16 bytes
bool get_info_my_car_place(const RulesEnv& env, uint8_t* out);   // kind 22, 8 bytes
bool get_2d_info_sign(const RulesEnv& env, uint8_t* out);        // kind 25, 8 bytes
bool get_2d_info_time_attack(const RulesEnv& env, uint8_t* out); // kind 27, 36 bytes
bool get_2d_info_story(const RulesEnv& env, uint8_t* out);       // kind 29, 20 bytes
bool get_2d_info_cut_in(const RulesEnv& env, uint8_t* out);      // kind 30, 48 bytes
bool get_info_mirror_camera(const RulesEnv& env, uint8_t* out);  // kind 31, 80 bytes
bool get_2d_info_target(const RulesEnv& env, uint8_t* out);      // kind 35, 8 bytes
bool get_2d_info_phantom(const RulesEnv& env, uint8_t* out);     // kind 36, 16 bytes
bool get_2d_info_battle(const RulesEnv& env, uint8_t* out);      // kind 39, 16 bytes
bool get_rival_result(const RulesEnv& env, uint8_t* out);        // no record kind, 24 bytes

// The meter's needle position and rev lamps for an engine-speed ratio r.
float meter_needle(float r);
int32_t rev_lamps(float r);

}  // namespace vl::sim
