// The race scene loading: everything one race picture needs, loaded into the scene objects of the
// application object: the player's car, the course (through the race session when the scene has a source,
// directly for a developer picture), the stage's light, traffic, the HUD and its mini map and mirror.
#pragma once

#include <string>
#include <vector>

namespace vl {

// Loads the scene; true when it is ready. False, with the reason logged, when the player's car or the race
// session's set-up does not load: the flow gives that race or scene up, a developer run ends with status 1.
// A developer picture's course and a --post-input or --post-override picture that do not load end the run
// with their line and status 1.
bool init_scene();

// Hands the HUD the mini map's and the mirror's textures as they stand now (after their targets were
// remade): the race session's when the scene has a source, else the developer tools'.
void hud_take_map_and_mirror(bool source);

// The course sections a developer picture's area names: only when the area consists of digits, commas
// and blanks (each number truncated); otherwise none.
std::vector<int> area_sections(const std::string& area);

}  // namespace vl
