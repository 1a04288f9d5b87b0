// What the race side reads of the menu flow's cards and picks: a card car's configuration, class and title
// lines, and the texts of its race options. The least of them so far: the card records that these texts
// come from (story progress, time-attack records and rankings, versus ranks and items, the server's car
// message) come with the menu-flow screens; until then their texts are empty and the race goes without them.
#pragma once

#include <string>
#include <vector>

#include "flow/flow.h"
#include "models/car_config.h"

namespace vl {

// The configuration that shows a card car (model, colours and dress-up parts).
CarConfig menu_car_config(const FlowCar& car);
// The card car record a ghost is raced as: its own car, on the selected car's model when it names none.
FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected);
// The display lines of a title (split at line feeds; none for an empty title).
std::vector<std::string> title_lines(const std::string& title);
// The class number of a level: 0 below level 2, else (level - 2) / 9 + 1, at most 9.
int car_class(int level);
// The class's display text: "N" below level 2, else the class number.
std::string car_class_text(int level);
// The car's status line: its stored status text.
std::string car_status_text(const FlowCar& car);
// The selected story episode's index 0..99.
int story_episode_index(const FlowContext& ctx);
// The aero kit of a car's aero level (the level itself until the dress-up tables are read).
int dressup_aero_kit(int car_id, int aero);
// The number of versus rank thresholds the medals reach (none are known yet: 0).
int vs_rank_level(const int32_t medals[4]);
// Whether the car owns an item (no items are kept yet).
bool flow_car_has_item(const FlowCar& car, int kind, int id);
// The values of --story-card, --ta-records and --ta-ranking (empty: the option is left out).
std::string story_card_arg(const FlowContext& ctx);
std::string ta_records_arg(const FlowContext& ctx);
std::string ta_ranking_arg(const FlowContext& ctx);
// The server car id of the selected card car; 0 without one (no server cars yet).
int net_selected_car_id(const FlowContext& ctx);
// The server's car message of a card car (none without the game server: empty).
std::string net_car_bytes(const FlowCar& car, const std::string& driver, int car_id);
// The region text of a ghost pick's region and place.
std::string pick_region_text(int region_id, const std::string& place);

}  // namespace vl
