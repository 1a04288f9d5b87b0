// The expedition's race result (cars beaten, the wanted car's level and wins, the player's and the shop's
// scores, the beaten car turning in 3D) and the board roulette that hands over to the board.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

constexpr int kInLimit = 90;        // an in-animation that never reports done
constexpr int kOutLimit = 60;       // likewise for the out-animation
constexpr int kResultShown = 360;   // the result goes out by itself this long after it came in
constexpr int kRouletteIdle = 120;  // the roulette starts by itself after waiting this long
constexpr int kRouletteLimit = 600; // a roulette that never reports its result
constexpr int kRouletteShown = 180;
// A movie that never shows its waiting state still gets its roulette started after this.
constexpr int kRouletteStartLimit = 600;

// The wanted car's level shown from its win count.
int wanted_level(int wins) {
    if (wins >= 10) return 5;
    if (wins >= 4) return 4;
    return std::max(wins, 0);
}

// Appears only after a won race. When the race was lost or the movie did not load, the layer stays
// unloaded and the first tick passes on to the next screen. The 3D car is optional, and
// car_view_open guards each use of it after opening.
class ExpeditionResultScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }
    void offscreen() override {
        if (car_view_open) car_view.render();
    }

private:
    ScreenClock clock;
    int in_at = -1, out_at = -1;
    MenuLayer layer;
    FlowCar car;
    MenuCar3D car_view;
    bool car_view_open = false;
};

void ExpeditionResultScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    // Runs before the context's expedition fields are read, here and in the roulette's enter.
    net_expedition_race(ctx);
    if (!flow.background_shown) flow.background_in();
    if (!ctx.expedition_won) return;
    if (!layer.load("DRIVE/ghost_battle/B171_05_01_RESULT00", 10)) return;
    const FlowGhostPick& rival = ctx.pick;
    const int beaten = ctx.expedition_won ? 1 : 0;
    const int level = ctx.expedition_against_wanted ? wanted_level(rival.wanted_score) : 0;
    // The selector counts from 0, so one beaten car selects 0.
    layer.set("car_num_sel00", beaten - 1);
    layer.set("my_store_win_num00", std::min(ctx.expedition_score, 9999999));
    layer.set("store_all_win_num00", std::clamp(ctx.expedition_shop, 0, 9999999));
    layer.set("wanted_lv00", level);
    // Capped at 99, while the level above is taken from the uncapped count: 120 wins show as level
    // 5 with 99 wins. Against an ordinary car both are 0.
    layer.set("wanted_win_num00", ctx.expedition_against_wanted ? std::min(rival.wanted_score, 99) : 0);
    const std::string shop = net_place_name();
    layer.set_text("text_store00", shop);
    // Starts from a default car and takes over just the rival's model, tuning, level and aura.
    car = FlowCar();
    car.player_car = rival.player_car;
    car.tune_power = rival.tune_power;
    car.tune_handling = rival.tune_handling;
    car.level = rival.level;
    car.aura = rival.aura;
    // An empty model name or a failed open leaves the page without the turning car; the scores are
    // still shown.
    if (!car.player_car.empty() &&
        car_view.open({&car}, "data_jp/flash/MOTION/AroundCam02.MED", true, 1360, 768, 0)) {
        car_view_open = true;
        car_view.put(layer, "cmn_car_dummy14_00.tga", true);
    }
    std::fprintf(stderr, "flow: expedition result: %d beaten (%s), wanted level %d, score %d, shop %d \"%s\"\n", beaten,
                 car.player_car.c_str(), level, ctx.expedition_score, ctx.expedition_shop, shop.c_str());
}

std::string ExpeditionResultScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!layer.loaded()) return expedition_after_next(ctx, "ghost_expedition_result");
    clock.tick(flow);
    const int e = clock.elapsed;
    if (car_view_open) car_view.tick();
    // The helper gets in_at and out_at along with the limits and runs the page's in, hold and out;
    // the screen stays until it returns true.
    if (!shown_page_step(layer, in, e, in_at, out_at, kResultShown, kInLimit, kOutLimit)) return {};
    std::fprintf(stderr, "flow: frame %d: expedition result: out\n", flow.frame);
    return expedition_after_next(ctx, "ghost_expedition_result");
}

// Passes through stages, each opened by the one before: in_at, roulette_at, result_at, out_at.
// Each stage has a time limit, so a movie that stops reporting still lets the player reach the
// board. The movie plays the spin, while the moves are kept in the context.
class ExpeditionRouletteScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    ScreenClock clock;
    // -1 means not reached yet. The stages are tested in order within one tick, and each is set
    // once.
    int in_at = -1, anim_wait_since = -1, roulette_at = -1, roulette_result = -1, result_at = -1, out_at = -1;
    MenuLayer layer;
};

void ExpeditionRouletteScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    net_expedition_race(ctx);
    if (!flow.background_shown) flow.background_in();
    if (!layer.load("DRIVE/ghost_battle/B171_07_01_MSG_ROULETTE00", 10)) return;
    layer.set("msg_select00", ctx.expedition_won ? 1 : 0);
    layer.set("stop_pos00", ctx.expedition_roulette_stop);
    layer.set("wanted_num", ctx.expedition_against_wanted ? 1 : 0);
    // Holds the roulette still until tick sets this to 1; the stop position is already in the
    // movie by then.
    layer.set("roulette_start00", 0.0);
}

std::string ExpeditionRouletteScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    // Without the movie the board is skipped too: the flow goes to the trophy screen if a trophy
    // was gained, otherwise to the level-up and honor steps.
    if (!layer.loaded()) return ctx.result.trophies_gained >= 1 ? std::string("ghost_trophy") : levelup_and_honor_next(ctx);
    clock.tick(flow);
    const int e = clock.elapsed;
    if (e == 1) layer.in();
    if (in_at == -1 && e >= 1 && (layer_flag(layer, "get_scene_flag_in") || e >= kInLimit)) in_at = e;
    const int anim = layer_int(layer, "flg_Anime");
    // Nothing starts the roulette, gas included, in the first 10 counts after the page is in.
    if (in_at >= 0 && roulette_at == -1 && e - in_at >= 10) {
        // At 1 the roulette is taken as already started, so roulette_start00 is left alone.
        if (anim == 1) {
            roulette_at = e;
        } else if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            layer.set("roulette_start00", 1.0);
            roulette_at = e;
        } else if (anim == 2) {
            // Remembers when the waiting state was first seen, so the idle time runs from there
            // and not from in_at. Waiting first seen at e = 50 starts the roulette at e = 170.
            if (anim_wait_since == -1) anim_wait_since = e;
            if (e - anim_wait_since >= kRouletteIdle) {
                layer.set("roulette_start00", 1.0);
                roulette_at = e;
            }
        } else if (e - in_at >= 10 + kRouletteStartLimit) {
            layer.set("roulette_start00", 1.0);
            roulette_at = e;
        }
    }
    if (roulette_at >= 0 && roulette_result == -1) {
        const double r = layer.number("roulette_result00");
        // NaN and 0 both mean that the movie has no result yet.
        if (!std::isnan(r) && r != 0) {
            // Against the wanted car one is added: a reported 3 becomes 4. The sum ends this stage
            // and goes to the log; it is not written back to the context.
            roulette_result = int(r) + (ctx.expedition_against_wanted ? 1 : 0);
            result_at = e;
            std::fprintf(stderr, "flow: frame %d: expedition roulette: %d (the port's moves %d, stop %d)\n",
                         flow.frame, roulette_result,
                         expedition_roulette_moves(ctx.expedition_won ? 1 : 0, ctx.expedition_roulette_stop),
                         ctx.expedition_roulette_stop);
        } else if (e - roulette_at >= kRouletteLimit) {
            // Any value other than -1 ends the stage, so 0 lets the screen go on to its
            // out-animation without a result.
            roulette_result = 0;
            result_at = e;
            std::fprintf(stderr, "flow: frame %d: expedition roulette: no roulette_result00\n", flow.frame);
        }
    }
    // The result stays up for at least 20 counts before gas can close it, and closes by itself at
    // 180.
    if (result_at >= 0 && out_at == -1 && e - result_at >= 20) {
        if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            out_at = e;
        } else if (e - result_at >= kRouletteShown) {
            out_at = e;
        }
        if (out_at >= 0) layer.out();
    }
    // Waiting for e > out_at gives the movie at least one tick after out() before its out flag is
    // read.
    if (out_at >= 0 && e > out_at && (layer_flag(layer, "get_scene_flag_out") || e - out_at >= kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: expedition roulette: out, %d moves, sugoroku %d\n", flow.frame,
                     ctx.expedition_moves, ctx.expedition_sugoroku);
        return "ghost_expedition_sugoroku";
    }
    // Comes last, so the values set above are in the movie before it advances.
    layer.tick();
    return {};
}

const FlowScreenRegistrar kResult("ghost_expedition_result", [] { return std::make_unique<ExpeditionResultScreen>(); });
const FlowScreenRegistrar kRoulette("ghost_expedition_roulette",
                                    [] { return std::make_unique<ExpeditionRouletteScreen>(); });

}  // namespace

}  // namespace vl
