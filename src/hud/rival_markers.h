// The rival markers floating over the rivals' cars (placed, scaled and faded from the projections the race
// session hands the HUD) and the before-finish message announcing the remaining distance near the goal.
#pragma once

#include <array>
#include <cstdint>

#include "hud/race_hud.h"

namespace vl {

struct RivalMark {
    int32_t rival_id = 0;
    bool settled = false;  // its in-battle flag is the core's in_panel, which the drawing reads
    int32_t state = 0;  // 0 idle, 1 entering, 2 highlighted, 3 shown, 4 leaving
};

struct MarkerState {
    std::array<RivalMark, 3> marks{};
    int32_t mark_delay = 1;
    bool story_marks = false;
    bool mark_place = true;
    int32_t mark_phase = 0;
    float mark_timer = 0, mark_limit = 0;
    std::array<float, 3> mark_gaps{};  // this frame's rival gaps, mm

    // The before-finish message.
    float finish_rival_left = 0, finish_own_left = 0;  // metres
    bool finish_close = false;
    int32_t finish_first_type = 0;
    int32_t finish_blink_phase = 0;
    float finish_blink_timer = 0, finish_blink_limit = 0;
    int32_t finish_announce = 0;
    int32_t finish_announce_phase = 0;
    float finish_announce_timer = 0, finish_announce_limit = 0;
};
MarkerState& marker_state(RaceHud& hud);

// The placement of one marker from its gap (metres, sign as the record gives it) and its projection.
struct MarkPlacement {
    bool placed = false;  // false: more than 1300 m away, left as it was
    int32_t side = 0;     // 1 in front within 180 m, 2 behind within 180 m
    float scale = 0;      // 0..0.5
    double alpha = 0;     // the "_alpha" value
    double x = 0, y = 0;  // stage position, snapped to 1/20
    int32_t behind = 0;   // "rv_dfds_num_pm": 0 behind the camera, 1 in front
};
MarkPlacement mark_placement(float gap_m, const HudFrameIn::Mark& mark);
// A value snapped to 1/20 as the clip position takes it.
double snap_twentieth(double v);

void marker_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void marker_positions(RaceHud& hud, const HudFrameIn& in);
void marker_restart(RaceHud& hud);
// Resets the markers for the story panel's first fill: each takes the rival's flags and id.
void marker_story_fill(RaceHud& hud, int k, int rival_id, bool settled, bool in_panel);

void before_finish_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void before_finish_show(RaceHud& hud, int type);
void before_finish_hide(RaceHud& hud);

}  // namespace vl
