/*
 * Turns the server's one target for a competition period or a Koshien round into the session's
 * opponent. Both public calls run the same function, which asks for the target, builds a pick from
 * its car record, tries to add the recorded trail and only then replaces the session's pick. A
 * missing, refused or unstored trail is no failure: the pick is set with an empty ghost path.
 */
#include "flow/server/server_event_targets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_events.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_koshien.h"
#include "flow/server/server_session.h"
#include "net/client.h"
#include "net/trail_bytes.h"

namespace vl {

namespace {

enum class EventKind { competition, koshien };

// The index comes from an answer, so one outside the table gives null and the caller keeps the
// ramp it has.
const std::string* ramp_at(uint64_t index) {
    const std::vector<std::string>& ramps = flow_ghost_ramps();
    return index < ramps.size() ? &ramps[size_t(index)] : nullptr;
}

bool fetch_target(FlowContext& ctx, EventKind kind) {
    const bool koshien = kind == EventKind::koshien;
    const uint32_t id = uint32_t(koshien ? ctx.koshien_id : ctx.competition_id);
    if (!net::enabled() || id == 0) return false;
    net_wait(ctx, true);
    std::string query;
    if (koshien) {
        ctx.koshien_result_seen = false;
        net_koshien_ranking(ctx, ctx.koshien_record);
        // The server counts rounds from 0: round 1 is sent as round_id 0. Only round 3 is asked
        // for by region.
        query = "koshien_id=" + std::to_string(id) + "&round_id=" + std::to_string(ctx.koshien_round - 1) +
                "&koshien_period_id=" + std::to_string(uint32_t(ctx.koshien_period));
        if (ctx.koshien_round == 3) query += "&region_id=" + std::to_string(net_place().region_id);
    } else {
        query = "competition_id=" + std::to_string(id) + "&period_id=" + std::to_string(uint32_t(ctx.competition_period));
    }
    pb::Message answer;
    // An answer without field 3 names no target. Returning here leaves the previous pick
    // untouched.
    if (!net::resource(koshien ? "ghost_koshien_target" : "ghost_competition_target", query, answer, nullptr) ||
        !answer.has(3)) {
        if (koshien) std::fprintf(stderr, "flow: net: ghost_koshien_target: no target\n");
        return false;
    }
    const pb::Message target = answer.m(3);
    const NetGhost g = ghost_from(target);
    // Without a ramp field a competition falls back to ramp 0, while the Koshien's -1 keeps the
    // ramp that ghost_pick_of gave.
    int64_t ramp_index = target.has(3) ? int64_t(target.u(3, 0)) : (koshien ? -1 : 0);
    FlowGhostPick pick = ghost_pick_of(g);
    if (ramp_index >= 0)
        if (const std::string* ramp = ramp_at(uint64_t(ramp_index))) pick.ramp = *ramp;
    // The trail id beside the target wins over the one inside it; 0 when neither is present.
    const uint64_t trail_id = answer.has(4) ? answer.u(4, 0) : target.u(7, 0);
    size_t sampling = 0;
    // Trail id 0 means no trail for the Koshien, but a competition asks the server even then.
    if (!koshien || trail_id != 0) {
        pb::Message trail;
        const std::string trail_query = "car_id=" + std::to_string(g.car_id) + "&trail_id=" + std::to_string(trail_id);
        if (net::resource("ghost_trail", trail_query, trail, nullptr)) {
            const std::string bytes = net::unpack_trail(trail.s(6));
            const std::string* ramp = trail.has(3) ? ramp_at(trail.u(3, 0)) : nullptr;
            const std::string name = (koshien ? "net_koshien" : "net_ocm") + std::to_string(id) + "_trail" +
                                     std::to_string(trail_id) + ".sampling";
            // The recording is checked against the ramp it names itself, or the target's ramp when
            // it names none. Null means accepted.
            const char* why = net::trail_refusal(bytes, ramp ? *ramp : pick.ramp);
            // An empty trail that is refused is not logged.
            if (why && !bytes.empty()) std::fprintf(stderr, "flow: net: %s: trail refused (%s)\n", name.c_str(), why);
            // The trail's ramp is taken over only together with an accepted recording, so the pick
            // never combines a refused trail's ramp with the target's car.
            if (!why) {
                if (ramp) {
                    pick.ramp = *ramp;
                    ramp_index = int64_t(trail.u(3, 0));
                }
                pick.ghost_path = store_ghost_trail(ctx, name, bytes);
                // The size counts only when the file was stored; an empty path means there is no
                // sampling, whatever was received.
                if (!pick.ghost_path.empty()) sampling = bytes.size();
            }
        }
    }
    // Must come after the trail, which may have changed the ramp the stage is derived from.
    pick.stage = flow_ghost_target_stage(pick.ramp);
    ctx.pick = pick;
    // The event has a single opponent, so choices from an earlier list are dropped.
    ctx.picks.clear();
    if (koshien) ctx.koshien_target_shop = net_text(answer.m(9), 2);  // the target's shop (its text field)
    const std::string last = !pick.ghost_path.empty() ? std::to_string(sampling) + " bytes" : "no sampling (the DLL's target)";
    if (koshien) {
        std::fprintf(stderr, "flow: net: koshien %u round %d target: car %u %s \"%s\" from %s, trail %llu: %s\n", id,
                     ctx.koshien_round, pick.car_id, pick.player_car.c_str(), pick.driver.c_str(), pick.ramp.c_str(),
                     (unsigned long long)trail_id, last.c_str());
    } else {
        // -1 stands for a target that names no path.
        ctx.competition_path = target.has(8) ? int(int32_t(target.u(8, 0))) : -1;
        std::fprintf(stderr,
                     "flow: net: competition %u ghost: car %u %s \"%s\" P%d H%d from %s (ramp %d, path %llu), trail %llu: %s\n",
                     id, pick.car_id, pick.player_car.c_str(), pick.driver.c_str(), pick.tune_power, pick.tune_handling,
                     pick.ramp.c_str(), int(ramp_index), (unsigned long long)target.u(8, 0),
                     (unsigned long long)trail_id, last.c_str());
    }
    return true;
}

}  // namespace

NetGhost ghost_from(const pb::Message& target) { return net_ghost_from_car(target.m(1)); }

bool net_competition_target(FlowContext& ctx) { return fetch_target(ctx, EventKind::competition); }

bool net_koshien_target(FlowContext& ctx) { return fetch_target(ctx, EventKind::koshien); }

}  // namespace vl
