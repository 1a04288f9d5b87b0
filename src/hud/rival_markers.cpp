/*
 * Drives the three rival markers laid over the race picture and the message layer shown as the
 * finish comes near. For story races, marker_story_fill stores who each marker stands for;
 * marker_tick waits for that, sets up the layers, runs their timed phases and reads the gaps that
 * marker_positions turns into position, scale and alpha. before_finish_tick works apart from this,
 * choosing a message from the remaining distances. Both keep their timers and phases in the
 * MarkerState of the HUD's markers slot, and marker_restart resets it along with the related HUD
 * fields.
 */
#include "hud/rival_markers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "hud/story_result.h"

namespace vl {

namespace {

constexpr HudLayerId kMarks[] = {HudLayerId::mark1, HudLayerId::mark2, HudLayerId::mark3};

void set_root(UiMovie& movie, const char* name, double value) {
    movie.clip_set(movie.root_clip(), name, as::Value::number(value));
}

void mark_id(RaceHud::Layer& layer, const RivalMark& m) { layer.set("rvmk_id", m.settled ? 4 : m.rival_id); }

// The nearest rival's remaining distance (mm); settled story rivals do not count.
float nearest_rival(const RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    const auto& r = race.rival_remain;
    const bool story = hud.mode == 3 && in.story;
    const auto settled = [&](int k) { return story && in.story[15 + k] != 0; };
    // Remaining distances below zero count as 0. A settled first rival starts the search at 1e9
    // mm, which is also the result when all three are settled, far beyond every message threshold.
    float v = settled(0) ? 1e9f : std::clamp(r[0], 0.0f, 1e9f);
    for (int k = 1; k < 3; ++k)
        if (!settled(k)) v = std::min(v, std::max(r[size_t(k)], 0.0f));
    return v;
}

void announce(RaceHud& hud, MarkerState& s, int n) {
    // The number stays set after the message ends, which keeps the same announcement from starting
    // again.
    s.finish_announce = n;
    s.finish_announce_phase = 1;
    s.finish_announce_timer = 0;
    s.finish_announce_limit = 3.0f;
    hud.finish_shown = true;
    hud.layer(HudLayerId::before_finish).set("get_finmisg", n);
}

void announcement_over(RaceHud& hud, MarkerState& s) {
    // The phase test matters: after the reset below, timer and limit are both 0 and would count as
    // reached on each call.
    if (s.finish_announce_phase == 1 && s.finish_announce_timer >= s.finish_announce_limit) {
        s.finish_announce_phase = 2;
        s.finish_announce_timer = s.finish_announce_limit = 0;
        before_finish_hide(hud);
    }
}

}  // namespace

MarkerState& marker_state(RaceHud& hud) { return hud.part<MarkerState>(HudPart::markers); }

// Cuts a coordinate down to a multiple of 1/20, towards zero: 100.37 becomes 100.35.
double snap_twentieth(double v) {
    const double t = std::trunc(v * 20);
    // Written as a negated range test so that NaN fails it too; casting such a value to int32_t
    // would be undefined.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return -107374184;
    return double(static_cast<int32_t>(t)) / 20;
}

MarkPlacement mark_placement(float gap_m, const HudFrameIn::Mark& mark) {
    MarkPlacement p;
    const float w = mark.depth;
    const float d = w < 1 ? std::fabs(gap_m - 3) : std::fabs(gap_m);
    // The negated comparison also rejects a NaN gap, leaving the marker unplaced.
    if (!(d <= 1300)) return p;
    p.placed = true;
    // The three pieces meet at their borders: 0.25 at 25 m and 0.2 at 35 m. Past 235 m the last
    // one turns negative and the next line uses 0.01.
    float s = d <= 25 ? 0.5f - 0.01f * d : d <= 35 ? 0.375f - 0.005f * d : 0.235f - 0.001f * d;
    s = s < 0 ? 0.01f : std::min(s, 0.5f);
    if (w <= 1 && d > 180) s = 0.5f;
    if (w <= 1 && d <= 180) p.side = 1;
    if (w > 1 && d < 180) {
        p.side = 2;
        // Replaces the curve above for depths over 1: the scale falls evenly from 0.5 at 0 m to
        // 0.25 at 180 m, so 90 m gives 0.375.
        s = 0.25f + 0.25f * (180 - d) / 180;
    }
    p.scale = std::min(s, 0.5f);
    // Full up to 15 m, then fading evenly to nothing at 180 m; 97.5 m gives 127.5.
    const float a = d >= 180 ? 0.0f : d < 15 ? 255.0f : 255 * (165 - (d - 15)) / 165;
    // The division by 100 is an integer one and sets the step size: 127.5 becomes 32640, then 326,
    // and ends near 127.54.
    p.alpha = (double(static_cast<int32_t>(std::floor(a * 256)) / 100) + 0.5) / 2.56;
    // This is 0 for depths over 1, the reverse of the local `behind` below. marker_positions hands
    // it to the layer as rv_dfds_num_pm.
    p.behind = w > 1 ? 0 : 1;
    const bool behind = w > 1;
    // For depths over 1 the x is mirrored and the y pinned near the lower edge: mark.x of 0.25
    // lands at 1020 instead of 340.
    p.x = snap_twentieth(behind ? 1360.0 * (1 - double(mark.x)) : 1360.0 * double(mark.x));
    p.y = snap_twentieth(behind ? 748.0 : 768.0 * double(mark.y));
    return p;
}

void marker_positions(RaceHud& hud, const HudFrameIn& in) {
    MarkerState& s = marker_state(hud);
    for (size_t k = 0; k < 3; ++k) {
        // Cleared first, so a marker that is hidden, unloaded or too far away reports no side.
        hud.mark_side[k] = 0;
        RaceHud::Layer& layer = hud.layer(kMarks[k]);
        if (!layer.loaded() || !in.rival_marks[k].shown) continue;
        const MarkPlacement p = mark_placement(s.mark_gaps[k] * 0.001f, in.rival_marks[k]);
        if (!p.placed) continue;
        hud.mark_side[k] = p.side;
        UiMovie& movie = *layer.movie;
        set_root(movie, "_alpha", p.alpha);
        set_root(movie, "_xscale", double(p.scale) * 100);
        set_root(movie, "_yscale", double(p.scale) * 100);
        layer.set("rv_dfds_num_pm", p.behind);
        set_root(movie, "_x", p.x);
        set_root(movie, "_y", p.y);
    }
    // Sorts gaps and marker numbers together, smallest gap first: gaps 300, 100, 200 give the
    // order 1, 2, 0. It has to follow the placement loop, which still reads the gaps by slot.
    const auto order = [&](size_t a, size_t b) {
        if (s.mark_gaps[b] < s.mark_gaps[a]) {
            std::swap(s.mark_gaps[a], s.mark_gaps[b]);
            std::swap(hud.mark_order[a], hud.mark_order[b]);
        }
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
}

void marker_story_fill(RaceHud& hud, int k, int rival_id, bool settled, bool in_panel) {
    MarkerState& s = marker_state(hud);
    s.marks[size_t(k)] = RivalMark{rival_id, settled, 0};
    hud.in_panel[size_t(k)] = in_panel;
    // Releases the set-up in marker_tick, which does nothing with the markers until this is true.
    s.story_marks = true;
}

void marker_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    MarkerState& s = marker_state(hud);
    if (hud.frame > 1 && race.valid && in.story) {
        if (s.mark_delay > 0) {
            --s.mark_delay;
            // While the delay runs, the marker layers are not ticked either.
            return;
        }
        bool go_on = true;
        if (!hud.marks_ready) {
            if (s.story_marks) {
                for (size_t k = 0; k < 3; ++k) {
                    RaceHud::Layer& layer = hud.layer(kMarks[k]);
                    if (!layer.loaded()) continue;
                    mark_id(layer, s.marks[k]);
                    layer.set("rvmk_excl", 0);
                    // An extra tick in the set-up frame; the loop at the end ticks the same layers
                    // again.
                    layer.tick();
                }
                hud.marks_ready = true;
            } else {
                go_on = false;
            }
        }
        if (go_on) {
            hud_timer_step(s.mark_timer, s.mark_limit);
            // Phase 1 turns rvmk_excl on for markers in state 1, and phase 2 turns it off again
            // when its limit of 3 is reached. Phase 0 matches neither branch, so its zero timer
            // and limit do nothing.
            const bool reached = s.mark_timer >= s.mark_limit;
            if (s.mark_phase == 1 && reached) {
                for (size_t k = 0; k < 3; ++k) {
                    RaceHud::Layer& layer = hud.layer(kMarks[k]);
                    if (s.marks[k].state != 1 || !layer.loaded()) continue;
                    layer.set("rvmk_excl", 1);
                    s.marks[k].state = 2;
                    mark_id(layer, s.marks[k]);
                }
                s.mark_phase = 2;
                s.mark_timer = 0;
                s.mark_limit = 3.0f;
            } else if (s.mark_phase == 2 && reached) {
                for (size_t k = 0; k < 3; ++k) {
                    RaceHud::Layer& layer = hud.layer(kMarks[k]);
                    if (s.marks[k].state != 2 || !layer.loaded()) continue;
                    layer.set("rvmk_excl", 0);
                    s.marks[k].state = 3;
                }
                s.mark_phase = 0;
                s.mark_timer = s.mark_limit = 0;
            }
            for (size_t k = 0; k < 3; ++k) s.mark_gaps[k] = f32_at(in.story, 4 * k);
            // The sort from the last frame left gaps and order rearranged, so both start again in
            // slot order before placing.
            hud.mark_order = {0, 1, 2};
            if (s.mark_place) marker_positions(hud, in);
        }
    }
    for (HudLayerId id : kMarks) hud.layer(id).tick();
}

void marker_restart(RaceHud& hud) {
    MarkerState& s = marker_state(hud);
    const MarkerState fresh;
    // Assigns through the reference, so the state in the HUD's slot itself is replaced.
    s = fresh;
    hud.marks_ready = false;
    hud.in_panel = {};
    hud.mark_side = {};
    hud.mark_order = {0, 1, 2};
    hud.finish_shown = false;
}

void before_finish_show(RaceHud& hud, int type) {
    const MarkerState& s = marker_state(hud);
    hud.finish_shown = true;
    float a = 0;
    if (type == 1 || type == 3) a = s.finish_own_left;
    if (type == 2 || type == 4) a = s.finish_rival_left;
    // A distance already used up becomes -0.5, which the +1 below turns into 0.5.
    if ((type >= 1 && type <= 4) && a <= 0) a = -0.5f;
    RaceHud::Layer& layer = hud.layer(HudLayerId::before_finish);
    layer.set("get_remain_distance", a >= 1000 ? double(a) : double(a) + 1);
    layer.set("get_finmisg", type);
}

void before_finish_hide(RaceHud& hud) {
    hud.finish_shown = false;
    hud.layer(HudLayerId::before_finish).set("get_finmisg", 0);
}

void before_finish_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    RaceHud::Layer& layer = hud.layer(HudLayerId::before_finish);
    if (!layer.loaded()) return;
    if (hud.mode == 5 || hud.setup.viewer || hud.frame < 2 || !race.valid) {
        layer.tick();
        return;
    }
    MarkerState& s = marker_state(hud);
    const float rival = nearest_rival(hud, in, race) * 0.001f;
    const float own = std::max(race.own_remain * 0.001f, 0.0f);
    s.finish_rival_left = rival;
    s.finish_own_left = own;
    const bool close = rival <= 700 || own <= 700;
    // With equal distances nobody is nearer, so no message is chosen and the announcement branch
    // runs instead.
    const bool message = close && own != rival;
    if (message) {
        // Type 2 is for trailing by less than 300 m, 4 for more. If the first message was 1 or 2,
        // finish_close keeps later trailing messages at 2: a first gap of 200 m that grows to 350
        // m still gives 2.
        const int type = own < rival ? 1 : own - rival < 300 || s.finish_close ? 2 : 4;
        if (s.finish_first_type == 0) {
            s.finish_first_type = type;
            s.finish_close = type == 1 || type == 2;
        }
        before_finish_show(hud, type);
    }
    if (hud.finish_shown && hud.race_over) {
        // Comes after before_finish_show, which may have just set the message again, so the layer
        // is ticked with 0.
        before_finish_hide(hud);
    } else if (message && !hud.race_over) {
        hud_timer_step(s.finish_blink_timer, s.finish_blink_limit);
        const bool reached = s.finish_blink_timer >= s.finish_blink_limit;
        if (s.finish_blink_phase == 2 && reached) {
            s.finish_blink_phase = 1;
            s.finish_blink_timer = s.finish_blink_limit = 0;
        } else if (s.finish_blink_phase != 2 && reached) {
            // Phase 2 waits for its limit of 1 before another sound may play. With 20 seconds or
            // less remaining the sound is left out, but the phases go on.
            if (race.remain_time > 20) audio::sys_sound().se(50, 2);
            s.finish_blink_phase = 2;
            s.finish_blink_timer = 0;
            s.finish_blink_limit = 1.0f;
        }
    } else if (!message && !hud.race_over) {
        const float d = rival, e = own;
        hud_timer_step(s.finish_announce_timer, s.finish_announce_limit);
        // Tested before the 5000 m case, which would match here as well. It needs that nothing was
        // announced before; on a longer run 6 comes at 5000 m and 5 at 3000 m, and 7 does not
        // appear.
        if (s.finish_announce == 0 && (d <= 1500 || e <= 1500))
            announce(hud, s, 7);
        else
            announcement_over(hud, s);
        hud_timer_step(s.finish_announce_timer, s.finish_announce_limit);
        if (s.finish_announce == 6 && (d <= 3000 || e <= 3000))
            announce(hud, s, 5);
        else if (s.finish_announce == 0 && (d <= 5000 || e <= 5000))
            announce(hud, s, 6);
        else
            announcement_over(hud, s);
    }
    layer.tick();
}

}  // namespace vl
