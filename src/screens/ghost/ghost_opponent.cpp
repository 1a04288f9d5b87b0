// The versus opponent on the card-entry road: a ghost the server holds for the selected car, raced now or
// passed by.
#include <cmath>
#include <cstdio>
#include <memory>

#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_ghosts.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

// Asks whether to race the ghost held for the selected car and routes by the answer. enter looks
// the ghost up and fills the movie, tick opens the layers at frame 2, choose handles input until a
// decision falls, and tick returns the next screen some frames later. The cursor lives in the
// movie variable sel_select00, not in a member, so choose writes it there and choice reads it
// back. A negative decided_at means undecided; once it is set, input stops and the route delay
// runs.
constexpr int kRouteDelay = 40;
// 900 frames stand for the 15 seconds written to time_countdown00, 60 a second; change both
// together.
constexpr int kChoiceFrames = 900;

// "vs_opponent": race the opponent ghost (cursor 0) or not (1) within 15 seconds.
class VsOpponentScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        header.load(20);
        footer.load(20);
        has_opponent = net_opponent_ghost(ctx);
        if (!has_opponent) return;
        if (!main_layer.load("DRIVE/entry/B051_04_02_02_BATTLE_SEL00", 10)) return;
        const FlowGhostPick& p = ctx.pick;
        main_layer.set("sel_select00", 0.0);
        put_ghost_driver(main_layer, p);
        // A ramp that is not found gives a negative index, and the texts and icon of row 0 are
        // shown instead.
        const int index = ghost_ramp_index(p.ramp);
        const int r = index < 0 ? 0 : index;
        main_layer.set_text("area_name00", flow_ramp_text(r, 0));
        main_layer.set_text("course_name00", flow_ramp_text(r, 1));
        main_layer.set_text("ramp_name00", flow_ramp_text(r, 2));
        const int icon = ghost_area_flash_id(ghost_ramp_area(r));
        main_layer.set("course_icon_select00", icon < 0 ? 0 : icon);
        // Kept in a member because car_view is given its address; being declared before car_view,
        // it is also destroyed after it.
        opponent_car = ghost_shown_car(p, *ctx.selected_car());
        if (car_view.open({&opponent_car}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
            car_view.put(main_layer, "cmn_car_dummy00.tga", false);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        const bool first = clock.tick(flow);
        // With no opponent or no movie the screen skips itself: the first tick returns nothing and
        // the next one goes to data_check.
        if (!has_opponent || !main_layer.loaded()) return first ? std::string() : "data_check";
        const int elapsed = clock.elapsed;
        std::string next;
        if (elapsed == 2) {
            header.set("title_txt00", 2.0);
            header.set("sub_info00", 0.0);
            header.set("header_bg_color00", 0.0);
            header.set("header_color00", 0.0);
            header.set("header_layout_sel00", 1.0);
            footer.in(1, {1, 2});
            header.MenuLayer::in();
            main_layer.in();
            countdown = kChoiceFrames;
            countdown_paused = false;
            header.set("time_countdown00", 15);
        }
        // Input starts after frame 2 has filled the countdown; with the initial 0, choose would
        // take its first call for a time-out.
        if (elapsed >= 3 && decided_at < 0) choose(flow, in);
        if (decided_at >= 0 && elapsed - decided_at == kRouteDelay) {
            if (race) {
                FlowContext& ctx = flow.context;
                // Ghost mode 8 is what later gives the VS intro its scene type 5.
                ctx.mode = 3;
                ctx.ghost_mode = 8;
                ghost_menu_bgm();
                next = "ghost_rival";
            } else {
                next = "data_check";
            }
        }
        if (elapsed >= 1) car_view.tick();
        header.tick();
        footer.tick();
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer, &header, &footer}); }
    void offscreen() override { car_view.render(); }

    bool pointer(FlowPointerMap& map) override {
        if (decided_at >= 0) return true;
        return flow_pointer_script_items(map, main_layer);
    }

    // The cursor: 0 race the opponent, 1 do not.
    int choice() const {
        // A movie variable that is not a number counts as 0, since converting NaN to int is
        // undefined.
        const double v = main_layer.number("sel_select00");
        return std::isnan(v) ? 0 : static_cast<int>(v);
    }

private:
    void choose(Flow& flow, const FlowInput& in) {
        ghost_countdown_step(header, countdown, countdown_paused);
        const int before = choice();
        if (key_pressed(in, FlowKey::left))
            main_layer.set("sel_select00", 0.0);
        else if (key_pressed(in, FlowKey::right))
            main_layer.set("sel_select00", 1.0);
        if (choice() != before) menu_tone(kToneCursor);
        const bool gas = key_pressed(in, FlowKey::gas);
        if (!gas && countdown > 0) return;
        // Moves the cursor before the log and the exit, so the movie shows the same answer that
        // race gets. Gas pressed on the last frame still counts as the player's own choice.
        if (!gas && choice() == 0) main_layer.set("sel_select00", 1.0);  // the time-out passes the ghost by
        race = gas && choice() == 0;
        decided_at = clock.elapsed;
        menu_tone(kToneDecide);
        std::fprintf(stderr, "flow: frame %d: B051_4_2_2: %s%s\n", flow.frame, race ? "race the opponent ghost" : "no",
                     countdown <= 0 ? " (time up)" : "");
        header.out();
        footer.out();
        main_layer.out();
    }

    ScreenClock clock;
    bool has_opponent = false;
    bool race = false;
    int decided_at = -1;
    int countdown = 0;
    bool countdown_paused = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer main_layer;
    FlowCar opponent_car;
    MenuCar3D car_view;
};

const FlowScreenRegistrar kOpponent("vs_opponent", [] { return std::make_unique<VsOpponentScreen>(); });

}  // namespace

}  // namespace vl
