/*
 * Reads the race's outcome and crown fields from the context without changing them.
 */
#include "flow/server/crown_queries.h"

namespace vl {

bool net_crown_acquired(const FlowContext& ctx) {
    return ctx.crown_race && ctx.crown_locked && ctx.race_goal && !ctx.race_retired && !ctx.race_time_up &&
           ctx.race_rank == 0;
}

bool net_crown_all(const FlowContext& ctx) {
    if (!ctx.crown_race) return false;
    uint32_t held = ctx.crowns_held;
    // The range keeps the shift inside 32 bits; other values add nothing.
    if (ctx.pick.crown >= 0 && ctx.pick.crown <= 18) held |= 1u << ctx.pick.crown;
    return (held & kCrownAreas) == kCrownAreas;
}

}  // namespace vl
