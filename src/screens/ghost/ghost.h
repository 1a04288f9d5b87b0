// What the ghost-battle screens share: the menu music, the movie input gate and Click_* calls of their
// select layouts, the header countdown, the frame clock counted from a screen's first tick, and the card's
// confirmed tutorials. Main thread only.
#pragma once

#include <string>

namespace vl {

class Flow;
class MenuHeader;
class MenuLayer;
struct FlowCar;
struct FlowContext;
struct FlowGhostPick;

// The ghost battle's menu music (BGM 2, 1 s cross-fade) unless it already plays or comes next.
void ghost_menu_bgm();
// Whether a select layout takes input: its isEnableDeviceControl answer, else its get_scene_flag_in.
bool ghost_movie_accepts(MenuLayer& layer);
// Calls the layout's function; false when it answered a number other than 1 (it refused), true when it
// answered 1 or nothing. The answer (NaN for none) goes to `answer` when given.
bool ghost_click(MenuLayer& layer, const char* function, double* answer = nullptr);
// One step of a select screen's countdown: counts down while the menu timers run and shows the seconds.
void ghost_countdown_step(MenuHeader& header, int& countdown, bool& paused);
// Adds the tutorial to the card's confirmed tutorials unless it is there.
void ghost_confirm_tutorial(FlowContext& ctx, int id);
// The car a ghost pick is shown as in 3D beside the player's: the selected car on the pick's model (its
// colour -1 when the model differs), with the pick's tune where it has one, without plate and sticker,
// in the pick's region.
FlowCar ghost_shown_car(const FlowGhostPick& pick, const FlowCar& selected);
// The pick's driver in a select layout: name, title, status, class and the car's small maker logo.
void put_ghost_driver(MenuLayer& layer, const FlowGhostPick& pick);
// The VS intro's 3D view slot of car i (0 the player, 1..3 the rivals) among `cars`: with four cars the
// first two rivals change places, as the four-car motion has them.
int ghost_vs_view_slot(int i, int cars);

}  // namespace vl
