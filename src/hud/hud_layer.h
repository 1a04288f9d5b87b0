// The race HUD layer: the one object through which the program reaches the race HUD. It owns the
// speedometer, the race HUD of the current race and the HUD's command-line options; once per displayed
// picture it feeds the meter and the race HUD every logic frame passed since the previous picture (capped),
// answers whether the race is over and where it ended, and draws the HUD.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "hud/race_hud.h"
#include "hud/speedometer.h"

namespace vl {

class Replay;

// The meter record of a frame (32 bytes), null for none.
using HudMeterGetter = std::function<const uint8_t*(int frame)>;
using HudFrameGetter = std::function<HudFrameIn(int frame)>;

// A ghost target's name plate, as the options give it.
struct HudPlate {
    std::string name, title, car_status;
};
// "name|title|status": a missing "|" leaves the later parts empty; the status keeps any further "|".
HudPlate hud_plate(const std::string& text);

class HudLayer {
public:
    HudLayer();
    ~HudLayer();
    HudLayer(const HudLayer&) = delete;
    HudLayer& operator=(const HudLayer&) = delete;

    // One option of the command line or of a race's option list; true when it is a HUD option, whose
    // value (if any) is taken from `next`.
    bool parse_arg(const std::string& arg, const std::function<std::string()>& next);

    RaceMeter meter;
    std::unique_ptr<RaceHud> hud;
    int32_t hud_switch = -1;     // --hud: -1 not given, 0 "off", 1 on
    std::string meter_name;      // --meter
    int32_t meter_item = 0;      // --meter-item
    bool fixed_meter = false;    // --meter-values gave at least three numbers
    MeterState fixed_state;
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
    TaRecords ta_records;        // --ta-records, --ta-ranking

    // ---- The race HUD ----
    // Sets the race HUD up for a car and a race; true when it is up.
    bool init_race(const std::string& car, const RaceSetup& setup);
    // The HUD of the camera and replay viewer.
    bool init_camera_race(const std::string& car, bool night);
    // Brings the meter and the race HUD to `frame` through the getters.
    void update(const HudMeterGetter& meter_record, int frame, const HudFrameGetter& frame_in);
    void draw(const RenderTarget& target);

    // The race HUD's end, else the race's end by its play states. Without a meter there is no race HUD,
    // but update still follows the play states, so that a race whose meter did not load can end: the flow
    // ends a race only once this answers true.
    bool race_finished() const;
    bool race_suspended() const { return hud && hud->suspended; }
    int race_rank() const { return hud && hud->result_received ? hud->rank : -1; }
    float race_lead() const { return hud && hud->result_received ? hud->gap : 0.0f; }
    float rival_mark_height(int k) const { return hud ? hud->rival_mark_height(k) : -1.0f; }
    void set_mark_offset(int k, float x, float y);
    // The logic frame the HUD shows for session frame f (held while a story race is suspended).
    int sim_frame(int f) const;
    float goal_nega() const { return hud && hud->goal_nega ? 1.0f : 0.0f; }
    bool wants_mirror() const { return hud && hud->has(HudLayerId::main) && hud->mode != 5; }
    void set_mini_map(const GpuTexture& map, const GpuTexture& overlay);
    void set_mirror(const GpuTexture& mirror);
    bool has_mini_map_layer() const { return hud && hud->has(HudLayerId::main); }

    // init_race (or init_camera_race) was called for this race: with a race HUD, or without one when its
    // files or the meter are missing (the race still runs and still ends).
    bool race_up = false;
    // Where the race ended by its play state (goal 8, time up 6, retire 3): how a race without a race
    // HUD, or whose kind has no end sequence hooked in, ends.
    int finished_at = -1;
    int end_state = -1;

private:
    // Feeds frame f of the update, whose records are those of logic frame b.
    void feed(const HudMeterGetter& meter_record, int f, int b, const HudFrameGetter& frame_in);
};

// The race HUD's input of logic frame p of a recording: its stored records and play state (records empty
// for a negative p); the rival marks are left to the session.
HudFrameIn hud_frame_in(const Replay& replay, int p);

// Reads "--ta-records" into the records ("none" gives empty given records); false (with the usage line)
// when at most two numbers were read.
bool parse_ta_records(const std::string& value, TaRecords& out);
// Reads "--ta-ranking": "national:...;car:...", pieces above 0 only.
void parse_ta_ranking(const std::string& value, TaRecords& out);

}  // namespace vl
