// The screens after a race: the post-race screen that applies the result and hands over to the mode's road,
// and the tail every road ends in: the level-up, the one-time full-tune notice, the run result (distance
// count-up and the card save) and the continue question.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/sys_sound.h"
#include "base/counts.h"
#include "data/msgdb.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_files.h"
#include "flow/card/card_in.h"
#include "flow/card/card_strings.h"
#include "flow/card/dress_up.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/pointer_targets.h"
#include "flow/results/race_result.h"
#include "flow/server/server_results.h"
#include "flow/results/titles.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/modes/dressup.h"

namespace vl {
namespace {

// Takes the player from the finished race to the continue question, one screen at a time. A
// screen's tick steps along a frame count: the first frames load and fill the movies, a later one
// brings them in, and an empty string is returned until the next screen's name is due. FlowContext
// carries the data between them: the post-race screen puts the race result into it, the level-up
// and full-tune screens work from it, the run result saves the card, and the continue question
// clears the race fields before another race. Closing is timed by a shared counter so that the
// out-animations can play before the name is returned.
constexpr int kTutorialFullTune = 26;

// The leave countdown: 0 on the closing tick, one more each tick after the layers were ticked; the screen
// leaves on the tick that found it at `at`.
struct CloseCount {
    // Negative while the screen is open; from 0 up it is the number of ticks since the closing
    // tick.
    int count = -1;
    bool open() const { return count < 0; }
    void start() { count = 0; }
    // Counts as a side effect, so it has to be called exactly once per tick. With due(25), the
    // closing tick tests 0 and leaves 1, and the tick 25 later tests 25 and returns true; the next
    // call would already test 26.
    bool due(int at) {
        if (count < 0) return false;
        return count++ == at;
    }
};

// A negative play count marks an ordinary car. 0 still counts as copied: that car is out of plays
// but not yet replaced, and after_run_result depends on telling the two apart.
bool is_copied(const FlowCar* car) { return car && car->copied_car_plays >= 0; }

// "post_race": applies the result to the card, lets the race picture fade, then takes the mode's road.
class PostRaceScreen : public FlowScreen {
public:
    // Works in three moments: the result is applied at 0, the background changes at 66 and the
    // next screen is named at 69. The result must be on the card before next() runs, because the
    // deciders judge the car by it.
    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        if (clock.elapsed == 0) {
            show_background(flow);
            // A store event leaves the card alone here and goes on to its own result screen.
            // results_shown stays set until the run result has saved the card.
            if (!ctx.store_event) {
                apply_race_result(ctx);
                ctx.results_shown = true;
            }
            audio::sys_sound().bgm(6, 0);
        } else if (clock.elapsed == 66) {
            MenuLayer* icon = flow.net_icon_layer.get();
            if (icon && icon->loaded() && layer_int(*icon, "get_scene_inout") == 2) icon->in();
            background_variant(flow, 3);
        } else if (clock.elapsed == 69) {
            return next(ctx);
        }
        return {};
    }

private:
    // The store event is tested first, so it overrides whatever mode is set. Mode 4 takes the
    // versus road only when linked; an unlinked one, like mode 2, goes straight to the level-up
    // chain.
    static std::string next(FlowContext& ctx) {
        if (ctx.store_event) return "event_result";
        if (ctx.mode == 1) return story_after_race_next(ctx, "race");
        if (ctx.mode == 3) return ghost_after_race_next(ctx);
        if (ctx.mode == 4 && ctx.versus_linked) return versus_after_race_next(ctx);
        return levelup_and_honor_next(ctx);
    }

    ScreenClock clock;
};

// "level_up": the car's class before and after.
class LevelUpScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        const int f = clock.elapsed;
        if (f == 0) {
            show_background(flow);
            const int now = ctx.selected_car()->level;
            // A negative level_before means no earlier level was noted; the movie then shows the
            // same class on both sides.
            const int before = ctx.level_before < 0 ? now : ctx.level_before;
            if (layer.load("DRIVE/levelup_and_honor/B021_09_LEVELUP00", 10)) {
                layer.set("set_level_old", car_class(before));
                layer.set("set_level_new", car_class(now));
                layer.set_text("level_old00", car_class_name(before));
                layer.set_text("level_new00", car_class_name(now));
            }
            std::fprintf(stderr, "flow: frame %d: level up (B021_9): %s -> %s\n", flow.frame,
                         car_class_text(before).c_str(), car_class_text(now).c_str());
        } else if (f == 1) {
            layer.in();
        } else if (close.open() && (f > 600 || key_pressed(in, FlowKey::gas))) {
            // Frames 0 and 1 are taken by the branches above, so gas cannot close the movie before
            // it was told to come in. Without gas it closes at frame 601.
            layer.out();
            close.start();
        }
        layer.tick();
        // A waiting title gets its own screen first; otherwise the chain is asked directly for
        // what follows the titles.
        if (close.due(25))
            return ctx.pending_title.empty() ? levelup_and_honor_after_titles(ctx) : std::string("get_title");
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    ScreenClock clock;
    CloseCount close;
    MenuLayer layer;
};

// "full_tune_popup": the one notice per card about the full-tune ticket.
class FullTunePopupScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        const int f = clock.elapsed;
        if (f == 0) {
            show_background(flow);
            std::vector<int32_t>& seen = ctx.card.confirmed_tutorials;
            // Noted on the first frame, and so before the run result writes the card; the search
            // keeps a second 26 out of the list.
            if (std::find(seen.begin(), seen.end(), kTutorialFullTune) == seen.end()) seen.push_back(kTutorialFullTune);
            if (layer.load("DRIVE/continue/CMN_MSG_COPYCAR00", 13)) {
                layer.set("net_ad_select00", 0.0);
                layer.set("msg_select00", 3.0);
                layer.set_text("text_ktcrd_msg00", msgdb("B111_6_0"));
                layer.set_text("text_ktcrd_msg01", msgdb("B111_6_1"));
            }
            std::fprintf(stderr, "flow: frame %d: full_tune_popup (B161_3, tutorial 26 confirmed now)\n", flow.frame);
        } else if (f == 2) {
            layer.in();
            // Counted down from frame 3 on, so an untouched notice shuts 600 ticks later, at frame
            // 602.
            countdown = 600;
        } else if (f >= 3 && close.open()) {
            if (countdown >= 1) --countdown;
            // Gas counts only once the movie reports that it is in. A movie that failed to load
            // could never report that, so it shuts the notice at once instead of holding the
            // player for the full countdown.
            if (key_pressed(in, FlowKey::gas) && layer_flag(layer, "get_scene_flag_in")) {
                menu_tone(kToneDecide);
                shut();
            } else if (countdown == 0 || !layer.loaded()) {
                shut();
            }
        }
        layer.tick();
        if (close.due(26)) {
            background_variant(flow, 0);
            // The name of the next screen is given here directly, not by one of the
            // levelup_and_honor deciders, so the chain has to be ended by hand first.
            levelup_and_honor_end(ctx);
            return "run_result";
        }
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    void shut() {
        layer.out();
        close.start();
    }

    ScreenClock clock;
    CloseCount close;
    int countdown = 0;
    MenuLayer layer;
};

// Splits trial_count into two phases: below it the notice is up and the value is its age in ticks,
// from it on the value counts the ticks since the notice was shut. It has to stay above the 612
// ticks after which the notice shuts by itself.
constexpr int kTrialNoticeShut = 1000;

// "run_result": the distance of the race counted onto the car's total, then the card is saved.
class RunResultScreen : public FlowScreen {
public:
    // Does the lasting work before the first tick: the copied car's play is taken off, then the
    // card is written and the result sent, so both come after the deduction. The count-up that
    // follows changes only this screen's own numbers, and cutting it short loses nothing.
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        to_count = std::max(ctx.race_distance, 0);
        total = ctx.result.odometer_before;
        if (FlowCar* car = ctx.card_car(); is_copied(car)) {
            // Stops at 0: 3 becomes 2, 1 becomes 0 and 0 stays 0. Going to -1 would turn the
            // copied car into an ordinary one.
            car->copied_car_plays = std::max(car->copied_car_plays, 1) - 1;
            std::fprintf(stderr, "flow: copied car: %d plays left\n", int(car->copied_car_plays));
        }
        card_write(ctx, "save play result");
        net_save_result(ctx);
        ctx.results_shown = false;
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        FlowContext& ctx = flow.context;
        // While the wait window holds the screen, the clock is not ticked either, so the timeline
        // below starts from frame 0 once the wait is over.
        if (!net_wait_window(ctx, ctx.mode == 3 ? 1 : 0)) return {};
        clock.tick(flow);
        const int f = clock.elapsed;
        const FlowCar& car = *ctx.selected_car();
        if (f == 0) {
            show_background(flow);
            if (header.load("DRIVE/CMN_HEADER02", 20)) {
                header.set_text("user_name00", car.driver.empty() ? ctx.card.driver : car.driver);
                set_title_text(header, "user_shogo00", car.title, " ");
                header.set_text("user_spec00", car.status);
            }
        } else if (f == 1) {
            if (result.load("DRIVE/continue/B111_01_RUNRESULT00", 10)) {
                // The turning car is opened only when the movie that displays it was loaded. The
                // aura is put out here and switched on at frame 13 if the car has one.
                if (view.open({&car}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
                    view.put(result, "cmn_car_dummy00.tga", false);
                alert(ctx);
                write_numbers();
                result.set("aura_display00", as::Value::boolean(false));
                for (const char* k : {"aura_color_r00", "aura_color_g00", "aura_color_b00", "aura_alpha00"})
                    result.set(k, 0.0);
            }
        } else if (f == 2) {
            header.set("out_anime_type", 0.0);
            result.set("class_select00", car_class(car.level));
            result.set("class_select01", car_class_step(car.level));
        } else if (f == 13) {
            if (aura_level(car.aura) != 0 && result.loaded()) {
                write_aura_globals(result, car.aura, 0);
                view.set_aura(0, car.aura);
            } else {
                for (const char* k : {"aura_display00", "aura_thunder_visible00", "aura_thunder_lv00"}) result.set(k, 0.0);
            }
            header.set("header_bg_color00", 0.0);
            header.in();
            result.in();
        }
        // The alpha is written anew on each tick from here on, unlike the other aura values, which
        // are set once at frame 13.
        if (f >= 14 && aura_level(car.aura) != 0 && result.loaded())
            result.set("aura_alpha00", aura_alpha_value(car.aura));
        // Runs before the closing test, so a gas press that finds nothing left to count closes the
        // screen on the same tick.
        if (f >= 28 && close.open()) count_up(key_pressed(in, FlowKey::gas));
        // Frame 313 closes the screen even in the middle of a count. At one unit per three ticks
        // from frame 28, about 95 units are counted by then; a longer distance is shown in full
        // only if the player presses gas.
        if (close.open() && (f >= 313 || close_asked)) {
            header.out();
            result.out();
            close.start();
        }
        if (f >= 2) view.tick();
        result.tick();
        header.tick();
        trial.tick();
        // Comes after the layer ticks, so the movies still advance on the tick that leaves and
        // while the trial notice holds the screen.
        return leave(flow, in);
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&result, &header, &trial}); }
    void offscreen() override { view.render(); }

    // The distance still to count and the car's total, digit by digit.
    void write_numbers() {
        // Digit 0 is the lowest. A total of 1234 gives tdstn_keta 3 (digits less one) and the
        // digits 4, 3, 2, 1, then zeros up to index 7. A total of 0 gives tdstn_keta 0.
        result.set("get_dstn_num", to_count);
        int digits = 1;
        for (int t = total; t >= 10; t /= 10) ++digits;
        result.set("tdstn_keta", total > 0 ? digits - 1 : 0);
        int t = std::max(total, 0);
        for (int i = 0; i < 8; ++i, t /= 10) result.set("total_dstn_num" + std::to_string(i), t % 10);
    }

private:
    // Every hundredth play offers a custom colour; from the 49th play on an earned, unchosen one is urged.
    void alert(const FlowContext& ctx) {
        // type is what the play count calls for and goes to the log; shown is what the movie
        // displays. At play 200 type is 2, but shown stays 0 for a car that has no custom colours.
        int type = 0, shown = 0;
        const FlowCar* car = ctx.card_car();
        if (car && ctx.card_in && !ctx.guest_play) {
            const int p = car->play_count;
            if (p >= 100 && p % 100 == 0) {
                type = 2;
                shown = car_without_custom_colour(car->player_car) ? 0 : 2;
            } else if (p % 100 >= 49 && car->earned_custom_color) {
                type = shown = 3;
            }
        }
        result.set("get_rr_alertmsg", shown);
        if (shown != 0) std::fprintf(stderr, "flow: run result B111_1 type %d (get_rr_alertmsg %d)\n", type, shown);
    }

    // Gas adds the whole rest at once; otherwise every third call moves one unit. With 5 to count
    // onto 1200, the third call shows 1201 with 4 left, gas then shows 1205 with 0 left, and the
    // next press asks to close.
    void count_up(bool gas) {
        if (to_count > 0) {
            // A total at the limit of its count (a card or server record) stays there.
            if (gas) {
                total = saturated_add(total, to_count);
                to_count = 0;
            } else if (++count_frames % 3 != 0) {
                return;
            } else {
                --to_count;
                total = saturated_add(total, 1);
            }
            write_numbers();
            menu_tone(34);
        } else if (gas) {
            close_asked = true;
        }
    }

    // After the close: the trial notice for a player without a card who was intruded on, then the road on.
    std::string leave(Flow& flow, const FlowInput& in) {
        FlowContext& ctx = flow.context;
        // Starts on the tick the screen would have left. While the notice is up, the early return
        // below keeps close.due from being called, so close.count rests at 26 and the screen
        // leaves as soon as the notice is done. The -1 test keeps the notice from starting twice.
        if (close.count == 26 && trial_count == -1 && !ctx.card_in && ctx.trial_intruded) {
            if (trial.load("DRIVE/cmn/CMN_MSG_TRIAL00", 5)) {
                trial.set("msg_select00", 18.0);
                trial.in();
            }
            std::fprintf(stderr, "flow: frame %d: NoticeAfterTrialIntrusion (B092_MSG 18)\n", flow.frame);
            trial_count = 0;
        }
        if (trial_count >= 0) {
            const int n = trial_count++;
            // Gas is taken from tick 13 on, and tick 612 shuts the notice without it. The jump to
            // 1000 makes this condition false afterwards, so out() is not repeated; the return
            // below then holds for the out-animation until the count reaches 1019.
            if (n < kTrialNoticeShut && (n >= 612 || (n >= 13 && key_pressed(in, FlowKey::gas)))) {
                trial.out();
                trial_count = kTrialNoticeShut;
            }
            if (trial_count <= kTrialNoticeShut + 18) return {};
        }
        if (!close.due(26)) return {};
        // The plays-left screen calls after_run_result itself when it ends, so a copied car takes
        // the same road one screen later.
        if (is_copied(ctx.card_car())) return "copycar_play";
        return after_run_result(ctx);
    }

    ScreenClock clock;
    CloseCount close;
    int trial_count = -1;
    int to_count = 0;
    int total = 0;
    int count_frames = 0;
    bool close_asked = false;
    MenuLayer header;
    MenuLayer result;
    MenuLayer trial;
    MenuCar3D view;
};

// "continue": another race (yes) or the end of the play (no), with a 10-second countdown.
class ContinueScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int f = clock.elapsed;
        if (f == 0) {
            show_background(flow);
            header.load(20);
        } else if (f == 1) {
            if (footer.load(20)) footer.set("out_anime_type", 1.0);
            question.load("DRIVE/continue/B111_02_CONTINUE_SEL00", 10);
        } else if (f == 2) {
            header.set("out_anime_type", 1.0);
        } else if (f == 3) {
            for (const char* k : {"get_rr_alertmsg", "get_yy_alertmsg", "ticket_popup00"}) question.set(k, 0.0);
        } else if (f == 4) {
            header.in(36, 0, 0);
            footer.set("footer_layout_sel00", 1.0);
            footer.set("footer_color00", 1.0);
            footer.set("key_select00", 1.0);
            footer.set("key_select01", 2.0);
            // The qualified call runs MenuLayer's own in() rather than anything MenuFooter
            // declares under that name.
            footer.MenuLayer::in();
            question.in();
        } else if (f == 6) {
            header.start_countdown(10);
        }
        if (decision < 0) choose(flow, in, f);
        question.tick();
        header.tick();
        footer.tick();
        // decided() sets decision to 0 within this same tick, so after_decision sees 0 on the
        // deciding tick and one more on each later one. From then on choose() is no longer called
        // and the answer is fixed.
        return decision >= 0 ? after_decision(flow, decision++) : std::string();
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&question, &header, &footer}); }

    bool pointer(FlowPointerMap& map) override {
        // Opens with the keys: choose() reads them from frame 7. The indexes 0 and 1 are the
        // values of choice, yes and no.
        if (decision < 0 && question.loaded() && clock.elapsed > 6) {
            map.current = choice;
            map.add(question, "scn00/mc_item00/item_bg_pack00", 0);
            map.add(question, "scn00/mc_item01/item_bg_pack00", 1);
            map.fit_row();
        }
        return true;
    }

private:
    // Keeps the movie's highlight and choice in step; 0 is yes, 1 is no.
    void select(int c) {
        question.set("sel_select00", c);
        choice = c;
    }

    void choose(Flow& flow, const FlowInput& in, int f) {
        bool decide = false;
        if (f >= 7) {
            const int before = choice;
            if (key_pressed(in, FlowKey::left)) select(0);
            if (key_pressed(in, FlowKey::right)) select(1);
            if (choice != before) menu_tone(kToneCursor);
            decide = key_pressed(in, FlowKey::gas);
        }
        // The time-out decides "no" on the second tick after the countdown reached 0.
        if (timeout >= 0 && !decide && ++timeout >= 2) {
            select(1);
            decide = true;
        }
        if (f >= 6 && timeout < 0 && header.tick_countdown()) timeout = 0;
        if (decide) decided(flow);
    }

    void decided(Flow& flow) {
        FlowContext& ctx = flow.context;
        menu_tone(kToneDecide);
        header.out();
        footer.out();
        question.out();
        const bool yes = choice == 0;
        std::fprintf(stderr, "flow: frame %d: continue %s\n", flow.frame, yes ? "yes" : "no");
        if (yes) {
            ctx.continue_race = true;
            // Counts continues by the car's place on the card, so guest cars and players without a
            // card are left out. The list grows on demand: car 2 with one entry present resizes it
            // to three, the new ones at 0, and then adds 1.
            if (ctx.card_in && !ctx.guest_car_in_use && ctx.car_index >= 0) {
                const size_t i = size_t(ctx.car_index);
                if (ctx.continues.size() <= i) ctx.continues.resize(i + 1, 0);
                ctx.continues[i] += 1;
            }
            // A finished versus (23) is marked as wanting another one. Outside mode 4, the waiting
            // states 2 and 3 are set again from the player's current choice on accepting
            // challenges.
            if (ctx.vs_presence == 23) {
                ctx.vs_presence = 24;
                std::fprintf(stderr, "flow: frame %d: continue: sync_id 24 (a versus again)\n", flow.frame);
            } else if (ctx.mode != 4 && (ctx.vs_presence == 2 || ctx.vs_presence == 3)) {
                ctx.vs_presence = ctx.accept_challenges ? 3 : 2;
                std::fprintf(stderr, "flow: frame %d: continue: sync_id %d (BattleSign %s)\n", flow.frame,
                             ctx.vs_presence, ctx.accept_challenges ? "accept" : "refuse");
            }
        }
        decision = 0;
    }

    std::string after_decision(Flow& flow, int count) {
        FlowContext& ctx = flow.context;
        // "No" waits 60 ticks for the movies to go out and drops a versus presence of 22 or 23.
        // Without a card there is nothing to save, so it goes to game over; an earned custom
        // colour comes before the saving.
        if (choice != 0) {
            if (count != 60) return {};
            if (ctx.vs_presence == 22 || ctx.vs_presence == 23) ctx.vs_presence = -1;
            if (!ctx.card_in) return "game_over";
            const FlowCar* car = ctx.card_car();
            if (car && car->earned_custom_color) return "custom_color";
            return "save_card";
        }
        if (count == 44) background_variant(flow, ctx.mode == 2 ? 2 : 1);
        if (count != 51) return {};
        // The finished race is cleared before any mode's selection screen starts, so its rank
        // cannot be taken for the next race's.
        ctx.race_done = false;
        ctx.race_rank = -1;
        switch (ctx.mode) {
        case 4: return "versus_wait";
        case 3: return "ghost_battle";
        case 2: return tutorial_confirmed(ctx, 1) ? "ta_course" : "ta_tutorial";
        default: return tutorial_confirmed(ctx, 0) ? "story_select" : "story_tutorial";
        }
    }

    ScreenClock clock;
    int decision = -1;
    int timeout = -1;
    int choice = 0;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer question;
};

// The names are the strings that the ticks return, so renaming one means changing its callers too.
// The factories build a new object, which is why the screens can rely on their member initialisers
// for a fresh start.
const FlowScreenRegistrar g_full_tune("full_tune_popup", [] { return std::make_unique<FullTunePopupScreen>(); });
const FlowScreenRegistrar g_post_race(kFlowPostRace, [] { return std::make_unique<PostRaceScreen>(); });
const FlowScreenRegistrar g_level_up("level_up", [] { return std::make_unique<LevelUpScreen>(); });
const FlowScreenRegistrar g_run_result("run_result", [] { return std::make_unique<RunResultScreen>(); });
const FlowScreenRegistrar g_continue("continue", [] { return std::make_unique<ContinueScreen>(); });

}  // namespace

std::string after_run_result(FlowContext& ctx) {
    FlowCar* car = ctx.card_car();
    // Tested before everything else: a car with 0 plays is to be replaced, so neither a custom
    // colour nor another race is offered for it. The entry flag is set after the reset, so that
    // the reset cannot undo it.
    if (car && car->copied_car_plays == 0) {
        std::fprintf(stderr, "flow: copied car out of plays: DeleteCopyCar\n");
        reset_new_car_block(ctx);
        ctx.new_car_entry[2] = true;  // the new car takes the copied car's place
        return "new_car";
    }
    // With an earned colour, play 149 goes to the colour choice, while play 200 falls through to
    // the steps below.
    if (car && ctx.card_in && !ctx.guest_play && car->earned_custom_color && car->play_count % 100 >= 49) {
        std::fprintf(stderr, "flow: no continue (B111_1_4): custom colour first\n");
        return "custom_color";
    }
    if (ctx.title_after_results) {
        std::fprintf(stderr, "flow: the results are saved: back to title\n");
        return "title_return";
    }
    if (versus_winner_stays(ctx)) return "versus_win_wait";
    return "continue";
}

}  // namespace vl
