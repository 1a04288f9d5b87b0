#include "hud/hud_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace vl {

bool HudLayer::parse_arg(const std::string& arg, const std::function<std::string()>& next) {
    struct TextOption {
        const char* name;
        std::string HudLayer::*field;
    };
    static const TextOption kTexts[] = {
        {"--meter", &HudLayer::meter_name},          {"--car-status", &HudLayer::car_status},
        {"--driver-name", &HudLayer::driver_name},   {"--driver-title", &HudLayer::driver_title},
        {"--driver-class", &HudLayer::driver_class}, {"--ghost-place", &HudLayer::ghost_place},
        {"--ta-records", &HudLayer::ta_records_text}, {"--ta-ranking", &HudLayer::ta_ranking_text},
    };
    for (const TextOption& o : kTexts)
        if (arg == o.name) {
            this->*o.field = next();
            return true;
        }
    struct CountOption {
        const char* name;
        int32_t HudLayer::*field;
    };
    static const CountOption kCounts[] = {
        {"--ghost-crown-mark", &HudLayer::ghost_crown_mark}, {"--ghost-race-kind", &HudLayer::ghost_race_kind},
        {"--ghost-crown-all", &HudLayer::ghost_crown_all},   {"--dressup-point", &HudLayer::dressup_point},
    };
    for (const CountOption& o : kCounts)
        if (arg == o.name) {
            const int32_t v = saturated_atoi(next());
            this->*o.field = v < 0 ? 0 : v;
            return true;
        }
    static const char* const kPlates[] = {"--ghost-plate", "--ghost-plate2", "--ghost-plate3"};
    for (int k = 0; k < 3; ++k)
        if (arg == kPlates[k]) {
            ghost_plates[k] = next();
            return true;
        }
    if (arg == "--hud") {
        hud_switch = next() == "off" ? 0 : 1;
    } else if (arg == "--meter-item") {
        meter_item = saturated_atoi(next());
    } else if (arg == "--meter-values") {
        const std::string v = next();
        MeterValues m = fixed_state;
        const int n = std::sscanf(v.c_str(), "%f,%f,%f,%d", &m.speed, &m.tacho, &m.boost, &m.view);
        m.valid = true;
        fixed_state = m;
        fixed_meter = n >= 3;
    } else if (arg == "--ghost-white-in") {
        ghost_white_in = true;
    } else if (arg == "--hud-map") {
        mini_map = next() != "off";
    } else if (arg == "--hud-view") {
        view = saturated_atoi(next()) != 0 ? 1 : 0;
    } else if (arg == "--hud-race") {
        race_mode = saturated_atoi(next());
    } else if (arg == "--story-card") {
        const std::string v = next();
        int points = story_points, wins = story_wins, cleared = story_cleared;
        const int n = std::sscanf(v.c_str(), "%d,%d,%d", &points, &wins, &cleared);
        if (n < 1) {
            std::fprintf(stderr, "--story-card: POINT,WINS,CLEARED\n");
        } else {
            story_points = points;
            story_wins = wins;
            story_cleared = cleared;
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace vl
