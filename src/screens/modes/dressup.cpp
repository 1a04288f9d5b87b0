// The ghost battle's after-race routing and the dress-up reward screen (see screens_dressup.h).
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/car_ids.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/card/dress_up.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "models/dressup_levels.h"
#include "screens/screen_kit.h"

#include "flow/server/crown_queries.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_events.h"
#include "net/client.h"
#include "screens/post_race/after_race.h"
#include "screens/modes/dressup.h"
#include "screens/events/expedition.h"

namespace vl {

namespace {

constexpr int kGhostBattleMode = 3;
// Ghost-list kinds the routing tests.
constexpr int kCompetition = 4, kBingo = 5, kKoshien = 6, kExpedition = 7;

}  // namespace

// Picks the screen that follows a ghost race. The tests stand in order of precedence and the first
// that holds wins. The dress-up test cannot send the player round in a loop, because
// GhostDressupScreen::enter sets dressup_shown.
std::string ghost_after_race_next(FlowContext& ctx) {
    // Dress-up first: when it ends it asks again, and the crown follows.
    if (ctx.dressup_gain >= 1 && !ctx.dressup_shown && ctx.card_car()) return "ghost_dressup";
    if (net_crown_acquired(ctx)) return "ghost_crown";
    const int kind = ctx.ghost_mode;
    if (kind == kCompetition && ctx.competition_id != 0) {
        // Phases 2 and 3 of a competition lead to the minigame; the others go on with the stamps
        // and trophies.
        if (ctx.competition_phase == 2 || ctx.competition_phase == 3) return "ghost_ocm_minigame";
        return ghost_after_crown_next(ctx);
    }
    if (kind == kExpedition && ctx.expedition_id != 0) return expedition_after_next(ctx, "");
    // Unlike the Koshien result below, the bingo result is skipped after a time-up as well as
    // after retirement.
    if (kind == kBingo && ctx.bingo_loaded && !ctx.race_retired && !ctx.race_time_up) return "ghost_bingo_result";
    // A Koshien race that timed out still shows its result; only retirement skips it.
    if (kind == kKoshien && ctx.koshien_id != 0 && ctx.pick.car_id != 0 && !ctx.koshien_result_seen &&
        !ctx.race_retired)
        return "ghost_koshien_result";
    return ghost_after_crown_next(ctx);
}

// Stamps need a networked ghost battle that was finished with the card in, in a kind other than
// competition, Koshien or expedition, against at least one car with a server id that is not the
// player's own.
bool ghost_stamp_due(const FlowContext& ctx) {
    // stamp_due is cleared when a play starts and set by the stamp screen: the stamps of one race show once.
    if (ctx.stamp_due != 0 || ctx.mode != kGhostBattleMode) return false;
    if (!net::enabled()) return false;
    if (!ctx.card_in || ctx.race_retired || ctx.race_time_up) return false;
    const int kind = ctx.ghost_mode;
    if (kind == kCompetition || kind == kKoshien || kind == kExpedition) return false;
    const uint32_t own = net_car_id(ctx);
    auto other_server_car = [own](const FlowGhostPick& pick) { return pick.car_id != 0 && pick.car_id != own; };
    // With two or more picks the list alone decides and ctx.pick is not looked at. With one or
    // none, ctx.pick decides. A list holding id 0 and the player's own id gives no stamp.
    if (ctx.picks.size() >= 2) {
        for (const FlowGhostPick& pick : ctx.picks)
            if (other_server_car(pick)) return true;
        return false;
    }
    return other_server_car(ctx.pick);
}

// This and the next function are the tail of the chain: stamp, then trophy, then level-up and
// honours. Each tests one screen and hands on, so a caller can join the chain after the step it
// has finished.
std::string ghost_after_crown_next(FlowContext& ctx) {
    if (ghost_stamp_due(ctx)) return "ghost_stamp";
    return ghost_after_stamp_next(ctx);
}

std::string ghost_after_stamp_next(FlowContext& ctx) {
    if (ctx.result.trophies_gained > 0) return "ghost_trophy";
    return levelup_and_honor_next(ctx);
}

}  // namespace vl

// The dress-up reward screen: each part awarded by the dress-up levels gained, put on or kept in the items,
// then the car with the parts put on.
namespace vl {

namespace {

constexpr int kDecideLimit = 600;   // a phase movie that waits this long decides by itself
constexpr int kCompleteLimit = 300;
// From this level on, the set phase also plays the movie for a complete set of parts.
constexpr int kTopDressupLevel = 67;
// Indexed by award type. Entry 0 is null and there is no entry for type 21, so users must check
// for 1..20 first.
constexpr const char* kPartFiles[21] = {
    nullptr,
    "cmn_dressup_aero_l",    "cmn_dressup_bonnet_l",  "cmn_dressup_wing_l",    "cmn_dressup_mirror_l",
    "cmn_dressup_trunk_l",   "cmn_dressup_wheel_l00", "cmn_dressup_wheel_l01", "cmn_dressup_wheel_l02",
    "cmn_dressup_wheel_l03", "cmn_dressup_wheel_l04", "cmn_dressup_wheel_l05", "cmn_dressup_wheel_l06",
    "cmn_dressup_neon_l00",  "cmn_dressup_neon_l01",  "cmn_dressup_npf_l02",   "cmn_dressup_gt_l00",
    "cmn_dressup_gt_l01",    "cmn_dressup_gt_l02",    "cmn_dressup_gt_l03",    "cmn_dressup_gt_l04"};

std::string part_picture_path(const std::string& name) {
    return game_root() + "/data_jp/menu/menuTex/dressup_parts/" + name + ".nut";
}

// Texture n of a picture file, kept for the whole run; a missing one is logged once and never retried.
const GpuTexture* nut_texture(const std::string& path, int n) {
    // Map entries stay where they are when others are added, so the returned pointers remain valid
    // for the whole run.
    static std::map<std::pair<std::string, int>, GpuTexture> cache;
    const auto key = std::make_pair(path, n);
    auto it = cache.find(key);
    if (it == cache.end()) {
        GpuKeep keep;
        std::vector<NutFile> files;
        GpuTexture texture;
        if (n >= 0 && nut_load_all(path, files) && !files.empty() && int(files.front().textures.size()) > n)
            texture = make_texture(files.front().textures[size_t(n)]);
        else
            std::fprintf(stderr, "flow: dress-up: no texture %d in %s\n", n, path.c_str());
        it = cache.emplace(key, texture).first;
    }
    // An empty texture is the cached mark of a failed load; callers get null and keep the movie's
    // own picture.
    return it->second.empty() ? nullptr : &it->second;
}

// enter() lists the awards; then each award goes through get_parts and select, and take() books it
// and moves to the next. After the last one, set_parts puts all the chosen parts on the car
// together. The phase methods get t, the age of the screen, and pt, the age of the phase, and pt 0
// is where each phase loads its movies.
class GhostDressupScreen : public FlowScreen {
public:
    enum class Phase : int32_t { none = 0, get_parts = 1, select = 2, set_parts = 3 };

    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        list_loaded(out, {car_layer.get(), complete_layer.get(), phase_layer.get()});
    }
    // The view is opened in the select and set phases, so the other phases have nothing to render.
    void offscreen() override {
        if (phase == Phase::select || phase == Phase::set_parts) car_view.render();
    }

private:
    void start(Phase p, int at);
    std::string take(Flow& flow, FlowCar& car, bool wear, int t);
    void select_name(const DressupItem& award, const FlowCar& car);
    void select_car(const DressupItem& award, const FlowCar& car);
    std::string get_parts(Flow& flow, const FlowInput& in, FlowCar& car, int t, int pt);
    std::string select(Flow& flow, const FlowInput& in, FlowCar& car, int t, int pt);
    std::string set_parts(Flow& flow, const FlowInput& in, FlowCar& car, int pt);

    ScreenClock clock;
    Phase phase = Phase::none;
    int phase_start = 0;
    // in_at and out_at hold the phase age at which the movie was in and was sent out, decision
    // holds the chosen cursor, and -1 means not yet.
    int in_at = -1, out_at = -1, decision = -1, paused_frames = 0;
    bool out_asked = false, decided_by_input = false;
    // 1 is the new part, 0 the part the car has now.
    int cursor = 1;
    int car_id = 0;
    size_t award_index = 0;
    std::vector<DressupItem> awards;
    // The parts to put on with their colours, in award order; applied to the card's car in
    // set_parts.
    std::vector<std::pair<DressupItem, int>> worn;
    int colour_index = 0;
    std::unique_ptr<MenuLayer> car_layer = std::make_unique<MenuLayer>();
    std::unique_ptr<MenuLayer> complete_layer;
    int complete_at = -1;
    bool flash_seen = false;
    std::unique_ptr<MenuLayer> phase_layer = std::make_unique<MenuLayer>();
    FlowCar shown_car;  // always without plate and sticker
    MenuCar3D car_view;
};

// The card car as the 3D view shows it: no plate, no sticker.
FlowCar plain_car(const FlowCar& car) {
    FlowCar shown = car;
    shown.plate.clear();
    shown.window_sticker.clear();
    return shown;
}

// The select phase's turntable motion and held frame by the award's type.
std::pair<int, int> select_motion(int type) {
    // The first number picks the motion file and the second the frame to hold: a type 7 part uses
    // DressUpRotationHeight01.MED at frame 33.
    if (type == 2) return {4, 20};
    if (type == 3 || type == 5 || (type >= 16 && type <= 20)) return {2, 100};
    if (type >= 6 && type <= 12) return {1, 33};
    if (type == 13 || type == 14) return {3, 30};
    if (type == 15) return {1, 113};
    if (type == 21) return {2, 60};
    return {2, 25};
}

// The set phase's motion by the type of the last part put on.
const char* set_motion(const std::vector<std::pair<DressupItem, int>>& worn) {
    // With nothing put on, type 0 falls through to the general motion.
    const int type = worn.empty() ? 0 : worn.back().first.type;
    if (type == 1 || type == 2 || type == 4 || type == 13 || type == 14) return "ca_mot_bonnet";
    if (type == 3 || type == 5 || (type >= 16 && type <= 20)) return "ca_mot_wing";
    if (type >= 6 && type <= 12) return "ca_mot_wheel";
    if (type == 15) return "ca_mot_number";
    return "ca_mot_etc";
}

void GhostDressupScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    // Set before the check for a car, so that leaving early through ghost_after_race_next does not
    // lead back here.
    ctx.dressup_shown = true;
    const FlowCar* car = ctx.card_car();
    if (!car) return;
    car_id = car_id_of(car->player_car);
    const int level = dressup_level_of(car->dressup_point);
    // The list is fixed here, before any part is taken, so adding items to the car later does not
    // shift award_index.
    awards = dressup_awards(*car, car_id, level, ctx.dressup_gain);
    std::fprintf(stderr, "flow: dress-up: level %d (+%d), car id %d, %zu part(s)\n", level, ctx.dressup_gain, car_id,
                 awards.size());
    for (const DressupItem& a : awards)
        std::fprintf(stderr, "flow: dress-up:   level %d: %s %d (kind %d type %d no %d)\n", a.level,
                     dressup_category_name(a.category), a.id, a.kind, a.type, a.no);
}

// Resets what belongs to a single phase. The argument is the tick at which the new phase sees pt
// 0; a phase that ends passes t + 1, because the rest of the current tick is not run by the new
// phase and its loading depends on pt 0.
void GhostDressupScreen::start(Phase p, int at) {
    phase = p;
    phase_start = at;
    in_at = out_at = decision = -1;
    out_asked = decided_by_input = false;
    paused_frames = 0;
    // This destroys the layer the phase methods hold by reference, so they must return right after
    // start() or take() without touching it.
    phase_layer = std::make_unique<MenuLayer>();
}

std::string GhostDressupScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    FlowCar* car = ctx.card_car();
    // No car or no awards: the screen passes straight on to the next one.
    if (!car || (awards.empty() && phase == Phase::none)) return ghost_after_race_next(ctx);
    const int t = clock.age(flow);
    if (phase == Phase::none) start(Phase::get_parts, t);
    const int pt = t - phase_start;
    std::string next;
    if (phase == Phase::get_parts)
        next = get_parts(flow, in, *car, t, pt);
    else if (phase == Phase::select)
        next = select(flow, in, *car, t, pt);
    else
        next = set_parts(flow, in, *car, pt);
    // Read again after the phase method, since the layer may have been replaced by a new, still
    // empty one.
    if (phase_layer->loaded()) phase_layer->tick();
    return next;
}

std::string GhostDressupScreen::get_parts(Flow& flow, const FlowInput& in, FlowCar& car, int t, int pt) {
    MenuLayer& layer = *phase_layer;
    const DressupItem& award = awards[award_index];
    if (pt == 0 && layer.load("DRIVE/ghost_battle/B073_01_01_GETPARTS00", 14)) {
        layer.set("comp_select00", 0.0);
        layer.set("parts_select00", award.kind == 2 ? 1.0 : 0.0);
        // The range check must come before the file table is indexed. Part numbers count from 1
        // and textures from 0, so number 3 uses texture 2.
        if (award.type >= 1 && award.type <= 20)
            if (const GpuTexture* pic = nut_texture(part_picture_path(kPartFiles[award.type]), award.no - 1))
                layer.replace_atlas("cmn_dressup_neon_l00_00.tga", *pic);
        // Wheel types 6..12 map to logo files 0..6: type 8 uses cmn_wheel_logo_l02.
        if (award.kind == 2 && award.type >= 6 && award.type <= 12) {
            const std::string logo = "cmn_wheel_logo_l0" + std::to_string(award.type - 6);
            if (const GpuTexture* pic = nut_texture(part_picture_path(logo), award.no - 1))
                layer.replace_atlas("cmn_wheel_logo_l00_00.tga", *pic);
        }
        layer.set_text("parts_no00", msgdb("B073_18_0", {std::to_string(award.level)}));
        layer.set_text("parts_name00", dressup_part_name(award.type, award.id, car_id));
    }
    // When the movie cannot be loaded the part is still given, and put on without asking, so an
    // award is not lost.
    if (!layer.loaded()) return take(flow, car, true, t);
    if (pt == 1) layer.in();
    if (in_at == -1 && pt > 1 && layer_flag(layer, "get_scene_flag_in")) {
        in_at = pt;
        menu_tone(17);
    }
    // The limit counts from the moment the movie is in, not from the start of the phase.
    if (in_at >= 0 && !out_asked && (pt - in_at >= kDecideLimit || key_pressed(in, FlowKey::gas))) {
        decided_by_input = pt - in_at < kDecideLimit;
        layer.out();
        out_asked = true;
        out_at = pt;
        // A gas press ends the phase silently; the time limit with the decide tone.
        if (!decided_by_input) menu_tone(kToneDecide);
    }
    if (pt >= 2 && layer_flag(layer, "get_scene_flag_out")) start(Phase::select, t + 1);
    return {};
}

void GhostDressupScreen::select_name(const DressupItem& award, const FlowCar& car) {
    std::string name;
    if (cursor == 1) {
        name = dressup_part_name(award.type, award.id, car_id);
    } else {
        // Type 16 is compared with what the car carries as type 3, so both share one name lookup.
        // An empty type 3 slot has its own message instead of a part name.
        const int type = award.type == 16 ? 3 : award.type;
        const int current = dressup_type_current(car, type);
        name = type == 3 && current == 0 ? msgdb("B077_6_0", {}) : dressup_part_name(type, current, car_id);
    }
    phase_layer->set_text("info_parts_name00", msgdb("B073_11_7", {}) + name);
}

// The car with the award fitted (cursor on the award) or as it is, held where the part shows.
void GhostDressupScreen::select_car(const DressupItem& award, const FlowCar& car) {
    // Fitted on a copy, so that trying the part on leaves the card's car as it is. With the cursor
    // on 0 the copy shows the current parts.
    shown_car = plain_car(car);
    if (cursor == 1) dressup_equip(shown_car, award.category, award.id, colour_index);
    const auto [n, frame] = select_motion(award.type);
    const std::string motion = "data/motion/DressUpRotationHeight0" + std::to_string(n) + ".MED";
    if (!car_view.open({&shown_car}, motion, true, 1360, 768, 0)) return;
    // The select phase does not tick the view, so the car stands still at this frame.
    car_view.show_frame(frame);
    car_view.put(*car_layer, "cmn_car_dummy14.tga", false);
}

std::string GhostDressupScreen::select(Flow& flow, const FlowInput& in, FlowCar& car, int t, int pt) {
    MenuLayer& layer = *phase_layer;
    const DressupItem& award = awards[award_index];
    const bool plate_frame = award.kind != 2 && award.type == 15;
    if (pt == 0 && layer.load("DRIVE/ghost_battle/B073_02_01_DRESSUP_SEL00", 14)) {
        layer.set("icon_states", as::Value::string("0:0:0,1:0:1"));
        // The position of the type within its family: type 4 gives 3, type 8 gives 2, type 14
        // gives 1, and 16..20 all give 0. Types outside these ranges keep -1.
        int group = -1;
        if (award.type >= 1 && award.type <= 5) group = award.type - 1;
        else if (award.type >= 6 && award.type <= 12) group = award.type - 6;
        else if (award.type >= 13 && award.type <= 15) group = award.type - 13;
        else if (award.type >= 16 && award.type <= 20) group = 0;
        // Two entries, the current part and the new one, with zero-based numbers. Kind 2, type 8,
        // number 3 gives "0,1:1:2:2"; kind 1, type 15, number 4 gives "0:1:0:-2,1:0:2:3".
        const std::string parts = std::string("0") + (plate_frame ? ":1:0:-2" : "") + ",1:" +
                                  std::to_string(award.kind - 1) + ":" + std::to_string(group) + ":" +
                                  std::to_string(award.no - 1);
        layer.set("parts_states", as::Value::string(parts));
        layer.set("chip_select00", 0.0);
        layer.set("sel_select00", 1.0);
        // The cursor starts on the new part, so a player who lets the time run out gets it put on.
        cursor = 1;
        layer.set("items_max", 2.0);
        if (award.type >= 1 && award.type <= 20)
            if (const GpuTexture* pic = nut_texture(part_picture_path(kPartFiles[award.type]), award.no - 1))
                layer.replace_atlas("cmn_dressup_neon_l00_01.tga", *pic);
        if (award.kind == 2)
            layer.set_text("sub_txt00", msgdb("B073_7_0", {}));
        else if (plate_frame)
            layer.set_text("sub_txt00", msgdb("B073_11_0", {}));
        layer.set("header_subtxt00", award.kind == 2 || plate_frame ? 1.0 : 0.0);
        select_name(award, car);
        if (car_layer->load("DRIVE/ghost_battle/B073_DRESSUP_CAR00", 13)) select_car(award, car);
    }
    if (!layer.loaded()) return take(flow, car, true, t);
    if (pt == 1) {
        layer.in();
        if (car_layer->loaded()) car_layer->in();
    }
    // tick() advances phase_layer alone, so the car's layer has to be ticked here.
    if (pt >= 1 && car_layer->loaded()) car_layer->tick();
    if (decision == -1 && pt > 1) {
        if (key_pressed(in, FlowKey::view)) {
            const double v = layer.number("get_sel_color_num00");
            // The movie tells how many colours the part has; a value that is not a number counts
            // as none.
            const int n = std::isnan(v) ? 0 : int(v);
            if (n >= 2 && cursor == 1) {
                const int before = colour_index;
                // The colours wrap around: with 3 of them the index runs 0, 1, 2, 0. This works
                // just for the new part, and when there are at least two colours.
                colour_index = (colour_index + 1) % n;
                layer.set("chip_select00", colour_index);
                if (colour_index != before) {
                    menu_tone(kToneCursor);
                    if (car_layer->loaded()) select_car(award, car);
                }
            }
            std::fprintf(stderr, "flow: dress-up: View: colour %d of %d (cursor %d)\n", colour_index, n, cursor);
        } else {
            const int before = cursor;
            if (key_pressed(in, FlowKey::left)) cursor = 0;
            // Tested after left, so with both keys pressed the cursor ends on the new part.
            if (key_pressed(in, FlowKey::right)) cursor = 1;
            if (cursor != before) {
                layer.set("sel_select00", cursor);
                layer.set("chip_select00", 0.0);
                menu_tone(kToneCursor);
                select_name(award, car);
                // Leaving the new part drops its colour, in step with the chip reset above; coming
                // back starts at colour 0.
                if (cursor == 0) colour_index = 0;
                if (car_layer->loaded()) select_car(award, car);
            }
        }
        // Frames in which the menu timers stand still do not use up the time: with 100 such frames
        // the limit is reached at pt 700 instead of 600.
        if (!menu_timers_run()) ++paused_frames;
        if (key_pressed(in, FlowKey::gas) || pt - paused_frames >= kDecideLimit) {
            decision = cursor;
            menu_tone(kToneDecide);
            layer.out();
        }
    }
    // The choice is booked when the movie has gone out, not at the key press, so the part stays on
    // view until then.
    if (decision >= 0 && layer_flag(layer, "get_scene_flag_out")) {
        car_layer = std::make_unique<MenuLayer>();
        return take(flow, car, decision == 1, t);
    }
    return {};
}

// Books the current award and starts the next phase. Wearing is merely noted in worn here; the
// car's fitted parts change in set_parts.
std::string GhostDressupScreen::take(Flow& flow, FlowCar& car, bool wear, int t) {
    const DressupItem& award = awards[award_index];
    // The part goes into the items whether it is worn or not, and a part already there is not
    // added twice.
    if (!car.has_item(award.category, award.id)) car.items.emplace_back(award.category, award.id);
    if (wear) worn.emplace_back(award, colour_index);
    std::fprintf(stderr, "flow: dress-up: got %s %d%s (colour %d)\n", dressup_category_name(award.category),
                 award.id, wear ? ", put on" : ", kept in the items", wear ? colour_index : 0);
    (void)flow;
    // The next award must not inherit this one's colour.
    colour_index = 0;
    ++award_index;
    // With two awards, the first call finds index 1 and shows the second part; the second call
    // finds index 2 and goes on to the set phase.
    start(award_index < awards.size() ? Phase::get_parts : Phase::set_parts, t + 1);
    return {};
}

std::string GhostDressupScreen::set_parts(Flow& flow, const FlowInput& in, FlowCar& car, int pt) {
    FlowContext& ctx = flow.context;
    MenuLayer& layer = *phase_layer;
    if (pt == 0) {
        shown_car = plain_car(car);  // the old parts until the flash
        // The card's car is changed before any movie is loaded, so the parts are on it even when
        // the load fails and the screen leaves at once. shown_car was copied first and so still
        // has the old parts.
        for (const auto& [item, colour] : worn)
            if (dressup_equip(car, item.category, item.id, colour))
                std::fprintf(stderr, "flow: dress-up: %s %d (colour %d) on the car\n",
                             dressup_category_name(item.category), item.id, colour);
        if (layer.load("DRIVE/ghost_battle/B073_03_01_SETPARTS00", 14)) {
            layer.set("gold_txt_visible00", 0.0);
            car_layer = std::make_unique<MenuLayer>();
            if (car_layer->load("DRIVE/ghost_battle/B073_DRESSUP_CAR01", 13)) {
                if (car_view.open({&shown_car}, std::string("data_jp/flash/MOTION/") + set_motion(worn) + ".MED", true,
                                  1360, 768, 0))
                    car_view.put(*car_layer, "cmn_car_dummy14.tga", false);
                car_layer->set("bg_select00", 1.0);
                car_layer->set("car_set_state00", 0.0);
            }
        }
    }
    if (!layer.loaded()) return ghost_after_race_next(ctx);
    const bool gas = key_pressed(in, FlowKey::gas);
    // Here the view is ticked, so the car moves, unlike in the select phase.
    if (pt > 0) car_view.tick();
    if (car_layer->loaded()) {
        if (pt == 1) car_layer->in();
        // The movie's flash hides the swap from the old parts to the new; flash_seen makes it
        // happen once.
        if (!flash_seen && layer_flag(*car_layer, "get_scene_flag_flash_out")) {
            flash_seen = true;
            shown_car = plain_car(car);
            car_view.replace_car(0, &shown_car);
            menu_tone(36);
            std::fprintf(stderr, "flow: dress-up: the white's peak at t %d: the new parts shown, SE %d\n",
                         clock.elapsed, 36);
            car_layer->set("car_set_state00", 1.0);
        }
        car_layer->tick();
    }
    if (pt == 1) layer.in();
    if (in_at == -1 && pt > 1 && layer_flag(layer, "get_scene_flag_in")) in_at = pt;
    // The first gas press or the time limit ends the phase, unless the complete movie starts at
    // this point. In that case complete_at is set and the exit waits for the branch below.
    if (in_at >= 0 && !out_asked && complete_at < 0 && (pt - in_at >= kDecideLimit || gas)) {
        if (dressup_level_of(car.dressup_point) >= kTopDressupLevel && !complete_layer) {
            complete_layer = std::make_unique<MenuLayer>();
            if (complete_layer->load("DRIVE/ghost_battle/B073_01_03_PARTS_COMP00", 13)) {
                complete_layer->in();
                complete_at = pt;
                std::fprintf(stderr, "flow: dress-up: parts complete (B073_PartsComplete)\n");
            }
        }
        // Also reached when the complete movie failed to load: complete_at is still -1, so the
        // phase goes out in the same tick.
        if (complete_at < 0) {
            layer.out();
            out_asked = true;
        }
    } else if (complete_at >= 0 && !out_asked &&
               (pt - complete_at >= kCompleteLimit || (gas && layer_flag(*complete_layer, "get_scene_flag_in")))) {
        layer.out();
        complete_layer->out();
        out_asked = true;
    }
    if (complete_layer && complete_layer->loaded()) complete_layer->tick();
    // A complete movie that was not needed or did not load counts as done, so it cannot hold up
    // the exit.
    const bool complete_done =
        !complete_layer || !complete_layer->loaded() || layer_flag(*complete_layer, "get_scene_flag_out");
    if (pt >= 2 && out_asked && layer_flag(layer, "get_scene_flag_out") && complete_done) {
        std::fprintf(stderr, "flow: dress-up: end at t %d (aero %d, bonnet %d, wing %d, mirror %d, wheel %d colour %d)\n",
                     clock.elapsed, car.aero, car.bonnet, car.wing, car.mirror, car.wheel, car.wheel_color);
        // dressup_shown is set by now, so the routing goes past the dress-up test to the crown and
        // what follows.
        return ghost_after_race_next(ctx);
    }
    return {};
}

const FlowScreenRegistrar kDressup("ghost_dressup", [] { return std::make_unique<GhostDressupScreen>(); });

}  // namespace

}  // namespace vl
