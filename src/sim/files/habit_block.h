// The habit block: how the player drives in traffic and in contact (rates and lateral preferences, 256
// bytes with a byte sum), learnt over phantom races. During a race the frame observes the player into the
// habit observation object (pointer at image RVA 0x29B318); the race end merges what was seen into the block.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr uint32_t kHabitMagic = 0x70180402u;
inline constexpr int kHabitSize = 256;
inline constexpr int kHabitSlots = 15;
inline constexpr uint32_t kHabitObservationRva = 0x29B318;

// Habit block fields.
namespace habit_f {
inline constexpr int kMagic = 0x00, kRaces = 0x04, kShare = 0x08, kWeight = 0x44, kBase = 0x80, kOne = 0x84;
inline constexpr int kContactCopies = 0x88, kContactNear = 0x90, kContactEarly = 0x94, kPreferred = 0x98;
inline constexpr int kHitsOneLane = 0x9C, kHitsMoreLanes = 0xA0, kCheck = 0xFC;
}  // namespace habit_f

// Habit observation object fields (0xDC bytes); the contact block lies at +0xC4.
namespace observe_f {
inline constexpr int kFrames = 0x00, kLastHit = 0x04, kLastWall = 0x08, kLastAlong = 0x0C, kLeast = 0x10;
inline constexpr int kMost = 0x14, kNearTime = 0x18, kWalls = 0x1C, kPasses = 0x20, kHits = 0x24;
inline constexpr int kPassesOneLane = 0x28, kPassesMoreLanes = 0x2C, kHitsOneLane = 0x30, kHitsMoreLanes = 0x34;
inline constexpr int kFastPasses = 0x38, kAlongs = 0x3C, kFastBySlot = 0x40, kAlongBySlot = 0x7C;
inline constexpr int kNearImpulse = 0xB8, kEarlyImpulse = 0xBC, kLargest = 0xC0, kContact = 0xC4;
inline constexpr int kSize = 0xDC;
}  // namespace observe_f

// Contact block fields (24 bytes).
namespace contact_f {
inline constexpr int kFrames = 0x00, kLast = 0x04, kLevel = 0x08, kSum = 0x0C, kMax = 0x10, kImpulse = 0x14;
}  // namespace contact_f

void habit_default(Obj block);
void habit_generated(Obj block);
// The byte sum of the first 252 bytes, as stored at +0xFC.
uint32_t habit_check(Obj block);
// The contact part of one frame (K: the contact block).
void habit_contact(Obj K, Obj car);
// One frame of observation of the player car (while racing, in a race with traffic).
void habit_observe(World& w);
// Merges one race's observation into the block and rewrites its check.
void habit_merge(Obj block, Obj observation);

}  // namespace vl::sim
