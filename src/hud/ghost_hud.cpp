#include "hud/ghost_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "hud/ghost_result.h"
#include "hud/rival_markers.h"
#include "hud/story_result.h"
#include "hud/versus_hud.h"

namespace vl {

bool (*g_hud_test_event_mode)() = nullptr;

namespace {

constexpr HudLayerId kMarks[] = {HudLayerId::mark1, HudLayerId::mark2, HudLayerId::mark3};
constexpr float kNoDistance = std::numeric_limits<float>::max();

std::string n_name(const char* prefix, int n, const char* suffix) { return prefix + std::to_string(n) + suffix; }

bool versus_mode(int mode) { return mode == 4 || mode == 8; }
bool many_rivals(int mode) { return mode == 4 || mode == 7 || mode == 8; }

const char* result_layer_name(const TargetRival& t) {
    if (t.race_kind == 11 || t.race_kind == 27) return "B071_12_ZEN1_RACE_RESULT00";
    return t.crown_mark > 0 ? "B071_12_CROWN_RACE_RESULT00" : "B071_12_RACE_RESULT00";
}

// The ghosts' car logos in the info layer; answers how many were put in.
int load_logos(RaceHud& hud, GhostHudState& s, std::string& names) {
    int logos = 0;
    const int count = ghost_rivals(hud);
    for (int k = 0; k < count; ++k) {
        const std::string& car = many_rivals(hud.mode) ? hud.setup.rival_cars[size_t(k)] : hud.setup.target_car;
        const int id = car.empty() ? -1 : car_id_of(car);
        names += (k == 0 ? "" : ", ") + (car.empty() ? std::string("?") : car);
        if (id < 0 || !hud.has(HudLayerId::ghost2)) continue;
        char rel[64];
        std::snprintf(rel, sizeof rel, "texture/logo_s/cmn_car_logo_s%03d.nut", race_hud_car_logo(id, 0));
        GpuTexture logo;
        if (!race_hud_load_texture(game_root() + "/data_jp/" + rel, logo)) {
            std::fprintf(stderr, "hud: target: no car logo %s\n", rel);
            continue;
        }
        s.logos[size_t(k)] = logo;
        char atlas[64];
        std::snprintf(atlas, sizeof atlas, "cmn_car_logo_s%03d.tga", k);
        hud.layer(HudLayerId::ghost2).renderer.replace_atlas(atlas, logo);
        ++logos;
    }
    return logos;
}

// The ghost end sequences' log line when anything it shows changed.
void log_end(RaceHud& hud, GhostHudState& s, const char* what, const char* state_name, int32_t state) {
    const std::array<int32_t, 5> now{state, ghost_result_state(hud).state, s.result_wait, hud.timeup_state,
                                     hud.end_done ? 1 : 0};
    if (now == s.logged) return;
    s.logged = now;
    std::fprintf(stderr, "hud: %s end at frame %d: %s %d, result %d (%d), time up %d%s\n", what, hud.frame, state_name,
                 state, now[1], s.result_wait, hud.timeup_state, hud.end_done ? ", done" : "");
}

// The play log's "end now" byte (without a log: play state 3); the log's time-up byte is taken too.
bool end_now_of(RaceHud& hud, const HudFrameIn& in) {
    hud_play_log_capture(hud, in);
    return in.play_log ? in.play_log[25] != 0 : hud.play_state == 3;
}

void start_music() {
    audio::sys_sound().bgm_stop(240);
    audio::sys_sound().bgm(6, 0);
}

// Also without the banner's layer: the banner step then skips it, so the sequence still ends.
void timeup_banner(RaceHud& hud, bool enabled) {
    if (enabled) story_timeup_tick(hud, true, 2.0f);
    hud.layer(HudLayerId::timeup).tick();
}

}  // namespace

const TargetRival::Plate& TargetRival::plate(int index) const {
    if ((index == 1 || index == 2) && !plates[size_t(index)].name.empty()) return plates[size_t(index)];
    return plates[0];
}

GhostHudState::~GhostHudState() {
    for (const GpuTexture& t : logos)
        if (!t.empty()) destroy_texture(t);
}

GhostHudState& ghost_hud_state(RaceHud& hud) { return hud.part<GhostHudState>(HudPart::ghost); }
TargetRival& ghost_target(RaceHud& hud) { return ghost_hud_state(hud).target; }

int ghost_rivals(const RaceHud& hud) {
    if (!many_rivals(hud.mode)) return 1;
    return int(std::count_if(hud.setup.rival_ids.begin(), hud.setup.rival_ids.end(), [](int32_t id) { return id > 0; }));
}

void target_load(RaceHud& hud) {
    GhostHudState& s = ghost_hud_state(hud);
    const TargetRival& t = s.target;
    s.event_layout = t.race_kind == 11 || t.race_kind == 27;
    hud.layer(HudLayerId::ghost1)
        .load(s.event_layout ? "B021_05_03_BUNSHIN_RACE00_01" : "B021_05_03_BUNSHIN_RACE00_00", &hud.frame);
    hud.layer(HudLayerId::ghost2).load("B021_05_03_BUNSHIN_RACE01", &hud.frame);
    if (!versus_mode(hud.mode)) {
        hud.layer(HudLayerId::ghost_result).load(result_layer_name(t), &hud.frame);
        hud.layer(HudLayerId::timeup).load("B021_07_TIMEUP_MSG00", &hud.frame);
    } else {
        const bool test_event = g_hud_test_event_mode && g_hud_test_event_mode();
        hud.layer(HudLayerId::finish).load(test_event ? "B141_06_02_EVENT_FINISH00" : "B021_05_08_RANNYU_FINISH00",
                                           &hud.frame);
        // The core starts every loaded movie right after the set-up: only the guide's state is cleared here.
        if (hud.layer(HudLayerId::junction).load("B091_15_BUNKIMSG00", &hud.frame)) junction_start(hud);
    }
    for (size_t k = 0; k < 3; ++k) {
        RaceHud::Layer& mark = hud.layer(kMarks[k]);
        if (!mark.load("000_CMN_RACE_RIVALMARK_USER", &hud.frame)) continue;
        mark.name += "#" + std::to_string(k);
        mark.movie->use_root_transform = true;
    }
    std::string names;
    const int logos = load_logos(hud, s, names);
    const int count = ghost_rivals(hud);
    const char* kind = versus_mode(hud.mode) ? "versus" : hud.mode == 7 ? "phantom battle" : "ghost battle";
    const char* seq = versus_mode(hud.mode) ? "RaceLayoutBattle" : hud.mode == 7 ? "RaceLayoutPhantom" : "RaceLayoutTarget";
    std::fprintf(stderr, "hud: %s HUD (%s): %d ghost%s %s (%d logo%s), \"%s\" / \"%s\" / \"%s\", %d dress-up points\n",
                 kind, seq, count, count == 1 ? "" : "s", names.c_str(), logos, logos == 1 ? "" : "s",
                 t.plates[0].name.c_str(), t.plates[0].title.c_str(), t.plates[0].car_status.c_str(), hud.dressup_points);
}

void target_info_setup(RaceHud& hud) {
    RaceHud::Layer& info = hud.layer(HudLayerId::ghost2);
    if (!info.loaded()) return;
    GhostHudState& s = ghost_hud_state(hud);
    for (int n = 1; n <= 3; ++n) info.set(n_name("race_rvst", n, "_status"), 1);
    const int count = ghost_rivals(hud);
    for (int m = 0; m < count; ++m) {
        const std::string p = "_sc_" + std::to_string(m + 1) + "_";
        info.set(n_name("race_rvst", m + 1, "_status"), 0);
        TargetRival::Plate plate;
        if (versus_mode(hud.mode)) {
            const std::string& name = hud.setup.rival_names[size_t(m)];
            plate.name = name.empty() ? s.target.plates[0].name : name;
            plate.title = hud.setup.rival_titles[size_t(m)];
            plate.car_status = hud.setup.rival_status[size_t(m)];
        } else {
            plate = s.target.plate(m);
        }
        auto& texts = info.movie->texts;
        texts[p + "name"] = plate.name;
        texts[p + "carspec"] = plate.car_status;
        const size_t lf = plate.title.find('\n');
        texts[p + "shogo"] = lf == std::string::npos ? plate.title : "";
        texts[p + "shogo00"] = lf == std::string::npos ? "" : plate.title.substr(0, lf);
        texts[p + "shogo01"] = lf == std::string::npos ? "" : plate.title.substr(lf + 1);
    }
    info.tick();
    for (int n = 1; n <= count; ++n) {
        info.set(n_name("rv_base", n, ""), 0);
        info.set(n_name("rv", n, "_car_id"), n - 1);
    }
    s.info_ready = true;
}

bool target_read(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    GhostHudState& s = ghost_hud_state(hud);
    if (in.target) {
        if (hud.mode != 6) return false;
        s.target_place = i32_at(in.target, 0);
        s.target_gap = f32_at(in.target, 4);
    } else if (race.valid && race.rival_remain[0] < kNoDistance) {
        const float gap = float(hud_trunc((race.rival_remain[0] - race.own_remain) * 0.1f)) * 10;
        s.target_place = gap <= 0 ? 1 : 0;
        s.target_gap = gap;
    } else {
        return false;
    }
    s.target_gap_m = s.target_gap * 0.001f;
    return true;
}

bool phantom_read(RaceHud& hud, const HudFrameIn& in) {
    const uint8_t* rec = versus_mode(hud.mode) ? in.battle : hud.mode == 7 ? in.phantom : nullptr;
    if (!rec) return false;
    GhostHudState& s = ghost_hud_state(hud);
    s.own_place = i32_at(rec, 0);
    for (size_t k = 0; k < 3; ++k) {
        s.ghost_gaps[k] = f32_at(rec, 4 + 4 * k);
        s.ghost_gaps_m[k] = s.ghost_gaps[k] * 0.001f;
    }
    return true;
}

int32_t ghost_remain_display(float metres, float& shown, int32_t& step) {
    race_hud_rest_distance(metres, shown, step);
    return hud_trunc(shown);
}

void ghost_layouts_tick(RaceHud& hud, const RaceInfo& race, bool feed, int32_t place, const std::array<float, 3>& gaps_m) {
    GhostHudState& s = ghost_hud_state(hud);
    const int count = ghost_rivals(hud);
    RaceHud::Layer& layout = hud.layer(HudLayerId::ghost1);
    if (layout.loaded()) {
        layout.tick();
        if (feed) {
            if (!s.event_layout && hud.play_state == 1 && race.countdown <= 3.4f) layout.set("ex_anime_start", 1);
            const int32_t h = hud.race_over && hud.result_goal
                                  ? 0
                                  : ghost_remain_display(race.own_remain * 0.001f, s.remain_shown, s.remain_step);
            if (s.event_layout) {
                const double v = count != 0 ? double(gaps_m[0]) * 1000 : 0.0;
                layout.set("whole_1st_pos_order", v <= 0 ? 1 : 0);
                layout.set("whole_1st_num_pm", v <= 0 ? 1 : 0);
                layout.set("whole_1st_dstn_num", v == 0 ? 1.0 : std::fabs(v));
                layout.set("remain_dstn_num", h);
            } else {
                layout.set("race_entry_num", count == 2 ? 1 : count == 3 ? 2 : 0);
                layout.set("position_num", place);
                layout.set("remain_dstn_num", h);
                layout.set("flg_ex_pvp", 0);
            }
        }
    }
    RaceHud::Layer& info = hud.layer(HudLayerId::ghost2);
    if (!info.loaded()) return;
    if (!s.info_ready) target_info_setup(hud);
    info.tick();
    if (feed && !hud.race_over)
        for (int n = 1; n <= count && n <= 3; ++n) {
            const float g = gaps_m[size_t(n - 1)];
            info.set(n_name("rv", n, "_dff_dstn_num"), std::fabs(double(g)));
            info.set(n_name("rv", n, "_dfds_num_pm"), g >= 0 ? 0 : 1);
        }
}

void target_marker_globals(RaceHud& hud) {
    GhostHudState& s = ghost_hud_state(hud);
    const int count = ghost_rivals(hud);
    const TargetRival& t = s.target;
    for (int i = 0; i < count && i < 3; ++i) {
        RaceHud::Layer& mark = hud.layer(kMarks[i]);
        if (!mark.loaded()) continue;
        const float g = many_rivals(hud.mode) ? s.ghost_gaps[size_t(i)] : i == 0 ? s.target_gap : 0.0f;
        mark.set("set_racemode00", 1);
        mark.set("rv_dff_dstn_num", double(std::min<int64_t>(150, std::abs(int64_t(hud_trunc(g * 0.001f))))));
        mark.set("rvmk_id", 0);
        mark.set("rvmk_rv_name_id", 0);
        const std::string& vs_name = hud.setup.rival_names[size_t(i)];
        mark.movie->texts["mk1_username"] = versus_mode(hud.mode) && !vs_name.empty() ? vs_name : t.plate(i).name;
        mark.set("country_name00", 0);
        mark.movie->texts["administrative_divisions01"] = t.place;
        mark.set("rvmk_crown", t.race_kind == 9 || t.race_kind == 11 ? 99 : t.race_kind == 27 ? 98 : t.crown_mark);
        mark.set("rvmk_bingo", 0);
        mark.set("bingo_num", 100);
    }
    std::fprintf(stderr, "hud: ghost battle marker at frame %d: %d mark%s \"%s\" / \"%s\", gap %.0f mm\n", hud.frame,
                 count, count == 1 ? "" : "s", t.plates[0].name.c_str(), t.place.c_str(),
                 double(many_rivals(hud.mode) ? s.ghost_gaps[0] : s.target_gap));
}

void target_marker_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race, bool feed) {
    GhostHudState& s = ghost_hud_state(hud);
    switch (hud.mark_setup) {
        case 0: hud.mark_setup = 1; break;
        case 1:
            for (HudLayerId id : kMarks) hud.layer(id).tick();
            hud.mark_setup = 2;
            break;
        case 2:
            if (race.valid) {
                target_marker_globals(hud);
                hud.mark_setup = 3;
            }
            break;
        default: {
            hud.mark_order = {0, 1, 2};
            MarkerState& m = marker_state(hud);
            if (feed) {
                if (many_rivals(hud.mode))
                    m.mark_gaps = s.ghost_gaps;
                else
                    m.mark_gaps[0] = s.target_gap;
            }
            marker_positions(hud, in);
            for (HudLayerId id : kMarks) hud.layer(id).tick();
            break;
        }
    }
}

bool ghost_end_now(RaceHud& hud, bool end_now) { return end_now || target_result_out(hud) || hud.timeup_over(); }

void target_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    GhostHudState& s = ghost_hud_state(hud);
    hud_result_capture(hud, in);
    const bool end_now = end_now_of(hud, in);
    const bool read = target_read(hud, in, race);
    ghost_layouts_tick(hud, race, race.valid && read, hud.race_over && hud.result_received ? hud.rank : s.target_place,
                       {s.target_gap_m, 0, 0});
    if (hud.race_over && !hud.end_done) {
        switch (s.target_state) {
            case 0:
                start_music();
                s.target_state = 1;
                break;
            case 1:
                s.ghost_end_started = true;
                if (hud.result_goal) {
                    hud.marks_hidden = true;
                    s.target_state = 2;
                } else {
                    s.target_state = 4;
                }
                break;
            case 2:
                if (s.result_wait == 1) s.target_state = 3;
                break;
            case 3:
                s.result_wait = 2;
                s.target_state = 4;
                break;
            case 4:
                if (ghost_end_now(hud, end_now)) {
                    hud_start_fade(hud);
                    s.target_state = 5;
                }
                break;
            default:
                if (hud.fade_state == 3) hud.end_done = true;
                break;
        }
    }
    target_marker_tick(hud, in, race, read);
    timeup_banner(hud, s.ghost_end_started);
    target_result_tick(hud);
    hud_fade_step(hud);
    log_end(hud, s, "ghost battle", "RaceLayoutTarget", s.target_state);
}

void phantom_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    GhostHudState& s = ghost_hud_state(hud);
    if (hud.race_over) {
        hud_result_capture(hud, in);
    } else if (race.valid) {
        s.phantom_count = int32_t(std::count_if(race.rival_remain.begin(), race.rival_remain.end(),
                                                [](float r) { return r < kNoDistance; }));
    }
    const bool read = phantom_read(hud, in);
    ghost_layouts_tick(hud, race, race.valid && read, hud.race_over && hud.result_received ? hud.rank : s.own_place,
                       s.ghost_gaps_m);
    const bool end_now = end_now_of(hud, in);
    if (hud.race_over && !hud.end_done) {
        switch (s.phantom_state) {
            case 0:
                start_music();
                s.phantom_state = 1;
                break;
            case 1:
                if (story_end_state(hud).timeup_wanted) s.phantom_timeup_on = true;
                if (hud.result_goal) {
                    hud.marks_hidden = true;
                    s.phantom_state = 2;
                } else {
                    s.result_wait = 2;
                    s.phantom_state = 7;
                }
                break;
            case 2:
                s.phantom_result_on = true;
                s.result_wait = 2;
                s.phantom_state = 7;
                break;
            case 7:
                if (ghost_end_now(hud, end_now)) {
                    hud_start_fade(hud);
                    s.phantom_state = 8;
                }
                break;
            default:
                if (hud.fade_state == 3) hud.end_done = true;
                break;
        }
    }
    target_marker_tick(hud, in, race, read);
    timeup_banner(hud, s.phantom_timeup_on);
    target_result_tick(hud);
    hud_fade_step(hud);
    log_end(hud, s, "phantom battle", "RaceLayoutPhantom", s.phantom_state);
}

void target_restart(RaceHud& hud) {
    GhostHudState& s = ghost_hud_state(hud);
    s.info_ready = false;
    hud.marks_hidden = false;
    s.remain_shown = 0;
    s.remain_step = 0;
    s.target_place = 1;
    s.result_wait = 0;
    versus_restart(hud);
    s.target_gap = s.target_gap_m = 0;
    s.target_state = 0;
    s.ghost_end_started = false;
    hud.end_done = false;
    ghost_result_reset(hud);
    s.phantom_state = 0;
    s.phantom_result_on = s.phantom_timeup_on = false;
    s.phantom_count = 0;
    s.own_place = 0;
    s.ghost_gaps = s.ghost_gaps_m = {};
    hud.mark_side = {};
    marker_state(hud).mark_gaps = {};
    hud.mark_order = {0, 1, 2};
    hud.mark_setup = 0;
}

}  // namespace vl
