// Event scenes: the short 3D films of the story mode, played from the game's scene folders under
// <game root>/data_jp/scene/ (a front event before a story race, a rear event after a won one). A scene
// folder holds one car track per slot ("CarData<slot>.EES") and the camera track "CamData.EES"; the race
// session plays one car track as a replay with the scene's other actors.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct FlowContext;

// Starts the scene named by the context's event_path (behind the menu screen TIPS01 when `under_tips`);
// true when it plays.
bool start_flow_event(FlowContext& ctx, bool under_tips);
// The event-scene layer's write hook: each value a layer's script writes goes to the menu log (under
// "DRIVE/Race/" + the layer) when it changed.
void install_write_hook();
// Starts the story series' rear event after a won story race; true when it plays.
bool start_rear_event(FlowContext& ctx);
// The race session made anew for a scene (the arena reopened), with the player's car from the flow's
// selected car.
void fresh_scene_session(const FlowContext& ctx);
// The race options of the shell's --event-scene NAME; a folder without a car track exits with status 2.
std::vector<std::string> event_scene_args(const std::string& name);
// Whether the scene folder's track of a slot (0..3) holds a car.
bool scene_track_exists(const std::string& folder, int slot);
// The same for a track file's bytes.
bool scene_track_bytes_have_car(const std::vector<unsigned char>& bytes);
// The story series number of a folder path ("...ESeries_<name>/..."); 0 when none.
int scene_story_series(const std::string& folder);
// Appends --replay-area (and --drive-time night) for an episode's scene.
void event_scene_course(int episode_index, bool rear, bool night, std::vector<std::string>& list);

}  // namespace vl
