// Pace compensation and reactive feel. Every car of the race carries a handicap block pointing at its
// handicap record; each frame after the start countdown the cars are ordered by course distance and each
// block's pace factor (the time-rate multiplier the car's own motion reads) is made from its gaps to the
// others, the race's progress and the time since the start. The reactive step turns the player car's four
// reactive inputs into the values of the reactive record (kind 21), faded in and out with the race state.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Handicap list (32 bytes, pointer at 0x29B3E8).
namespace hlist_f {
inline constexpr int kEntries = 0x00, kSorted = 0x08, kCapacity = 0x10, kCount = 0x14, kStart = 0x18, kGoal = 0x1C;
}
// Handicap block (112 bytes inside a car object) and its faders (24 bytes each, from +0x08).
namespace hblock_f {
inline constexpr int kRecord = 0x00, kFaders = 0x08, kFaderSize = 24, kKind = 0x50, kTime = 0x54, kG1 = 0x58;
inline constexpr int kG2 = 0x5C, kG3 = 0x60, kPace = 0x64, kPlace = 0x68, kDistance = 0x6C;
}  // namespace hblock_f
namespace fader_f {
inline constexpr int kParams = 0x00, kTimer = 0x08, kPhase = 0x0C, kValue = 0x10;
}
// Reactive record (36 bytes, pointer at 0x29B338).
namespace reactive_f {
inline constexpr int kCounter = 0x00, kOn = 0x04, kOnAt = 0x08, kOffAt = 0x0C, kKick = 0x10, kOut = 0x14;
}

void compensate_update(const RulesEnv& env);
void comp_sort(Obj list);
void comp_entry(const RulesEnv& env, Obj block, const float* gaps, float progress);
// Advances one fader by a frame with the gap; returns the value of this step.
float comp_term(const RulesEnv& env, Obj fader, float gap);
void exec_reactive(const RulesEnv& env, uint32_t state_mask);
void reactive_update(const RulesEnv& env, Obj inputs);

}  // namespace vl::sim
