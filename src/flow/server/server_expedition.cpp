/*
 * Runs the expedition for the selected car: loading its status and totals, the result shown at
 * card-in, the map of wanted cars, the scoring after a race and the choice of after-event
 * opponents. net_expedition_info has to come first in a session, because it sets the expedition id
 * without which the map, the race scoring and the after-event check do nothing. The card result
 * instead works from the announced schedule and the session's participation states. Race gains are
 * added to the session's totals here, on top of the counts the server gave.
 */
#include "flow/server/server_expedition.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "base/counts.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_events.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "flow/server/server_cars.h"
#include "net/answer_values.h"
#include "net/client.h"

namespace vl {

namespace {

constexpr int kExpeditionMode = 7;
// Bounds each index into the session's per-area arrays; areas run from 0 to 18.
constexpr int kAreas = 19;
constexpr int kSugorokuMax = 1048576;
// A row is an outcome and a column a roulette stop. Each row holds three values twice, so each has
// two of the six stops. The race uses row 0 for a loss and row 1 for a win.
constexpr int kMoves[7][6] = {
    {1, 2, 3, 1, 2, 3}, {2, 3, 4, 2, 3, 4}, {3, 4, 5, 3, 4, 5}, {4, 5, 6, 4, 5, 6},
    {1, 2, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}, {2, 3, 4, 2, 3, 4},
};

// Keeps the server's order and drops what exceeds kNetListMax.
std::vector<uint32_t> car_ids(const pb::Message& m, int32_t field) {
    std::vector<uint32_t> ids;
    for (uint64_t v : m.us(field)) {
        if (ids.size() >= kNetListMax) break;
        ids.push_back(uint32_t(v));
    }
    return ids;
}

bool contains(const std::vector<uint32_t>& list, uint32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

void load_participants(FlowContext& ctx, uint32_t id) {
    // Emptied first, so a failed request leaves nobody to meet in the after-event.
    ctx.expedition_participants.clear();
    const std::string query = "ghost_expedition_id=" + std::to_string(id) + "&place_id=" + net_place().id;
    pb::Message a;
    if (net::resource("ghost_expedition_participants", query, a, nullptr)) ctx.expedition_participants = car_ids(a, 2);
    std::fprintf(stderr, "flow: net: expedition %u after-event: %zu participants, %zu battled\n", id,
                 ctx.expedition_participants.size(), ctx.expedition_battled.size());
}

}  // namespace

bool net_expedition_info(FlowContext& ctx) {
    // Reset before the first return, so a session without server, card or expedition does not keep
    // the state of an earlier one.
    ctx.expedition_racing = false;
    ctx.expedition_id = 0;
    if (!net::enabled()) return false;
    // Pending answers (the card touch, a car entry) first: they bring the card and the car's server id.
    net_wait(ctx, true);
    const uint32_t car_id = net_car_id(ctx);
    if (!ctx.card_in || car_id == 0) return false;
    if (!system_info()) return false;
    const ExpeditionSchedule& e = event_schedule().expedition;
    if (e.id == 0) return false;
    ctx.expedition_id = int(e.id);
    ctx.expedition_against = e.against;
    pb::Writer w;
    w.u(1, e.id).u(2, car_id);
    pb::Message a;
    if (!net_call_ok("load_ghost_expedition_info", w, a)) {
        std::fprintf(stderr, "flow: net: load_ghost_expedition_info failed: the expedition stays hidden\n");
        return false;
    }
    // Limited while still 64 bits wide; narrowing first could turn a huge count into a negative
    // position.
    ctx.expedition_sugoroku = int(std::min<uint64_t>(a.u(2, 0), kSugorokuMax));
    ctx.expedition_score = net::answer_count(a.u(3, 0));
    ctx.expedition_shop = net::answer_count(a.u(4, 0));
    ctx.expedition_losses = net::answer_count(a.u(5, 0));
    ctx.expedition_rescued = net::answer_count(a.u(6, 0));
    const uint64_t now = event_now();
    // The start belongs to the race period, the end does not.
    ctx.expedition_racing = e.from <= now && now < e.to;
    ctx.expedition_battled = car_ids(a, 9);
    ctx.expedition_participants.clear();
    // Participants matter only in the after-event, phase 3; in other phases the list stays empty.
    if (net_expedition_phase() == 3) load_participants(ctx, e.id);
    std::fprintf(stderr,
                 "flow: net: expedition %u against %s: %s, score %d, sugoroku %d, shop %d, %d losses, rescued %d "
                 "(%zu rescuers) -> %s\n",
                 e.id, e.against.c_str(), ctx.expedition_racing ? "racing" : "not racing", ctx.expedition_score,
                 ctx.expedition_sugoroku, ctx.expedition_shop, ctx.expedition_losses, ctx.expedition_rescued,
                 a.ms(7).size(), ctx.expedition_racing ? "item 1 open" : "item 1 hidden");
    return ctx.expedition_racing;
}

bool net_expedition_card_result(FlowContext& ctx, ExpeditionCardResult& out) {
    out = ExpeditionCardResult();
    const int phase = net_expedition_phase();
    const uint32_t car_id = net_car_id(ctx);
    const ExpeditionSchedule& e = event_schedule().expedition;
    // Phase 2 is left out: while the expedition runs there is no result to show.
    if (car_id == 0 || phase == 0 || (phase != 1 && phase != 3 && phase != 4)) return false;
    const std::map<uint32_t, int>& states = server_session().expedition_state;
    const auto it = states.find(car_id);
    // Only a car whose stored state is 2 goes on; an unknown car counts as not having taken part.
    if (it == states.end() || it->second != 2) return false;
    out.after_event = phase == 3;
    out.from = e.from;
    out.to = e.to;
    out.after_to = e.after_to;
    out.against = e.against;
    const uint64_t now = event_now();
    // For the first 900 s after the end no result is requested. With the end at 10000, 10899 still
    // skips the request and 10900 makes it.
    const bool tally = now >= e.to && now < e.to + 900;
    if (!tally) {
        pb::Writer w;
        w.u(1, e.id).u(2, car_id);
        pb::Message a;
        if (net_call_ok("load_ghost_expedition_result", w, a)) {
            out.has_result = true;
            out.score = net::answer_count(a.u(2, 0));
            out.shop = net::answer_count(a.u(3, 0));
        }
    }
    std::fprintf(stderr, "flow: net: expedition %u: car %u participated, phase %d%s: B171_8 %d (score %d, shop %d), B171_9 %d\n",
                 e.id, car_id, phase, tally ? " (tally)" : "", int(out.has_result), out.score, out.shop,
                 int(out.after_event));
    // In phase 3 this is true even without a result, because the after-event alone is worth
    // showing.
    return out.has_result || out.after_event;
}

bool net_expedition_map(FlowContext& ctx) {
    // Cleared before any check, so a failed load leaves no wanted cars and -1, no path, in every
    // area.
    std::fill(std::begin(ctx.expedition_wanted), std::end(ctx.expedition_wanted), 0u);
    std::fill(std::begin(ctx.expedition_path), std::end(ctx.expedition_path), -1);
    const uint32_t car_id = net_car_id(ctx);
    if (!net::enabled() || ctx.expedition_id == 0 || car_id == 0) return false;
    net_wait(ctx, true);
    pb::Writer w;
    w.u(1, uint32_t(ctx.expedition_id)).u(2, car_id);
    pb::Message a;
    if (!net_call_ok("load_ghost_expedition_target_by_path", w, a)) {
        std::fprintf(stderr, "flow: net: load_ghost_expedition_target_by_path failed\n");
        return false;
    }
    const std::vector<pb::Message> areas = a.ms(2);
    size_t wanted = 0;
    for (const pb::Message& entry : areas) {
        const uint64_t area = entry.u(1, 0);
        // The area comes from the answer and indexes fixed arrays, so one out of range is skipped.
        if (area >= uint64_t(kAreas)) continue;
        // The first path given for an area stays; a repeated entry for the same area can still add
        // wanted ramps below.
        if (ctx.expedition_path[area] == -1) ctx.expedition_path[area] = int(int32_t(entry.u(2, 0)));
        for (const pb::Message& ramp : entry.ms(3)) {
            const uint64_t count = ramp.u(2, 0), number = ramp.u(1, 0);
            // Ramps are numbered 1 to 5 and become bits 0 to 4: number 3 sets the value 4. A ramp
            // with a count of 0 sets no bit.
            if (count == 0 || number < 1 || number > 5) continue;
            ctx.expedition_wanted[area] |= 1u << (number - 1);
            // This sum is only logged; the limit on each count keeps a huge one from distorting
            // it.
            wanted += size_t(std::min<uint64_t>(count, kNetListMax));
        }
    }
    std::fprintf(stderr, "flow: net: expedition %u map: %zu areas, %zu wanted cars\n", uint32_t(ctx.expedition_id),
                 areas.size(), wanted);
    return true;
}

// Prefers the server's path for the area, then the area's first listed path, then 0. The range
// test must precede the array access.
unsigned expedition_path_of(const FlowContext& ctx, int area) {
    if (area >= 0 && area < kAreas && ctx.expedition_path[area] >= 0) return unsigned(ctx.expedition_path[area]);
    const std::vector<int> paths = ghost_area_paths(area);
    return paths.empty() ? 0 : unsigned(paths.front());
}

// Finds the ramp with the highest first path that is not above `path`, without needing the ramps
// sorted by path. With first paths 0, 4 and 9, path 6 belongs to the second. The result is that
// ramp's place among the ramps of its area.
int expedition_ramp_index(int area, int path) {
    int g = -1;
    for (int i = 0; i < kGhostRamps; ++i) {
        const int first = ghost_ramp_first_path(i);
        if (first <= path && (g < 0 || first > ghost_ramp_first_path(g))) g = i;
    }
    // A path below every ramp, or one that belongs to another area, gives 0, the area's first
    // ramp.
    if (g < 0 || ghost_ramp_area(g) != area) return 0;
    int index = 0;
    for (int i = 0; i < g; ++i) index += ghost_ramp_area(i) == area ? 1 : 0;
    return index;
}

// Out-of-range arguments go to the nearest edge: row 9 reads row 6 and stop -1 reads stop 0.
int expedition_roulette_moves(int row, int stop) {
    return kMoves[std::clamp(row, 0, 6)][std::clamp(stop, 0, 5)];
}

void net_expedition_race(FlowContext& ctx) {
    if (ctx.expedition_race_applied || ctx.ghost_mode != kExpeditionMode || ctx.expedition_id == 0) return;
    // Set before any total changes, so a second call for the same race adds nothing.
    ctx.expedition_race_applied = true;
    // A win needs the goal reached, no retirement and a lead above zero; a lead of exactly 0 is a
    // loss.
    const bool won = ctx.race_goal && !ctx.race_retired && ctx.lead_first > 0;
    ctx.expedition_won = won;
    const bool wanted = won && ctx.pick.wanted != 0;
    ctx.expedition_against_wanted = wanted;
    // A win earns 1, and a wanted car adds its score up to 99: a score of 150 gives 1 + 99 = 100.
    // A loss earns 0.
    const int earned = (won ? 1 : 0) + (wanted ? std::min(ctx.pick.wanted_score, 99) : 0);
    ctx.expedition_earned = earned;
    // The totals are the server's: any count, which one more holds at its limit.
    count_add(ctx.expedition_score, earned);
    // Computed from the base and not from the present value, unlike the score, which grows in
    // place.
    ctx.expedition_shop = saturated_add(ctx.expedition_shop_base, earned);
    // Seeded with the clock's second, so the same second always gives the same stop.
    std::mt19937 roulette{uint32_t(event_now())};
    const int stop = int(roulette() % 6);
    ctx.expedition_roulette_stop = stop;
    // The wanted car's moves and the rescues are the server's: no more than the board has squares.
    const int moves = std::min(saturated_add(saturated_add(expedition_roulette_moves(won ? 1 : 0, stop),
                                                           wanted ? saturated_add(ctx.pick.wanted_moves, 1) : 0),
                                             ctx.expedition_rescued),
                               kSugorokuMax);
    // For example, a win with stop 2 gives 4 moves, a wanted car with 3 moves adds 3 + 1, and 2
    // rescued add 2: 10 in all. A loss still moves by row 0 and the rescues.
    ctx.expedition_moves = moves;
    count_add(ctx.expedition_sugoroku, moves);
    const std::string against = wanted ? " against wanted " + std::to_string(ctx.pick.wanted) : "";
    std::fprintf(stderr,
                 "flow: net: expedition %u: %s (lead %.0f mm)%s, earned %d -> score %d, shop %d; roulette stop %d -> "
                 "%d moves, sugoroku %d\n",
                 uint32_t(ctx.expedition_id), won ? "won" : "lost", double(ctx.lead_first), against.c_str(), earned,
                 ctx.expedition_score, ctx.expedition_shop, stop, moves, ctx.expedition_sugoroku);
}

bool net_expedition_afterevent_target(const FlowContext& ctx, uint32_t car_id) {
    if (ctx.expedition_id == 0 || !net::enabled() || !system_info()) return false;
    const ExpeditionSchedule& e = event_schedule().expedition;
    const uint64_t now = event_now();
    const uint32_t own = net_car_id(ctx);
    // The after-event window: the end of the expedition is inside it, after_to is not.
    if (e.id == 0 || now < e.to || now >= e.after_to) return false;
    // Id 0 on either side, the player's own car and a list of 20 cars already battled all rule the
    // target out.
    if (car_id == 0 || own == 0 || car_id == own || ctx.expedition_battled.size() >= 20) return false;
    // Both lists come from net_expedition_info, so they are as recent as its last run.
    return contains(ctx.expedition_participants, car_id) && !contains(ctx.expedition_battled, car_id);
}

}  // namespace vl
