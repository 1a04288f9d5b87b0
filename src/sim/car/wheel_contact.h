// Road contact of a car: the road-aligned frame rebuilt from the course, the body kept above the road, the four
// wheels placed and turned, the course tracker moved, then the car sound state. The last step of a car's frame.
#pragma once

#include <cstdint>

#include "sim/course/course_ops.h"
#include "sim/frame/obj.h"

namespace vl::sim {

struct ExecEnv;

void update_478(Obj car, const ExecEnv& env);
void road_frame(Obj car, const ExecEnv& env);
void road_floor(Obj car);
// attitude: the car's attitude block (car object +0x478); road: the road normal, then the road point.
// wheels_on_road(attitude, lift, road): declared with the course operations (course_ops.h).
void wheel_spin(Obj attitude, int16_t steer, int16_t drive);

}  // namespace vl::sim
