// vl::sim::info_line: the two road edges at a course distance (GetInfoLine), from the player car's current
// area and the one after it. The autopilot samples the road with it; the goal and split line getters too.
#pragma once

#include "sim/frame/world.h"

namespace vl::sim {

// The first and second edge (x, y, z) at course distance d; false without a player car, outside the current
// and the next area, or on an area without centre-line segments.
bool info_line(const World& w, float* first, float* second, float d);

}  // namespace vl::sim
