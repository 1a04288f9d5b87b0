// The end of a story race ("RaceLayoutStory": the goal cut-in, the result screen with the tune-up points
// won, or the time-up banner, then the fade to black), and the pieces every race kind's end shares: the
// capture of the result and play-log records and the time-up banner.
#pragma once

#include <cstdint>

#include "hud/race_hud.h"
#include "hud/story_points.h"

namespace vl {

// HUD timers count seconds by 0.016 per logic frame while below their limit.
inline void hud_timer_step(float& timer, float limit) {
    if (timer < limit) timer += 0.016f;
}

// The end-of-race state of the story sequence and the shared banner (the rest lives in the core).
struct StoryEndState {
    bool timeup_wanted = false;
    int32_t current_points = -1;  // the card's tune-up points when the race ran
    int32_t story_end_state = 0;  // "RaceLayoutStory"
    int32_t goal_phase = 0;
    float goal_timer = 0, goal_limit = 0;
    bool goal_started = false;
    int32_t result_state = 0;
    float result_timer = 0, result_limit = 0;
    bool result_enabled = false;
};
StoryEndState& story_end_state(RaceHud& hud);

// While the race is over: the result record of a frame whose play state is 3, 6 or 8 gives the rank, gap
// and goal; the play log (or play state 6 without one) asks for the time-up banner.
void hud_result_capture(RaceHud& hud, const HudFrameIn& in);
void hud_play_log_capture(RaceHud& hud, const HudFrameIn& in);

// One step of the time-up banner; `hold`: seconds the banner stays in. A banner whose layer did not load
// is skipped: out at once, with the fade to black started.
void story_timeup_tick(RaceHud& hud, bool start, float hold);
// The fade to black, one frame: by 1/30 while fading; black at 1.
void hud_fade_step(RaceHud& hud);
// Starts the fade to black unless it runs or is black.
void hud_start_fade(RaceHud& hud);

void story_result_appear(RaceHud& hud);
void story_result_tick(RaceHud& hud, bool allowed);
// "RaceLayoutStory", every logic frame of a story race.
void story_end_tick(RaceHud& hud, const HudFrameIn& in);
// Back to before the start (play state 0 or 1).
void story_end_reset(RaceHud& hud);

// Whether the car's tune is at the top level for the episode (no tune-up points to win).
bool story_top_level(int episode, int tune);

}  // namespace vl
