// Crowns at the server: the list of crown holders by area (real cars and the game's built-in holders), the
// crown lock before a crown race with the holder's trail, and the game data behind the built-in holders.
// (The two crown queries of the race result are in crown_queries.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/server/server_cars.h"
#include "net/pb.h"

namespace vl {

struct FlowContext;

// A built-in crown holder of the game's data.
struct DefaultCrown {
    std::string driver;
    int model = 0, visual_model = 0, color = 0;
    int tune_power = 0, tune_handling = 0;
    std::string title;
    int level = 0;
    int aura = 0;         // the attract crown page's aura of the holder
    uint32_t car_id = 0;  // the record's own car id
};

// The built-in holder of a crown area; false when the game's file has no record for it.
bool default_crown(int area, DefaultCrown& out);
// The same from the file's bytes (tests).
bool default_crown_of(const std::vector<uint8_t>& file, int area, DefaultCrown& out);
// The crown areas (bit a for area a) the list's entries give to the car id; 0 for car id 0.
uint32_t crown_areas_of(const pb::Message& list, uint32_t car_id);

// One ghost per held area, after every queued answer was applied; false with `out` empty when the server
// is off, no card is in or the list cannot be read.
bool net_crown_list(FlowContext& ctx, std::vector<NetGhost>& out);
// Locks the picked crown for the selected car (a crown battle with the server on); true when it was sent.
bool net_crown_prepare(FlowContext& ctx);
// The crown preparation for the car's server id (also run by the play preparation).
void net_crown_prepare_for(FlowContext& ctx, uint32_t own_id);

}  // namespace vl
