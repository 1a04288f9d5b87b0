// The result screen of a ghost or phantom battle that reached the goal: the dress-up points won and the
// gauge they fill; and the gauge position within a dress-up level.
#pragma once

#include <cstdint>

#include "hud/race_hud.h"
#include "models/dressup.h"
#include "models/dressup_levels.h"

namespace vl {

// The first point count of a dress-up level 0..67.
int dressup_threshold(int level);
// The position within the level, 0..1000 (1000 at the last level).
int dress_gauge(int points);

struct GhostResultState {
    int32_t state = 0;
    float timer = 0, limit = 0;
    int32_t won_points = 0, gain = 0;  // the last appearance's points and gauge gain
};
GhostResultState& ghost_result_state(RaceHud& hud);

void target_result_appear(RaceHud& hud);
void target_result_tick(RaceHud& hud);
// The result screen has gone out: in its last state with its timer reached and its movie out (a screen
// whose layer did not load is there once the sequence has let it go).
bool target_result_out(RaceHud& hud);
void ghost_result_reset(RaceHud& hud);

}  // namespace vl
