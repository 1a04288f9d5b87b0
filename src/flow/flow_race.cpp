#include "flow/flow_race.h"

#include <algorithm>
#include <cstdlib>

#include "data/region.h"

namespace vl {

FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected) {
    FlowCar car = pick.car;
    if (car.player_car.empty()) car.player_car = selected.player_car;
    return car;
}

std::string car_status_text(const FlowCar& car) { return car.status; }

int net_selected_car_id(const FlowContext&) { return 0; }

std::string net_car_bytes(const FlowCar&, const std::string&, int) { return {}; }

std::string pick_region_text(int region_id, const std::string& place) {
    const std::string region = region_text(region_id, "JPN");
    return place.empty() ? region : region + " " + place;
}

}  // namespace vl
