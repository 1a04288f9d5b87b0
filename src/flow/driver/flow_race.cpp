/*
 * Builds the car record a picked ghost races as and the region text that goes with it, from the
 * pick and the selected car alone.
 */
#include "flow/driver/flow_race.h"

#include <algorithm>
#include <cstdlib>

#include "data/region.h"

namespace vl {

FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected) {
    FlowCar car;
    if (!pick.car.player_car.empty()) {
        car = pick.car;
    } else {
        // A pick that names no model takes the selected car's, so it always ends in the first
        // branch below.
        const std::string& model = pick.player_car.empty() ? selected.player_car : pick.player_car;
        if (model == selected.player_car) {
            // The player's own model: raced in the player's look, but not under the player's plate.
            car = selected;
            car.plate.clear();
            car.window_sticker.clear();
        } else {
            car.player_car = model;
            // menu_car_config skips a negative colour, which leaves the model in its default one.
            car.color = -1;
        }
    }
    // 0 is a real tune value; only a negative one keeps the car's own.
    if (pick.tune_power >= 0) car.tune_power = pick.tune_power;
    if (pick.tune_handling >= 0) car.tune_handling = pick.tune_handling;
    car.region_id = pick.region_id;
    car.country = pick.country;
    return car;
}

std::string pick_region_text(int region_id, const std::string& place) {
    const std::string region = region_text(region_id, "JPN");
    return place.empty() ? region : region + " " + place;
}

}  // namespace vl
