/*
 * Runs the end of a story race, from goal cut-in, result screen and time-up banner to the fade,
 * and finishes by setting hud.story_ended. story_end_tick captures the records, steps
 * story_sequence, then ticks the result screen, banner and fade. story_end_state leads; it opens
 * the result screen through result_enabled and waits on result_state and timeup_state. A goal
 * usually takes it through 0, 1, 3, 5, 11 and 6 to 9, a time-up banner through 0, 11, 10 and 6 to
 * 9.
 */
#include "hud/story_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "hud/race_cutins.h"

namespace vl {

namespace {

bool reads(const RaceHud::Layer& layer, const char* global, double value) { return layer.get(global) == value; }

}  // namespace

StoryEndState& story_end_state(RaceHud& hud) { return hud.part<StoryEndState>(HudPart::story_result); }

// The result is taken only once the race is over and in play states 3, 6 or 8. Rank 0 is a win,
// and the gap is in mm until story_result_appear scales it.
void hud_result_capture(RaceHud& hud, const HudFrameIn& in) {
    if (!hud.race_over) return;
    const int32_t p = hud.play_state;
    if (in.result && (p == 3 || p == 6 || p == 8)) {
        hud.rank = i32_at(in.result, 0);
        hud.gap = f32_at(in.result, 12);
        hud.result_goal = in.result[20] != 0;
        hud.result_received = true;
    }
    hud_play_log_capture(hud, in);
}

// A play log decides through its byte 24. Without one, play state 6 alone asks for the banner, and
// in other states the earlier answer stands.
void hud_play_log_capture(RaceHud& hud, const HudFrameIn& in) {
    if (in.play_log)
        story_end_state(hud).timeup_wanted = in.play_log[24] != 0;
    else if (hud.play_state == 6)
        story_end_state(hud).timeup_wanted = true;
}

// A running (2) or finished (3) fade is left alone, so repeated calls cannot start it over.
void hud_start_fade(RaceHud& hud) {
    if (hud.fade_state == 2 || hud.fade_state == 3) return;
    hud.fade_state = 2;
    hud.fade = 0;
}

void hud_fade_step(RaceHud& hud) {
    if (hud.fade_state != 2) return;
    hud.fade += 1.0f / 30.0f;
    if (hud.fade >= 1) {
        hud.fade_state = 3;
        hud.fade = 1;
    }
}

void story_timeup_tick(RaceHud& hud, bool start, float hold) {
    RaceHud::Layer& banner = hud.layer(HudLayerId::timeup);
    hud_timer_step(hud.timeup_timer, hud.timeup_limit);
    if (hud.play_state != 6 || hud.result_goal || !hud.race_over) return;
    // A banner whose layer did not load is skipped rather than waited for: it is out at once and the fade
    // to black it would start at the end of its hold starts now, so the race still ends.
    if (!banner.loaded()) {
        if (hud.timeup_state == 0 && start) {
            hud_start_fade(hud);
            hud.timeup_state = 4;
            hud.timeup_timer = hud.timeup_limit = 0;
        }
        return;
    }
    // Worked out before the switch, so a limit set in this call is tested in the next one at the
    // earliest. Timer and limit both 0 mean no wait, as 0 >= 0 holds.
    const bool reached = hud.timeup_timer >= hud.timeup_limit;
    switch (hud.timeup_state) {
        case 0:
            if (start && !reads(banner, "get_scene_inout", 1)) {
                banner.set("get_scene_inout", 1);
                // Cleared so that a 1 left from before cannot pass for the end of this entry in
                // state 1.
                banner.set("get_scene_flag_in", 0);
                hud.timeup_state = 1;
                hud.timeup_timer = 0;
                hud.timeup_limit = 2.5f;
            }
            break;
        case 1:
            if (reached && reads(banner, "get_scene_flag_in", 1)) {
                hud.timeup_state = 2;
                hud.timeup_timer = 0;
                hud.timeup_limit = hold;
            }
            break;
        case 2:
            if (reached) {
                if (hud.fade_state != 2) {
                    hud.fade_state = 2;
                    hud.fade = 0;
                }
                hud.timeup_state = 3;
                hud.timeup_timer = 0;
                hud.timeup_limit = 0.5f;
            }
            break;
        case 3:
            if (reached) {
                hud.timeup_state = 4;
                hud.timeup_timer = hud.timeup_limit = 0;
                banner.set("get_scene_inout", 2);
                banner.set("get_scene_flag_out", 0);
            }
            break;
        default: break;
    }
}

// Same limits as the zero test in story_tune_up_points, which counts episodes from 0, so both must
// change together. Tune 20 is top level at episode 20 but not at 21, where it takes 30.
bool story_top_level(int episode, int t) {
    return t > 33 || (episode >= 21 && episode <= 50 && t >= 30) || (episode >= 1 && episode <= 20 && t >= 20);
}

void story_result_appear(RaceHud& hud) {
    StoryEndState& s = story_end_state(hud);
    RaceHud::Layer& screen = hud.layer(HudLayerId::story_result);
    // current_points is the total story_end_tick took in play state 2. If it is still -1, the
    // card's present value serves instead.
    const int32_t points = s.current_points >= 0 ? s.current_points : hud.card.points;
    const bool won = hud.rank == 0;
    const int tune = hud.setup.tune_power + hud.setup.tune_handling;
    const bool top = story_top_level(hud.episode, tune);
    const int32_t gained = story_tune_up_points(hud.episode - 1, tune, points, won, hud.card.cleared);
    const int32_t metres = hud_trunc(std::fabs(hud.gap) * 0.001f);
    screen.set("enable_tuning00", top ? 0 : 1);
    screen.set("battle_rank00", hud.rank);
    screen.set("adv_num00", metres);
    screen.set("get_current_point", points);
    screen.set("get_new_point", gained);
    if (won) {
        // A win adds one only while the episode is not cleared: 4 wins become 5, and 99999 stays.
        // A total of 1 picks message 0, a higher one message 1.
        const int32_t kept = std::min(hud.card.wins, 99999);
        const int32_t wins = !hud.card.cleared && hud.card.wins < 99999 ? kept + 1 : kept;
        screen.set("main_msg_sel00", wins > 1 ? 1 : 0);
        screen.set("win_num00", wins);
    }
    // This tick runs with the values above, the second one with the gauge message and the scene
    // request added.
    screen.tick();
    const int e = hud.episode;
    if (e >= 51 && e <= 100)
        screen.set("gauge_lvup_msg00", hud.setup.car_id == 58 ? 3 : 2);
    else if (e >= 21 && e <= 50)
        screen.set("gauge_lvup_msg00", 1);
    else if (e >= 1 && e <= 20)
        screen.set("gauge_lvup_msg00", 0);
    if (!reads(screen, "get_scene_inout", 1)) screen.set("get_scene_inout", 1);
    screen.tick();
    std::fprintf(stderr, "hud: story result: rank %d, gap %d m, tune-up points %d + %d%s\n", hud.rank, metres, points,
                 gained, top ? " (top level)" : "");
}

// State 0 waits for permission and a goal, 1 fills the screen, 2 waits for its entry to finish, 3
// holds it for 2.0 and 4 waits for its exit. The screen's flags change in its own tick at the end,
// so they are acted on one call later.
void story_result_tick(RaceHud& hud, bool allowed) {
    RaceHud::Layer& screen = hud.layer(HudLayerId::story_result);
    if (!screen.loaded()) return;
    StoryEndState& s = story_end_state(hud);
    hud_timer_step(s.result_timer, s.result_limit);
    const bool reached = s.result_timer >= s.result_limit;
    if (!hud.result_shown) {
        if (s.result_state == 0 && allowed && hud.race_over && hud.result_goal) {
            s.result_state = 1;
            s.result_timer = s.result_limit = 0;
        } else if (s.result_state == 1 && reached) {
            story_result_appear(hud);
            hud.result_shown = true;
            s.result_state = 2;
            s.result_timer = s.result_limit = 0;
        }
    } else if (s.result_state == 2) {
        if (reads(screen, "get_scene_flag_in", 1) && reads(screen, "flg_Anime", 2) && reached) {
            s.result_state = 3;
            s.result_timer = 0;
            s.result_limit = 2.0f;
        }
    } else if (s.result_state == 3) {
        if (reached) {
            if (!reads(screen, "get_scene_inout", 2)) screen.set("get_scene_inout", 2);
            s.result_state = 4;
            s.result_timer = s.result_limit = 0;
        }
    } else if (s.result_state == 4) {
        if (allowed && reached && reads(screen, "get_scene_flag_out", 1)) s.result_state = 5;
    } else if (s.result_state == 5) {
        if (reached) s.result_state = 6;
    }
    screen.tick();
}

namespace {

// The goal cut-in: 1 started, 0 none, -1 try again next frame.
int start_goal_cutin(RaceHud& hud, bool won) {
    if (hud.cutins_loaded) return race_cutins(hud).start_goal(won);
    // Without loaded cut-ins nothing is started here, but a set flag still answers 1 and so keeps
    // the 3.0 wait in goal_cutin_step.
    return (won ? hud.goal_cutin_win : hud.goal_cutin_loss) ? 1 : 0;
}

void goal_cutin_step(RaceHud& hud, StoryEndState& s) {
    hud_timer_step(s.goal_timer, s.goal_limit);
    const bool reached = s.goal_timer >= s.goal_limit;
    if (!s.goal_started) {
        const int started = start_goal_cutin(hud, hud.rank == 0);
        // -1 leaves goal_started false, so the start is tried again in the next call. 0 sets a
        // limit of 0, and only the 0.5 wait of phase 2 remains.
        if (started >= 0) {
            s.goal_started = true;
            s.goal_phase = 1;
            s.goal_limit = started == 1 ? 3.0f : 0.0f;
            s.goal_timer = 0;
        }
    } else if (s.goal_phase == 1 && reached) {
        if (hud.cutins_loaded) race_cutins(hud).end_goal();
        s.goal_phase = 2;
        s.goal_timer = 0;
        s.goal_limit = 0.5f;
    } else if (s.goal_phase == 2 && reached) {
        s.goal_phase = 3;
        s.goal_timer = s.goal_limit = 0;
        s.story_end_state = 3;
    } else if (s.goal_phase == 3 && reached) {
        s.story_end_state = 3;
    }
    hud.goal_nega = s.goal_started;
}

// Asked only after a win; a loss in these episodes still goes on to the result screen.
bool no_result_screen(int episode) {
    return episode == 8 || episode == 9 || episode == 14 || episode == 35 || episode == 39;
}

void story_sequence(RaceHud& hud, StoryEndState& s) {
    switch (s.story_end_state) {
        case 0:
            audio::sys_sound().bgm_stop(240);
            if (hud.result_goal) {
                hud.goal_shown = true;
                hud.suspend_frame = hud.frame;
                s.story_end_state = 1;
            } else {
                hud.goal_shown = false;
                s.story_end_state = 11;
            }
            break;
        case 1: goal_cutin_step(hud, s); break;
        case 3:
            if (hud.rank == 0 && no_result_screen(hud.episode)) {
                s.story_end_state = 6;
            } else {
                s.story_end_state = 5;
                hud.resume_frame = hud.frame;
                audio::sys_sound().bgm(6, 0);
            }
            break;
        // A screen whose layer did not load is skipped rather than waited for: the race still ends.
        case 5:
            s.result_enabled = true;
            // The exit is caught while result_state is still 4. story_end_tick runs this before
            // story_result_tick, which answers the same flag by moving on to 5.
            if (!hud.has(HudLayerId::story_result) ||
                (hud.result_shown && reads(hud.layer(HudLayerId::story_result), "get_scene_flag_out", 1) &&
                 s.result_state == 4 && s.result_timer >= s.result_limit))
                s.story_end_state = 11;
            break;
        case 6:
            // After a time up the banner has already started the fade, and hud_start_fade then
            // does nothing.
            hud_start_fade(hud);
            s.story_end_state = 7;
            break;
        case 7:
            if (hud.fade_state == 3) s.story_end_state = 8;
            break;
        // State 9 has no case of its own and lands in default, which sets story_ended one call
        // later.
        case 8: s.story_end_state = 9; break;
        case 10:
            story_timeup_tick(hud, true, 1.0f);
            if (!hud.has(HudLayerId::timeup) || hud.timeup_over()) s.story_end_state = 6;
            break;
        case 11:
            if (s.timeup_wanted) {
                s.story_end_state = 10;
                audio::sys_sound().bgm(6, 0);
            } else {
                s.story_end_state = 6;
            }
            break;
        default: hud.story_ended = true; break;
    }
}

}  // namespace

void story_end_tick(RaceHud& hud, const HudFrameIn& in) {
    StoryEndState& s = story_end_state(hud);
    const int32_t before[3] = {s.story_end_state, s.result_state, hud.timeup_state};
    if (hud.race_over) {
        hud_result_capture(hud, in);
        // In play state 8 without a result there is no rank or gap to show, so the end is declared
        // at once and the sequence is skipped.
        if (hud.play_state == 8 && !hud.result_received && !hud.story_ended) {
            std::fprintf(stderr, "hud: story end at frame %d: the log has no SPlayResult (record 19), not shown\n",
                         hud.frame);
            hud.story_ended = true;
        }
    }
    // Outside the race_over test, so a play log that arrives before the end counts too.
    hud_play_log_capture(hud, in);
    if (hud.play_state == 2 && s.current_points == -1) s.current_points = hud.card.points;
    if (hud.race_over && !hud.story_ended) story_sequence(hud, s);
    story_result_tick(hud, s.result_enabled);
    hud.layer(HudLayerId::timeup).tick();
    // Comes after story_sequence, so a fade started in this call also takes its first step in it.
    hud_fade_step(hud);
    const int32_t after[3] = {s.story_end_state, s.result_state, hud.timeup_state};
    if (before[0] != after[0] || before[1] != after[1] || before[2] != after[2])
        std::fprintf(stderr, "hud: story end at frame %d: RaceLayoutStory %d, result %d, time up %d\n", hud.frame,
                     after[0], after[1], after[2]);
}

// The whole StoryEndState goes back to its defaults, while of the hud's own fields only goal_shown
// is touched.
void story_end_reset(RaceHud& hud) {
    StoryEndState& s = story_end_state(hud);
    const StoryEndState fresh;
    s = fresh;
    hud.goal_shown = false;
}

}  // namespace vl
