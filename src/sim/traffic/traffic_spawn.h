// Traffic spawning, once a frame: the leader among the participants, the gap that traffic at its speed leaves
// on the road ahead, the spawn window that runs 249300 ahead of the leader, the schedule and fixed spawn
// points that may place a car in it, and the removal of cars that fell out of every participant's reach.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

struct TrafficSpawnArgs {
    float distance[4] = {};
    float speed[4] = {};
    float scale[4] = {};
    Obj weights[4];  // six f32 each
    Obj context;     // the player car's course tracker
};

struct TrafficSpawnResult {
    Obj area;  // null: no spawn
    float distance = 0.0f;
    float area_start = 0.0f;
    int32_t lane = -1;
    int32_t type = 0;
    int32_t word = 0;
};

inline constexpr float kSpawnReach = 249300.0f;

void traffic_exec_spawn(Obj traffic, const TrafficParticipants& parts, int32_t race_state, const TrafficEnv& env);
void traffic_spawn_args(const TrafficParticipants& parts, TrafficSpawnArgs& out);
void traffic_spawn(Obj traffic, Obj context, const float* distance, const float* speed, const Obj* weights,
                   const float* scale, const TrafficEnv& env);
// -1 when the density vanishes anywhere on the three stretches.
float traffic_spawn_gap(Obj traffic, float d, float length, Obj weights, float scale, const TrafficEnv& env);
// -1 beyond the spawn cursor's area.
float traffic_density(Obj traffic, float x, Obj weights, float scale, const TrafficEnv& env);
void traffic_spawn_cursor(Obj traffic, TrafficSpawnResult& out, float d, float length, float gap,
                          const TrafficEnv& env);
// Radians per millimetre at x from the area's centre line; next: the area after it on the route, whose first
// points continue the line past the area's last (null: none).
float course_curvature_at(Obj area, float x, Obj next = Obj());
bool course_spawn_allowed(Obj area, float x);
// The lateral offset of a lane at a distance within the area; 0.0 for a lane above 3.
float traffic_lane_lateral(Obj area, float distance, int32_t lane);
void traffic_course_location(Obj context, Obj out, float distance, float lateral, const TrafficEnv& env);
void traffic_countdown_clear(Obj traffic, int32_t race_state);
// The active slots in ascending order; out holds twelve.
int traffic_cars_to_update(Obj traffic, int32_t* out);

}  // namespace vl::sim
