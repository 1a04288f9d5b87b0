// The ghost battle's entry: the mode select with its seven items, its two tutorials and the small message
// screens of the search and of the unlocks after a race.
#include "screens/ghost/ghost.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "audio/sys_sound.h"
#include "flow/card/card.h"
#include "flow/card/card_in.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_bingo.h"
#include "flow/server/server_event_targets.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_koshien.h"
#include "net/client.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"

namespace vl {

// Starts track 2 only if it is neither playing nor already queued, so moving between the ghost
// screens does not restart the music.
void ghost_menu_bgm() {
    audio::SysSound& s = audio::sys_sound();
    if (s.playing_bgm != 2 && s.next_bgm != 2) s.bgm(2, 1000);
}

// Asks the movie itself whether it takes input. An undefined answer makes the in flag decide
// instead; a defined one must equal 1.
bool ghost_movie_accepts(MenuLayer& layer) {
    const as::Value v = layer.call("isEnableDeviceControl");
    if (v.type != as::kUndefined) return as::to_number(v) == 1.0;
    return layer_flag(layer, "get_scene_flag_in");
}

// Calls a script function of the movie and tells whether the press counts. An answer that is not a
// number is taken as consent, and among numbers only 1 is. `answer` may be null; otherwise it
// receives the number, or NAN when there was none.
bool ghost_click(MenuLayer& layer, const char* function, double* answer) {
    const as::Value v = layer.call(function);
    const bool number = v.type == as::kNumber;
    if (answer) *answer = number ? v.num : NAN;
    return !number || v.num == 1.0;
}

void ghost_countdown_step(MenuHeader& header, int& countdown, bool& paused) {
    // The count is in frames and stops at 0, so callers can test for less than 1.
    if (menu_countdown_runs(header, paused) && countdown > 0) --countdown;
    // Rounds up to whole seconds at 60 frames each: 1741 frames show 30, 1740 show 29, and the
    // display reaches 0 only when the count does.
    header.set("time_countdown00", (countdown + 59) / 60);
}

// Adds the id once; confirming the same tutorial again leaves the list as it is.
void ghost_confirm_tutorial(FlowContext& ctx, int id) {
    if (!tutorial_confirmed(ctx, id)) ctx.card.confirmed_tutorials.push_back(id);
}

// Starts from a copy of the selected car and lays the ghost's data over it, so whatever the pick
// does not carry comes from the player's car.
FlowCar ghost_shown_car(const FlowGhostPick& pick, const FlowCar& selected) {
    FlowCar car = selected;
    if (!pick.player_car.empty() && pick.player_car != selected.player_car) {
        car.player_car = pick.player_car;
        // The copied colour belongs to the selected car's model, so it is dropped together with
        // that model.
        car.color = -1;
    }
    // Negative tune values mean the pick has none; the selected car's values then stay.
    if (pick.tune_power >= 0) car.tune_power = pick.tune_power;
    if (pick.tune_handling >= 0) car.tune_handling = pick.tune_handling;
    // Plate and window sticker are the player's own and must not appear on the ghost's car.
    car.plate.clear();
    car.window_sticker.clear();
    car.region_id = pick.region_id;
    car.country = pick.country;
    return car;
}

// Fills the driver panel of a versus movie. If no logo is found for the car, the movie's texture
// stays in place.
void put_ghost_driver(MenuLayer& layer, const FlowGhostPick& pick) {
    layer.set_text("user_name00", pick.driver);
    set_title_text(layer, "user_shogo00", pick.title, " ");
    layer.set_text("user_car_status00", pick.status);
    layer.set("class_states", as::Value::string(class_state_item(0, pick.level)));
    if (const GpuTexture* logo = car_logo(pick.player_car, false)) layer.replace_atlas("cmn_car_logo_s000.tga", *logo);
}

// With four cars the two middle slots change places: 1 gives 2 and 2 gives 1. Applying it twice
// gives the slot back, and other car counts keep their order.
int ghost_vs_view_slot(int i, int cars) {
    if (cars == 4 && (i == 1 || i == 2)) return 3 - i;
    return i;
}

namespace {

constexpr const char* kModeMovie = "DRIVE/ghost_battle/B071_01_GVB_MODE_SEL00";
constexpr int kRouteDelay = 40;     // frames from a decision to the next screen (the layers go out)
constexpr int kSelectSeconds = 30;
constexpr int kTimeUpItem = 4;      // the recommended rivals

bool pressed(const FlowInput& in, FlowKey key) { return key_pressed(in, key); }

// The mode select's icon row: expedition, three fixed items, bingo, competition, Koshien.
std::string mode_icon_states(const FlowContext& ctx, bool bingo_open) {
    // Entries are joined in display order, and the first number of each is the item number that
    // route() switches on. The string ends with a comma.
    std::string s;
    s += ctx.expedition_racing ? "1:0:0:0:0," : "1:2:0:0:0,";
    s += "4:0:0:0:0,5:0:0:0:0,6:0:0:0:0,";
    s += bingo_open ? "3:0:0:0:0," : "3:1:0:4:0,";
    // Inserted as it stands, so competition_icon has to be one complete entry without its comma,
    // such as "0:2:0:0:0".
    s += ctx.competition_icon + ",";
    s += ctx.koshien_open ? "2:0:0:0:0," : "2:2:0:0:0,";
    return s;
}

// "ghost_battle": the seven items of the ghost battle, decided within 30 seconds.
class GhostModeScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        ctx.mode = 3;
        ghost_menu_bgm();
        if (!flow.background_shown) flow.background_in();
        header.load(20);
        footer.load(20);
        // Without the movie there are no icons to fill, so the queries below are skipped as well.
        if (!main_layer.load(kModeMovie, 10)) return;
        // The queries come before icon_states because the icons are built from the flags they
        // leave behind.
        if (net::enabled()) {
            net_competition_info(ctx);
            bingo_open = net_bingo_info(ctx);
            net_koshien_info(ctx);
            net_expedition_info(ctx);
        } else {
            // Without a network the four online modes are closed, both for the icons and for
            // route().
            ctx.competition_open = false;
            bingo_open = false;
            ctx.koshien_open = false;
            ctx.expedition_racing = false;
            ctx.competition_icon = "0:2:0:0:0";
        }
        main_layer.set("icon_states", as::Value::string(mode_icon_states(ctx, bingo_open)));
        main_layer.set("stamp_chip_num00", 0.0);
        main_layer.set("bingo_cleared", 0.0);
        // Places the cursor on the preset item, 4 on a fresh screen.
        main_layer.set("sel_select00", item);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        // The countdown is still 0 until this frame. choose() may therefore run only from frame 7
        // on, or it would report a time-up at once.
        if (elapsed == 6) {
            header.in(25, 0, 2);
            footer.in(4, {1, 2});
            main_layer.in();
            countdown = kSelectSeconds * 60;
            countdown_paused = false;
            header.set("time_countdown00", kSelectSeconds);
        }
        if (elapsed >= 7 && decided_at < 0) choose(flow, in);
        // Tested for equality, so the route is taken in exactly one tick: a decision at frame 200
        // leads on at frame 240.
        if (decided_at >= 0 && elapsed - decided_at == kRouteDelay) {
            // Removes the rivals of an earlier race, so that a leftover list of several picks does
            // not outrank the single one.
            flow.context.picks.clear();
            next = route(flow.context);
        }
        header.tick();
        footer.tick();
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer, &header, &footer}); }

    bool pointer(FlowPointerMap& map) override {
        // After the decision no pointer targets are offered.
        if (decided_at >= 0) return true;
        return flow_pointer_script_items(map, main_layer);
    }

private:
    void choose(Flow& flow, const FlowInput& in) {
        // Counts first, so the tick in which the time reaches 0 already decides.
        ghost_countdown_step(header, countdown, countdown_paused);
        menu_countdown_over_without(main_layer, countdown);
        const bool accepts = ghost_movie_accepts(main_layer);
        if (accepts && (pressed(in, FlowKey::left) || pressed(in, FlowKey::right))) {
            const double before = main_layer.number("sel_select00");
            // The movie moves its own cursor; the code only compares the number before and after.
            // Left wins if both keys arrive together.
            main_layer.call(pressed(in, FlowKey::left) ? "Click_Handle_L" : "Click_Handle_R");
            const double after = main_layer.number("sel_select00");
            // NaN differs from itself, so without the second test a movie lacking the number would
            // sound the tone at each press.
            if (before != after && !(std::isnan(before) && std::isnan(after))) menu_tone(kToneCursor);
        }
        bool decide = false;
        // The time-up overrides the cursor and does not ask Click_Accel, so a refusal cannot hold
        // the player here.
        if (countdown < 1) {
            main_layer.set("sel_select00", kTimeUpItem);
            decide = true;
        } else if (accepts && pressed(in, FlowKey::gas)) {
            double answer = NAN;
            // The movie decides whether the item under the cursor can be taken. On a refusal the
            // screen stays open and the countdown goes on.
            if (ghost_click(main_layer, "Click_Accel", &answer)) {
                decide = true;
            } else {
                menu_tone(kToneRefused);
                std::fprintf(stderr, "flow: frame %d: ghost battle item %g not decidable (Click_Accel %g)\n", flow.frame,
                             main_layer.number("sel_select00"), answer);
            }
        }
        if (!decide) return;
        // From now on tick no longer calls choose(), and the wait of kRouteDelay begins.
        decided_at = clock.elapsed;
        menu_tone(kToneDecide);
        // Read back from the movie, which also holds the time-up's item when it has the variable.
        const double sel = main_layer.number("sel_select00");
        // Without the layout the time-up's item 4 has nowhere to be kept: it is taken as it is.
        item = std::isnan(sel) ? (countdown < 1 ? kTimeUpItem : 0) : static_cast<int>(sel);
        std::fprintf(stderr, "flow: frame %d: ghost battle item %d%s\n", flow.frame, item,
                     countdown < 1 ? " (time up)" : "");
        header.out();
        footer.out();
        main_layer.out();
    }

    // Turns the item into a ghost_mode and the next screen's name. A closed mode breaks out of the
    // switch and ends in a race against the picked rival.
    std::string route(FlowContext& ctx) const {
        switch (item) {
        case 0:
            if (!ctx.competition_open) break;
            {
                ctx.ghost_mode = 4;
                // Each phase has its own explanation: phase 2 looks at tutorial 7, phase 4 at
                // tutorial 10. Other phases go straight to the title.
                const bool tutorial = (ctx.competition_phase == 2 && !tutorial_confirmed(ctx, 7)) ||
                                      (ctx.competition_phase == 4 && !tutorial_confirmed(ctx, 10));
                if (net_competition_target(ctx)) return tutorial ? "ghost_ocm_tutorial" : "ghost_ocm_title";
                // No target was obtained, so the mode set above is taken back and an ordinary
                // rival is raced.
                ctx.ghost_mode = 0;
                pick_rival(ctx);
                return "ghost_rival";
            }
        case 1:
            if (!ctx.expedition_racing) break;
            ctx.ghost_mode = 7;
            // Clears what an earlier expedition race left in the context, so its awards, items and
            // stamps are not carried into this one.
            ctx.expedition_race_applied = false;
            ctx.expedition_inherited = false;
            ctx.expedition_award[0] = ctx.expedition_award[1] = 0;
            ctx.expedition_items.clear();
            ctx.stamps_added = 0;
            return "expedition_wanted_tutorial";
        case 2:
            if (!ctx.koshien_open) break;
            {
                ctx.ghost_mode = 6;
                // Which screen follows is settled first, but it is used only if a target is
                // obtained; otherwise the rival race below takes over.
                const char* next = tutorial_confirmed(ctx, 55) ? "ghost_koshien_title" : "ghost_koshien_tutorial";
                if (net_koshien_target(ctx)) return next;
                ctx.ghost_mode = 0;
                pick_rival(ctx);
                return "ghost_rival";
            }
        case 3:
            if (!bingo_open) break;
            ctx.ghost_mode = 5;
            return tutorial_confirmed(ctx, 52) ? "ghost_bingo_start" : "ghost_bingo_tutorial";
        case 4:
            // Items 4 and 6 both lead to "ghost_list"; ghost_mode 1 or 2 is what tells them apart.
            ctx.ghost_mode = 1;
            return "ghost_list";
        case 5:
            ctx.ghost_mode = 0;
            return tutorial_confirmed(ctx, 6) ? "ghost_search_way" : "ghost_search_tutorial";
        case 6:
            ctx.ghost_mode = 2;
            return tutorial_confirmed(ctx, 22) ? "ghost_list" : "ghost_revenge_tutorial";
        default:
            break;
        }
        // Reached by closed modes and by item numbers outside 0..6.
        pick_rival(ctx);
        return "ghost_rival";
    }

    ScreenClock clock;
    // Frame of the decision, -1 while the player is still choosing.
    int decided_at = -1;
    int item = 4;
    int countdown = 0;
    bool countdown_paused = false;
    bool bingo_open = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer main_layer;
};

// "ghost_tutorial": the ghost battle explained once (tutorial 2), then the mode select.
class GhostTutorialScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override {
        // The first tick does the work of an enter: it loads the movie and returns, so the steps
        // below start one tick later.
        if (clock.tick(flow)) {
            flow.context.mode = 3;
            ghost_menu_bgm();
            if (!flow.background_shown) flow.background_in();
            main_layer.load("DRIVE/ghost_battle/B071_20_TUTORIAL", 10);
            std::fprintf(stderr, "flow: frame %d: ghost_tutorial (B071_20, tutorial 2 not confirmed)\n", flow.frame);
            return {};
        }
        const int elapsed = clock.elapsed;
        std::string next;
        if (elapsed == 2) main_layer.in();
        // `result` stays 0 while the tutorial runs; any other value closes this block for good.
        if (elapsed >= 3 && result == 0) {
            // The view key ends the whole tutorial. Gas only sets the movie's skip variable, and
            // only while it still reads 0.
            if (key_pressed(in, FlowKey::view)) {
                menu_tone(kToneDecide);
                result = 5;
            } else if (key_pressed(in, FlowKey::gas) && main_layer.number("anime_skip00") == 0) {
                main_layer.set("anime_skip00", 1.0);
            }
            const bool out_flag = layer_flag(main_layer, "get_scene_flag_out");
            // The movie's end, the time limit and a missing movie all count as finished; a missing
            // one ends at frame 3.
            if (result == 0 && (out_flag || elapsed > kLongestWait || !main_layer.loaded())) result = 1;
            if (result != 0) {
                std::fprintf(stderr, "flow: frame %d: ghost_tutorial result %d\n", flow.frame, result);
                // Confirmed for a skipped tutorial as well as for a finished one.
                ghost_confirm_tutorial(flow.context, 2);
                // A movie that already went out by itself is not sent out again.
                if (main_layer.loaded() && !out_flag) main_layer.out();
                // Handed on in the same tick, without waiting for the out animation.
                next = "ghost_battle";
            }
        }
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

private:
    // Two minutes at 60 frames a second.
    static constexpr int kLongestWait = 7200;
    ScreenClock clock;
    int result = 0;  // 1 finished, 5 skipped
    MenuLayer main_layer;
};

// "ghost_search_tutorial": the ghost search explained once (tutorial 6), then the search way select.
class GhostSearchTutorialScreen : public FlowScreen {
public:
    void enter(Flow&) override { main_layer.load("DRIVE/ghost_battle/B072_05_TUTORIAL", 14); }

    std::string tick(Flow& flow, const FlowInput& in) override {
        const bool first = clock.tick(flow);
        // Without the movie the second tick moves on, and tutorial 6 is left unconfirmed.
        if (!main_layer.loaded()) return first ? std::string() : "ghost_search_way";
        const int elapsed = clock.elapsed;
        std::string next;
        if (elapsed == 1) main_layer.in();
        if (done_at < 0) {
            if (elapsed >= 3) {
                const bool gas = key_pressed(in, FlowKey::gas);
                if (gas) menu_tone(kToneDecide);
                // Gas, the movie's end and the time limit close the tutorial in the same way; only
                // gas has a tone.
                if (gas || layer_flag(main_layer, "get_scene_flag_out") || elapsed >= kLongestWait) {
                    main_layer.out();
                    // The leaving test sits in the else branch, so it first runs in the next tick.
                    // That keeps a flag raised by the movie's own end from cutting this step
                    // short.
                    done_at = elapsed;
                    ghost_confirm_tutorial(flow.context, 6);
                    std::fprintf(stderr, "flow: B072_5: tutorial 6 confirmed (the ghost search)\n");
                }
            }
        } else if (elapsed > done_at &&
                   (layer_flag(main_layer, "get_scene_flag_out") || elapsed - done_at > kOutWait)) {
            next = "ghost_search_way";
        }
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

private:
    // 99 seconds at 60 frames a second.
    static constexpr int kLongestWait = 5940;
    static constexpr int kOutWait = 90;
    ScreenClock clock;
    int done_at = -1;
    MenuLayer main_layer;
};

constexpr const char* kMessageMovie = "DRIVE/cmn/CMN_MSG_GVB00";
// Shared by the message screens below. GhostSearchTutorialScreen has a constant of the same name
// that hides this one inside the class.
constexpr int kOutWait = 90;

// "ghost_search_none": the search found no car; back to the search way select.
class GhostSearchNoneScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        // This screen counts from flow.frame instead of a ScreenClock, so the starting frame must
        // be stored here.
        entry_frame = flow.frame;
        if (!flow.background_shown) flow.background_in();
        // Selects message 1 of a movie that the rival unlock screen also uses with other numbers.
        if (main_layer.load(kMessageMovie, 14)) main_layer.set("msg_select00", 1.0);
        std::fprintf(stderr, "flow: frame %d: B072_3_2: no car found (CMN_MSG_GVB00 1)\n", flow.frame);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        const int frame = flow.frame - entry_frame;
        std::string next;
        if (frame == 2) main_layer.in();
        if (frame >= 3 && closed_at < 0) {
            // Gas is ignored until the message is fully in, so a key pressed too early does not
            // close it unseen.
            const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(main_layer, "get_scene_flag_in");
            if (by_gas) menu_tone(kToneDecide);
            // Closes by key, by time, or at once when the movie is missing. closed_at then blocks
            // a second closing.
            if (by_gas || frame > kShownMax || !main_layer.loaded()) {
                main_layer.out();
                closed_at = frame;
            }
        }
        // The wait counts the closing frame as its first: the 91st frame of the wait moves on.
        if (closed_at >= 0 && (layer_flag(main_layer, "get_scene_flag_out") || frame - closed_at >= kOutWait))
            next = "ghost_search_way";
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

private:
    static constexpr int kShownMax = 181;
    int entry_frame = 0;
    int closed_at = -1;
    MenuLayer main_layer;
};

// "ghost_time_up": the search way ran out of time; the default rival is raced.
class GhostTimeUpScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput&) override {
        // Has no layers of its own: its first tick picks the rival and hands over, so the rival is
        // set before "ghost_rival" starts.
        pick_rival(flow.context);
        return "ghost_rival";
    }
};

// The unlock messages after a race: once the message went out, on to the level-up and honours when its out
// flag is up, the movie is gone or the wait is over.
class UnlockMessageScreen : public FlowScreen {
public:
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

protected:
    // Shared tail of the unlock screens; derived classes set done_at and return this as their last
    // step. It also ticks the layer, so they must not do so themselves. The next screen is asked
    // for only when the message is finished. Without a movie that can be the same tick in which
    // done_at was set.
    std::string closing_step(Flow& flow) {
        std::string next;
        if (done_at >= 0 && (!main_layer.loaded() || layer_flag(main_layer, "get_scene_flag_out") ||
                             clock.elapsed - done_at > kOutWait))
            next = levelup_and_honor_next(flow.context);
        main_layer.tick();
        return next;
    }

    ScreenClock clock;
    int done_at = -1;
    MenuLayer main_layer;
};

// "ghost_event_unlock": the expedition has just opened to the player.
class GhostEventUnlockScreen : public UnlockMessageScreen {
public:
    void enter(Flow& flow) override {
        // Started directly on entry, while the rival unlock message waits for its frame 2.
        if (main_layer.load("DRIVE/ghost_battle/B071_01_02_VS_EVENT_UNLOCK00", 14)) main_layer.in();
        std::fprintf(stderr, "flow: frame %d: B071_1_2: the expedition unlocked\n", flow.frame);
    }

    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        if (done_at < 0) {
            // Waits until the movie's get_scene_inout reads 2 or the limit is reached. A value
            // that is not a number also counts as waiting. No key is read, so the message cannot
            // be skipped.
            const bool waiting = main_layer.loaded() && main_layer.number("get_scene_inout") != 2 && elapsed < kShownMax;
            if (!waiting) {
                if (main_layer.loaded()) main_layer.out();
                done_at = elapsed;
                flow.context.unlock_states[0] = 0;  // announced once per play
            }
        }
        return closing_step(flow);
    }

private:
    // 20 seconds at 60 frames a second.
    static constexpr int kShownMax = 1200;
};

// "ghost_vs_unlock": a second or third rival slot has just opened.
class GhostVsUnlockScreen : public UnlockMessageScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        const int k = ctx.result.ghost_unlock_kind;
        // A negative kind is treated as 0, which keeps the message number at 12 or above.
        unlock_kind = k < 0 ? 0 : k;
        // Clears the flag of the slot being announced, on entry rather than at the end: entry 1
        // for two ghosts, entry 2 for three.
        if (k < 1)
            ctx.unlock_states[1] = 0;
        else
            ctx.unlock_states[2] = 0;
        // Kind 0 selects message 12 and is logged as 2 ghosts; kind 1 selects 13 and is logged as
        // 3.
        if (main_layer.load(kMessageMovie, 14)) main_layer.set("msg_select00", 12 + unlock_kind);
        std::fprintf(stderr, "flow: frame %d: B071_1_3: %d ghosts unlocked (CMN_MSG_GVB00 %d)\n", flow.frame,
                     unlock_kind + 2, unlock_kind + 12);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        if (elapsed == 2) main_layer.in();
        if (elapsed >= 3 && done_at < 0) {
            const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(main_layer, "get_scene_flag_in");
            if (by_gas) menu_tone(kToneDecide);
            // Without a movie this holds at frame 3, and closing_step then leaves in the same
            // tick.
            if (by_gas || elapsed > kShownMax || !main_layer.loaded()) {
                main_layer.out();
                done_at = elapsed;
            }
        }
        return closing_step(flow);
    }

private:
    // Compared with "greater than", so the message closes by itself at frame 602.
    static constexpr int kShownMax = 601;
    int unlock_kind = 0;
};

// These names are what route() and the other screens return, so both sides must change together.
// Each factory call makes a new screen, so counters and flags start afresh on entry.
const FlowScreenRegistrar kMode("ghost_battle", [] { return std::make_unique<GhostModeScreen>(); });
const FlowScreenRegistrar kTutorial("ghost_tutorial", [] { return std::make_unique<GhostTutorialScreen>(); });
const FlowScreenRegistrar kSearchTutorial("ghost_search_tutorial",
                                          [] { return std::make_unique<GhostSearchTutorialScreen>(); });
const FlowScreenRegistrar kSearchNone("ghost_search_none", [] { return std::make_unique<GhostSearchNoneScreen>(); });
const FlowScreenRegistrar kTimeUp("ghost_time_up", [] { return std::make_unique<GhostTimeUpScreen>(); });
const FlowScreenRegistrar kEventUnlock("ghost_event_unlock", [] { return std::make_unique<GhostEventUnlockScreen>(); });
const FlowScreenRegistrar kVsUnlock("ghost_vs_unlock", [] { return std::make_unique<GhostVsUnlockScreen>(); });

}  // namespace

}  // namespace vl
