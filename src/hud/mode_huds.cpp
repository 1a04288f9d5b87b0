/*
 * Fills the race HUD's hook table with the steps of the race kinds, so that the core can run them
 * without knowing their functions. install_mode_huds has to run before a race ticks; HudLayer also
 * looks at whether an end hook is set to decide how a race ends. reset_ends and restart_all gather
 * the resets of several kinds into one hook each.
 */
#include "hud/mode_huds.h"

#include "hud/ghost_hud.h"
#include "hud/ghost_result.h"
#include "hud/race_hud.h"
#include "hud/rival_markers.h"
#include "hud/story_hud.h"
#include "hud/story_result.h"
#include "hud/ta_hud.h"
#include "hud/versus_hud.h"

namespace vl {

namespace {

// Play state 0 or 1: the race kinds' end state goes back to before the start.
void reset_ends(RaceHud& hud) {
    story_end_reset(hud);
    GhostHudState& g = ghost_hud_state(hud);
    g.target_state = g.phantom_state = 0;
    g.ghost_end_started = g.phantom_result_on = g.phantom_timeup_on = false;
    // Goes back together with ghost_result_reset: a result_wait left at 2 would let the next
    // result screen out without waiting.
    g.result_wait = 0;
    g.phantom_count = 0;
    ghost_result_reset(hud);
    versus_restart(hud);
}

void restart_all(RaceHud& hud) {
    marker_restart(hud);
    story_restart(hud);
    target_restart(hud);
}

}  // namespace

void install_mode_huds() {
    RaceHudHooks& h = race_hud_hooks();
    h.ta_derive = ta_derive;
    h.story_load = story_load;
    h.ghost_load = target_load;
    h.reset = reset_ends;
    h.restart = restart_all;
    // The tick hooks share one signature; this lambda and those below drop the arguments their
    // step does not take.
    h.ta_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) { ta_tick(hud, in, race); };
    h.ta_end_tick = [](RaceHud& hud, const MeterState& meter, const HudFrameIn&, const RaceInfo& race) {
        ta_end_tick(hud, meter, race);
        // Runs in the same hook, after the end step, and takes the play state the HUD holds.
        ta_timeup_tick(hud, hud.play_state);
    };
    h.phantom_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) {
        phantom_tick(hud, in, race);
    };
    h.target_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) {
        target_tick(hud, in, race);
    };
    h.versus_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) {
        battle_tick(hud, in, race);
    };
    h.story_end_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo&) {
        story_end_tick(hud, in);
    };
    h.story_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) {
        story_tick(hud, in, race);
    };
    h.before_finish_tick = [](RaceHud& hud, const MeterState&, const HudFrameIn& in, const RaceInfo& race) {
        before_finish_tick(hud, in, race);
    };
    h.story_rival_slot = [](const RaceHud& hud, int k) -> std::optional<int> {
        // The cast is needed to reach the part from a const HUD; the state is just read. An empty
        // result means k is outside 0..2 or no rival is present there.
        auto& s = const_cast<RaceHud&>(hud).part<StoryHudState>(HudPart::story);
        if (k < 0 || k >= 3 || !s.story_rivals[size_t(k)].present) return std::nullopt;
        return s.story_rivals[size_t(k)].car_id;
    };
}

}  // namespace vl
