// The event challenge: before a competition or Koshien race the server's target car is shown (driver,
// title, class, ramp, logo and the car turning in 3D) and the player takes the challenge or declines it
// within 30 seconds. One screen serves "ghost_ocm_challenge" and "ghost_koshien_challenge"; the ghost-list
// kind decides which event it shows.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/msgdb.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/events/competition.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

constexpr int kKoshienKind = 6;
// Counted in ticks of choose: 1800 frames against the 30 that bring_in puts on the header's clock
// makes 60 frames to a second.
constexpr int kDecideFrames = 1800;
constexpr int kLeaveFrames = 40;
constexpr const char* kCarMotion = "data_jp/flash/MOTION/AroundCam01.MED";

class GhostOcmChallengeScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        const FlowContext& ctx = flow.context;
        // Copied once here because tick clears ctx.ghost_mode on a declined challenge, while the
        // title and the log line still depend on the kind the screen was entered with.
        koshien = ctx.ghost_mode == kKoshienKind;
        header.load(20);
        footer.load(20);
        const char* movie = koshien ? "DRIVE/ghost_battle/B175_02_02_CHALLENGE_SEL00"
                                    : "DRIVE/ghost_battle/B074_03_02_CHALLENGE_SEL00";
        // Without the movie the rest of the setup is skipped: the car view stays unopened and aura
        // stays 0, so tick writes no aura alpha.
        if (!main_layer.load(movie, 10)) return;
        const FlowGhostPick& pick = ctx.pick;
        const int index = ghost_ramp_index(pick.ramp);
        const int row = index < 0 ? 0 : index;
        main_layer.set("sel_select00", 0.0);
        if (koshien) {
            main_layer.set("plate_type00", 1.0);
            main_layer.set("username_bg_select00", 0.0);
            const int icon = ghost_area_flash_id(ghost_ramp_area(row));
            main_layer.set("course_icon_select00", icon < 0 ? 0 : icon);
            main_layer.set_text("shop_name00", ctx.koshien_target_shop);
            main_layer.set_text("ctg_rival_store00", ctx.koshien_target_shop);
        } else {
            main_layer.set("mode_select00", 0.0);
            // A start time of 0 counts as not known, and the date line then keeps whatever the
            // movie itself holds.
            if (ctx.competition_cycle_start != 0) {
                const JstTime t = jst_time(ctx.competition_cycle_start);
                main_layer.set_text("sub_txt00",
                                    msgdb("B074_4_6", {std::to_string(t.year), std::to_string(t.month),
                                                       std::to_string(t.day), std::to_string(t.hour),
                                                       minutes_text(t.minute)}));
            }
        }
        put_ghost_driver(main_layer, pick);
        // Every row's own ramp name, as the rival screen shows it (row 0 also for a ramp the table lacks).
        main_layer.set_text("ramp_name00", flow_ramp_text(row, 2));
        // Needs a selected car, since the pointer is dereferenced here.
        car = ghost_shown_car(pick, *ctx.selected_car());
        if (car_view.open({&car}, kCarMotion, true, 1360, 768, 0)) car_view.put(main_layer, "cmn_car_dummy00.tga", false);
        write_aura_globals(main_layer, pick.aura, 0);
        car_view.set_aura(0, pick.aura);
        aura = pick.aura;
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        FlowContext& ctx = flow.context;
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        // bring_in has to run before the first choose: countdown starts at 0, which choose would
        // take for time up and decide at once.
        if (elapsed == 2) bring_in(ctx);
        if (elapsed >= 3 && decided_at < 0) choose(flow, in);
        // The out animations get 40 frames: a decision at frame 100 leaves at frame 140. The left
        // flag makes the next screen's name go out in one tick, with an empty string from then on.
        if (decided_at >= 0 && elapsed - decided_at >= kLeaveFrames && !left) {
            left = true;
            // Choice 0 takes the challenge and keeps ghost_mode for the rival screen; any other
            // value declines it and clears the mode before going back to the battle menu.
            if (choice != 0) {
                ctx.ghost_mode = 0;
                next = "ghost_battle";
            } else {
                next = "ghost_rival";
            }
        }
        if (elapsed > 0) car_view.tick();
        if (main_layer.loaded() && aura_level(aura) != 0) main_layer.set("aura_alpha00", aura_alpha_value(aura));
        header.tick();
        footer.tick();
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer, &header, &footer}); }
    void offscreen() override { car_view.render(); }

    bool pointer(FlowPointerMap& map) override {
        // Once decided, no targets are added to the map, so a pointer cannot move the selection
        // during the out animation.
        if (decided_at >= 0) return true;
        return flow_pointer_script_items(map, main_layer);
    }

private:
    void bring_in(const FlowContext& ctx) {
        // The competition has title 63. Koshien goes by round: 4 gives 80, 3 gives 79, and every
        // other round gives 78.
        const int title = !koshien ? 63 : ctx.koshien_round == 4 ? 80 : ctx.koshien_round == 3 ? 79 : 78;
        header.set("header_bg_color00", 0.0);
        header.set("header_color00", 2.0);
        header.set("title_txt00", title);
        footer.in(4, {1, 2});
        // Naming MenuLayer picks the base class's in, so the colours and title set by hand above
        // are the ones in use.
        header.MenuLayer::in();
        main_layer.in();
        countdown = kDecideFrames;
        countdown_paused = false;
        header.set("time_countdown00", 30.0);
    }

    void choose(Flow& flow, const FlowInput& in) {
        // Stepped before the input is looked at, so the frame that brings the countdown to 0 is
        // also the frame that decides.
        ghost_countdown_step(header, countdown, countdown_paused);
        const bool left_key = key_pressed(in, FlowKey::left);
        // Left wins when both keys arrive in the same frame.
        if (left_key || key_pressed(in, FlowKey::right)) {
            const double before = main_layer.number("sel_select00");
            main_layer.call(left_key ? "Click_Handle_L" : "Click_Handle_R");
            const double after = main_layer.number("sel_select00");
            // The movie owns the selection, so the tone sounds when its value really changed: 0 to
            // 1 does, 0 to 0 at the end of the row does not. NaN compares unequal to itself, hence
            // the extra test for a movie without the variable.
            if (before != after && !(std::isnan(before) && std::isnan(after))) menu_tone(kToneCursor);
        }
        const bool gas = key_pressed(in, FlowKey::gas);
        if (gas) {
            const as::Value answer = main_layer.call("Click_Accel");
            // The movie's answer of 1 governs the tone alone; gas decides below whatever was
            // answered.
            if (answer.type != as::kUndefined && as::to_number(answer) == 1.0) menu_tone(kToneDecide);
        }
        if (!gas && countdown != 0) return;
        decided_at = clock.elapsed;
        // Read after Click_Accel, so a change the movie makes on gas still counts. A selection
        // that is not a number becomes 0, which takes the challenge.
        const double sel = main_layer.number("sel_select00");
        choice = std::isnan(sel) ? 0 : static_cast<int>(sel);
        std::fprintf(stderr, "flow: frame %d: %s: %s%s\n", flow.frame, koshien ? "B175_2_2" : "B074_3_2",
                     choice != 0 ? "no challenge" : "challenge", countdown <= 0 ? " (time up)" : "");
        header.out();
        footer.out();
        main_layer.out();
    }

    ScreenClock clock;
    bool koshien = false;
    bool left = false;
    // Value of clock.elapsed at the decision, -1 until then; it stops further input and times the
    // exit.
    int decided_at = -1;
    int choice = 0;
    int aura = 0;
    int countdown = 0;
    bool countdown_paused = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer main_layer;
    FlowCar car;
    MenuCar3D car_view;
};

const FlowScreenRegistrar kOcm("ghost_ocm_challenge", [] { return std::make_unique<GhostOcmChallengeScreen>(); });
const FlowScreenRegistrar kKoshien("ghost_koshien_challenge", [] { return std::make_unique<GhostOcmChallengeScreen>(); });

}  // namespace

}  // namespace vl
