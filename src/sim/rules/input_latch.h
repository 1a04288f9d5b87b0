// The frame's input: the step's CGameInput latched into the module's input state record (gear debounce and
// lock, inverted steering, pedal dead zones), the post-latch step (gear copy, buttons, junctions, forced rival
// pace when the player never moves off), and the pre-rules step (clutch at the start, the automatic drive in
// the states where the player does not drive, the rivals' and ghosts' start lines, the throttle cut).
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Input state record (64 bytes, pointer at 0x29B3B8) and automatic-drive record (36 bytes, at 0x29B4D8).
namespace latch_f {
inline constexpr int kSteer = 0x00, kAccel = 0x04, kBrake = 0x08, kGear = 0x0C, kStop = 0x10, kHeld = 0x11;
inline constexpr int kIdle = 0x14, kRuns = 0x18, kRun = 0x2C, kLock = 0x30, kLockAfter = 0x34, kLast = 0x38;
inline constexpr int kPrevGear = 0x3C;
}  // namespace latch_f
namespace auto_f {
inline constexpr int kTargetLat = 0x00, kTargetSpeed = 0x04, kLat0 = 0x08, kLat1 = 0x0C, kLat2 = 0x10;
inline constexpr int kSteer = 0x14, kAccel = 0x18, kBrake = 0x1C, kGear = 0x20;
}  // namespace auto_f

void latch_input(Obj input_state, Obj input);
void pedal_deadzone(Obj input_state);
void exec_post_latch(const RulesEnv& env, Obj input);
void exec_pre_rules(const RulesEnv& env);
void auto_drive(const RulesEnv& env);

// ramp(x): 0 below 0, 1 above 1, else the module's sine of the quantised angle x x pi / 2.
float ramp_sin(float x);
// sign(a) x ramp((|a| - h) / (g - h)); negative exactly when a < 0.
float smooth_sign_ramp(float a, float g, float h);

}  // namespace vl::sim
