// Which stage folder really holds a requested stage and area: names are upper-cased, a stage given without
// its "A_" prefix finds the prefixed folder, and an area that belongs to another stage moves the request
// to that stage. Tested on the game folder itself, not through game packs.
#pragma once

#include <string>

namespace vl {

// Both names are in-out. True when the (possibly rewritten) stage exists and the area is empty or exists in
// it; false, with "no stage ..." or "no area ..." on standard error, otherwise.
bool resolve_stage_area(std::string& stage, std::string& area);

// The first area of a stage in name order (its folders other than COMMON), after the same name fixes as
// resolve_stage_area; empty when the stage is missing or has no area.
std::string first_stage_area(std::string stage);

}  // namespace vl
