// The race rules: which phase a race is in (countdown, racing, time up, goal and their waiting phases), how far
// the player and up to three opponents have come, who leads, when the result is frozen, and the section ends
// that record split times and grant time. Every value lives in the module image's .data at the module's RVAs
// (rules_rva), so a snapshot of the module's state continues unchanged.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace rules_rva {
inline constexpr uint32_t kStoryBase = 0x29B01C;    // f32
inline constexpr uint32_t kOwnSlot = 0x29AD98;      // i32
inline constexpr uint32_t kFrozen = 0x29B14F;       // u8
inline constexpr uint32_t kStory = 0x29B350;        // pointer
inline constexpr uint32_t kClock = 0x29B4F8;        // f32 remaining time
inline constexpr uint32_t kTime8 = 0x29B4FC;
inline constexpr uint32_t kWallFlags = 0x29B500;    // 3 x u8: this frame, one and two frames back
inline constexpr uint32_t kGoalPass = 0x29B503;     // u8
inline constexpr uint32_t kTime4 = 0x29B504;
inline constexpr uint32_t kFrozenBlock = 0x29B508;  // rank block
inline constexpr uint32_t kState = 0x29B538;
inline constexpr uint32_t kTime7 = 0x29B53C;
inline constexpr uint32_t kCountdown = 0x29B540;
inline constexpr uint32_t kTime9 = 0x29B544;
inline constexpr uint32_t kPrevState = 0x29B548;
inline constexpr uint32_t kWallRetire = 0x29B54C;   // u8
inline constexpr uint32_t kRanks = 0x29B550;        // rank block
inline constexpr uint32_t kLimit = 0x29B580;        // f32 distance limit
inline constexpr uint32_t kPrevPrevState = 0x29B584;
inline constexpr uint32_t kWallTimer = 0x29B588;
inline constexpr uint32_t kPeerBlocks = 0x29B670;   // 2032 bytes per link peer
inline constexpr uint32_t kPeerStride = 0x7F0;
}  // namespace rules_rva

// Fields of a link peer's block.
namespace peer_f {
inline constexpr int kPositions = 0x55C;  // 4 f32 by slot (junction sample)
inline constexpr int kIntents = 0x56C;
inline constexpr int kRaceState = 0x558;
inline constexpr int kJunction = 0x580;   // i32 published junction result
inline constexpr int kProgress = 0x584;   // 4 f32 by slot
inline constexpr int kFinished = 0x594;   // u8
inline constexpr int kSlot = 0x7B8;
}  // namespace peer_f

// Rank block (48 bytes): four f32 progress values by entry, four i32 entries in race order, four i32 ranks.
namespace rank_f {
inline constexpr int kProgress = 0x00, kOrder = 0x10, kRank = 0x20, kSize = 0x30;
}

// Split-line table (pointer at 0x29B3F8).
namespace split_f {
inline constexpr int kCount = 0x00, kEnds = 0x08, kTimes = 0x10, kElapsed = 0x18, kSplits = 0x20, kNext = 0x28;
inline constexpr int kPrevious = 0x2C, kPending = 0x30;
}  // namespace split_f

void race_state_init(const RulesEnv& env, bool wall_retire, int32_t initial_state, float distance_limit);
void race_state_machine(const RulesEnv& env);
void progress_update(const RulesEnv& env);
void rank_sort(const RulesEnv& env, uint8_t* block);
bool goal_reached(const RulesEnv& env);
void target_freeze(const RulesEnv& env);
void enter_goal_wait(const RulesEnv& env);
void enter_goal(const RulesEnv& env);
// out: the four progress values of a rank block in entry order, from a by-slot array (16 bytes).
void link_view(const RulesEnv& env, uint8_t* out, const uint8_t* by_slot);
// out: 16 bytes of frozen progress by link slot, then the frozen flag at +16.
void link_result(const RulesEnv& env, uint8_t* out);
void exec_sections(const RulesEnv& env, uint32_t state_mask);
void exec_frame_tail(const RulesEnv& env);
void exec_story(const RulesEnv& env, uint32_t state_mask);

// Progress of each kind of car: its course distance minus its starting distance.
float player_progress(Obj player);
float rival_progress(Obj rival);
float link_car_progress(Obj link_car);
float target_progress(Obj target);
float ghost_progress(Obj ghost);

// The link peer count (0..3) and slots (0..3) as the rules use them; SeqMissing beyond the module's arrays.
int32_t link_peers(Obj image);
int32_t own_slot(Obj image);
int32_t peer_slot(Obj image, int32_t peer);
Obj peer_block(Obj image, int32_t peer);

}  // namespace vl::sim
