// The race orchestration: the functions that connect the menu flow, the race session and the scene on the
// application object. So far the least the shell needs: the race option lists, the flow's start, step
// and stage picture. Scene loading, camera files and races come with the race-session subsystem; until
// then no race or scene is ever set up.
#pragma once

#include <string>
#include <vector>

namespace vl {

// The race-session arguments that play a story event scene. No event scene can be read yet: empty.
std::vector<std::string> event_scene_args(const std::string& scene);
// Offers each argument in turn to the race session and then to the HUD, as the developer-option walk
// does; logs "flow: race option %s not taken" for the ones neither takes. Returns the arguments and the
// values consumed, each preceded by one blank.
std::string parse_race_args(const std::vector<std::string>& args);
// Reads a stage camera file into the application object. No camera file can be read yet: false.
bool load_camera(const std::string& path);
// The road probe of VL_ROAD_PROBE: without the course data readers it is not available, so it does
// nothing and the run goes on.
void road_probe_debug();

// Starts the menu flow: makes the flow's stage target at the render size and enters the first screen.
void init_flow();
// One 60 Hz step of the menu flow (with `batch`, a running race would also advance by one step).
void flow_step(bool batch);
// Draws the menu flow's 2D stage into the stage target (the flow has no screens yet: a cleared stage).
void render_flow_stage();

}  // namespace vl
