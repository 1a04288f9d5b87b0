// What the race side reads of the menu flow's cards and picks: a card car's configuration, class and title
// lines, and the texts of its race options. The least of them so far: the card records that these texts
// come from (story progress, time-attack records and rankings, versus ranks and items, the server's car
// message) come with the menu-flow screens; until then their texts are empty and the race goes without them.
#pragma once

#include <string>
#include <vector>

#include "flow/card/car_status.h"
#include "flow/card/card_strings.h"
#include "flow/card/dress_up.h"
#include "flow/driver/flow.h"
#include "flow/card/ghost_files.h"
#include "flow/results/honours.h"
#include "flow/driver/hud_args.h"
#include "flow/results/titles.h"
#include "models/car_config.h"

namespace vl {

// The configuration that shows a card car (model, colours and dress-up parts).
CarConfig menu_car_config(const FlowCar& car);
// The card car record a ghost is raced as: its own car; else the selected car (without plate and sticker)
// when it runs on that model, else a stock car of its model; with the pick's tune and plate region.
FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected);
// The server car id of the selected card car; 0 without one (server_cars.cpp).
int net_selected_car_id(const FlowContext& ctx);
// The car message of a card car with the region and country added (server_cars.cpp).
std::string net_car_bytes(const FlowCar& car, const std::string& driver, int car_id);
// The region text of a ghost pick's region and place.
std::string pick_region_text(int region_id, const std::string& place);

}  // namespace vl
