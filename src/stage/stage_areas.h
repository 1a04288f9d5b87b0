// The naming of the game's course stages and areas: a stage's region, which area of a stage holds a
// numbered course section, and where an area's origin lies in the world. Courses are stored as
// <game root>/data/course/stage/<stage>/<area>/..., with a shared "COMMON" folder beside the areas.
#pragma once

#include <string>
#include <vector>

namespace vl {

// The text between the first and second "_" of a stage or area name ("TOKYO" of "A_TOKYO_DAY_NML"); empty
// when the name has fewer than two.
std::string stage_region(const std::string& name);

// The region's index in TOKYO, HAKONE, NAGOYA, OSAKA, FUKUOKA, SHIBUYA, IKEBUKURO, TURNPIKE, KOBE,
// HIROSHIMA, STORY (exact comparison); -1 when it is not there.
int region_index(const std::string& stage);

// <game root>/data/course/stage/<stage>
std::string stage_folder(const std::string& stage);
// The stage's area folders (every folder but COMMON), in byte order so that ties resolve the same way on
// every machine; empty when the stage folder is missing.
std::vector<std::string> stage_area_folders(const std::string& stage);

// The area of the stage whose model/bin folder holds <stage>_<area>_SECT<section>.bin; empty when none.
// Tested on the game folder itself, not through game packs.
std::string area_of_section(const std::string& stage, int section);

// The area's origin offset (x, y, z) from data/course/parameter/pivot/PivotParam.lua into out[0..2]; false,
// with `out` untouched, when the table does not give it.
bool area_pivot(const std::string& stage, const std::string& area, float* out);

}  // namespace vl
