#include "hud/hud_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "data/car_ids.h"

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

namespace vl {

namespace {

int g_link_sync = 2;

// Play states that end a race: retire, time up, goal.
bool race_end_state(int state) { return state == 3 || state == 6 || state == 8; }

}  // namespace

bool RaceMeter::init(const std::string& name, bool night, int tune, int type, int item, const std::string& text) {
    loaded = !name.empty();
    if (!loaded) return false;
    car = name;
    power_tune = tune;
    car_type = type;
    std::fprintf(stderr, "meter: %s (car %s, VisualModelID %d, CAR_ID %d%s, meter item %d, power tune %d, %d shift lamps)%s%s\n",
                 text.empty() ? "default" : text.c_str(), name.c_str(), -1, car_id_of(name), night ? ", night" : "",
                 item, tune, 0, "", "");
    return true;
}

bool HudLayer::init_race(const std::string& car, const RaceSetup& race) {
    race_car = car;
    setup = race;
    race_up = true;
    fed_frame = -1;
    finished_at = -1;
    end_state = -1;
    return true;
}

bool HudLayer::init_camera_race(const std::string& car, bool night) {
    RaceSetup race;
    race.night = night;
    return init_race(car, race);
}

void HudLayer::update(const HudMeterGetter&, int frame, const HudFrameGetter& frame_in) {
    if (!race_up || !frame_in) return;
    // A frame before the last one read means the race went back (a replay starting over): read again.
    if (frame < fed_frame) fed_frame = -1;
    for (int f = fed_frame + 1; f <= frame; ++f) {
        const HudFrameIn in = frame_in(f);
        if (finished_at < 0 && in.valid && race_end_state(in.play_state)) {
            finished_at = f;
            end_state = in.play_state;
        }
    }
    fed_frame = std::max(fed_frame, frame);
}

void HudLayer::set_mini_map(const GpuTexture& map, const GpuTexture& second) {
    mini_map_texture = map;
    mini_map_second = second;
}

void HudLayer::set_mirror(const GpuTexture& mirror) { mirror_texture = mirror; }

void race_hud_set_link_sync(int sync_id) { g_link_sync = sync_id; }
int race_hud_link_sync() { return g_link_sync; }

}  // namespace vl
