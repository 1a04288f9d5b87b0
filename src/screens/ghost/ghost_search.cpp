// The ghost search before the rival list: how to search (the way select), then by level, by area of the map,
// or by area of the expedition map.
#include <cmath>
#include <cstdio>
#include <memory>

#include "data/lang.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_ghosts.h"
#include "net/client.h"
#include "screens/screen_kit.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

// Lets the player narrow the search for rivals and leaves the answer in FlowContext for
// ghost_list: ghost_mode, search_level, search_choice and search_path. The usual path runs from
// the search way over level and course to the list, while the expedition map goes there directly.
// Both screen classes work alike: enter fills the movie, tick opens it at frame 6, choose takes
// input until a decision, and route names the next screen after a delay. The cursor is moved by
// the movie's own script, so the code calls its Click functions and reads sel_select00 back.
constexpr int kRouteDelay = 40;
// 1800 frames match the 30 seconds written to time_countdown00, 60 a second.
constexpr int kSelectFrames = 1800;

// The areas the course movies show, in their order (the four unused areas 14..17 left out).
constexpr int kShownAreas[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18};

// Entries are separated by commas, with none at the end. An entry is the area's flash id and ten
// fields, all 0 here; expedition_icon_states builds the same shape for the same movie, so the
// field count must agree.
std::string course_icon_states() {
    std::string s;
    for (int area : kShownAreas) {
        if (!s.empty()) s += ",";
        s += std::to_string(ghost_area_flash_id(area)) + ":0:0:0:0:0:0:0:0:0:0";
    }
    return s;
}

// The ten fields after the flash id are three zeros, the ramp index of the area's current path, a
// flag for any wanted bit, and the five lowest bits one by one. A wanted value of 5 ends the entry
// in :1:1:0:1:0:0.
std::string expedition_icon_states(const FlowContext& ctx) {
    std::string s;
    for (int area : kShownAreas) {
        const uint32_t w = ctx.expedition_wanted[area];
        if (!s.empty()) s += ",";
        s += std::to_string(ghost_area_flash_id(area)) + ":0:0:0:" +
             std::to_string(expedition_ramp_index(area, static_cast<int>(expedition_path_of(ctx, area)))) + ":" +
             (w != 0 ? "1" : "0");
        for (uint32_t bit : {1u, 2u, 4u, 8u, 16u}) s += (w & bit) ? ":1" : ":0";
    }
    return s;
}

// Items 0 to 10 stand for levels 1 to 11, and the last field marks the car's own level: level 3
// marks item 2. Item 11 is not a level; its middle field is 2 when the network is off.
std::string level_icon_states(int level, bool online) {
    std::string s;
    for (int i = 0; i <= 10; ++i) s += std::to_string(i) + ":0:" + (i == level - 1 ? "1" : "0") + ",";
    s += online ? "11:0:0" : "11:2:0";
    return s;
}

// "ghost_level", "ghost_course" and "ghost_expedition_map": one select of the search's class level or area.
class GhostSearchSelectScreen : public FlowScreen {
public:
    // The pairs in use are level (false, false), course (true, false) and expedition map (true,
    // true). The expedition map needs course set as well, because the movie and route are chosen
    // by that flag first.
    GhostSearchSelectScreen(bool course, bool expedition) : by_course(course), expedition_map(expedition) {}

    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        if (!flow.background_shown) flow.background_in();
        header.load(20);
        footer.load(20);
        const char* movie = by_course ? "DRIVE/ghost_battle/B071_03_02_COURSE_SEL00" : "DRIVE/ghost_battle/B071_03_01_LV_SEL00";
        if (!main_layer.load(movie, 10)) return;
        std::string icons;
        if (expedition_map) {
            main_layer.set("layout_select00", 0.0);
            // The flag means the map has already been fetched for this visit. It is used up here,
            // so the next visit fetches again unless the flag is set anew.
            if (!ctx.expedition_map_fresh) net_expedition_map(ctx);
            ctx.expedition_map_fresh = false;
            icons = expedition_icon_states(ctx);
            const int a = ctx.search_choice;
            // Reopens on the area chosen last. search_choice holds an area number while the
            // movie's cursor counts in flash ids, hence the conversion; an area outside 0 to 18
            // starts at item 0.
            const int item = a >= 0 && a <= 18 ? ghost_area_flash_id(a) : -1;
            selection = item < 0 ? 0 : item;
        } else if (by_course) {
            main_layer.set("layout_select00", 0.0);
            icons = course_icon_states();
            selection = 0;
        } else {
            const int level = ctx.selected_car()->level;
            icons = level_icon_states(level, net::enabled());
            // Level 5 starts at item 4. The result is held within 0 to 10, so the cursor does not
            // start on item 11.
            selection = level - 1 < 0 ? 0 : (level - 1 > 10 ? 10 : level - 1);
        }
        main_layer.set("icon_states", as::Value::string(icons));
        main_layer.set("sel_select00", selection);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        if (elapsed == 6) {
            header.in(by_course ? 3 : 28, 0, 2);
            footer.in(4, {1, 2});
            main_layer.in();
            countdown = kSelectFrames;
            countdown_paused = false;
            header.set("time_countdown00", 30);
        }
        // Input begins after frame 6 has filled the countdown; before that its 0 would read as
        // time up.
        if (elapsed >= 7 && decided_at < 0) choose(flow, in);
        if (decided_at >= 0 && elapsed - decided_at == kRouteDelay) next = route(flow.context);
        header.tick();
        footer.tick();
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer, &header, &footer}); }
    bool has_back() const override { return true; }
    bool pointer(FlowPointerMap& map) override {
        if (decided_at >= 0) return true;
        return flow_pointer_script_items(map, main_layer);
    }
    void footer_extras(std::vector<FooterExtra>& extras) override { extras.push_back({MenuAction::back, tr("Back")}); }

private:
    void choose(Flow& flow, const FlowInput& in) {
        ghost_countdown_step(header, countdown, countdown_paused);
        menu_countdown_over_without(main_layer, countdown);
        const char* call = nullptr;
        // While the movie takes no input, key presses are dropped. Once the time is up the accept
        // is sent all the same, so a busy movie cannot hold the screen open.
        if (!ghost_movie_accepts(main_layer)) {
            if (countdown > 0) return;
            call = "Click_Accel";
            going_back = false;
        } else {
            if (key_pressed(in, FlowKey::left) || key_pressed(in, FlowKey::right)) {
                const double before = main_layer.number("sel_select00");
                main_layer.call(key_pressed(in, FlowKey::left) ? "Click_Handle_L" : "Click_Handle_R");
                const double after = main_layer.number("sel_select00");
                // The tone sounds when the cursor really moved. NaN is unequal even to itself, so
                // two unreadable values need the second test to count as no move.
                if (before != after && !(std::isnan(before) && std::isnan(after))) menu_tone(kToneCursor);
            }
            const bool gas = key_pressed(in, FlowKey::gas), brake = key_pressed(in, FlowKey::brake);
            // Gas wins over brake when both are pressed, and running out of time accepts the item
            // under the cursor.
            if (gas || countdown < 1) {
                going_back = false;
                call = "Click_Accel";
            } else if (brake) {
                going_back = true;
                call = "Click_Brake";
            } else {
                return;
            }
        }
        const bool agreed = ghost_click(main_layer, call);
        // The decision stands whether or not the movie agreed to the click; the answer affects
        // just the tone.
        decided_at = clock.elapsed;
        if (agreed) menu_tone(going_back ? kToneBack : kToneDecide);
        const double sel = main_layer.number("sel_select00");
        // Read after the click, as the movie owns the cursor. If it gives no number, the start
        // item from enter remains.
        if (!std::isnan(sel)) selection = static_cast<int>(sel);
        std::fprintf(stderr, "flow: frame %d: ghost search %s %d%s\n", flow.frame, by_course ? "course" : "level",
                     selection, going_back ? " (back)" : (countdown < 1 ? " (time up)" : ""));
        header.out();
        footer.out();
        main_layer.out();
    }

    std::string route(FlowContext& ctx) const {
        if (!by_course) {
            if (going_back) return "ghost_search_way";
            // Item 11 skips the area step: it sets its own ghost mode and goes straight to the
            // list.
            if (selection == 11) {
                ctx.ghost_mode = 3;
                return "ghost_list";
            }
            // Undoes the shift made in enter: item 4 is level 5.
            ctx.search_level = selection + 1;
            return "ghost_course";
        }
        if (going_back) {
            if (expedition_map) return "ghost_battle";
            // In mode 5 the course select was not reached through the level select, so going back
            // skips that screen.
            return ctx.ghost_mode == 5 ? "ghost_battle" : "ghost_level";
        }
        // Turns the flash id back into an area number, the form in which enter and
        // expedition_path_of expect it.
        ctx.search_choice = ghost_flash_area(selection);
        if (expedition_map) {
            ctx.search_path = static_cast<int>(expedition_path_of(ctx, ctx.search_choice));
            ctx.expedition_wanted_list = false;
            std::fprintf(stderr, "flow: expedition map: area %d, path %d\n", ctx.search_choice, ctx.search_path);
        }
        return "ghost_list";
    }

    bool by_course = false;
    bool expedition_map = false;
    bool going_back = false;
    ScreenClock clock;
    int decided_at = -1;
    int selection = 0;
    int countdown = 0;
    bool countdown_paused = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer main_layer;
};

constexpr int kWays = 6;

// "ghost_search_way": how to search for rivals (level, name, prefecture, this shop, met before, registered).
class GhostSearchWayScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        if (!flow.background_shown) flow.background_in();
        header.load(20);
        footer.load(20);
        const int item = ctx.ghost_search_way;
        // Starts on the way used last, held within 0 to 5 in case the stored number is out of
        // range.
        selection = item < 0 ? 0 : (item > kWays - 1 ? kWays - 1 : item);
        if (!main_layer.load("DRIVE/ghost_battle/B072_01_01_SEARCH_WAY_SEL00", 14)) return;
        std::string icons;
        for (int i = 0; i < kWays; ++i) {
            // The first three ways are open without asking; the other three depend on
            // net_ghost_search_open. The answers are kept for choose, which must refuse what is
            // shown as locked here.
            open_items[i] = i < 3 || net_ghost_search_open(ctx, i);
            // The middle field is 1 for a locked item, so a locked item 4 reads 4:1:0. Unlike the
            // area lists, this one ends in a comma.
            icons += std::to_string(i) + (open_items[i] ? ":0" : ":1") + ":0,";
        }
        main_layer.set("icon_states", as::Value::string(icons));
        main_layer.set("sel_select00", selection);
        std::fprintf(stderr, "flow: B072_1_1 icon_states %s\n", icons.c_str());
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        if (elapsed == 6) {
            header.in(33, 0, 2);
            footer.in(8, {1, 3, 2});
            main_layer.in();
            countdown = kSelectFrames;
            countdown_paused = false;
            header.set("time_countdown00", 30);
        }
        // A result of 0 means undecided. choose sets result and decided_at together, so the delay
        // test below does not read decided_at before it is valid.
        if (elapsed >= 7 && result == 0) choose(flow, in);
        if (result != 0 && elapsed - decided_at == kRouteDelay) next = route(flow.context);
        header.tick();
        footer.tick();
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer, &header, &footer}); }
    bool has_back() const override { return true; }
    bool pointer(FlowPointerMap& map) override {
        if (result != 0) return true;
        return flow_pointer_script_items(map, main_layer);
    }

private:
    void choose(Flow& flow, const FlowInput& in) {
        ghost_countdown_step(header, countdown, countdown_paused);
        menu_countdown_over_without(main_layer, countdown);
        const bool accepts = ghost_movie_accepts(main_layer);
        // Tested first, so on the last frame the time-out beats a key press. It does not click the
        // movie and has its own route, unlike the level and area selects, which accept the current
        // item.
        if (countdown <= 0) {
            menu_tone(kToneDecide);
            result = 3;
        } else if (accepts && key_pressed(in, FlowKey::gas)) {
            const double sel = main_layer.number("sel_select00");
            const int item = std::isnan(sel) ? selection : static_cast<int>(sel);
            // A locked item leaves result at 0: the countdown runs on and the player can pick
            // another. The range test comes first because item is used as an array index.
            if (item >= 0 && item < kWays && !open_items[item]) {
                menu_tone(kToneRefused);
                std::fprintf(stderr, "flow: frame %d: B072_1_1 item %d is locked\n", flow.frame, item);
            } else {
                if (ghost_click(main_layer, "Click_Accel")) menu_tone(kToneDecide);
                const double now = main_layer.number("sel_select00");
                if (!std::isnan(now)) selection = static_cast<int>(now);
                result = 1;
            }
        } else if (accepts && key_pressed(in, FlowKey::brake)) {
            if (ghost_click(main_layer, "Click_Brake")) menu_tone(kToneBack);
            result = 2;
        } else if (accepts && (key_pressed(in, FlowKey::left) || key_pressed(in, FlowKey::right))) {
            // Starts as NaN, so no tone sounds unless the script answers exactly 1.
            double answer = NAN;
            ghost_click(main_layer, key_pressed(in, FlowKey::left) ? "Click_Handle_L" : "Click_Handle_R", &answer);
            if (answer == 1.0) menu_tone(kToneCursor);
        }
        if (result == 0) return;
        decided_at = clock.elapsed;
        std::fprintf(stderr, "flow: frame %d: B072_1_1 result %d, item %d\n", flow.frame, result, selection);
        header.out();
        footer.out();
        main_layer.out();
    }

    std::string route(FlowContext& ctx) const {
        // Stored for back and time-out as well, so the next visit opens on the same item.
        ctx.ghost_search_way = selection;
        if (result == 3) return "ghost_time_up";
        if (result == 2) return "ghost_battle";
        if (selection >= 3 && selection <= 5) {
            // Items 3, 4 and 5 become ghost modes 10, 11 and 12 and need no further select.
            ctx.ghost_mode = selection + 7;
            return "ghost_list";
        }
        if (selection == 2)
            std::fprintf(stderr, "flow: B072_1_1 item 2 (prefecture) is not ported: the level search instead\n");
        // Clears a mode left by an earlier search; the course select tests ghost_mode when going
        // back.
        ctx.ghost_mode = 0;
        return selection == 1 ? "ghost_search_name" : "ghost_level";
    }

    ScreenClock clock;
    int decided_at = -1;
    int selection = 0;
    int result = 0;  // 1 decided, 2 back, 3 time up
    bool open_items[kWays] = {};
    int countdown = 0;
    bool countdown_paused = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer main_layer;
};

const FlowScreenRegistrar kLevel("ghost_level", [] { return std::make_unique<GhostSearchSelectScreen>(false, false); });
const FlowScreenRegistrar kWay("ghost_search_way", [] { return std::make_unique<GhostSearchWayScreen>(); });
const FlowScreenRegistrar kCourse("ghost_course", [] { return std::make_unique<GhostSearchSelectScreen>(true, false); });
const FlowScreenRegistrar kExpeditionMap("ghost_expedition_map",
                                         [] { return std::make_unique<GhostSearchSelectScreen>(true, true); });

}  // namespace

}  // namespace vl
