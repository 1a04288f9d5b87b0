// What the input latch, the play log, the HUD and car records and the pace compensation read of the race's
// image: the module globals they share (beyond globals.h and the race rules' own) and small accessors. Module
// state that the module itself never holds (a missing player car or configuration during a race, a count
// beyond its array) stops the native race with SeqMissing, so that the logic host program goes on with it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/course/course_float.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace view_rva {
inline constexpr uint32_t kIdleStart = 0x29B14D;      // u8: idle start until the accelerator passes 0.3
inline constexpr uint32_t kToggle = 0x29ADB4;         // i32: display toggle, flipped by the one-step press
inline constexpr uint32_t kLatchedGear = 0x29AEEC;    // i32: copy of the effective gear
inline constexpr uint32_t kStartRecords = 0x29CE48;   // player: distance, lateral, speed; then rivals 1..3
inline constexpr uint32_t kAutoDrive = 0x29B4D8;      // pointer, 36 bytes
inline constexpr uint32_t kReactive = 0x29B338;       // pointer, 36 bytes
inline constexpr uint32_t kHandicapList = 0x29B3E8;   // pointer, 32 bytes
inline constexpr uint32_t kWallStats = 0x29B418;      // pointer: f32 sum, i32 frames
inline constexpr uint32_t kImpactStats = 0x29B4B0;    // pointer, 28 bytes
inline constexpr uint32_t kSampling = 0x29B480;       // pointer: the sampling block
inline constexpr uint32_t kFixedProc = 0x29B390;      // pointer: the fixed-route junction object
inline constexpr uint32_t kBranchProc = 0x29B488;     // pointer: the branch-route processor
inline constexpr uint32_t kReplayPath = 0x29B490;     // pointer: the first replay path
inline constexpr uint32_t kMapRunner = 0x29B4D0;      // pointer
inline constexpr uint32_t kShowAtGoal = 0x29B4F4;     // i32
inline constexpr uint32_t kStoryBase = 0x29B01C;      // f32
inline constexpr uint32_t kClock = 0x29B4F8;          // f32 remaining race time
inline constexpr uint32_t kTime8 = 0x29B4FC;          // f32 time in state 8
inline constexpr uint32_t kWallFlags = 0x29B500;      // 3 x u8
inline constexpr uint32_t kFrozenFlag = 0x29B14F;     // u8
inline constexpr uint32_t kFrozen = 0x29B508;         // frozen rank block: progress, order, rank
inline constexpr uint32_t kCountdown = 0x29B540;      // f32
inline constexpr uint32_t kPrevState = 0x29B548;      // i32
inline constexpr uint32_t kWallRetire = 0x29B54C;     // u8
inline constexpr uint32_t kRanks = 0x29B550;          // rank block: progress, order, rank
inline constexpr uint32_t kWallTimer = 0x29B588;      // f32
inline constexpr uint32_t kListenerMatrix = 0x29B5B0; // 16 f32
inline constexpr uint32_t kListenerTurn = 0x29B5F0;   // 16 f32: the transposed rotation
inline constexpr uint32_t kListenerVelocity = 0x29B630;
}  // namespace view_rva

namespace view {

// Rank block offsets (48 bytes): progress by entry, order, rank by entry.
inline constexpr int kRankOrder = 0x10, kRankRank = 0x20;

inline Obj need(Obj o, const char* what) {
    if (!o) throw SeqMissing(what);
    return o;
}

inline Obj config_of(Obj img) { return need(img.ptr(rva::kConfig), "race rules without the race's configuration"); }
// eMode as a whole word and its low five bits.
inline int32_t emode(Obj img) { return config_of(img).i32(0x70); }
inline int32_t emode5(Obj img) { return emode(img) & 0x1F; }
inline Obj player_of(Obj img) { return need(img.ptr(rva::kPlayerCar), "race rules without the player car"); }
inline Obj input_state_of(Obj img) { return need(img.ptr(rva::kInputState), "race rules without the input state"); }
inline int32_t race_state(Obj img) { return img.i32(rva::kRaceState); }
// 1 << state, 0 for a state outside 0..31.
inline uint32_t state_mask(int32_t s) { return s >= 0 && s < 32 ? 1u << s : 0u; }
// Pointer k (0..2) of a triple of module pointers.
inline Obj triple(Obj img, uint32_t first, int k) { return img.ptr(first + 8 * k); }

// The split-line table's last section end (the goal); SeqMissing for a table without sections.
inline Mf last_section_end(Obj S) {
    const int32_t n = S.i32(0);
    if (n < 1) throw SeqMissing("split-line table without sections");
    return S.ptr(8).f32(4 * (n - 1));
}

}  // namespace view
}  // namespace vl::sim
