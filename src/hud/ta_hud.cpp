/*
 * Turns the race record and the stored reference times into globals for the time-attack movies.
 * ta_derive clears the shared TaHudState and loads the reference sections, so it has to run before
 * the race frames. ta_tick then follows the record's section number, keeps the split times and has
 * the section just finished compared and shown. Once the goal is reached, ta_end_tick steps
 * through the banner and the result screen, while ta_timeup_tick covers a run that ends without
 * the goal. Times are held in seconds and handed to the movies in milliseconds.
 */
#include "hud/ta_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "hud/story_result.h"

namespace vl {

namespace {

constexpr const char* kTaFinish = "B021_05_06_TA_FINISH00";
constexpr const char* kTaResult = "B081_05_TARESULT_TL";
constexpr int kResultAfterBanner = 239;  // frames counted from 0: the screen comes 240 frames after the banner
// Counted from 0 after the result screen's step begins, so it is the 1875th frame: 30 seconds at
// the HUD's 0.016 per frame.
constexpr int kResultOutFrame = 1874;

std::string num(const char* prefix, int n, const char* suffix = "") {
    return prefix + std::to_string(n) + suffix;
}

// A reference time and its "inquiry" flag (1: no usable time).
void reference_pair(RaceHud::Layer& layer, int32_t ms, const char* time_name, const char* flag_name) {
    // A time of 0 ms gives 0 s and so flag 1; 83450 ms gives 83.45 s, goes out as about 83450 and
    // has flag 0.
    const float seconds = float(ms) * 0.001f;
    layer.set(time_name, double(seconds * 1000.0f));
    layer.set(flag_name, seconds >= 1000000.0f || seconds <= 0 ? 1 : 0);
}

void opening_globals(RaceHud& hud) {
    RaceHud::Layer& ta = hud.layer(HudLayerId::time_attack);
    ta.set("sec_diff_inquiry", 2);
    for (int n = 2; n <= 7; ++n) ta.set(num("sec", n, "_inquiry"), 3);
    ta.set("sec_diff_inquiry2", 0);
    ta.set("nowsec", 0);
    reference_pair(ta, hud.ta.national_ms, "zenkoku_1st_time", "zenkoku_inquiry");
    reference_pair(ta, hud.ta.car_ms, "get_shashu_1st_time", "shashu_inquiry");
    reference_pair(ta, hud.ta.best_ms, "best_time", "best_time_inquiry");
    // These loops run after the one above, so sections 2 to 6 end at 0 and only section 7 keeps
    // the 3.
    for (int n = 1; n <= 6; ++n) ta.set(num("secbest_diff_time", n), 0);
    for (int n = 1; n <= 6; ++n) ta.set(num("sec", n, "_inquiry"), 0);
}

// Needs final_time and max_speed already captured by ta_end_tick, which calls this once, when the
// result screen loads.
void result_globals(RaceHud& hud, RaceHud::Layer& screen) {
    const TaHudState& s = ta_hud_state(hud);
    const float t = s.final_time;
    const TaRankingPlace nat = ta_ranking_place(hud.ta.national_ranking, hud.ta.national_ms, t);
    const TaRankingPlace model = ta_ranking_place(hud.ta.car_ranking, hud.ta.car_ms, t);
    const float best = float(hud.ta.best_ms) * 0.001f;
    const bool new_best = best <= 0 || t < best;
    const float shown_best = new_best ? t : best;
    // Without a new best the message stays 2, whatever the ranking places. A new best looks for a
    // national place first, then one for the car model, and falls back to 1. Positions count the
    // times ahead from 0, so position 4 is shown as 5 and 99 as 100.
    int type = 2;
    if (new_best) {
        if (nat.position <= 99) {
            type = 0;
            screen.set("get_ta_terminal_ranking", (nat.position + 1) % 999);
        } else if (model.position <= 99) {
            type = 3;
            screen.set("get_ta_terminal_ranking", (model.position + 1) % 999);
        } else {
            type = 1;
        }
    }
    screen.set("get_taresult_msg_type", type);
    screen.set("time_zone", hud.setup.night ? 0 : 1);
    screen.set("course_name", ta_course_code(hud.setup.ta_stage));
    screen.set("section_num", hud.section_count);
    screen.set("zenkoku_time", double(nat.top) * 1000);
    screen.set("shashub_time", double(model.top) * 1000);
    screen.set("selfbest_time", double(shown_best) * 1000);
    // Position 0 is tested first, so a run with no time ahead of it gets 1 even when there is no
    // reference and top is 0.
    const auto record_flag = [](const TaRankingPlace& r) { return r.position == 0 ? 1 : r.top >= 1000000.0f || r.top <= 0 ? 2 : 0; };
    screen.set("tares_time_a_rec", record_flag(nat));
    screen.set("tares_time_b_rec", record_flag(model));
    screen.set("tares_time_c_rec", new_best ? 1 : 0);
    std::fprintf(stderr,
                 "hud: time attack result %.3f s: national %d (%.3f), car model %d (%.3f), best %s (%.3f), message %d\n",
                 double(t), nat.position, double(nat.top), model.position, double(model.top), new_best ? "new" : "kept",
                 double(shown_best), type);
    screen.set("total_time", double(t) * 1000);
    screen.set("user_maxspeed", double(s.max_speed));
    // Seven rows are written whatever the course: with 5 sections, rows 6 and 7 get 0.
    for (int n = 1; n <= 7; ++n)
        screen.set(num("section", n, "_time"), n - 1 < hud.section_count ? double(s.sections[size_t(n - 1)].time) * 1000 : 0.0);
    screen.set("T", 0);
    screen.set("get_scene_inout", 1);
}

}  // namespace

TaHudState& ta_hud_state(RaceHud& hud) { return hud.part<TaHudState>(HudPart::time_attack); }

// With a best of 20.0 s, 20.5 s gives 2 and a difference of 0.5, while 20.0004 s still counts as
// equal and gives 1. `i` must stay within 0 to 6: best_sections has one entry fewer than sections.
int ta_compare(const TaHudState& s, int i, float& diff) {
    const float best = s.best_sections[size_t(i)];
    const float cur = s.sections[size_t(i)].time;
    if (best <= 0 || best >= 1000000.0f) {
        diff = cur - best;
        return 0;
    }
    if (best >= cur) {
        diff = best - cur;
        return 1;
    }
    diff = cur - best;
    return diff < 0.001f ? 1 : 2;
}

// The count stops at the first slower or empty entry, so the list must run from fastest to
// slowest. For 80000, 85000 and 90000 ms, a time of 86 s gives position 2 and top 80. An equal
// time counts as ahead. With an empty list and a single_ms of 0, both fields stay 0.
TaRankingPlace ta_ranking_place(const std::vector<int32_t>& list, int32_t single_ms, float time) {
    TaRankingPlace r;
    std::vector<int32_t> times = list;
    if (times.empty()) {
        if (single_ms == 0) return r;
        times.push_back(single_ms);
    }
    r.top = float(times[0]) * 0.001f;
    for (int32_t ms : times) {
        const float x = float(ms) * 0.001f;
        if (x <= 0 || x > time) break;
        ++r.position;
    }
    if (r.position == 0) r.top = time;
    return r;
}

int ta_course_code(int32_t stage) {
    // Indexed by stage - 124, so order matters: stage 127 reads the fourth entry, 6.
    static constexpr int kCodes[] = {1, 2, 3, 6, 7, 8, 9, 15, 19, 20, 23, 24, 14, 18, 12, 13, 10, 11, 4};  // 124..142
    if (stage >= 124 && stage <= 142) return kCodes[stage - 124];
    switch (stage) {
        case 144: return 5;
        case 149: return 21;
        case 150: return 22;
        case 151: return 16;
        case 152: return 17;
        default: return 0;
    }
}

void ta_derive(RaceHud& hud) {
    TaHudState& s = ta_hud_state(hud);
    // The reset also clears best_sections, so the references are filled in after it.
    s = TaHudState{};
    for (size_t k = 0; k < s.best_sections.size(); ++k) s.best_sections[k] = float(hud.ta.section_ms[k]) * 0.001f;
}

// Starts the flash of a section's difference; ta_tick ends it by setting sec_diff_inquiry to 2
// when its timer runs out.
void ta_big_diff(RaceHud& hud, int result, float diff) {
    RaceHud::Layer& ta = hud.layer(HudLayerId::time_attack);
    audio::sys_sound().se(62, 2);
    ta.set("secbest_diff_time", double(diff) * 1000);
    if (result > 2) return;
    ta.set("playmode_status", result == 0 ? 1 : 0);
    ta.set("sec_diff_inquiry", result == 2 ? 1 : 0);
}

// Reads the section's result and difference from the state, so ta_tick has to store both first. It
// also touches the next section, which is why sections has eight entries for seven splits.
void ta_section_done(RaceHud& hud, int i) {
    const TaHudState& s = ta_hud_state(hud);
    RaceHud::Layer& ta = hud.layer(HudLayerId::time_attack);
    const int n = i + 1;
    const TaSection& sec = s.sections[size_t(i)];
    ta.set(num("sec", n, "_time"), double(sec.time) * 1000);
    ta.set(num("sec", n, "_inquiry"), sec.result);
    ta.set(num("secbest_diff_time", n), double(sec.diff) * 1000);
    ta.set(num("sec", n + 1, "_inquiry"), s.sections[size_t(i + 1)].result);
    ta.set("nowsec", n);
    // The running total is signed: slower sections add, faster ones subtract, and those without a
    // reference are left out. Losing 500 ms and then gaining 200 ms gives 300 and type 2; a total
    // of 0 or below gives type 1. The movie gets the absolute value, so the type alone carries the
    // sign.
    int64_t total = 0;
    for (int k = 0; k <= i; ++k) {
        const TaSection& e = s.sections[size_t(k)];
        const int64_t ms = hud_trunc(double(e.diff * 1000));
        if (e.result == 2) total += ms;
        if (e.result == 1) total -= ms;
    }
    ta.set("get_total_diff_time", double(std::abs(total)));
    ta.set("total_dftype", sec.result == 0 ? 0 : total >= 1 ? 2 : 1);
}

void ta_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    TaHudState& s = ta_hud_state(hud);
    RaceHud::Layer& ta = hud.layer(HudLayerId::time_attack);
    hud_timer_step(s.diff_timer, s.diff_limit);
    const bool live = race.valid && !hud.race_over;
    const uint8_t* rec = live ? in.time_attack : nullptr;
    int32_t h = s.current_section;
    if (rec) {
        // Runs once, during the countdown; the extra tick passes the opening values to the movie
        // before this frame's split values are written.
        if (race.countdown > 0 && !hud.ta_ready) {
            opening_globals(hud);
            ta.tick();
            hud.ta_ready = true;
            s.current_section = 0;
        }
        if (s.diff_shown == 1 && s.diff_timer >= s.diff_limit) {
            ta.set("sec_diff_inquiry", 2);
            s.diff_shown = 0;
        }
        h = i32_at(rec, 0);
    }
    // Only a move forward within the course counts; a repeated, lower or too high number falls
    // back to the stored section.
    const bool advanced = rec && s.current_section < h && h <= hud.section_count;
    if (advanced)
        s.current_section = h;
    else
        h = s.current_section;
    const auto record_time = [&](int k) { return f32_at(rec, size_t(4 + 4 * k)); };
    // A record time of 0 leaves the stored split alone, and the upper limit of 7 keeps the index
    // inside the array.
    if (rec && h >= 0 && h <= 7 && h < hud.section_count && record_time(h) > 0) s.sections[size_t(h)].time = record_time(h);
    ta.set("get_total_time", live ? double(race.total_time) * 1000 : 0.0);
    if (advanced && h >= 1) {
        const int f = h - 1;
        if (record_time(f) > 0) s.sections[size_t(f)].time = record_time(f);
        float diff = 0;
        const int result = ta_compare(s, f, diff);
        // The last section gets no flash and no split update, but its result is still stored. With
        // 5 sections, h = 5 skips both calls. The 3 seconds last about 188 frames.
        if (h < hud.section_count) {
            s.diff_shown = 1;
            s.diff_timer = 0;
            s.diff_limit = 3.0f;
            ta_big_diff(hud, result, diff);
        }
        s.sections[size_t(f)].result = result;
        s.sections[size_t(f)].diff = diff;
        if (h < hud.section_count) ta_section_done(hud, f);
    } else if (h >= 0 && h <= 7) {
        ta.set(num("sec", h + 1, "_time"), double(s.sections[size_t(h)].time) * 1000);
    }
    ta.tick();
}

void ta_end_tick(RaceHud& hud, const MeterState& meter, const RaceInfo& race) {
    TaHudState& s = ta_hud_state(hud);
    if (!hud.goal_reached) {
        if (meter.valid) s.max_speed = std::max(s.max_speed, meter.speed);
        return;
    }
    // True only on the first frame after the goal: the counter is raised below, and later steps
    // have a state above 0. The final time is taken here because the result screen is filled much
    // later.
    if (hud.ta_end_state == 0 && hud.ta_end_frames == 0) {
        audio::sys_sound().bgm_stop(240);
        audio::sys_sound().bgm(6, 0);
        if (race.valid) s.final_time = race.total_time;
    }
    const int32_t h = hud.ta_end_frames++;
    RaceHud::Layer& banner = hud.layer(HudLayerId::ta_finish);
    RaceHud::Layer& screen = hud.layer(HudLayerId::ta_result);
    if (hud.ta_end_state == 0 && h >= 1) {
        // The step moves on even if the layer fails to load, so a missing banner cannot hold up
        // the result screen.
        if (!banner.loaded() && banner.load(kTaFinish, &hud.frame)) {
            banner.movie->start();
            banner.set("country_version00", 0);
        }
        if (banner.loaded()) banner.set("get_scene_inout", 1);
        hud.ta_end_state = 1;
        hud.ta_end_frames = 0;
    } else if (hud.ta_end_state == 1 && h >= kResultAfterBanner) {
        if (!screen.loaded() && screen.load(kTaResult, &hud.frame)) {
            screen.movie->start();
            screen.set("country_version00", 0);
            result_globals(hud, screen);
        }
        hud.ta_end_state = 2;
        hud.ta_end_frames = 0;
    } else if (hud.ta_end_state == 2 && h == kResultOutFrame && screen.loaded()) {
        screen.set("get_scene_inout", 2);
    }
    if (hud.ta_end_state == 1) banner.tick();
    if (hud.ta_end_state == 2) screen.tick();
}

// Also without the banner's layer: the banner step then skips it, so the race still fades and ends.
void ta_timeup_tick(RaceHud& hud, int32_t play_state) {
    TaHudState& s = ta_hud_state(hud);
    // Play state 6 is latched after this test, so the banner starts one frame later and goes on if
    // the play state changes.
    if (s.timeup_seen && !hud.goal_reached) story_timeup_tick(hud, true, 2.0f);
    if (play_state == 6) s.timeup_seen = true;
    hud.layer(HudLayerId::timeup).tick();
    hud_fade_step(hud);
    if (hud.timeup_state != s.timeup_logged) {
        std::fprintf(stderr, "hud: TA time up at frame %d: time up %d\n", hud.frame, hud.timeup_state);
        s.timeup_logged = hud.timeup_state;
    }
}

}  // namespace vl
