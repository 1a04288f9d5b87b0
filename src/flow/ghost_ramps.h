// The 39 ghost-battle ramps: their keys in table order, the crown area each belongs to and the first of its
// path numbers (a ramp's paths run up to the next larger first path of any ramp, 66 after the last).
#pragma once

#include <string>
#include <vector>

namespace vl {

constexpr int kGhostRamps = 39;

// The ramp keys in table order.
const std::vector<std::string>& flow_ghost_ramps();
// The index of a ramp key, -1 when it is not a ghost ramp.
int ghost_ramp_index(const std::string& ramp);
// The crown area and first path of ramp i (0..38); -1 for any other index.
int ghost_ramp_area(int i);
int ghost_ramp_first_path(int i);
// The race logic's target stage of a ramp key; 262 for a key that is not a ghost ramp.
int flow_ghost_target_stage(const std::string& ramp);
// The paths of a crown area in ramp order (empty for an area without ramps).
std::vector<int> ghost_area_paths(int area);
// The ramp holding path p: the one with the greatest first path not above p; -1 when none.
int ghost_ramp_of_path(int path);

}  // namespace vl
