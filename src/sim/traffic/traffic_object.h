// The traffic object (0x4F90 bytes in the race heap, its address at image + 0x29B348) and its twelve car slots,
// at the module's offsets: a snapshot of the module's state must fit them. Here the field offsets the traffic
// code shares, the bounded reads of counts that come from the image or a snapshot, and the row search and
// interpolation over the course areas' distance tables.
#pragma once

#include <cstdint>
#include <string>

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"

namespace vl::sim {

namespace traffic_f {
inline constexpr uint32_t kBytes = 0x4F90;
inline constexpr int kSpawnState = 0x000;   // u32
inline constexpr int kConfig = 0x008;       // 72-byte copy of the configuration block
inline constexpr int kConfigBytes = 72;
inline constexpr int kProcessor = 0x050;    // the race's route processor
inline constexpr int kPartners = 0x058;     // i32 n
inline constexpr int kNode = 0x05C;         // i32
inline constexpr int kCursor = 0x060;       // route cursor of the spawn cursor (16 bytes)
inline constexpr int kAreaStart = 0x070;
inline constexpr int kWindowEnd = 0x074;
inline constexpr int kPrevWindowEnd = 0x078;
inline constexpr int kSchedule = 0x080;     // pointer, i32 count at +0x088, u32 state at +0x08C
inline constexpr int kScheduleCount = 0x088;
inline constexpr int kScheduleState = 0x08C;
inline constexpr int kMatched = 0x090;      // 24-byte schedule record
inline constexpr int kSpawnRecord = 0x0A8;  // 16 bytes
inline constexpr int kSpeed = 0x0B8;        // f32 V
inline constexpr int kSideA = 0x0C0;        // 16-byte side route processors
inline constexpr int kSideB = 0x0D0;
inline constexpr int kSerial = 0x0E0;
inline constexpr int kSerialStep = 0x0E4;
inline constexpr int kSlotCount = 0x0E8;
inline constexpr int kSlots = 0x0F0;
inline constexpr int kSlotBytes = 0x680;
inline constexpr int kMaxSlots = 12;
inline constexpr int kDrive = 0x4EF0;       // 12 x {f32 target speed, i32 lane, f32 command}
inline constexpr int kActive = 0x4F80;      // 12 x u8

// Configuration block fields, as offsets into the traffic object (block + 8).
inline constexpr int kScheduleFlag = 0x008;
inline constexpr int kDensity = 0x00C;      // 4 f32 by lane span
inline constexpr int kShares = 0x01C;       // 5 f32
inline constexpr int kBendStart = 0x034;
inline constexpr int kBendStop = 0x038;
inline constexpr int kFixedChance = 0x044;
inline constexpr int kLookAhead = 0x04C;    // u8
}  // namespace traffic_f

// Slot fields.
namespace tslot {
inline constexpr int kIndex = 0x000, kSerial = 0x004, kModel = 0x008, kParams = 0x00C, kForce = 0x014;
inline constexpr int kGeometry = 0x020;
inline constexpr int kShape = 0x028;
// What the collision passes leave in the shape (its +0x18 separation push, +0x30 impulse and +0x6C obstacle
// and wall push), as slot offsets.
inline constexpr int kPushPos = 0x040, kPushVel = 0x058, kPushWall = 0x094;
inline constexpr int kMotion = 0x208;
inline constexpr int kTracker = 0x238;
inline constexpr int kAreaStart = 0x3B8, kRoute = 0x3C0, kArea = 0x3C8;
inline constexpr int kRoadZ = 0x3F8, kRoadX = 0x3FC, kRoadY = 0x41C;
inline constexpr int kLateral = 0x404, kDistance = 0x408;
inline constexpr int kRoadDir = 0x424;      // three words: +0x424, +0x428, +0x42C
inline constexpr int kHistory = 0x438;      // +0x438 .. +0x44C, +0x440 furthest distance
inline constexpr int kContact = 0x450;
inline constexpr int kNormal = 0x498, kPlanePoint = 0x4A4;
inline constexpr int kFrame = 0x4B4;        // R: side, normal, forward rows
inline constexpr int kFrameT = 0x4F4;       // R transposed
inline constexpr int kRoad = 0x534;         // minus the course distance, lateral offset
inline constexpr int kPrevRoad = 0x53C;
inline constexpr int kU = 0x544, kW = 0x548;
inline constexpr int kPos = 0x54C, kPrevPos = 0x558, kVel = 0x564;
inline constexpr int kYaw = 0x572;
inline constexpr int kSpeed = 0x574;
inline constexpr int kRoll = 0x578, kPitch = 0x598;
inline constexpr int kDisp = 0x5B8, kPrevDisp = 0x5C4, kDispMatrix = 0x5D0;
inline constexpr int kWheels = 0x610;       // 4 x 3 f32
inline constexpr int kWheelRoll = 0x640;    // i16
inline constexpr int kHeights = 0x644;      // 4 f32
inline constexpr int kSound = 0x654;        // 44-byte sound object
}  // namespace tslot

// Motion record fields (slot + 0x208).
namespace tmotion {
inline constexpr int kFrameTime = 0x00, kScale = 0x04, kHalf = 0x08, kMass = 0x0C;
inline constexpr int kSpeed = 0x10, kU = 0x14, kW = 0x18, kDu = 0x1C, kDw = 0x20, kAccF = 0x24, kAccL = 0x28;
}  // namespace tmotion

// Course area range lists the traffic reads (pointer, i32 count at +8).
namespace tarea {
inline constexpr int kLength = 0x40;
inline constexpr int kCentre = 0x48;     // 40-byte rows
inline constexpr int kDensity = 0xD0;    // 32-byte rows
inline constexpr int kLanes = 0xE0;      // 32-byte rows
inline constexpr int kFixed = 0xF0;      // 16-byte rows
inline constexpr int kZones = 0x100;     // 12-byte rows
}  // namespace tarea

// Stops the native race: the traffic met data it cannot go on with (the logic host program continues it).
[[noreturn]] void traffic_refuse(const std::string& what);

// The slot count, bounded by the object's twelve slots.
int32_t traffic_slot_count(Obj traffic);
inline Obj traffic_slot(Obj traffic, int i) { return traffic.at(traffic_f::kSlots + traffic_f::kSlotBytes * i); }
inline bool traffic_active(Obj traffic, int i) { return traffic.u8(traffic_f::kActive + i) != 0; }
inline Obj traffic_drive(Obj traffic, int i) { return traffic.at(traffic_f::kDrive + 12 * i); }

// The last row (of count rows, stride bytes apart, distance at +0) whose distance is below x: 0 for a count
// below 2 or when there is none; a NaN x gives 0.
int32_t traffic_row_search(Obj rows, int32_t count, int stride, float x);
// v_i + (v_(i+1) - v_i) x t between rows i and i + 1 at x (t limited to 0..1, a NaN kept) of the column at
// byte col. Row i + 1 may be the row that ended Init's count of the list (row count), no further; else the
// race is refused, naming the table ("density table") and the number of its course area (the name is only
// made then: the lookups run in every step).
Mf traffic_row_lerp(Obj rows, int32_t count, int stride, int32_t i, int col, float x, const char* table,
                    int32_t area);

}  // namespace vl::sim
