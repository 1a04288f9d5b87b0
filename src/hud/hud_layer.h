// The race HUD layer: its command-line options, and the least of the race HUD that the race orchestration
// needs: the race meter's set-up, the race set-up, the HUD's frame feed and what it tells of the race's end
// (read from each frame's play state). The meter's and HUD's files, their drawing, places and gaps come
// with the rest of the HUD subsystem; until then nothing is drawn over a race.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gpu/texture.h"

namespace vl {

// The race set-up the HUD is given (from the replay of the race).
struct RaceSetup {
    int32_t game_mode = 0;
    bool night = false;
    std::vector<int32_t> race_values;  // the replay's race values (rival counts, story and time-attack values)
    std::string rival_names[3];
    std::string versus_names[3], versus_plates[3], versus_status[3], versus_titles[3];
};

// One frame as the HUD reads it: its input record and play state (-1 when the frame has none).
struct HudFrameIn {
    bool valid = false;
    int32_t play_state = -1;
    std::array<uint8_t, 24> input{};
};

// The meter record of a frame, as the HUD's meter getter hands it (null: none).
using HudMeterGetter = std::function<const uint8_t*(int frame)>;
using HudFrameGetter = std::function<HudFrameIn(int frame)>;

// The race meter of the HUD. Without its own files yet, a meter is set up for any named car.
class RaceMeter {
public:
    // Logs "meter: %s (car %s, VisualModelID %d, CAR_ID %d%s, meter item %d, power tune %d, %d shift
    // lamps)%s%s"; false for an empty car name.
    bool init(const std::string& car, bool night, int power_tune, int car_type, int item, const std::string& text);
    bool loaded = false;
    std::string car;
    int power_tune = 0;
    int car_type = -1;
};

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

    // ---- The race HUD ----
    // Sets the race HUD up for a car and a race; true when it is up.
    bool init_race(const std::string& car, const RaceSetup& setup);
    // The HUD of a developer picture without a race.
    bool init_camera_race(const std::string& car, bool night);
    // Brings the race HUD to `frame`: each frame not yet seen is read through the getters.
    void update(const HudMeterGetter& meter, int frame, const HudFrameGetter& frame_in);
    // The race is over: a frame fed to the HUD had the play state of a goal (8), a time up (6) or a retire (3).
    bool race_finished() const { return race_up && finished_at >= 0; }
    // The split race stopped after its first half (needs the story HUD: never yet).
    bool race_suspended() const { return false; }
    // The finishing place, -1 while the HUD has none (places come with the race HUD's records).
    int race_rank() const { return -1; }
    // The distance lead once the HUD has a place, else 0.
    float race_lead() const { return 0; }
    // The drive frame the HUD shows for a replay frame (the frame itself: no end mark yet).
    int sim_frame(int frame) const { return frame; }
    void set_mini_map(const GpuTexture& map, const GpuTexture& second);
    void set_mirror(const GpuTexture& mirror);
    // Whether the race HUD shows a rear mirror (it has no mirror layer yet).
    bool wants_mirror() const { return false; }
    // Whether the race HUD has its mini-map layer.
    bool has_mini_map_layer() const { return race_up; }

    RaceMeter meter;
    bool race_up = false;          // init_race (or init_camera_race) set the HUD up
    std::string race_car;
    RaceSetup setup;
    int fed_frame = -1;            // the last frame the HUD read
    int finished_at = -1;          // the frame whose play state ended the race
    int end_state = -1;            // that play state
    GpuTexture mini_map_texture, mini_map_second, mirror_texture;
};

// The link sync value the race HUD shows (3 accepting challengers, 2 not).
void race_hud_set_link_sync(int sync_id);
int race_hud_link_sync();

}  // namespace vl
