// The running statistics of the player's drive: the play log (what the player touched, where and how often,
// which special course parts were visited), the wall-contact and the impact statistics. The getters turn them
// into the play log record (kind 20) and the verdict words of the play result record (kind 19).
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Play log record (64 bytes, pointer at 0x29B340).
namespace playlog_f {
inline constexpr int kRoute = 0x00, kStartArea = 0x04, kEnded = 0x08, kTimeUp = 0x09, kAtWall = 0x0A;
inline constexpr int kWall0 = 0x0B, kWall1 = 0x0C, kZones = 0x10, kHardWall = 0x14, kCarHigh = 0x18;
inline constexpr int kCarLow = 0x19, kGlancing = 0x1C, kLowFrames = 0x20, kHeadOnHigh = 0x24, kHeadOnLow = 0x25;
inline constexpr int kZoneFrames = 0x28, kStretch = 0x2C, kStretchWide = 0x2D, kCarWord = 0x30, kArea = 0x34;
inline constexpr int kAreaDistance = 0x38, kRaceClock = 0x3C;
}  // namespace playlog_f

// Impact statistics record (28 bytes, pointer at 0x29B4B0).
namespace impact_f {
inline constexpr int kFrame = 0x00, kLast = 0x04, kValue = 0x08, kCeiling = 0x0C, kCount = 0x10, kSum = 0x14;
inline constexpr int kLargest = 0x18;
}  // namespace impact_f

void play_log_update(const RulesEnv& env);
void exec_wall_stats(const RulesEnv& env);
void drive_stats_update(Obj impact_stats, Obj contact, Obj velocity, Obj axis);
// Kind 20 (32 bytes); returns the ended byte. Nothing written and false without a play log.
bool get_play_log(const RulesEnv& env, uint8_t* out);

// The entry of a sorted list of 12-byte entries {f32 from, f32 to, 32-bit word} that holds g, or null: the
// search settles on one entry, which holds g when from <= g < to. An empty list holds nothing.
Obj sorted_entry(Obj list, int32_t count, float g);
// The course bits of a route (kind 20): 3 for a route through area 64, 0xC through area 63, -1 for none.
int32_t course_bits(Obj image, uint32_t route, int32_t start_area);

}  // namespace vl::sim
