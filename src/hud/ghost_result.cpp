/*
 * Turns a finished ghost or phantom battle into a result screen: the won points follow from the
 * rank, the gauge gain from the points before and after. target_result_tick walks through states 0
 * to 4 and calls target_result_appear once, when state 1 ends. The screen shares result_wait with
 * the ghost HUD: it raises it from 0 to 1 when its entrance is done and goes out once it reads 2.
 * target_result_out then tells when the screen is gone.
 */
#include "hud/ghost_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/car_ids.h"
#include "hud/ghost_hud.h"
#include "hud/story_result.h"

namespace vl {

// Adds up one step per level, so level 6 gives 5 * 100 + 200 = 700. Levels past 67 add nothing and
// negative ones give 0.
int dressup_threshold(int level) {
    // (last level of the run, step between its thresholds), as dressup_level_of counts them
    static constexpr int kRuns[][2] = {{5, 100}, {13, 200}, {23, 300}, {33, 600}, {43, 900}, {53, 1200}, {67, 1500}};
    int threshold = 0, l = 0;
    for (const auto& run : kRuns)
        while (l < run[0] && l < level) {
            threshold += run[1];
            ++l;
        }
    return threshold;
}

int dress_gauge(int points) {
    const int level = dressup_level_of(points);
    // Returns before the division: past the table's last level two neighbouring thresholds are
    // equal and end - start would be 0.
    if (level >= kDressupLevelMax) return 1000;
    const int start = dressup_threshold(level), end = dressup_threshold(level + 1);
    // With 600 points in level 5 this is (600 - 500) * 1000 / 200 = 500. Negative points count as
    // 0.
    return (std::max(points, 0) - start) * 1000 / (end - start);
}

GhostResultState& ghost_result_state(RaceHud& hud) { return hud.part<GhostResultState>(HudPart::ghost_result); }

void target_result_appear(RaceHud& hud) {
    GhostHudState& g = ghost_hud_state(hud);
    GhostResultState& s = ghost_result_state(hud);
    RaceHud::Layer& screen = hud.layer(HudLayerId::ghost_result);
    const int p = hud.dressup_points;
    const int cars = hud.mode == 7 ? std::max(g.phantom_count, 1) : 1;
    const int w = dress_gauge(p), level = dressup_level_of(p);
    // The rank is the record's: kept in 64 bits so that no value overflows.
    int won = int(std::clamp<int64_t>(int64_t(cars) - hud.rank, 0, 3) * 100);
    // With three phantoms rank 0 earns 300 and rank 2 earns 100; a rank of 3 or more falls to this
    // minimum of 50.
    if (won == 0) won = 50;
    screen.set("get_current_point", w);
    screen.set("battle_rank00", hud.rank);
    screen.set("gvb_boost_point00", 10);
    screen.set("enable_dressup00", level == kDressupLevelMax ? 0 : car_without_dressup(car_id_of(hud.car)) ? 0 : 1);
    screen.set("battle_car_num00", cars);
    screen.set("forced_dressup00", won > 0 ? 1 : 0);
    screen.set("gvb_point00", won);
    screen.set("gvb_bonus_point00", 0);
    const int level2 = dressup_level_of(p + won), w2 = dress_gauge(p + won);
    // Each level crossed adds a full gauge of 1000: 450 + 100 points go from level 4 at 500 to
    // level 5 at 250, so the gain is 250 - 500 + 1000 = 750. At the last level the gauge just
    // fills up from w.
    const int gain = level2 > 66 ? 1000 - w : w2 - w + (level2 > level ? (level2 - level) * 1000 : 0);
    screen.set("get_new_point", gain);
    screen.set("gauge_txt_sel00", 0);
    screen.set("defeat_msg00", 0);
    screen.set("post_event_disable00", 0);
    const TargetRival& t = g.target;
    if (t.race_kind == 11) screen.set("adv_num00", std::fabs(double(hud.gap)));
    if (t.crown_mark > 0 && hud.rank == 0 && t.crown_all > 0) {
        screen.set("main_msg_sel00", t.crown_all);
        std::fprintf(stderr, "hud: crown result: every crown (main_msg_sel00 %d)\n", t.crown_all);
    }
    s.won_points = won;
    s.gain = gain;
    std::fprintf(stderr,
                 "hud: ghost battle result: rank %d, gap %.0f mm, dress-up %d + %d points (level %d -> %d, gauge %d + %d)\n",
                 hud.rank, double(hud.gap), p, won, level, level2, w, gain);
}

namespace {

// A screen whose layer did not load is skipped rather than waited for: once the sequence wants it, it
// hands over at once (its animation counts as done) and goes out when the sequence lets it go.
void skip_result(RaceHud& hud, GhostResultState& s, GhostHudState& g, bool enabled) {
    if (s.state == 0 && enabled && hud.race_over && hud.result_goal) {
        if (g.result_wait == 0) g.result_wait = 1;
        s.state = 3;
    }
    if (s.state == 3 && g.result_wait == 2) {
        s.state = 4;
        // Equal timer and limit let target_result_out answer true at once, with no movie to wait
        // for.
        s.timer = s.limit = 0;
    }
}

}  // namespace

bool target_result_out(RaceHud& hud) {
    const GhostResultState& s = ghost_result_state(hud);
    const RaceHud::Layer& screen = hud.layer(HudLayerId::ghost_result);
    if (s.state != 4 || s.timer < s.limit) return false;
    return !screen.loaded() || (hud.ghost_result_shown && screen.get("get_scene_flag_out") == 1);
}

void target_result_tick(RaceHud& hud) {
    RaceHud::Layer& screen = hud.layer(HudLayerId::ghost_result);
    GhostResultState& s = ghost_result_state(hud);
    GhostHudState& g = ghost_hud_state(hud);
    const bool enabled = hud.mode == 7 ? g.phantom_result_on : g.ghost_end_started;
    if (!screen.loaded()) {
        skip_result(hud, s, g, enabled);
        return;
    }
    hud_timer_step(s.timer, s.limit);
    const bool reached = s.timer >= s.limit;
    if (!hud.ghost_result_shown) {
        if (s.state == 0 && enabled && hud.race_over && hud.result_goal) {
            s.state = 1;
            s.timer = 0;
            s.limit = 1.0f;
            screen.tick();
            // Leaves before the state 1 test, as reached still speaks of the old limit and would
            // cut the 1.0 wait short.
            return;
        }
        if (s.state == 1 && reached) {
            hud.ghost_result_shown = true;
            target_result_appear(hud);
            screen.set("get_scene_inout", 1);
            // Cleared before the movie ticks, so that state 2 waits for this entrance and not for
            // a flag left by an earlier one.
            screen.set("get_scene_flag_in", 0);
            s.state = 2;
            s.timer = 0;
            s.limit = 0.5f;
        }
    } else if (s.state == 2) {
        if (screen.get("get_scene_flag_in") == 1 && reached && screen.get("flg_Anime") == 2) {
            s.state = 3;
            s.timer = 0;
            s.limit = 2.0f;
            if (g.result_wait == 0) g.result_wait = 1;
        }
    } else if (s.state == 3) {
        if (reached && g.result_wait == 2) {
            screen.set("get_scene_inout", 2);
            screen.set("get_scene_flag_out", 0);
            s.state = 4;
            s.timer = s.limit = 0;
        }
    }
    screen.tick();
}

// Leaves result_wait alone; the caller has to clear it as well, or a leftover 2 would let the next
// screen out without its wait.
void ghost_result_reset(RaceHud& hud) {
    GhostResultState& s = ghost_result_state(hud);
    s = GhostResultState{};
    hud.ghost_result_shown = false;
}

}  // namespace vl
