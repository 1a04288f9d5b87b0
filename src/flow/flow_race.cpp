#include "flow/flow_race.h"

#include <algorithm>
#include <cstdlib>

#include "data/region.h"

namespace vl {

CarConfig menu_car_config(const FlowCar& car) {
    CarConfig c;
    if (!car.model.empty()) c.car = car.model;
    c.color = std::max(0, car.color);
    c.custom_color = car.custom_color;
    c.neon = car.neon;
    c.wing = car.wing;
    c.aero = car.aero;
    c.bonnet = car.bonnet;
    c.mirror = car.mirror;
    c.trunk = car.trunk;
    c.wheel = car.wheel;
    c.wheel_color = car.wheel_color;
    if (!car.gt_wing.empty()) c.parse_gt_wing(car.gt_wing);
    return c;
}

FlowCar ghost_pick_car(const FlowGhostPick& pick, const FlowCar& selected) {
    FlowCar car = pick.car;
    if (car.model.empty()) car.model = selected.model;
    return car;
}

std::vector<std::string> title_lines(const std::string& title) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < title.size()) {
        const size_t lf = title.find('\n', start);
        lines.push_back(title.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

int car_class(int level) { return level < 2 ? 0 : std::min(9, (level - 2) / 9 + 1); }

std::string car_class_text(int level) { return level < 2 ? "N" : std::to_string(car_class(level)); }

std::string car_status_text(const FlowCar& car) { return car.status; }

int story_episode_index(const FlowContext& ctx) {
    const int n = std::atoi(ctx.story_episode.c_str());
    return std::clamp(n - 1, 0, 99);
}

int dressup_aero_kit(int, int aero) { return aero; }

int vs_rank_level(const int32_t[4]) { return 0; }

bool flow_car_has_item(const FlowCar&, int, int) { return false; }

std::string story_card_arg(const FlowContext&) { return {}; }
std::string ta_records_arg(const FlowContext&) { return {}; }
std::string ta_ranking_arg(const FlowContext&) { return {}; }

int net_selected_car_id(const FlowContext&) { return 0; }

std::string net_car_bytes(const FlowCar&, const std::string&, int) { return {}; }

std::string pick_region_text(int region_id, const std::string& place) {
    const std::string region = region_text(region_id, "JPN");
    return place.empty() ? region : region + " " + place;
}

}  // namespace vl
