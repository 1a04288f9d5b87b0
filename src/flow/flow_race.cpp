/*
 * Fills in the car a ghost is raced with and formats the car and region texts for the race side.
 */
#include "flow/flow_race.h"

#include <algorithm>
#include <cstdlib>

#include "data/region.h"

namespace vl {

FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected) {
    FlowCar car = pick.car;
    // Works on a copy, so the pick itself keeps its empty name.
    if (car.player_car.empty()) car.player_car = selected.player_car;
    return car;
}

std::string car_status_text(const FlowCar& car) { return car.status; }

std::string pick_region_text(int region_id, const std::string& place) {
    const std::string region = region_text(region_id, "JPN");
    return place.empty() ? region : region + " " + place;
}

}  // namespace vl
