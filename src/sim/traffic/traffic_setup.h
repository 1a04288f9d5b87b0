// Traffic set-up at Init: whether the race has traffic, which of the module's ten configuration blocks governs
// it, the traffic object with its twelve slots, the schedule of pseudo-random candidate cars and the first
// placement of the spawn cursor 250000 ahead of the player.
#pragma once

#include <cstdint>

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace traffic_rva {
inline constexpr uint32_t kBlocks[10] = {0x58DB0, 0x58E10, 0x58E70, 0x58ED0, 0x58F30,
                                         0x58F90, 0x58FE0, 0x59030, 0x59080, 0x590E0};
inline constexpr uint32_t kSlotCounts = 0x5D3B0;  // i32 by number of link partners
inline constexpr uint32_t kStages = 0x27C590;     // stage records, +0x10 the course id
inline constexpr int kStageCount = 150;
inline constexpr uint32_t kRouteProcessor = 0x29B4E0;
}  // namespace traffic_rva

// What Init hands the traffic from the race configuration.
struct TrafficArgs {
    int32_t mode = 0, stage = 0, a = 0, kind = 0;
    bool flag = false;
    int32_t n = 0;       // link partners (modes 4 and 8)
    int32_t p = 0, h = 0;  // the player's tune points
    Obj partner_p, partner_h;  // 3 x i32 each
    int32_t seed = 0;
    int32_t node = 0;
};

inline constexpr float kScheduleLoop = 18000000.0f;

bool traffic_wanted(Obj config);
TrafficArgs traffic_init_args(Obj config, Obj target);
// The RVA of the configuration block for the race.
uint32_t traffic_select_config(const TrafficArgs& args, Obj image);
void traffic_construct(Obj traffic, const TrafficEnv& env);
void traffic_init(Obj traffic, Obj block, int32_t seed, int32_t n, int32_t node, Obj route, const TrafficEnv& env);
// Builds the schedule once per object (nothing when it exists already).
void traffic_schedule(Obj traffic, Obj block, uint32_t seed, const TrafficEnv& env);
void traffic_cursor_init(Obj traffic, Obj cursor, float a, float b, const TrafficEnv& env);
bool traffic_cursor_in_reach(Obj traffic, const TrafficEnv& env);
bool traffic_cursor_advance(Obj traffic, const TrafficEnv& env);

// The route processor's answer for the spawn cursor (slot 16 previous area, 32 next area or null, 40 step back,
// 48 step forward, 56 route kind).
uint64_t traffic_area_call(Obj traffic, int slot, const TrafficEnv& env);
// An area's length; a null area stops the native race.
Mf traffic_area_length(Obj area);

// Init's traffic step: the object, its configuration, schedule and spawn cursor; its address goes to the image.
void traffic_setup(World& w, Obj config, Obj target, Obj player);

}  // namespace vl::sim
