// The traffic car: a slot of the traffic object that keeps a target speed, steers toward its lane, rides the
// course tracker, tilts with two damped oscillators (pitch from the longitudinal, roll from the lateral
// acceleration), sets four wheels on the road and takes collision and wall pushes. The operations over the
// traffic object run over its active slots in ascending order.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

void traffic_car_init(Obj slot, int32_t index, int32_t serial, Obj model, Obj route, float draw, const TrafficEnv& env);
// location: a 32-byte course location record.
void traffic_car_place(Obj slot, Obj location, float speed, const TrafficEnv& env);
void traffic_car_update(Obj slot, float target_speed, float command, const TrafficEnv& env);
void traffic_car_move(Obj slot, const TrafficEnv& env);

// Parts of the update.
void traffic_speed_step(Obj slot, float target_speed, float command);
void traffic_road_frame(Obj slot);
void traffic_attitude(Obj slot);
void traffic_ground_points(Obj slot, const TrafficEnv& env);

// The frame steps over the active slots.
void traffic_lane_keep(Obj traffic);
void traffic_update_cars(Obj traffic, const TrafficEnv& env);
void traffic_update_shapes(Obj traffic);
void traffic_apply_impulse(Obj traffic);
void traffic_integrate(Obj traffic, const TrafficEnv& env);
void traffic_move(Obj traffic, const TrafficEnv& env);

}  // namespace vl::sim
