// The linked versus wait screen ("versus_wait"): it drives the LAN match through the flow's versus hooks
// and holds the match at the sync ids that need this cabinet's input (area choice 10, start ramp 12, time
// zone and music 13, setting 15, course loading 17, VS intro 19), releasing each when its part is done.
// Between barriers it shows the please-wait movie. Every timing counts flow frames from `enter`: the other
// cabinets wait at the same barriers, so the numbers are part of the link's behaviour.
#include "base/switches.h"
#include "screens/versus/versus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "data/region.h"
#include "drive/drive_lookup.h"
#include "drive/replay.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "net/versus_match.h"
#include "screens/post_race/after_race.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/versus/versus_cars.h"
#include "flow/card/story_tables.h"
#include "screens/attract/test_settings.h"

namespace vl {

namespace {

constexpr int kBarrierArea = 10, kBarrierRamp = 12, kBarrierZone = 13, kBarrierSetting = 15;
constexpr int kBarrierLoading = 17, kBarrierIntro = 19;
// 1200 frames are the 20 seconds that area_step() writes into the header when the selection opens.
constexpr int kAreaCountdown = 1200;
constexpr int kLoadingFrames = 120, kIntroOutAt = 155, kIntroDoneAfter = 184;
constexpr int kNoticeOutAt = 133, kNoticeFrames = 152;
// These are the items that vs_area_icon_states() leaves enabled: 1 to 16 without 2 and 13. The two
// have to agree, and the count of 14 is also the divisor in vs_random_item().
constexpr int kOfferedItems[14] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16};

// A shift by 32 or more, or by a negative number, is undefined in C++, so an id outside 0 to 31
// gives an empty mask.
uint32_t bit(int id) { return id >= 0 && id < 32 ? 1u << id : 0u; }

// VL_VS_SETUP starting with "0" leaves only the loading and the intro as screen barriers.
bool setup_screens_on() {
    // Read once and kept for the life of the process, so the barriers can't change between two
    // matches.
    static const bool on = !switch_starts_with("VL_VS_SETUP", '0');
    return on;
}

void bgm4_unless_on() {
    audio::SysSound& s = audio::sys_sound();
    // A track that is queued counts as well as one that plays. Without this, the second call, when
    // matching starts, would begin the same music again.
    if (s.playing_bgm != 4 && s.next_bgm != 4) s.bgm(4, 1000);
}

// A movie value as a whole number; false when it is none.
bool layer_number(const MenuLayer& layer, const char* key, int& out) {
    const double v = layer.number(key);
    // NaN is the one value that differs from itself. `out` is left untouched then, so a caller's
    // starting value remains as the default.
    if (v != v) return false;
    out = static_cast<int>(v);
    return true;
}

std::string digit_key(const char* prefix, int i) { return prefix + std::to_string(i); }

// The ghost ramp index of a drive ramp, -1 for none.
int ghost_of_eramp(int eramp) { return eramp < 0 ? -1 : flow_ghost_ramp_gid(drive_ramp_name(eramp)); }

int trial_state(const FlowContext& ctx) { return ctx.matching_state; }

// The sync id at which the match waits for this screen: a screen barrier not yet released; -1 none.
int held_barrier(const net::VersusMatch& m) {
    // A barrier holds when the match stands at it, this screen asked for it in `hold_mask`, and
    // its bit in `released_mask` is still clear. The steps release a barrier by setting that bit;
    // `hold_mask` stays as it was installed.
    const int id = m.sync_id;
    return id >= 0 && id < 32 && (m.hold_mask & bit(id)) && !(m.released_mask & bit(id)) ? id : -1;
}

}  // namespace

// Builds one text for the movie, with items divided by commas and fields by colons. The second
// field is 2 for an item that can't be chosen and 0 otherwise, so item 2 begins "2:2" and item 3
// begins "3:0".
std::string vs_area_icon_states() {
    std::string s = "0:0:0:0:0";
    for (int item = 1; item <= 19; ++item) {
        const bool disabled = item == 2 || item == 13 || item >= 17;
        s += "," + std::to_string(item) + (disabled ? ":2" : ":0") + ":0:0:0:0:0:0:0:0:0";
    }
    return s;
}

int vs_random_display(uint32_t seed, int frame) {
    const uint32_t mixed = seed * 0x9e3779b1u + static_cast<uint32_t>(frame);
    // Scales the 32-bit mix to 0 to 1000 without a remainder: the upper half of the product is the
    // result. A mix of 0x80000000 gives 500, and the largest mix gives 1000.
    return static_cast<int>((uint64_t(mixed) * 1001u) >> 32);
}

// The icon on which the movie stopped wins, so the player gets the area seen on the screen. If it
// can't be chosen, the seed decides: 1000 >> 5 is 31, 31 % 14 is 3, and entry 3 of the list is
// item 5.
int vs_random_item(uint32_t seed, int scr_icon) {
    if (vs_item_offered(scr_icon)) return scr_icon;
    return kOfferedItems[(seed >> 5) % 14u];
}

// Counts back from the ramp for as long as the area stays the same, which relies on an area's
// ramps standing next to each other. The second ramp of an area gives 2. Ramp 0 and no ramp (-1)
// both give 1.
int vs_ramp_position(int ghost_ramp) {
    if (ghost_ramp <= 0) return 1;
    const int area = vs_area_of_ramp(ghost_ramp);
    int position = 1;
    for (int i = ghost_ramp - 1; i >= 0 && vs_area_of_ramp(i) == area; --i) ++position;
    return position;
}

int vs_course_name_number(int g, bool extreme) {
    if (g >= 0 && g <= 3) return extreme ? g + 43 : g;
    // This has to come before the range 4 to 28, which would catch ramp 26 as well: extreme gives
    // 47, otherwise 30.
    if (g == 26 && extreme) return 47;
    if (g >= 4 && g <= 28) return g + 4;
    if (g >= 29 && g <= 32) return g + 6;
    if (g == 33) return extreme ? 48 : 39;
    if (g == 34) return extreme ? 49 : 40;
    if (g == 35 || g == 36) return g + 6;
    if (g == 37 || g == 38) return g - 4;
    // -1 means that there is no name; loading() then leaves the movie's own value in place.
    return -1;
}

std::string vs_loading_picture_suffix(int g) {
    static const char* const kSuffix[kGhostRamps] = {
        "00_00", "00_01", "00_02", "00_03", "01_00", "01_01", "02_04", "15_00", "02_02", "02_03",
        "03_00", "03_01", "03_02", "03_03", "04_00", "04_01", "04_02", "04_03", "05_00", "05_01",
        "05_02", "06_00", "06_01", "06_02", "06_03", "07_00", "08_00", "16_00", "16_01", "09_00",
        "09_01", "09_02", "09_03", "10_00", "10_01", "11_00", "11_01", "17_00", "17_01"};
    // An unknown ramp falls back to the first picture. Ramp 6, for example, gives "02_04", so the
    // suffix can't be computed from the index.
    return kSuffix[g >= 0 && g < kGhostRamps ? g : 0];
}

// The switch is read once, on the first call. A value below 1 is ignored and the built-in time is
// used.
double result_wait_seconds() {
    static const double seconds = [] {
        const std::optional<int32_t> given = switch_int("VL_VS_RESULT_WAIT");
        return given && *given >= 1 ? double(*given) : kResultWaitSeconds;
    }();
    return seconds;
}

// Two members or fewer share one motion; three and four or more have their own.
std::string vs_intro_motion(int members) {
    if (members < 3) return "data/motion/Introduction_GhostBattle.MED";
    return members == 3 ? "data/motion/rannyuu_1vs2.MED" : "data/motion/rannyuu_1vs3.MED";
}

namespace {

// The event-mode loading movie's course pictures.
const GpuTexture* loading_picture(const std::string& path) {
    if (!gfx::is_valid()) return nullptr;
    return run_picture(game_root() + path, "flow: B141_6_1: no course picture " + path, true);
}

// Runs the area, the ramp and the loading with the intro as three small state machines of their
// own, each waiting for its barrier. The time zone and the setting are whole other screens,
// created here, ticked in place and destroyed when they answer. The results go into the match's
// course and car records, and the barrier's release bit is set afterwards.
class VersusWaitScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override;
    void offscreen() override;
    bool pointer(FlowPointerMap& map) override;

private:
    int frame_of(const Flow& flow) const { return flow.frame - enter_frame; }
    void area_start(Flow& flow, int now);
    void area_members(net::VersusMatch& m);
    void area_step(Flow& flow, const FlowInput& in, net::VersusMatch& m, int held, int now);
    void ramp_start(Flow& flow, net::VersusMatch& m, int now);
    void ramp_step(Flow& flow, net::VersusMatch& m, int now);
    void hosted_step(Flow& flow, const FlowInput& in, net::VersusMatch& m, int held, int id, const char* name);
    bool notice_step(Flow& flow);
    void loading(Flow& flow, net::VersusMatch& m, int now);
    void intro(Flow& flow, net::VersusMatch& m, int now);
    bool stage_step(Flow& flow, net::VersusMatch& m, int held, int now);

    int enter_frame = 0;
    // Stage 0 covers the setup, 1 shows the course loading, 2 has the loading barrier released, 3
    // plays the intro and 4 has released the intro barrier.
    int stage = 0, stage_frame = 0;
    bool matching_started = false, picker_installed = false, car_view_shown = false, barrier24_logged = false;
    double barrier24_since = -1;  // flow_seconds() of the first wait at barrier 24
    MenuLayer please_wait, loading_layer, intro_bg, intro_vs;
    // The area states are 0 not opened, 1 choosing, 2 waiting for the others, 3 showing the agreed
    // area, 4 going out and 5 done. `decided_frame` is -1 until the choice falls. `preview_area`
    // starts at -2 because -1 already stands for the random item.
    int area_state = 0, area_state_frame = 0, area_item = 1, decided_frame = -1, preview_area = -2;
    // What was last sent to the movie for up to three other cabinets: node plus 1, item and random
    // flag. The zeros match the icons and marks that area_start() clears.
    int member_slots[3][3] = {};
    bool random_chosen = false;
    int countdown = 0;
    MenuHeader header;
    MenuLayer ramp_header;
    MenuFooter footer;
    MenuLayer area_select;
    // The ramp states are 0 not opened, 1 showing the choice, 2 showing the result, 3 going out
    // and 4 done.
    int ramp_state = 0, ramp_state_frame = 0, ramp_course = 0, ramp_position = 1;
    MenuLayer ramp_select, ramp_result;
    std::unique_ptr<FlowScreen> hosted_screen;
    int hosted_barrier = 0;
    // One bit for each barrier whose screen was opened or skipped, so that it isn't handled a
    // second time while the match still stands there.
    uint32_t hosted_opened = 0;
    MenuLayer trial_notice;
    // -1 before the notice, then the number of frames it has run.
    int notice_frames = -1;
    // Keeps the cars alive for the car view, which is given pointers into this vector.
    std::vector<FlowCar> intro_cars;
    MenuCar3D car_view;
};

void VersusWaitScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    enter_frame = flow.frame;
    ctx.versus_area = -1;
    ctx.versus_linked = false;
    if (please_wait.load("DRIVE/battle_mode/B091_03_PLEASE_WAIT", 10)) please_wait.in();
    // With presence 24 the music change waits until matching starts, in tick().
    if (ctx.vs_presence != 24) bgm4_unless_on();
}

void VersusWaitScreen::layers(std::vector<MenuLayer*>& list) {
    // A hosted screen owns the whole picture while it runs, so nothing of this screen is listed
    // beside it.
    if (hosted_screen) {
        hosted_screen->layers(list);
        return;
    }
    if (notice_frames >= 0 && notice_frames <= kNoticeFrames) list_loaded(list, {&trial_notice});
    const bool area_on = area_state >= 1 && area_state <= 4;
    const bool ramp_on = ramp_state >= 1 && ramp_state <= 3;
    if (area_on) list_loaded(list, {&area_select, &header, &footer});
    if (ramp_on) {
        list_loaded(list, {&ramp_select});
        if (ramp_state > 1) list_loaded(list, {&ramp_result});
        list_loaded(list, {&ramp_header});
    }
    if (stage == 0) {
        // The please-wait movie fills the gaps between the setup screens. It is also listed over
        // the area selection while the other cabinets are still choosing.
        if ((!area_on && !ramp_on) || area_state == 2) list_loaded(list, {&please_wait});
    } else if (stage <= 2) {
        list_loaded(list, {&loading_layer});
    } else {
        list_loaded(list, {&intro_bg, &intro_vs});
    }
}

void VersusWaitScreen::offscreen() {
    if (hosted_screen) hosted_screen->offscreen();
    if (car_view_shown) car_view.render();
}

bool VersusWaitScreen::pointer(FlowPointerMap& map) {
    // The items answer to the pointer just while the choice is open; after the decision a touch
    // could otherwise move the selection.
    if (area_state == 1 && decided_frame < 0) return flow_pointer_script_items(map, area_select);
    return true;
}

// First comes a short lead-in, then possibly the wait for the last race's rivals, then one step of
// the match per frame. After that the held barrier is determined once and handed to the setup
// steps, so a barrier released in one of them doesn't change what the later ones see in this tick.
std::string VersusWaitScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    // `trial_notice` is missing here on purpose of timing: notice_step() ticks it, and a second
    // tick would run it at double speed.
    const std::initializer_list<MenuLayer*> all = {&please_wait, &loading_layer, &intro_bg, &intro_vs, &area_select,
                                                   &header, &footer, &ramp_select, &ramp_result, &ramp_header};
    for (MenuLayer* l : all)
        if (l->loaded()) l->tick();
    const int now = frame_of(flow);
    const bool in_done = please_wait.loaded() && layer_flag(please_wait, "get_scene_flag_in");
    // Matching begins on frame 30 if the movie has come in, and on frame 60 in any case, so a
    // missing movie delays it but can't stop it.
    if (!((now > 29 && in_done) || now > 59)) return {};
    if (!flow.versus_step_hook) return kFlowRaceCut;

    if (ctx.vs_presence == 24 && !matching_started && flow.versus_peek_hook) {
        // Only the rivals of the race just run, and no longer than a result and its continue stand.
        const int p = race_peek(flow);
        if (barrier24_since < 0) barrier24_since = flow_seconds();
        if (p > 0 && (uint32_t(p) & (1u << 19))) {
            // While the peek reports a member still at 23, matching is put off, up to the time
            // limit. After that the code falls through and matches without that member.
            if (flow_seconds() - barrier24_since <= result_wait_seconds()) {
                if (!barrier24_logged) {
                    barrier24_logged = true;
                    std::fprintf(stderr, "flow: frame %d: versus: barrier 24, a member still at 23\n", flow.frame);
                }
                return {};
            }
            std::fprintf(stderr, "flow: frame %d: versus: barrier 24, no member left 23 within %.0f s: matching\n",
                         flow.frame, result_wait_seconds());
        }
    }
    // The latch also ends the peek above: once matching has begun, the last race's rivals are not
    // waited for again.
    if (!matching_started) {
        matching_started = true;
        bgm4_unless_on();
        std::fprintf(stderr, "flow: frame %d: versus: please wait (B091_03), matching\n", flow.frame);
    }

    const int r = flow.versus_step_hook(ctx);
    net::VersusMatch* m = flow.versus_match_hook ? flow.versus_match_hook() : nullptr;
    if (m && !picker_installed) {
        picker_installed = true;
        // Installed once, on the first tick that has a match, so that it stops at the barriers
        // this screen serves. With the setup screens switched off, it holds at just the loading
        // and the intro.
        m->hold_mask = setup_screens_on() ? bit(kBarrierArea) | bit(kBarrierRamp) | bit(kBarrierZone) |
                                                bit(kBarrierSetting) | bit(kBarrierLoading) | bit(kBarrierIntro)
                                          : bit(kBarrierLoading) | bit(kBarrierIntro);
        // Hands the match the same ramp choice that this screen uses for its own area.
        m->area_ramp = [](int32_t area, uint32_t value) { return int32_t(vs_pick_ramp(area, value)); };
    }
    if (r > 0) {
        std::fprintf(stderr, "flow: frame %d: versus: matched\n", flow.frame);
        ctx.versus_linked = true;
        // The match decides how many race: a cabinet challenged into a trial's versus of three learns it here
        // (its stars count the opponents it beat).
        if (m && !m->rivals.empty()) ctx.versus_players = 1 + int(m->rivals.size());
        return kFlowRaceCut;
    }
    if (r < 0) {
        std::fprintf(stderr, "flow: frame %d: versus: matching failed\n", flow.frame);
        return "attract";
    }
    if (!m) return {};

    if (car_view_shown) car_view.tick();
    const int held = held_barrier(*m);
    area_step(flow, in, *m, held, now);
    // The ramp waits until the area selection has finished going out (5), or goes ahead if that
    // selection was not opened (0).
    if (held == kBarrierRamp && ramp_state == 0 && (area_state == 0 || area_state == 5)) ramp_start(flow, *m, now);
    ramp_step(flow, *m, now);
    // The second condition keeps a hosted screen ticking until it answers, even if the match no
    // longer stands at its barrier.
    if (held == kBarrierZone || hosted_barrier == kBarrierZone) hosted_step(flow, in, *m, held, kBarrierZone, "time_zone");
    if (held == kBarrierSetting || hosted_barrier == kBarrierSetting)
        hosted_step(flow, in, *m, held, kBarrierSetting, "setting");
    stage_step(flow, *m, held, now);
    return {};
}

// --- Area selection (barrier 10) ---

void VersusWaitScreen::area_start(Flow& flow, int now) {
    area_state = 1;
    area_state_frame = now;
    header.load(20);
    footer.load(20);
    // Item 0 is the random choice, so a player who touches nothing gets a random area when the
    // time runs out.
    area_item = 0;
    if (area_select.load("DRIVE/ghost_battle/B071_03_02_COURSE_SEL00", 10)) {
        for (const char* k : {"get_scene_inout", "play_random00", "flg_scr_skip", "sel_select00"}) area_select.set(k, 0.0);
        for (int i = 0; i < 3; ++i) {
            area_select.set(digit_key("player_icon0", i), 0.0);
            area_select.set(digit_key("player_st0", i), 0.0);
        }
        area_select.set("icon_states", as::Value::string(vs_area_icon_states()));
        area_select.set("layout_select00", 2.0);
        area_select.set("flg_ex_pvp", 0.0);
        area_select.set_text("sub_txt00", msgdb("B091_1_0"));
    }
    std::fprintf(stderr, "flow: frame %d: versus: area select (B091_2_1, sync_id 10)\n", flow.frame);
}

void VersusWaitScreen::area_members(net::VersusMatch& m) {
    if (!area_select.loaded()) return;
    const int self = m.link.config.node;
    int slot = 0;
    for (const net::VsPeer& p : m.members()) {
        if (p.node == self) continue;
        // The movie has three places for others, which covers a match of four; further members are
        // left out.
        if (slot >= 3) break;
        int* s = member_slots[slot];
        const int node1 = p.node + 1, item = vs_item_of_area(p.course.area), random = p.course.random_area ? 1 : 0;
        // Values go to the movie just when one of the three has changed, so its animations aren't
        // started again each frame.
        if (node1 != s[0] || item != s[1] || random != s[2]) {
            area_select.set(digit_key("player_icon0", slot), double(node1));
            area_select.set(digit_key("sel_select01_0", slot), double(item));
            if (random != s[2]) {
                area_select.set(digit_key("player_st0", slot), double(random));
                std::fprintf(stderr, "flow: versus: node %d: RANDOM %s (player_st0%d %d)\n", p.node,
                             random ? "on" : "off", slot, random);
            }
            s[0] = node1;
            s[1] = item;
            s[2] = random;
        }
        ++slot;
    }
}

void VersusWaitScreen::area_step(Flow& flow, const FlowInput& in, net::VersusMatch& m, int held, int now) {
    FlowContext& ctx = flow.context;
    if (held == kBarrierArea && area_state == 0) area_start(flow, now);
    if (area_state == 1 || area_state == 2) area_members(m);
    const int d = now - area_state_frame;
    if (area_state == 1) {
        // The comparison is for equality, so the bars and the selection come in exactly once, six
        // frames after the start.
        if (d == 6) {
            const int trial = trial_state(ctx);
            header.in(3, trial >= 1 && trial <= 16 ? 1 : 0, 4);
            footer.in(4, {1, 2});
            area_select.in();
            countdown = kAreaCountdown;
            header.set("time_countdown00", 20.0);
        }
        if (d > 6 && decided_frame < 0) {
            if (countdown > 0) --countdown;
            // Rounds up: 1200 and 1141 frames show 20, 1140 shows 19.
            header.set("time_countdown00", double((countdown + 59) / 60));
            const bool left = key_pressed(in, FlowKey::left), right = key_pressed(in, FlowKey::right);
            if (area_select.loaded() && (left || right)) {
                // The movie decides whether the selection can move. Reading its number before and
                // after the call shows whether it did, and the tone sounds just then.
                int before = 0, after = 0;
                const bool had = layer_number(area_select, "sel_select00", before);
                area_select.call(left ? "Click_Handle_L" : "Click_Handle_R");
                if (layer_number(area_select, "sel_select00", after) && (!had || after != before)) {
                    menu_tone(kToneCursor);
                    area_item = after;
                }
            }
            // The browsed area goes into this cabinet's course: the others see it in its status.
            if (vs_item_offered(area_item) && vs_area_of_item(area_item) != preview_area) {
                const int area = vs_area_of_item(area_item);
                // A ramp is chosen for the preview too, since the course record carries both. -1
                // means that none was found, and the record then keeps its former ramp.
                const int ramp = vs_pick_ramp(area, uint32_t(d) + m.course.seed);
                m.course.area = area;
                m.course.chosen = true;
                if (ramp != -1) m.course.ramp = ramp;
                preview_area = area;
            } else if (!vs_item_offered(area_item) && preview_area != -1) {
                // On the random item the others see no area yet. `chosen` is still set, so the
                // record counts as this cabinet's choice.
                m.course.area = -1;
                m.course.chosen = true;
                m.course.ramp = -1;
                preview_area = -1;
            }
            if (key_pressed(in, FlowKey::gas) || countdown < 1) {
                decided_frame = d;
                int chosen = 0;
                // The movie's number is read once more, because a pointer can have moved the
                // selection without passing through the left and right keys above.
                if (area_select.loaded() && layer_number(area_select, "sel_select00", chosen)) area_item = chosen;
                if (area_item != 0) menu_tone(kToneDecide);
                if (area_item == 0) {
                    // The random animation gets a number from the match's seed and the frame. The
                    // item itself is settled later, when the animation has run.
                    area_select.set("set_random00", double(vs_random_display(m.course.seed, flow.frame)));
                    area_select.set("play_random00", 1.0);
                    random_chosen = true;
                    m.course.random_area = true;
                }
                std::fprintf(stderr, "flow: frame %d: versus: area item %d%s%s\n", flow.frame, area_item,
                             random_chosen ? " (random)" : "", countdown < 1 ? " (time up)" : "");
            }
        }
        // The random animation gets 90 frames, a plain choice 30. Both count from the decision and
        // not from the opening.
        if (decided_frame >= 0 && d - decided_frame >= (random_chosen ? 90 : 30)) {
            if (random_chosen) {
                int icon = -1;
                if (area_select.loaded()) layer_number(area_select, "scr_icon_id04", icon);
                area_item = vs_random_item(m.course.seed, icon);
                if (area_select.loaded()) area_select.set("sel_select00", double(area_item));
            }
            // An item that can't be chosen is replaced by item 1, so the area written to the match
            // is a real one.
            const int item = vs_item_offered(area_item) ? area_item : 1;
            const int area = vs_area_of_item(item);
            // Mixing in the frame makes the final ramp independent of the one shown while
            // browsing.
            const int ramp = vs_pick_ramp(area, m.course.seed ^ (uint32_t(flow.frame) * 7919u));
            m.course.area = area;
            m.course.chosen = true;
            if (ramp != -1) m.course.ramp = ramp;
            // The area and the ramp are in the record before the barrier opens, because the match
            // goes on to agree on them with the other cabinets.
            m.released_mask |= bit(kBarrierArea);
            area_state = 2;
            area_state_frame = now;
            std::fprintf(stderr, "flow: frame %d: versus: area %d (%s), ramp %s: please wait (sync_id 11)\n",
                         flow.frame, area, flow_area_name(area).c_str(), drive_ramp_name(ramp).c_str());
        }
        return;
    }
    if (area_state == 2 && m.sync_id > 11) {
        const int agreed = m.course.area;
        int item = area_item;
        // An agreed area from 1 to 18 is turned back into its item; 0 or a larger number shows
        // item 1. A negative one means no agreed area, and this cabinet's own item stays.
        if (agreed >= 0) item = agreed >= 1 && agreed <= 18 ? vs_item_of_area(agreed) : 1;
        const bool other = item != area_item;
        if (other) menu_tone(kToneDecide);
        if (area_select.loaded()) area_select.set("sel_select00", double(item));
        std::fprintf(stderr, "flow: frame %d: versus: the agreed area %d (%s, item %d%s), start ramp %s\n", flow.frame,
                     agreed, flow_area_name(agreed).c_str(), item, other ? ", not this cabinet's" : "",
                     drive_ramp_name(m.course.ramp).c_str());
        area_item = item;
        ctx.versus_area = agreed;
        area_state = 3;
        area_state_frame = now;
        return;
    }
    // The agreed area stands for 60 frames and going out takes another 40. Only state 5 lets the
    // ramp selection begin.
    if (area_state == 3 && d > 59) {
        area_select.out();
        header.out();
        footer.out();
        area_state = 4;
        area_state_frame = now;
    } else if (area_state == 4 && d > 39) {
        area_state = 5;
        area_state_frame = now;
    }
}

// --- Start ramp (barrier 12) ---

void VersusWaitScreen::ramp_start(Flow& flow, net::VersusMatch& m, int now) {
    FlowContext& ctx = flow.context;
    const int w = ghost_of_eramp(m.course.ramp);
    int a = m.course.area;
    bool shown = true;
    // With neither area nor ramp known, area 0 is shown without a ramp. If just the area is
    // missing, it is derived from the ramp.
    if (a < 0 && w < 0) {
        a = 0;
        ctx.versus_area = 0;
        ctx.versus_ramp = -1;
        ramp_course = 0;
    } else {
        if (a < 0) a = vs_area_of_ramp(w);
        ctx.versus_area = a;
        ctx.versus_ramp = w;
        // There is nothing to choose in these areas, so the barrier is released at once. State 4
        // marks the ramp as done and keeps it from being opened again.
        if (a == 8 || a == 9) {
            m.released_mask |= bit(kBarrierRamp);
            ramp_state = 4;
            std::fprintf(stderr, "flow: frame %d: versus: area %d has one ramp: no B091_4\n", flow.frame, a);
            shown = false;
        } else {
            ramp_course = flow_vs_lamp_course_id(a);
        }
    }
    if (!shown) return;
    ramp_state = 1;
    ramp_state_frame = now;
    ramp_position = vs_ramp_position(w);
    if (ramp_header.load("DRIVE/CMN_HEADER01", 20)) {
        const int trial = trial_state(ctx);
        ramp_header.set("out_anime_type", 0.0);
        ramp_header.set("header_bg_color00", trial >= 1 && trial <= 16 ? 1.0 : 0.0);
        ramp_header.set("header_color00", 4.0);
        ramp_header.set("title_txt01", 9.0);
        ramp_header.set("header_layout_sel00", 1.0);
        ramp_header.in();
    }
    if (ramp_select.load("DRIVE/battle_mode/B091_04_RAMP_SEL00", 10)) {
        ramp_select.set("update_select00", 0.0);
        ramp_select.set("flg_ex_pvp", 0.0);
        ramp_select.set("course_select00", double(ramp_course));
        ramp_select.set("course_select01", double(ramp_position));
        ramp_select.set_text("course_name00", flow_area_name(a));
        ramp_select.in();
    }
    std::fprintf(stderr,
                 "flow: frame %d: versus: start ramp (B091_4, sync_id 12): area %d, %s (course_select00 %d, "
                 "course_select01 %d)\n",
                 flow.frame, a, drive_ramp_name(m.course.ramp).c_str(), ramp_course, ramp_position);
}

void VersusWaitScreen::ramp_step(Flow& flow, net::VersusMatch& m, int now) {
    const int d = now - ramp_state_frame;
    if (ramp_state == 1) {
        // A loaded movie moves on once it has come in, from frame 30, and on frame 120 at the
        // latest. Without the movie the full 120 frames pass.
        const bool go = ramp_select.loaded() ? (d > 29 && layer_flag(ramp_select, "get_scene_flag_in")) || d > 119
                                             : d >= 120;
        if (!go) return;
        if (ramp_result.load("DRIVE/battle_mode/B091_04_RAMP_RESULT00", 11)) {
            ramp_result.set("course_select00", double(ramp_course));
            ramp_result.set("course_select01", double(ramp_position));
            ramp_result.set("get_scene_inout", 1.0);
            ramp_result.in();
        }
        ramp_header.set("title_txt01", 10.0);
        ramp_state = 2;
        ramp_state_frame = now;
    } else if (ramp_state == 2) {
        int out = 0;
        // A result movie that isn't loaded counts as finished, so just the minimum of 30 frames
        // remains. One that doesn't raise its flag is cut off after 240.
        const bool result_out = !ramp_result.loaded() || (layer_number(ramp_result, "get_scene_flag_out", out) && out != 0);
        if ((d > 29 && result_out) || d > 239) {
            ramp_header.out();
            ramp_select.out();
            ramp_result.out();
            ramp_state = 3;
            ramp_state_frame = now;
        }
    } else if (ramp_state == 3 && d > 39) {
        m.released_mask |= bit(kBarrierRamp);
        ramp_state = 4;
        std::fprintf(stderr, "flow: frame %d: versus: B091_4 done (sync_id 12 released)\n", flow.frame);
    }
}

// --- Hosted time zone (13) and setting (15) ---

// The trial host's notice before its setting screen; true while it still runs.
bool VersusWaitScreen::notice_step(Flow& flow) {
    // Once the notice has run out, each further call answers false at once, so it is shown one
    // time per versus.
    if (notice_frames > kNoticeFrames) return false;
    if (notice_frames < 0) {
        if (trial_notice.load("DRIVE/cmn/CMN_MSG_TRIAL00", 5)) {
            trial_notice.set("msg_select00", 17.0);
            trial_notice.in();
        }
        notice_frames = 0;
        std::fprintf(stderr, "flow: frame %d: versus: NoticeForTrialIntrusionState (B092_MSG 17)\n", flow.frame);
    }
    if (trial_notice.loaded()) trial_notice.tick();
    ++notice_frames;
    if (notice_frames == kNoticeOutAt) trial_notice.out();
    // The first call counts to 1, the movie is sent out on call 133, and call 153 is the first to
    // answer false.
    return notice_frames <= kNoticeFrames;
}

void VersusWaitScreen::hosted_step(Flow& flow, const FlowInput& in, net::VersusMatch& m, int held, int id,
                                   const char* name) {
    FlowContext& ctx = flow.context;
    if (!hosted_screen) {
        if (held != id || (hosted_opened & bit(id))) return;
        hosted_opened |= bit(id);
        if (id == kBarrierSetting) {
            const int trial = trial_state(ctx);
            const FlowCar& car = *ctx.selected_car();
            // An override of 0 or more replaces the card's value, which is how the tune raised in
            // the trial's sync counts here.
            const int sum = (ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power) +
                            (ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling);
            if (trial >= 10 && trial <= 16) {
                m.released_mask |= bit(kBarrierSetting);
                std::fprintf(stderr, "flow: frame %d: versus: a trial client: no B021_2 (sync_id 15 released)\n",
                             flow.frame);
                return;
            }
            // A sum of 20 or less has no setting to make, so the barrier opens without a screen:
            // 10 + 10 is skipped, 11 + 10 is not.
            if (sum <= 20) {
                m.released_mask |= bit(kBarrierSetting);
                std::fprintf(stderr, "flow: frame %d: versus: tune sum %d < 21: no B021_2 (sync_id 15 released)\n",
                             flow.frame, sum);
                return;
            }
            if (trial >= 4 && trial <= 9 && notice_step(flow)) {
                // The bit is taken back while the notice runs, so the next tick comes through this
                // branch again. Otherwise the setting would count as opened and the barrier would
                // stay closed.
                hosted_opened &= ~bit(id);
                return;
            }
        }
        hosted_screen = make_flow_screen(name);
        hosted_barrier = id;
        hosted_screen->enter(flow);
        std::fprintf(stderr, "flow: frame %d: versus: %s (sync_id %d)\n", flow.frame,
                     id == kBarrierZone ? "time zone / music (B091_5)" : "setting (B021_2)", id);
    }
    const bool timers = menu_timers_run();
    // The other cabinets stand at the same barrier, so the hosted screen's countdown has to run
    // even when the menu timers are switched off. The former setting is restored straight after
    // the tick, ahead of the early return.
    set_menu_timers_run(true);
    const std::string next = hosted_screen->tick(flow, in);
    set_menu_timers_run(timers);
    if (next.empty()) return;
    const FlowCar& car = *ctx.selected_car();
    if (id == kBarrierSetting) {
        // The match's record is filled before the release bit is set below, so what the player
        // chose is there when the match goes on.
        m.car.tune_power = uint32_t(ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power);
        m.car.tune_handling = uint32_t(ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling);
    } else {
        m.course.time_zone = ctx.night == 1 ? 1 : 0;
        m.course.bgm = ctx.bgm_override;
    }
    m.released_mask |= bit(id);
    // The screen gets its leave() before it is destroyed; clearing `hosted_barrier` then ends the
    // calls from tick().
    hosted_screen->leave(flow);
    hosted_screen.reset();
    hosted_barrier = 0;
    std::fprintf(stderr, "flow: frame %d: versus: sync_id %d released (time zone %d, BGM %d, P %d / H %d)\n",
                 flow.frame, id, ctx.night, ctx.bgm_override, ctx.tune_power_override, ctx.tune_handling_override);
}

// --- Course loading (17) and VS intro (19) ---

void VersusWaitScreen::loading(Flow& flow, net::VersusMatch& m, int now) {
    FlowContext& ctx = flow.context;
    // The stage begins before the movie is loaded, so the loading time runs and the barrier is
    // released even if the movie is missing.
    stage = 1;
    stage_frame = now;
    const bool event = test_event_mode_on();
    if (!loading_layer.load(event ? "DRIVE/event_mode/B141_06_01_COURSE_LOADING00"
                                  : "DRIVE/battle_mode/B091_06_COURSE_LOADING00",
                            10))
        return;
    const net::VsCourse& c = m.course;
    const int g = ghost_of_eramp(c.ramp);
    // A negative track in the course means that none was chosen, and the race's own music is
    // shown.
    const int b = c.bgm >= 0 ? c.bgm : ctx.race_bgm_id();
    const int name = vs_course_name_number(g, c.extreme == 1);
    // The movie counts the other way round: a course time zone of 0 becomes 1, and the rest become
    // 0.
    loading_layer.set("time_zone", c.time_zone != 0 ? 0.0 : 1.0);
    loading_layer.set("sound_track_id", double(audio::sound_track_id(b)));
    if (name >= 0) loading_layer.set("course_name", double(name));
    loading_layer.set("extreme_select00", 0.0);
    if (event) {
        // The letter follows the time zone and the suffix the ramp: time zone 1 and ramp 6 give
        // "cmn_loading_img_n02_04.nut".
        const std::string path = std::string("/data_jp/menu/raceTex/Battle/cmn_loading_img_") +
                                 (c.time_zone == 1 ? "n" : "d") + vs_loading_picture_suffix(g) + ".nut";
        if (const GpuTexture* picture = loading_picture(path))
            if (!loading_layer.replace_atlas("cmn_loading_img_d00_00.tga", *picture))
                std::fprintf(stderr, "flow: B141_06_01 lacks cmn_loading_img_d00_00.tga\n");
    }
    loading_layer.in();
    // Members whose car data hasn't arrived are left out of the preload, as their model isn't
    // known.
    std::vector<std::string> cars;
    for (const net::VsPeer& p : m.members())
        if (!p.car.car_bytes.empty()) cars.push_back(vs_member_car(p.car).player_car);
    const std::string ramp = drive_ramp_name(c.ramp);
    if (flow.preload_hook)
        flow.preload_hook(ctx, race_stage_guess(4, -1, c.ramp, c.time_zone == 1), cars, ramp);
    std::fprintf(stderr,
                 "flow: frame %d: versus: course loading (%s): %s (GID_RAMP %d, course_name %d), time zone %d, BGM %d, "
                 "%.2f + %.2f + %.2f km\n",
                 flow.frame, event ? "B141_06_01" : "B091_06", ramp.c_str(), g, name, c.time_zone, b,
                 double(c.distance[0]), double(c.distance[1]), double(c.distance[2]));
}

void VersusWaitScreen::intro(Flow& flow, net::VersusMatch& m, int now) {
    stage = 3;
    stage_frame = now;
    const std::vector<net::VsPeer> members = m.members();
    const int n = static_cast<int>(members.size());
    // There are movies for two, three and four members with the endings 0, 1 and 2; the clamp
    // keeps other counts within them.
    const std::string suffix = std::to_string(std::clamp(n, 2, 4) - 2);
    intro_bg.load("DRIVE/battle_mode/B091_07_VS_BG0" + suffix, 9);
    intro_vs.load("DRIVE/battle_mode/B091_07_VS0" + suffix, 10);
    std::string summary;
    for (int i = 0; i < n && i < 4; ++i) {
        const net::VsPeer& p = members[size_t(i)];
        const std::string s = "0" + std::to_string(i);
        const std::string name = p.car.driver.empty() ? "PORT" + std::to_string(p.node) : p.car.driver;
        const FlowCar car = vs_member_car(p.car);
        const std::string region = region_text(car.region_id, car.country);
        summary += (summary.empty() ? "" : ", ") + name + " (" + region + ")";
        // The name and region are gathered before this test, so the log line is complete even
        // without the movie.
        if (!intro_vs.loaded()) continue;
        intro_vs.set_text("intro_name" + s, name);
        intro_vs.set_text("intro_car_status" + s, "");
        intro_vs.set_text("intro_shogo" + s, "");
        intro_vs.set_text("intro_area" + s, region);
        if (const std::string key = vs_member_car_key(p.car); !key.empty()) {
            const GpuTexture logo = flow_car_logo_small(key);
            if (logo.width > 0) intro_vs.replace_atlas("cmn_car_logo_s0" + s + ".tga", logo);
        }
    }
    if (intro_bg.loaded()) {
        intro_cars.clear();
        for (const net::VsPeer& p : members) {
            FlowCar car;
            const std::string key = vs_member_car_key(p.car);
            // A car whose model isn't known is drawn as this default, which keeps one car for each
            // member in the view.
            car.player_car = key.empty() ? "PLC_SE3P" : key;
            car.tune_power = int32_t(p.car.tune_power);
            car.tune_handling = int32_t(p.car.tune_handling);
            if (!p.car.car_bytes.empty()) {
                const FlowCar sent = vs_member_car(p.car);
                car.region_id = sent.region_id;
                car.country = sent.country;
            }
            intro_cars.push_back(car);
        }
        // The pointers are collected after the vector is complete: push_back() can move its
        // elements, and earlier pointers would then lead nowhere.
        std::vector<const FlowCar*> cars;
        for (const FlowCar& c : intro_cars) cars.push_back(&c);
        if (car_view.open(cars, vs_intro_motion(n), false, 1360, 768, 0)) {
            car_view.set_vs(true);
            car_view.put(intro_bg, "b071_10_car_dummy00.tga", false);
            car_view_shown = true;
        }
    }
    // The movies start last, when the names, logos and car picture are in place.
    for (MenuLayer* l : {&intro_vs, &intro_bg})
        if (l->loaded()) l->set("get_scene_inout", 1.0);
    std::fprintf(stderr, "flow: frame %d: versus: VS intro (B091_07_VS0%s): %s\n", flow.frame, suffix.c_str(),
                 summary.c_str());
}

bool VersusWaitScreen::stage_step(Flow& flow, net::VersusMatch& m, int held, int now) {
    if (held == kBarrierLoading && stage == 0) loading(flow, m, now);
    if (stage == 1) {
        const int d = now - stage_frame;
        if (d < kLoadingFrames) {
            // If the match reaches the intro barrier before the 120 frames are over, the intro
            // replaces the loading picture at once. Until then the false return says that loading
            // still runs.
            if (held != kBarrierIntro) return false;
            intro(flow, m, now);
        } else {
            loading_layer.out();
            m.released_mask |= bit(kBarrierLoading);
            stage = 2;
            stage_frame = now;
            std::fprintf(stderr, "flow: frame %d: versus: loading done (sync_id 17 released)\n", flow.frame);
        }
    }
    // Covers the usual way from stage 2 as well as an intro without a loading screen before it.
    // The stage test keeps it from starting again while the barrier is held.
    if (held == kBarrierIntro && stage < 3) intro(flow, m, now);
    if (stage == 3) {
        const int d = now - stage_frame;
        // The out animation starts at frame 155, and the barrier opens at 185, the first frame
        // above kIntroDoneAfter. The 30 frames between them let the picture leave before the race
        // takes over.
        if (d == kIntroOutAt)
            for (MenuLayer* l : {&intro_vs, &intro_bg}) l->set("get_scene_inout", 2.0);
        if (d > kIntroDoneAfter) {
            for (MenuLayer* l : {&intro_vs, &intro_bg}) l->set("get_scene_inout", 3.0);
            m.released_mask |= bit(kBarrierIntro);
            stage = 4;
            stage_frame = now;
            std::fprintf(stderr, "flow: frame %d: versus: VS intro done (sync_id 19 released)\n", flow.frame);
        }
    }
    return true;
}

// Each versus gets a new screen object, so the latches, masks and states above start from their
// initial values.
const FlowScreenRegistrar g_versus_wait("versus_wait", [] { return std::make_unique<VersusWaitScreen>(); });

}  // namespace

}  // namespace vl
