// The 39 ghost-battle ramps: their keys in table order, the crown area each belongs to and the first of its
// path numbers (a ramp's paths run up to the next larger first path of any ramp, 66 after the last).
#pragma once

#include <string>
#include <vector>

namespace vl {

struct FlowContext;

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

// The row of a ramp key (exact bytes, case sensitive), -1 when it is not a ghost ramp.
int flow_ghost_ramp_gid(const std::string& gid);
// (The run area of a ramp key, ghost_ramp_run_area, is the server client's: flow/server_ghosts.h.)
// The message text of ramp n: form 0 its area, form 1 its route, any other form the ramp's own name.
// "" for a negative n, "???" past the last ramp.
std::string flow_ramp_text(int n, int form);
// The message key behind flow_ramp_text (empty / "???" as there).
std::string flow_ramp_text_key(int n, int form);
// The layout movies' area item of a run area 0..18 (-1 for the unused areas 14..17 and any other value).
int ghost_area_flash_id(int area);
// The run area of a layout movie's area item (the item read back at a decision); 0 outside -1..14.
int ghost_flash_area(int item);

// The default rival: the first stored run of the selected car, else of the card's first car that has one,
// else the trail-less "GHOST" on the first ramp (the race logic races its own target). Fills ctx.pick,
// empties ctx.picks and logs the choice.
void pick_rival(FlowContext& ctx);
// Races the default rival on another ramp; false, changing nothing, for a key that is not a ghost ramp.
bool flow_set_ghost_ramp(FlowContext& ctx, const std::string& gid);
// Whether the ghost battle about to start may be handed to the race logic: its target stage must be the one
// of its course (a mismatch derails the logic's course route). True for every other mode; logs the refusal.
bool ghost_race_fits(const FlowContext& ctx);

}  // namespace vl
