/*
 * Runs the race screen as a set of flash layers: init picks and loads them by race mode, tick
 * writes the race's numbers into their script globals and advances them, and draw and draw_top
 * paint them. Rules that belong to one mode are reached through the hook table, and a hook that is
 * not set is skipped. The tick order matters, because the play state first settles the latched
 * flags (race over, goal reached, story ended) that the later steps and both draw calls read. A
 * layer that did not load ignores writes and draws nothing, so only the main layer is required.
 */
#include "hud/race_hud.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "base/bytes.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "hud/cutin_text.h"
#include "ui/ui_prefetch.h"

namespace vl {

namespace {

// Process-wide, not per HUD. The value 2 makes basic_globals send get_race_pwait = 1 in modes
// other than 4 and 8.
int g_link_sync = 0;

// Indexed by the numeric value of HudLayerId, so the order here must follow the enum. Only ids
// that have an entry may go to layer_file; init passes just those in its wanted list.
const char* const kLayerNames[] = {
    "000_CMN_RACE_MAIN00",     "000_CMN_RACE_SHIFT_00",    "B021_05_01_STORY_RACE00", "B021_05_05_TA_RACE00",
    "B021_07_TIMEUP_MSG00",    "B061_07_RACE_RESULT00",    "B021_06_BEFORE_FINISH00", "B021_03_RACE_START00",
    "B021_08_RACE_REVS_RETR00",
};

const char* layer_file(HudLayerId id) { return kLayerNames[size_t(id)]; }

// A layer-name switch of the environment: unset never, empty (or "all" when allowed) always, else when
// the layer name contains it.
bool layer_switch(const char* env, const std::string& layer, bool all_word) {
    if (!switch_set(env)) return false;
    const std::string s = env_text(env);
    return s.empty() || (all_word && s == "all") || layer.find(s) != std::string::npos;
}

std::string value_text(const as::Value& v) {
    if (v.type == as::kBoolean) return v.b ? "True" : "False";
    if (v.type == as::kNumber) {
        char buf[40];
        // 17 significant digits identify a double exactly, so two different values never log as
        // the same text.
        std::snprintf(buf, sizeof buf, "%.17g", v.num);
        return buf;
    }
    return as::to_string(v);
}

// Finds the first "MissionNumber = <digits>" in the player car's sheet. Text without it gives 0,
// which race_hud_top_gear turns into four gears.
int32_t shift_base_of(const std::string& car) {
    const std::string text = cutin_read_text(car_sheet_path(race_hud_player_car(car)));
    static const std::regex kMission(R"(MissionNumber\s*=\s*(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, kMission)) return 0;
    return saturated_atoi(m[1].str());
}

}  // namespace

// ---- Records ----

TaRecords TaRecords::resolved(int32_t stage) const {
    // Given records pass through unchanged. Otherwise only stage 123 has built-in times: 285377 ms
    // is 4:45.377, and the sections are single durations, not running totals, which is why the
    // second is smaller than the first.
    if (given) return *this;
    TaRecords r;
    if (stage == 123) {
        r.national_ms = r.car_ms = r.best_ms = 285377;
        r.section_ms = {81200, 67099, 54180, 82896, 0, 0, 0};
    }
    return r;
}

// Decodes a packed record: floats at bytes 0 to 28, with the three rivals at 16, 20 and 24, and a
// flag byte at 32, so a non-null pointer needs 33 readable bytes. Null returns before valid is
// set, and callers test valid before using the numbers.
RaceInfo race_info(const uint8_t* p) {
    RaceInfo r;
    if (!p) return r;
    r.valid = true;
    r.countdown = f32_at(p, 0);
    r.remain_time = f32_at(p, 4);
    r.total_time = f32_at(p, 8);
    r.own_remain = f32_at(p, 12);
    for (size_t k = 0; k < 3; ++k) r.rival_remain[k] = f32_at(p, 16 + 4 * k);
    r.revs_timer = f32_at(p, 28);
    r.reverse = p[32] != 0;
    return r;
}

// ---- Small rules ----

int race_hud_course_picture(int sign) {
    // Maps signs 1 to 14 one to one onto pictures 1 to 14: sign 1 gives 9 and sign 12 gives 2. Any
    // other sign gives 0, the value basic_globals also uses for no picture.
    static const int kPictures[] = {9, 10, 13, 14, 7, 8, 11, 12, 5, 6, 1, 2, 3, 4};
    return sign >= 1 && sign <= 14 ? kPictures[sign - 1] : 0;
}

// Base 0 means 4 gears and base 5 means 9. Outside 0 to 5 the result is 0, and shift_tick then
// caps the displayed gear to 0.
uint32_t race_hud_top_gear(int32_t shift_base) { return shift_base >= 0 && shift_base <= 5 ? uint32_t(4 + shift_base) : 0; }

std::string race_hud_player_car(const std::string& car) {
    const size_t last = car.rfind('_');
    // "CRC_ABC_01" becomes "PLC_ABC": the prefix is swapped and the last underscore part dropped.
    // In "CRC_ABC" the last underscore is the prefix's own, at index 3, so the test last > 4 fails
    // and the name stays as it is.
    if (car.rfind("CRC_", 0) == 0 && last != std::string::npos && last > 4) return "PLC_" + car.substr(4, last - 4);
    return car;
}

// From 1000 m up, the shown value is held and renewed about once per 100 m; below that it follows
// each metre. The caller keeps shown and step between calls, and a shown value of 0 or less forces
// a first value.
void race_hud_rest_distance(float m, float& shown, int32_t& step) {
    if (shown <= 0) shown = m + 50;
    if (m >= 1000) {
        const int32_t s = hud_trunc(std::fmod(m, 100.0f));
        // s is the metres past the last full hundred and falls as the car advances. Going from
        // 1501 to 1499.5 m it jumps from 1 to 99, so step < s marks the crossing and shown becomes
        // 1549.5; it then stays while s counts down. If the distance grows, s rises and the value
        // is renewed at each metre.
        if (s < 1 || step < s) shown = m + 50;
        step = s;
    } else {
        // The caller truncates, so adding 1 rounds a fraction up: 250.3 m is shown as 251.
        // Clearing step makes a return above 1000 m renew the value at once.
        shown = m + 1;
        step = 0;
    }
}

std::string race_hud_layer_path(const std::string& name) {
    return game_root() + "/data_jp/flash/DRIVE/Race/Drive/" + name + ".LMD";
}

void race_hud_set_link_sync(int mode) { g_link_sync = mode; }
int race_hud_link_sync() { return g_link_sync; }

// ---- Layers ----

bool RaceHud::Layer::load(const std::string& layer_name, const int32_t* frame_counter) {
    // The movie is created only after the renderer has loaded, and set, get and draw take a null
    // movie to mean that the layer is absent.
    if (!renderer.load(race_hud_layer_path(layer_name))) return false;
    movie = std::make_unique<UiMovie>(renderer.movie);
    name = layer_name;
    if (layer_switch("VL_AS_TRACE", name, false)) movie->vm.trace = true;
    // The pointer doubles as the log switch: null means no logging. It points at the HUD's own
    // frame member, so the HUD must stay at its address while its layers are in use.
    frame = layer_switch("VL_HUD_LOG", name, true) ? frame_counter : nullptr;
    return true;
}

void RaceHud::Layer::set(const std::string& global, const as::Value& value) {
    if (!movie) return;
    if (frame)
        std::fprintf(stderr, "hud-log: %d %s %s = %s\n", *frame, name.c_str(), global.c_str(), value_text(value).c_str());
    movie->vm.global->put(global, value);
}

// An absent layer or global gives NaN, which fails every ordered comparison, so a caller that must
// tell absent from small has to test for it.
double RaceHud::Layer::get(const std::string& global) const {
    const as::Value* v = movie ? movie->vm.global->find(global) : nullptr;
    return v ? as::to_number(*v) : std::numeric_limits<double>::quiet_NaN();
}

void RaceHud::Layer::draw(const RenderTarget& target, float dx, float dy) {
    if (!movie) return;
    std::vector<UiDraw>& items = renderer.items;
    // The list is rebuilt for each draw, so the offset added below does not build up from one
    // frame to the next.
    items.clear();
    movie->collect(true, items);
    if (dx != 0 || dy != 0)
        for (UiDraw& d : items) {
            // Elements 4 and 5 are the translation. Adding to them moves the finished picture
            // without being scaled or rotated by the item's own matrix.
            d.matrix[4] += dx;
            d.matrix[5] += dy;
        }
    renderer.draw_items(target, items, false, true);
}

// ---- The race HUD ----

RaceHud::RaceHud() = default;

RaceHud::~RaceHud() { destroy_texture(white); }

// tick increments before use, so -1 makes the first logic frame 0. In mode 5 a ta_hold of 60
// starts at -63, and the first 61 ticks, frames -62 to -2, stay under the full white cover of
// draw_top.
int32_t RaceHud::start_frame() const { return mode == 5 && !setup.viewer ? -ta_hold - 3 : -1; }

bool RaceHud::init(const std::string& car_name, const RaceSetup& race, const StoryCard& story, const TaRecords& records) {
    RaceHudHooks& hooks = race_hud_hooks();
    setup = race;
    card = story;
    car = car_name;
    ta = records.resolved(race.ta_stage);
    mode = race.mode;
    night = race.night;
    gearbox = race.gearbox;
    // The hook runs before the switch is read, so VL_TA_HOLD overrides what it derived.
    // start_frame uses ta_hold and mode, so it must come after both.
    if (hooks.ta_derive) hooks.ta_derive(*this);
    if (const auto hold = switch_int("VL_TA_HOLD")) ta_hold = std::max(0, *hold);
    frame = start_frame();
    section_count = race.ta_stage == 134 || race.ta_stage == 135 ? 7 : 4;
    shift_base = shift_base_of(car_name);

    const bool story_race = mode == 3, ta_race = mode == 5;
    std::vector<HudLayerId> wanted = {HudLayerId::main, HudLayerId::shift};
    if (story_race || ta_race) wanted.push_back(HudLayerId::distance);
    if (ta_race) wanted.insert(wanted.end(), {HudLayerId::time_attack, HudLayerId::timeup});
    if (story_race) wanted.insert(wanted.end(), {HudLayerId::story_result, HudLayerId::timeup});
    if (!setup.viewer) wanted.insert(wanted.end(), {HudLayerId::before_finish, HudLayerId::race_start, HudLayerId::reverse_run});
    std::vector<std::string> paths;
    for (HudLayerId id : wanted) paths.push_back(race_hud_layer_path(layer_file(id)));
    // All paths are handed over before the first load, so the prefetch can cover the whole set.
    prefetch_lmds(paths);

    // Only this load can make init fail. The other layers may be missing, and the loop below
    // starts at 1 because main is entry 0.
    if (!layer(HudLayerId::main).load(layer_file(HudLayerId::main), &frame)) return false;
    layer(HudLayerId::main).movie->font_overrides[2] = 7;
    for (size_t k = 1; k < wanted.size(); ++k) {
        const bool ok = layer(wanted[k]).load(layer_file(wanted[k]), &frame);
        if (wanted[k] == HudLayerId::distance) distance_loaded = ok;
    }
    if (story_race) {
        episode = story_episode(setup.story_position);
        const std::string series = story_series_name(setup.story_position);
        const std::string event = cutin_read_text(game_root() + "/data_jp/scene/ESeries_" + series + "/Race/Event.xmlt");
        // An exact text search for the goal distances kGoalWonRange and kGoalLostRange; a tag
        // written with spaces around the number would not match.
        goal_cutin_win = event.find("<RANGE>765000000</RANGE>") != std::string::npos;
        goal_cutin_loss = event.find("<RANGE>999000000</RANGE>") != std::string::npos;
        // Without a hook, or when it returns false, the race goes on without cut-ins; tick and
        // draw_top check this flag.
        cutins_loaded = hooks.cutin_init && hooks.cutin_init(*this, setup.story_position, cutin_car_name(car_name));
        if (!cutins_loaded) std::fputs("hud: story cut-ins not loaded\n", stderr);
    }
    if (!setup.viewer) {
        // The load hooks come before the loop that starts the movies, so layers they load into
        // this HUD are started with the rest.
        if (story_race && hooks.story_load) hooks.story_load(*this);
        if ((mode == 4 || mode == 6 || mode == 7 || mode == 8) && hooks.ghost_load) hooks.ghost_load(*this);
    }
    white = make_solid(255, 255, 255, 255);
    for (Layer& l : layers_)
        if (l.movie) l.movie->start();

    // Written after start(), so these values replace whatever starting the movies stored under the
    // same names. Layers not used by this mode ignore the writes.
    for (Layer& l : layers_) l.set("country_version00", 0);
    for (int n = 1; n <= 3; ++n) layer(HudLayerId::story_rivals).set("race_rvst" + std::to_string(n) + "_status", 1);
    Layer& main = layer(HudLayerId::main);
    main.set("flg_reverse", 0);
    main.set("disp_chara_icon00", 0);
    main.set("get_rds_base", night ? 1 : 0);
    main.set("challenge_kaigai", 0);
    main.set_bool("flg_tutorial", false);
    if (distance_loaded) layer(HudLayerId::distance).set("remain_dstn_num", 0);
    if (hooks.fixed_globals) hooks.fixed_globals(*this);

    std::string story_text;
    if (story_race) {
        char buf[200];
        std::snprintf(buf, sizeof buf, ", story episode %d (cut-in at the goal: win %s, loss %s; card: %d points, %d wins%s)",
                      episode, goal_cutin_win ? "yes" : "no", goal_cutin_loss ? "yes" : "no", card.points, card.wins,
                      card.cleared ? ", cleared" : "");
        story_text = buf;
    }
    const std::string error = main.movie->vm.error.empty() ? "" : ", script error: " + main.movie->vm.error;
    std::fprintf(stderr, "hud: race HUD (mode %d, %s, %s, shift base %d)%s%s%s\n", mode, night ? "night" : "day",
                 gearbox != 0 ? "MT" : "AT", shift_base, distance_loaded ? ", rest distance" : "", story_text.c_str(),
                 error.c_str());
    return true;
}

// Brings the per-race state back to its start values, which is what lets a race be restarted on
// the same HUD. tick calls it on every frame in play state 0 or 1, so the reset hook must bear
// repetition; the cut-in reset runs only once per return, guarded by cutin_active.
void RaceHud::before_start() {
    if (cutin_active) {
        if (race_hud_hooks().cutin_reset) race_hud_hooks().cutin_reset(*this);
        cutin_active = false;
    }
    race_over = goal_reached = false;
    ta_end_state = ta_end_frames = 0;
    timeup_state = 0;
    timeup_timer = timeup_limit = 0;
    rank = 0;
    gap = 0;
    result_goal = result_received = result_shown = false;
    story_ended = false;
    ghost_result_shown = versus_finish_started = end_done = false;
    fade_state = 1;
    fade = 0;
    suspend_frame = resume_frame = -1;
    suspended = false;
    if (race_hud_hooks().reset) race_hud_hooks().reset(*this);
}

void RaceHud::tick(const MeterState& meter, const HudFrameIn& in) {
    if (!has(HudLayerId::main)) return;
    const RaceHudHooks& hooks = race_hud_hooks();
    const RaceInfo info = race_info(in.race);
    frame += 1;
    goal_nega = false;
    const int32_t p = in.play_state;
    // race_over and goal_reached are latches: a later state such as 10 leaves them set, and only
    // before_start clears them.
    if (p == 3 || p == 6 || p == 8) {
        race_over = true;
        if (p == 8) goal_reached = true;
    } else if (p == 0 || p == 1) {
        before_start();
    }
    if (p > 1) {
        cutin_active = true;
        // The story's closing fade: state 1 begins it, state 2 is waited out, and state 3 ends the
        // story once. tick itself does not move 2 to 3.
        if (p == 10 && mode == 3 && !story_ended) {
            if (fade_state == 3) {
                suspended = story_ended = true;
                std::fprintf(stderr, "hud: story suspended at frame %d (the A half's end): black\n", frame);
            } else if (fade_state == 1) {
                fade_state = 2;
                fade = 0;
            }
        }
    }
    play_state = p;
    // Hidden in state 0, shown in state 1 and for negative states, otherwise shown until the goal.
    // goal_reached is already updated above, so the HUD disappears on the very frame that reports
    // state 8.
    show_hud = p == 0 ? false : p == 1 || p < 0 ? true : !goal_reached;

    // Main is ticked before its globals are written, so its scripts see this frame's values on
    // their next tick. The shift layer does the reverse.
    layer(HudLayerId::main).tick();
    basic_globals(meter, in, info);
    if (distance_loaded) {
        layer(HudLayerId::distance).tick();
        distance_globals(info);
    }
    if (has(HudLayerId::time_attack) && hooks.ta_tick) hooks.ta_tick(*this, meter, in, info);
    if (mode == 5 && hooks.ta_end_tick) hooks.ta_end_tick(*this, meter, in, info);
    if (mode == 7 && hooks.phantom_tick) hooks.phantom_tick(*this, meter, in, info);
    if (mode == 6 && hooks.target_tick) hooks.target_tick(*this, meter, in, info);
    if ((mode == 8 || mode == 4) && hooks.versus_tick) hooks.versus_tick(*this, meter, in, info);
    race_start_tick(info, p);
    if (mode == 3) {
        // The cut-ins need their frame number before their own tick.
        if (cutins_loaded && hooks.cutin_set_frame) hooks.cutin_set_frame(*this, frame);
        if (hooks.story_end_tick) hooks.story_end_tick(*this, meter, in, info);
        // story_ended is tested again after story_end_tick, so an end set by that hook stops the
        // story and before-finish steps in the same frame.
        if (!story_ended && hooks.story_tick) hooks.story_tick(*this, meter, in, info);
        if (cutins_loaded && hooks.cutin_tick) hooks.cutin_tick(*this, cutin_frame(info, in));
        if (!story_ended && hooks.before_finish_tick) hooks.before_finish_tick(*this, meter, in, info);
    } else if (hooks.before_finish_tick) {
        hooks.before_finish_tick(*this, meter, in, info);
    }
    shift_tick(meter);
    revs_tick(info, p);
}

void RaceHud::basic_globals(const MeterState& meter, const HudFrameIn& in, const RaceInfo& info) {
    Layer& main = layer(HudLayerId::main);
    // Live values flow only from shortly before the start until the race is over. After that the
    // last ones stay in the layer, apart from the picture and view set in the other branch.
    if (info.valid && meter.valid && info.countdown < 3.98f && !race_over) {
        const int32_t p = play_state;
        main.set("get_total_time", double(info.total_time) * 1000);
        main.set("get_speed_rate", meter.speed);
        main.set("get_remain_time", mode == 0 ? 999.0 : double(hud_trunc(info.remain_time)));
        int picture = 0;
        if (p == 2 && !info.reverse && in.sign) {
            const int32_t n = i32_at(in.sign, 4);
            picture = race_hud_course_picture(n);
            // Signs 12 to 14 show no picture while the junction record's first number is 1.
            if (n >= 12 && n <= 14 && in.jct_select && i32_at(in.jct_select, 0) == 1) picture = 0;
        }
        main.set("get_coursepict", picture);
        if (p == 1 && info.countdown <= 3.4f) main.set("ex_anime_start", 1);
        // The view comes from the frame input if it is not negative, else from the sign record,
        // else from the meter. The script gets 0 only for view 0 with the mirror on outside mode
        // 5.
        const int32_t view = in.view >= 0 ? in.view : in.sign ? i32_at(in.sign, 0) : meter.view;
        main.set("get_view", view != 0 || mode == 5 ? 1 : mirror_on ? 0 : 1);
        main.set("pict_point", 0);
        main.set("disp_mini_map00", mini_map_on ? 0 : 1);
        main.set("get_race_pwait", mode == 4 || mode == 8 ? 0 : 2);
        if (g_link_sync == 2 && mode != 4 && mode != 8) main.set("get_race_pwait", 1);
        if (extra_ticks > 0) {
            // Spends one extra tick per frame, so a count of 3 gives three frames with two ticks
            // each. The count stands still while this branch is not taken.
            --extra_ticks;
            main.tick();
        }
    } else if (race_over) {
        main.set("get_coursepict", 0);
        main.set("get_view", 1);
    }
}

void RaceHud::distance_globals(const RaceInfo& info) {
    if (!info.valid) return;
    Layer& dist = layer(HudLayerId::distance);
    if (race_over && goal_reached) {
        dist.set("remain_dstn_num", 0);
    } else {
        // The record holds millimetres: 250300 becomes 250.3 m and is displayed as 251.
        race_hud_rest_distance(info.own_remain * 0.001f, shown_distance, distance_step);
        dist.set("remain_dstn_num", double(hud_trunc(shown_distance)));
    }
    // The regular tick ran before the first value was written, so one more is made here, once, to
    // bring that value onto the layer without a frame's delay.
    if (!distance_ticked) {
        distance_ticked = true;
        dist.tick();
    }
}

void RaceHud::shift_tick(const MeterState& meter) {
    Layer& shift = layer(HudLayerId::shift);
    if (!shift.loaded()) return;
    // The unsigned minimum caps the gear at the car's top gear: with shift base 1, gear 6 is sent
    // as 5.
    if (meter.valid) shift.set("get_gear", double(std::min(uint32_t(meter.gear), race_hud_top_gear(shift_base))));
    // Sent once, before the layer's first tick, so its scripts find the labels from the start.
    if (!shift_labels_set) {
        shift_labels_set = true;
        shift.set("get_shift_base", shift_base);
        shift.set("get_atmt", gearbox);
    }
    shift.tick();
}

void RaceHud::draw(const RenderTarget& target) {
    if (!has(HudLayerId::main)) return;
    // The end and result layers are drawn ahead of the show_hud test because they must still
    // appear after the goal, when the rest of the HUD is hidden.
    if (ta_end_state == 1) layer(HudLayerId::ta_finish).draw(target);
    if (ta_end_state == 2) layer(HudLayerId::ta_result).draw(target);
    if (timeup_state != 0) layer(HudLayerId::timeup).draw(target);
    if (result_shown) layer(HudLayerId::story_result).draw(target);
    if (ghost_result_shown) layer(HudLayerId::ghost_result).draw(target);
    if (versus_finish_started) layer(HudLayerId::finish).draw(target);
    if (!show_hud) return;
    const bool story_race = mode == 3;
    if (distance_loaded && !(story_race && goal_shown)) layer(HudLayerId::distance).draw(target);
    if (ta_ready) layer(HudLayerId::time_attack).draw(target);
    layer(HudLayerId::junction).draw(target);
    layer(HudLayerId::reverse_run).draw(target);
    if (finish_shown) layer(HudLayerId::before_finish).draw(target);
    layer(HudLayerId::shift).draw(target);
    if (start_shown) layer(HudLayerId::race_start).draw(target);
    if (story_race && !goal_shown) layer(HudLayerId::story_rivals).draw(target);
    layer(HudLayerId::ghost1).draw(target);
    layer(HudLayerId::ghost2).draw(target);
    // Later draws land on top, so main covers the layers above and the markers cover main.
    layer(HudLayerId::main).draw(target);
    if (race_hud_hooks().draw_markers)
        race_hud_hooks().draw_markers(*this, target);
    else
        draw_marker_keys(target);
}

void RaceHud::draw_marker_keys(const RenderTarget& target) {
    const bool versus_kinds = mode == 4 || mode == 6 || mode == 7 || mode == 8;
    std::array<bool, 3> drawn{};
    if (versus_kinds && mark_setup == 3 && !marks_hidden) {
        drawn = {true, true, true};
    } else if (mode == 3 && !goal_shown && marks_ready) {
        drawn = in_panel;
    } else {
        return;
    }
    // The key of each marker: by its gap rank and its side.
    std::array<int, 3> key{};
    for (int rank_k = 0; rank_k < 3; ++rank_k) {
        const int m = mark_order[size_t(rank_k)];
        if (m < 0 || m > 2) continue;
        const int side = mark_side[size_t(m)];
        if (side == 0) continue;
        // The middle rank gets 29. Rank 0 on side 1 and rank 2 on side 2 get 30, and the two
        // opposite cases get 28. A marker without a side keeps key 0 and is never drawn.
        key[size_t(m)] = rank_k == 1 ? 29 : (rank_k == 0) == (side == 1) ? 30 : 28;
    }
    const HudLayerId marks[] = {HudLayerId::mark1, HudLayerId::mark2, HudLayerId::mark3};
    // Rising key order puts key 30 on top; equal keys go in marker order.
    for (int want = 28; want <= 30; ++want)
        for (size_t m = 0; m < 3; ++m) {
            if (!drawn[m] || key[m] != want) continue;
            const float x = mark_offset[m][0], y = mark_offset[m][1];
            // Side 2 mirrors the horizontal offset and drops the vertical one.
            if (mark_side[m] == 2)
                layer(marks[m]).draw(target, -x, 0);
            else
                layer(marks[m]).draw(target, x, y);
        }
}

void RaceHud::draw_top(const RenderTarget& target) {
    // Cut-ins are drawn first, so the white or black cover below also hides them.
    if (race_hud_hooks().cutin_draw && cutins_loaded) race_hud_hooks().cutin_draw(*this, target);
    if (!has(HudLayerId::main) || white.empty()) return;
    float c = 0;
    if (mode == 5 && !setup.viewer)
        c = frame > 27 ? 0.0f : frame < -2 ? 1.0f : 1.0f - float(frame + 2) / 30.0f;
    else if ((mode == 6 || mode == 7) && white_in && !setup.viewer)
        c = frame > 27 ? 0.0f : 1.0f - float(std::max(frame, -2) + 2) / 30.0f;
    // In fade state 1 only white can be drawn. In the other states a black fade above 0 takes
    // precedence over the white.
    if (fade_state == 1) {
        if (c > 0) draw_cover(target, c);
    } else if (fade > 0) {
        draw_cover(target, -fade);
    } else if (c > 0) {
        draw_cover(target, c);
    }
}

// One quad over the main layer's stage: white of opacity c, or black of opacity -c.
void RaceHud::draw_cover(const RenderTarget& target, float c) {
    // Borrows the main layer's renderer and stage size, so main must be loaded; draw_top checks
    // that first.
    Layer& main = layer(HudLayerId::main);
    const float w = main.renderer.movie.stage_width, h = main.renderer.movie.stage_height;
    const float colour = c > 0 ? 256.0f : 0.0f, opacity = std::fabs(c);
    UiDraw d;
    d.matrix = {1, 0, 0, 1, 0, 0};
    // 256 stands for a factor of one, so opacity 0.5 becomes 128. A colour factor of 0 turns the
    // white texture black, which lets one texture serve both covers.
    d.cxform = {colour, colour, colour, opacity * 256, 0, 0, 0, 0};
    d.texture = &white;
    d.corners = {UiCorner{0, 0, 0, 0}, UiCorner{w, 0, 1, 0}, UiCorner{w, h, 1, 1}, UiCorner{0, h, 0, 1}};
    main.renderer.draw_items(target, {d}, false, true);
}

}  // namespace vl
