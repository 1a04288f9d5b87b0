// The race orchestration: the functions that connect the menu flow, the one race session and the scene
// objects of the application object. Here the race start: the flow's set-up and host hooks, the race's
// option list, the card car's parts and plate, and the scene reset. Its neighbours: the preparation
// (race_prep.h), event scenes (event_scenes.h), scene loading (scene_load.h), the flow step (flow_step.h)
// and the race-end check (race_end.h).
#pragma once

#include <string>
#include <vector>

namespace vl {

struct FlowCar;
struct FlowContext;

// The orchestration's own state (besides the application's racing, event_scene_on, menu_scene_on and
// race_count). All zero at start.
struct RaceOrchestration {
    bool rear_event = false;        // the playing event scene is the rear event
    bool preload_pending = false;   // a prepared race's GPU objects are being pre-made
    bool premake_left = false;      // the pre-making still has objects to make
    int handover_wait = 0;          // steps the hand-over has waited for the pre-making
    int event_end_frame = 0;        // last scene frame of the playing event scene
    bool second_half_start = false; // the coming race is the second half of a split story race
    int second_half_lever[2] = {-1, -3};  // the first half's gear lever and last H-shifter gear
    bool carryover_next = false;    // the next race starts from the previous half's carry-over
};

// Prepares the menu flow at start-up and installs its host hooks; exits the process on a bad --flow-mode,
// --flow-course or --flow-time (status 2) or when the flow cannot start (status 1).
void init_flow();
// The flow's start-race hook: the pending event scene, else the race. Always true.
bool start_flow_race(FlowContext& ctx);
// Builds the race's option list from the flow context and starts the race scene. False when the scene did
// not load: the race start is ended (its message logged) and the scene released.
bool start_race(FlowContext& ctx);
// Offers every option to the race session, else to the HUD; answers the options and the values consumed,
// each preceded by one blank. Options neither takes are logged and dropped.
std::string parse_race_args(const std::vector<std::string>& args);
// Copies the card car's parts, plate and window sticker into the player's car configuration, over the
// configuration the command line made.
void apply_card_plate(const FlowCar& car);
// Releases everything of a race or event scene and returns the scene objects to their start values;
// `what` ("race", "event" or "scene") and `number` only name it in the log.
void reset_scene(const std::string& what, int number);
// The sound step at the end of a race.
void race_finalize_sound(FlowContext& ctx);
// The values of --versus-record and --versus-car.
std::string versus_record_arg(const FlowContext& ctx);
std::string versus_car_arg(const FlowContext& ctx);
// The option list of a race started by the flow (before parse_race_args).
std::vector<std::string> race_option_list(FlowContext& ctx);

// VL_ROAD_PROBE ("STAGE;s1,s2,...;x,y,z;..."): prints the road heights under the points from the stage's
// road in the listed sections and ends the process (status 0; 2 for a value of another form). Unset: nothing.
void road_probe_debug();

// Draws the menu flow's 2D stage into the stage target.
void render_flow_stage();

}  // namespace vl
