// The versus HUD (race kinds 4 and 8): the ghost layers shared with the ghost battle, the finish banner
// with the player's place, the short end sequence "RaceLayoutBattle", and the junction guide that shows
// the two ways ahead and acknowledges the way taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hud/race_hud.h"

namespace vl {

struct VersusHudState {
    int32_t battle_state = 0;  // "RaceLayoutBattle": 0, 1, 3, 5
    float battle_timer = 0, battle_limit = 0;
    bool battle_done_logged = false;
    // The junction guide.
    int32_t jct_state = 0;  // 0 idle, 1 ways shown, 2 a way was taken, 3 cleared
    float jct_timer = 0, jct_limit = 0;
    std::array<int32_t, 2> jct_ways{};
    std::array<std::string, 2> jct_texts{" ", ""};
};
VersusHudState& versus_hud_state(RaceHud& hud);

// The message number ("drive_common_4_" + n) of a junction way as reported (above 149: the second row of
// its table); -1 for none; `in_table` false outside every table range.
int junction_message(int32_t way, bool& in_table);
// The finish banner's decoration: `cars` the ghost count (0 counts as 1), `place` the rank.
int versus_deco(int32_t cars, int32_t place);

void battle_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void junction_guide_tick(RaceHud& hud, const HudFrameIn& in);
void versus_restart(RaceHud& hud);
void junction_start(RaceHud& hud);

}  // namespace vl
