// The race HUD layer: so far its command-line options. The meter, the race HUD and their drawing come with
// the rest of the HUD subsystem; until then nothing is drawn over a race.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vl {

class HudLayer {
public:
    // One option of the command line or of a race's option list; true when it is a HUD option, whose
    // value (if any) is taken from `next`.
    bool parse_arg(const std::string& arg, const std::function<std::string()>& next);

    int32_t hud_switch = -1;     // --hud: -1 not given, 0 "off", 1 on
    std::string meter_name;      // --meter
    int32_t meter_item = 0;      // --meter-item
    bool fixed_meter = false;    // --meter-values gave at least three numbers
    struct MeterValues {
        bool valid = false;
        float speed = 0, tacho = 0, boost = 0;
        int32_t view = 1;
    } fixed_state;
    int32_t last_frame = -1;
    int32_t race_mode = -1;      // --hud-race
    bool viewer = false;
    bool mini_map = true;        // --hud-map
    int32_t view = -1;           // --hud-view
    std::string driver_name, driver_title, car_status, driver_class;
    int32_t story_points = 0, story_wins = 0, story_cleared = 0;  // --story-card
    std::string ghost_plates[3];
    std::string ghost_place;
    int32_t ghost_crown_mark = 0, ghost_race_kind = 0, ghost_crown_all = 0, dressup_point = 0;
    bool ghost_white_in = false;
    // --ta-records and --ta-ranking as given; read into records with the time-attack HUD.
    std::string ta_records_text, ta_ranking_text;
};

}  // namespace vl
