// RVAs of the module globals that the World and the sequence reach directly (all inside .data; pointers are
// 8 bytes). They are the module's own and part of the image format.
#pragma once

#include <cstdint>

namespace vl::sim::rva {

inline constexpr uint32_t kData = 0x28B000;  // .data section
inline constexpr uint32_t kDataSize = 0x14000;

inline constexpr uint32_t kGripAssist = 0x28BC0C;     // f32, written by the dynamics
inline constexpr uint32_t kRandomState = 0x29A5F8;    // u32, the race's random generator
inline constexpr uint32_t kFrameTime = 0x29AD50;      // f32, 1/60
inline constexpr uint32_t kFrameRate = 0x29AD54;      // f32, 59.999996
inline constexpr uint32_t kTimeScale = 0x29AD58;      // f32, 1.0
inline constexpr uint32_t kFrameStep = 0x29AD5C;      // f32, 1/60
inline constexpr uint32_t kOwnLinkBlock = 0x29ADA0;   // pointer
inline constexpr uint32_t kLinkFrame = 0x29ADA8;      // u32
inline constexpr uint32_t kLinkPeerCount = 0x29ADB0;  // i32
inline constexpr uint32_t kTargetCar = 0x29ADB8;      // pointer
inline constexpr uint32_t kTrafficListA = 0x29B150;   // 16-byte list header
inline constexpr uint32_t kTrafficListB = 0x29B160;   // 16-byte list header
inline constexpr uint32_t kLinkExtraCars = 0x29B2F8;  // pointer
inline constexpr uint32_t kRivalBrain1 = 0x29B300;    // 3 pointers
inline constexpr uint32_t kPlayLog = 0x29B340;        // pointer
inline constexpr uint32_t kTraffic = 0x29B348;        // pointer
inline constexpr uint32_t kCollisionSet = 0x29B378;   // pointer
inline constexpr uint32_t kGhostDriver1 = 0x29B398;   // 3 pointers
inline constexpr uint32_t kExecFrame = 0x29B3B0;      // u32
inline constexpr uint32_t kInputState = 0x29B3B8;     // pointer
inline constexpr uint32_t kPlayerCar = 0x29B3E0;      // pointer
inline constexpr uint32_t kSplitLines = 0x29B3F8;     // pointer
inline constexpr uint32_t kLinkCar1 = 0x29B400;       // 3 pointers
inline constexpr uint32_t kGhostCar1 = 0x29B420;      // 3 pointers
inline constexpr uint32_t kRivalCar1 = 0x29B438;      // 3 pointers
inline constexpr uint32_t kConfig = 0x29B470;         // pointer to the race's SConfigPlay copy
inline constexpr uint32_t kRaceState = 0x29B538;      // i32, 0 to 10
inline constexpr uint32_t kInitialised = 0x29B58D;    // u8
inline constexpr uint32_t kListener = 0x29B598;       // 3 x f32

// Constant tables outside .data that the World hands out.
inline constexpr uint32_t kPitchTable = 0x59290;         // f32 table
inline constexpr uint32_t kEngineCurvePtr = 0x598C0;     // pointer to the engine curve
inline constexpr uint32_t kWeaveTable = 0x598E0;         // 1024 f32
inline constexpr uint32_t kSideRouteTable = 0x282048;    // a course-area function table
inline constexpr uint32_t kTrafficModels = 0x28C760;     // 5 x 32-byte traffic model entries

}  // namespace vl::sim::rva
