#include "screens/events/expedition.h"

#include "flow/card/card_in.h"
#include "flow/driver/flow_input.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_ghosts.h"
#include "screens/screen_kit.h"
#include "screens/events/sugoroku.h"

namespace vl {

namespace {

constexpr const char* kRoulette = "ghost_expedition_roulette";

// The post-race expedition screens in the order they run; the roulette is always due.
constexpr const char* kOrder[] = {
    "expedition_wanted_tutorial2", "ghost_expedition_result", "expedition_wanted_submit",
    "expedition_winner_list",      "expedition_reward_tutorial", kRoulette,
};
constexpr int kOrderCount = static_cast<int>(sizeof(kOrder) / sizeof(kOrder[0]));

bool due(const FlowContext& ctx, int index) {
    switch (index) {
        case 0: return !tutorial_confirmed(ctx, 38);
        case 1: return ctx.expedition_won;
        // A beaten wanted car hands over its hostage only when the poster names one.
        case 2: return ctx.expedition_against_wanted && !ctx.pick.wanted_car.driver.empty();
        case 3: return ctx.expedition_won;
        case 4: return !tutorial_confirmed(ctx, 39);
        default: return true;
    }
}

}  // namespace

ExpeditionCardResult& expedition_card_result_info() {
    static ExpeditionCardResult info;
    return info;
}

std::string car_data_check_next(FlowContext& ctx) {
    if (net_expedition_card_result(ctx, expedition_card_result_info())) return "expedition_card_result";
    if (net_has_opponent_ghost(ctx)) return "vs_opponent";
    if (net_has_challenger(ctx)) return "receive_stamp";
    return "data_check";
}

bool expedition_inherit_due(FlowContext& ctx) {
    if (ctx.expedition_inherited) return false;
    // Board points from before this race: the car already walks this board.
    if (ctx.expedition_sugoroku > ctx.expedition_moves) return false;
    const FlowCar* car = ctx.card_car();
    auto owned = [car](int category, int id) { return car && car->has_item(category, id); };
    return sugoroku::inherit(owned, ctx.expedition_id, sugoroku::country_index(ctx.expedition_against)).points >= 1;
}

std::string expedition_after_next(FlowContext& ctx, const std::string& current) {
    net_expedition_race(ctx);
    int from = 0;
    for (int i = 0; i < kOrderCount; ++i)
        if (current == kOrder[i]) from = i + 1;
    for (int i = from; i < kOrderCount; ++i) {
        if (!due(ctx, i)) continue;
        // The carry-over of an older board comes right before the roulette (the inherit screen then names
        // the roulette itself), so the board's first walk starts from the inherited points.
        if (i == kOrderCount - 1 && expedition_inherit_due(ctx)) return "ghost_expedition_inherit";
        return kOrder[i];
    }
    return expedition_inherit_due(ctx) ? "ghost_expedition_inherit" : kRoulette;
}

bool shown_page_step(MenuLayer& layer, const FlowInput& in, int e, int& in_at, int& out_at, int shown,
                     int in_limit, int out_limit) {
    if (e == 1) layer.in();
    if (in_at == -1) {
        if (layer_flag(layer, "get_scene_flag_in")) in_at = e;
        if (in_at == -1 && e < in_limit) {
            layer.tick();
            return false;
        }
    }
    if (out_at == -1) {
        const int shown_from = in_at >= 0 ? in_at : 0;
        if (e >= 30 && key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            out_at = e;
        } else if (e >= 30 && e - shown_from >= shown) {
            out_at = e;
        }
        if (out_at == -1) {
            layer.tick();
            return false;
        }
        layer.out();
    }
    if (layer_flag(layer, "get_scene_flag_out") || e - out_at >= out_limit) return true;
    layer.tick();
    return false;
}

}  // namespace vl
