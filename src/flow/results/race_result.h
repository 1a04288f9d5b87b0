// Applying a finished race to the card: the car's tune and odometer, play counts, and per mode the story
// progress, the time-attack record and ranking, the ghost-battle counters, trophies, revenge list,
// dress-up points, the ghost history of the card's own ghosts and the car's new ghost files, or the
// versus stars and medals. Leaves the race's summary in the session's `result`.
#pragma once

#include "flow/card/menu_session.h"

namespace vl {

// Called once after every race, before any result screen. Writes nothing to disk but moving and
// removing ghost files; saving the card is the caller's.
void apply_race_result(FlowContext& ctx);

// The rivals to show after a story race of episode number `episode` (1..100).
std::vector<FlowRivalShow> story_rival_shows(int episode);

}  // namespace vl
