/*
 * Runs the versus race's HUD: the end sequence, the finish banner and the junction guide. Each
 * battle_tick first takes in the result record and the rivals' data, then moves the end sequence
 * by at most one state, and afterwards handles the target markers, banner, guide and fade. The
 * sequence and the guide keep separate state and timers in the shared VersusHudState.
 * versus_restart resets the first and junction_start the second, so a new race needs both.
 */
#include "hud/versus_hud.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "data/msgdb.h"
#include "hud/ghost_hud.h"
#include "hud/story_result.h"
#include "models/course.h"

namespace vl {

namespace {

// Message numbers of the junction ways, in way order.
constexpr int8_t kWays1to8[2][8] = {{-1, 10, 9, -1, 11, 9, -1, -1}, {-1, 16, 9, -1, 11, 9, -1, 9}};
constexpr int8_t kWays9to36[2][28] = {
    {6, 5, -1, -1, -1, -1, 4, 5, -1, -1, 3, 3, -1, -1, -1, -1, 3, 8, 4, 8, 4, 3, 6, 5, 8, 5, 8, 6},
    {6, 3, -1, -1, -1, -1, 6, 5, -1, -1, 3, 3, -1, 3, -1, -1, -1, -1, 3, 8, 4, 8, 4, 3, 6, 5, 8, 5}};
// In these tables -1 marks a way that is known but has no message. The guide shows it as an empty
// text, unlike a way outside the tables.
constexpr int8_t kWays37to84[2][48] = {
    {3, 7, 4, 7, 4, 3, -1, -1, 12, 1, -1, -1, 0, 13, 12, 13, 12, 13, -1, -1, 1, 2, 0, 2,
     0, 1, 1, 0, 0, 5, 1, 5, 1, 0, -1, -1, 3, 6, 6, 4, 4, 7, -1, -1, 5, 4, -1, 4},
    {2, 7, 3, 7, 7, 7, -1, -1, 1, 1, -1, -1, 12, 13, 0, 13, 12, 13, -1, -1, 1, 1, 0, 0,
     14, 14, 12, 0, 0, 0, 1, 1, 6, 2, -1, -1, 3, 6, 6, 4, 7, 7, -1, -1, 5, 2, -1, 4}};
constexpr int8_t kWays95to133[39] = {25, 20, 24, 25, 24, 20, -1, -1, -1, -1, -1, 20, 18, 20, 19, 18, 19, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, 23, 21, 22, 21, 22, 23, -1, -1, -1, -1};

constexpr const char* kSideFields[2] = {"_sc_bunki_l", "_sc_bunki_r"};

// Clearing the timer with every change makes each limit count from the state's start; a limit of 0
// lets the next frame move on.
void battle_state(VersusHudState& s, int32_t state, float limit) {
    s.battle_state = state;
    s.battle_timer = 0;
    s.battle_limit = limit;
}

}  // namespace

VersusHudState& versus_hud_state(RaceHud& hud) { return hud.part<VersusHudState>(HudPart::versus); }

// Ways above 149 are the same numbers shifted by 149 and read the second row: way 2 gives 10, way
// 151 gives 16. Ways 95 to 133 have one row for both, so 95 and 244 both give 25. Numbers in the
// gap from 85 to 94, such as 90, clear in_table.
int junction_message(int32_t way, bool& in_table) {
    const int row = way > 149 ? 1 : 0;
    const int32_t w = way > 149 ? way - 149 : way;
    in_table = true;
    if (w >= 1 && w <= 8) return kWays1to8[row][w - 1];
    if (w >= 9 && w <= 36) return kWays9to36[row][w - 9];
    if (w >= 37 && w <= 84) return kWays37to84[row][w - 37];
    if (w >= 95 && w <= 133) return kWays95to133[w - 95];
    in_table = false;
    return -1;
}

// Counts back from the last place, which gives 3. With three rivals, places 0 to 3 give 0 to 3;
// with one, places 0 and 1 give 2 and 3, the same as for no rivals. The 64-bit sum avoids
// overflow.
int versus_deco(int32_t cars, int32_t place) {
    if (cars == 0) return place > 0 ? 3 : 2;
    return int(std::min<int64_t>(int64_t(place) + 3 - cars, 3));
}

void junction_start(RaceHud& hud) {
    VersusHudState& s = versus_hud_state(hud);
    s.jct_state = 0;
    s.jct_timer = s.jct_limit = 0;
    s.jct_ways = {};
    s.jct_texts = {" ", ""};
}

// State 1 offers two ways, 2 holds the taken one highlighted and 3 is hidden. States change only
// in play state 2, but the movie is ticked in any play state.
void junction_guide_tick(RaceHud& hud, const HudFrameIn& in) {
    RaceHud::Layer& guide = hud.layer(HudLayerId::junction);
    if (!guide.loaded()) return;
    VersusHudState& s = versus_hud_state(hud);
    hud_timer_step(s.jct_timer, s.jct_limit);
    if (hud.play_state == 2 && in.jct_select) {
        const int32_t event = i32_at(in.jct_select, 0);
        const int32_t raw[2] = {i32_at(in.jct_select, 4), i32_at(in.jct_select, 8)};
        // Taken before a state change can clear the timer, so one frame cannot pass through two
        // states.
        const bool reached = s.jct_timer >= s.jct_limit;
        if (event == 1) {
            // Folded numbers serve only to notice a change; the message and view lookups below
            // need the raw ones, whose range picks the table row.
            const std::array<int32_t, 2> ways{raw[0] > 149 ? raw[0] - 149 : raw[0], raw[1] > 149 ? raw[1] - 149 : raw[1]};
            if (s.jct_state != 1 || s.jct_ways != ways) {
                s.jct_state = 1;
                s.jct_timer = s.jct_limit = 0;
                for (size_t side = 0; side < 2; ++side) {
                    // A side whose way is unchanged keeps its text, which saves the lookup.
                    if (s.jct_ways[side] == ways[side]) continue;
                    s.jct_ways[side] = ways[side];
                    bool in_table = false;
                    const int n = junction_message(raw[side], in_table);
                    // A way outside every table shows a blank: its destination is unknown.
                    s.jct_texts[side] = !in_table ? " " : n >= 0 ? msgdb("drive_common_4_" + std::to_string(n)) : "";
                    guide.movie->texts[kSideFields[side]] = s.jct_texts[side];
                }
                guide.set("bunki_pnt", 1);
                const int view = Course::jct_select_state(raw[0], raw[1]);
                // A view above 3 is not passed on, so the movie keeps its previous one.
                if (view <= 3) guide.set("bunki_vw", view);
                std::fprintf(stderr, "hud: junction guide at frame %d: ways %d / %d (\"%s\" / \"%s\"), view %d\n",
                             hud.frame, raw[0], raw[1], s.jct_texts[0].c_str(), s.jct_texts[1].c_str(), view);
            }
        } else if (s.jct_state == 2 && reached) {
            s.jct_state = 3;
            s.jct_timer = s.jct_limit = 0;
            guide.set("bunki_pnt", 0);
            // Forgetting the ways makes the next prompt look up its texts again, even at the same
            // junction.
            s.jct_ways = {};
        } else if (s.jct_state == 1 && reached && (event == 2 || event == 3)) {
            s.jct_state = 2;
            s.jct_timer = 0;
            // About 50 frames at 0.016 each; a new event 1 cuts the highlight short.
            s.jct_limit = 0.8f;
            guide.set("bunki_pnt", event);
            std::fprintf(stderr, "hud: junction guide at frame %d: way %d taken\n", hud.frame, event == 2 ? 0 : 1);
        }
    }
    guide.tick();
}

void battle_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    VersusHudState& s = versus_hud_state(hud);
    GhostHudState& g = ghost_hud_state(hud);
    const int32_t before = s.battle_state;
    // Comes first because the rank and goal it captures are used by the end sequence and the
    // banner in this same frame.
    hud_result_capture(hud, in);
    const bool read = phantom_read(hud, in);
    // Once the result is in, its rank replaces the live place, so the display agrees with the
    // banner.
    ghost_layouts_tick(hud, race, race.valid && read, hud.race_over && hud.result_received ? hud.rank : g.own_place,
                       g.ghost_gaps_m);
    hud_timer_step(s.battle_timer, s.battle_limit);
    const bool reached = s.battle_timer >= s.battle_limit;
    // The sequence runs 0, 1, 3, 5, one step per frame at the most, and stops for good when
    // end_done is set.
    if (hud.race_over && !hud.end_done) {
        if (s.battle_state == 0) {
            battle_state(s, 1, 0);
            if (hud.result_goal) hud.marks_hidden = true;
        } else if (s.battle_state == 1 && reached) {
            // The play log decides when there is one; play state 6 is the fallback. A time-up
            // holds for about 63 frames, a rank other than 0 for about 19, and rank 0 moves on at
            // the next frame.
            const bool timeup = in.play_log ? in.play_log[24] != 0 : hud.play_state == 6;
            battle_state(s, 3, timeup ? 1.0f : hud.rank != 0 ? 0.3f : 0.0f);
        } else if (s.battle_state == 3 && reached) {
            hud_start_fade(hud);
            battle_state(s, 5, 0);
        } else if (s.battle_state == 5 && hud.fade_state == 3) {
            hud.end_done = true;
        }
    }
    target_marker_tick(hud, in, race, read);
    RaceHud::Layer& banner = hud.layer(HudLayerId::finish);
    // Waits for the result record, since the place shown comes from it, and the started flag keeps
    // the movie from being restarted every frame.
    if (banner.loaded() && !hud.versus_finish_started && hud.race_over && hud.result_received &&
        (hud.result_goal || hud.play_state == 6)) {
        const int32_t cars = ghost_rivals(hud), place = hud.rank;
        const int32_t shown_cars = cars == 0 ? 1 : cars;
        banner.set("pvp_deco_sel00", versus_deco(cars, place));
        // One rival gives 0, two give 1 and three give 2; any other count falls back to 0.
        banner.set("race_entry_num", shown_cars == 2 ? 1 : shown_cars == 3 ? 2 : 0);
        banner.set("position_num", place);
        banner.set("flg_enable_se", 1);
        banner.set("anime_type_select00", hud.play_state == 6 ? 1 : 0);
        banner.set("event_msg_select00", 0);
        banner.movie->start();
        hud.versus_finish_started = true;
        // The line names the standard banner in either mode, so a log reader's search finds every finish.
        std::fprintf(stderr, "hud: versus finish (B021_05_08_RANNYU_FINISH00) at frame %d: place %d of %d\n", hud.frame,
                     place, shown_cars + 1);
    }
    if (hud.versus_finish_started) banner.tick();
    junction_guide_tick(hud, in);
    hud_fade_step(hud);
    const bool changed = before != s.battle_state;
    // end_done is set without a state change, so it needs its own test to be logged, and the flag
    // limits that to one line.
    const bool done_now = !changed && hud.end_done && s.battle_state == 5 && hud.fade_state == 3 && !s.battle_done_logged;
    if (changed || done_now) {
        if (hud.end_done) s.battle_done_logged = true;
        std::fprintf(stderr, "hud: versus end at frame %d: RaceLayoutBattle %d (place %d, goal %d)%s\n", hud.frame,
                     s.battle_state, hud.rank, hud.result_goal ? 1 : 0, hud.end_done ? ", done" : "");
    }
}

// Leaves end_done and the captured result alone; with those still set, battle_tick would not run
// the end sequence again.
void versus_restart(RaceHud& hud) {
    VersusHudState& s = versus_hud_state(hud);
    hud.versus_finish_started = false;
    s.battle_state = 0;
    s.battle_timer = s.battle_limit = 0;
    s.battle_done_logged = false;
}

}  // namespace vl
