// The story rival's brain: a 168-byte record that once a frame decides the rival's race state (waiting,
// racing, a scripted failure, out), keeps the rubber band that makes the rival pace the player, builds the
// driving field and turns it into a steering value, and leaves the command block (+0x84..+0x97: hold, target
// speed, steering, pace factor, yaw offset, flash, blow) for the rival car's motion. It reads the player car
// and the other cars and writes only its own record.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr size_t kRivalBrainBytes = 168;

// States of +0x00.
enum RivalState : int32_t {
    kRivalAmbush = 1,
    kRivalWait = 2,
    kRivalChase = 3,
    kRivalRacing = 4,
    kRivalArmed = 5,
    kRivalDropout = 6,
    kRivalBlow = 7,
    kRivalSpin = 8,
    kRivalHalfSpin = 9,
    kRivalOut = 10,
    kRivalOutSlow = 11,
};

// Fills the record from the setup record (setup8 is the setup record's address + 8).
void rival_brain_init(Obj brain, Obj setup8);
// One step of the state machine (the own car is the one rival_think stored at +0xA0).
void rival_update_state(Obj brain, const RivalEnv& env);
// The band sub-record at brain +0x48: limits (pace low, high, gap low, high), pace band, gap band, at rest.
void rival_rubber_band(Obj band, const RivalEnv& env, float own_distance, float own_advance, float target_distance,
                       float player_advance);
void rival_rubber_band_reset(Obj band, const RivalEnv& env);
// 1 above 1, else (1 - cos(pi u)) / 2 with the module's angle quantisation.
float ease_in_out(float u);
// One frame; true when the rival is in state 7 (a blow).
bool rival_think(Obj brain, Obj car, const RivalEnv& env);

}  // namespace vl::sim
