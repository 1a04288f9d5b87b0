// The target car of the target mode: a car that drives a recorded trail (the 52-byte samples of an earlier
// drive). Its configuration object (0x1F8 bytes, pointer at image RVA 0x29B2F0) and car object (0xB50 bytes,
// pointer at RVA 0x29ADB8) live in the race heap; the car holds two copies of the trail (A, smoothed, at +0x000
// and B at +0x078, both in the trail object layout of trail_file.h), two course trackers, a collision shape,
// an attitude block and its own lateral, sway and slow-down dynamics.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr uint32_t kTargetConfigBytes = 0x1F8;
inline constexpr uint32_t kTargetCarBytes = 0xB50;

// Set-up.
void target_config(Obj config, int32_t number, const float* dims, int32_t count, bool use_given, uint8_t level,
                   const uint32_t* given, Obj image);
void target_car_ctor(Obj car, Obj image);
// 1 when the trail loaded, 0 otherwise (see target_car_load's refusals in the source).
int target_car_load(World& w, Obj car, int32_t kind, Obj config, const char* name, float time_scale);
void target_car_place(World& w, Obj car);
// Process-wide: trails are used as read, never smoothed (default off).
void target_trail_unsmoothed(bool on);
// Init's part: configuration, handicap, car, trail, placement and the start check. False (with the reason
// logged) when the trail does not load or does not start on the race's ramp.
bool target_build(InitCtx& ctx, const char* trail_name);

// Motion.
// The blended sample of trails A and B at clock t (out: 52 bytes).
void trail_point(Obj car, Obj out, float t, float g);
// Blends two samples (out pre-set by the caller as the module does).
void rec_lerp(Obj a, Obj out, Obj b, float f);
// True once the clock has reached the trail's last sample: every step then leaves the car alone.
bool target_trail_ended(Obj car);
void target_move(World& w, Obj car);
void target_post_collide(World& w, Obj car);
void target_walls(World& w, Obj car);
void target_finish(World& w, Obj car);

}  // namespace vl::sim
