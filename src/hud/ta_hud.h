// The time-attack HUD: the section splits against the player's best sections, the reference times, the
// flash of a section's difference, and after the finish the banner and the result screen with the ranking
// positions and record flags. All drawn by the game's movies: this decides which globals get which values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hud/race_hud.h"

namespace vl {

struct TaSection {
    int32_t result = 0;  // 0 no reference, 1 faster or equal, 2 slower
    float time = 0;      // seconds
    float diff = 0;      // absolute difference to the best section, seconds
};

struct TaHudState {
    std::array<float, 7> best_sections{};  // the reference sections, seconds
    std::array<TaSection, 8> sections{};
    int32_t current_section = 0;
    int32_t diff_shown = 0;
    float diff_timer = 0, diff_limit = 0;
    float max_speed = 0;
    float final_time = 0;
    bool timeup_seen = false;
    int32_t timeup_logged = 0;
};
TaHudState& ta_hud_state(RaceHud& hud);

// Compares section `section` with its best: 0 no reference, 1 faster or equal (within a millisecond), 2
// slower; `diff` the absolute difference (cur - best without a reference).
int ta_compare(const TaHudState& s, int section, float& diff);

// A ranking position: how many leading times (ms) are above 0 and not slower than `time` (s); `top` the
// first time in seconds, or `time` when the position is 0. An empty list stands for `single_ms` alone.
struct TaRankingPlace {
    int32_t position = 0;
    float top = 0;
};
TaRankingPlace ta_ranking_place(const std::vector<int32_t>& list, int32_t single_ms, float time);

// The result screen's course code of a time-attack stage (0 for any other stage).
int ta_course_code(int32_t stage);

void ta_derive(RaceHud& hud);
void ta_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void ta_big_diff(RaceHud& hud, int result, float diff);
void ta_section_done(RaceHud& hud, int section);
void ta_end_tick(RaceHud& hud, const MeterState& meter, const RaceInfo& race);
void ta_timeup_tick(RaceHud& hud, int32_t play_state);

}  // namespace vl
