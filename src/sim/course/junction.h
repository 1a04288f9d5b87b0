// Junctions: which branch the race takes at a fork. On a fixed route the route's area list is extended at each
// fork by the lateral place of the leading car when it crosses the fork's decide line (in link play all machines
// agree through their link blocks); on a branch route the player's cursor is told which successor or
// predecessor to take from the car's side of the road near the area ends. Also the three junction records of
// the HUD: fork selection (kind 26), blocks of the branches not taken (kind 28) and the decide line (kind 37).
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace jct_rva {
inline constexpr uint32_t kFixedProc = 0x29B390;   // pointer (route kind 4 only)
inline constexpr uint32_t kBranchProc = 0x29B488;  // pointer (route kind 5 only)
inline constexpr uint32_t kClosed = 0x29B14E;       // u8: the route end is near the goal
inline constexpr uint32_t kEndChoice = 0x29B4E8;    // u8, bit 0: successor 1 once closed
inline constexpr uint32_t kState = 0x29B4EC;        // i32: 1 watching, 2 waiting for peers, 3 decided
inline constexpr uint32_t kBlockLists = 0x28B170;   // pointer for all courses, then one per course variant
}  // namespace jct_rva

// The junction sample (36 bytes): four course positions by link slot, four lateral intents by slot (-1 left
// edge .. +1 right edge), the course distance of the decide line.
struct JunctionSample {
    float position[4] = {};
    float intent[4] = {};
    float line = 0.0f;
};
static_assert(sizeof(JunctionSample) == 36, "the junction sample has the module's layout");

void jct_update(const RulesEnv& env);
void jct_advance(Obj fixed_route, bool second);
void link_average(const RulesEnv& env, float* sample);
int tracker_branch(const RulesEnv& env, Obj tracker);
void jct_blocks(const RulesEnv& env, Obj processor, int32_t* out, Obj cursor);
// The branch-route choice of the post-latch step (when the branch-route processor exists).
void branch_choice(const RulesEnv& env);

bool get_2d_info_jct_select(const RulesEnv& env, uint8_t* out);    // kind 26, 16 bytes
bool get_info_jct_block_disp(const RulesEnv& env, uint8_t* out);   // kind 28, 8 bytes
bool get_info_jct_decide_line(const RulesEnv& env, uint8_t* out);  // kind 37, 36 bytes

}  // namespace vl::sim
