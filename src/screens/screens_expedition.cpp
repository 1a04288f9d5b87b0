#include "screens/screens_expedition.h"

#include "flow/card_in.h"
#include "flow/menu_session.h"
#include "flow/server_expedition.h"
#include "flow/server_ghosts.h"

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

std::string expedition_after_next(FlowContext& ctx, const std::string& current) {
    net_expedition_race(ctx);
    int from = 0;
    for (int i = 0; i < kOrderCount; ++i)
        if (current == kOrder[i]) from = i + 1;
    for (int i = from; i < kOrderCount; ++i)
        if (due(ctx, i)) return kOrder[i];
    // After the roulette itself: the board takes over from the roulette again. The inheritance of an
    // earlier event's points is reached by its own screen's name, not from here.
    return kRoulette;
}

}  // namespace vl
