// The story carry-over text: when a story race ends at its distance limit, the positions of the player and the
// story rivals, the race time and the distance still to go are printed for the next race of the episode
// (the bridge writes them to data/Kova/ytCarryover.txt in the work folder).
#pragma once

#include <string>

#include "sim/frame/world.h"

namespace vl::sim {

// The text, or an empty string when no carry-over applies (not a story race, or not ended at the limit).
std::string carryover_text(World& w);
// printf-style formatting into a 512-byte buffer; longer results are cut there.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vl::sim
