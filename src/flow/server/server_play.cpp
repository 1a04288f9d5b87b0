/*
 * Prepares and starts a menu race on the server side. net_prepare_play resets the time-attack
 * ranking and asks for what the chosen mode needs, and net_start_play clears the stamp state of
 * the last race, extends the user session and asks for the ghost-battle info. The requests go
 * through net_submit, so neither function waits for the replies it queues. Their answer steps run
 * later on the menu thread, when the selection may have changed, so they work with the car id or
 * index captured at submission.
 */
#include "flow/server/server_play.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "flow/driver/flow_race.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_crowns.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/client.h"
#include "net/exchange_entry.h"
#include "net/ta_record.h"

namespace vl {

namespace {

constexpr int kGhostBattle = 3, kTimeAttack = 2, kExpedition = 7;
constexpr unsigned kGhostSession = 900, kPlaySession = 600;

// Shared between a request's work step and its answer step. Both outlive the function that queued
// them, hence the shared_ptr at each use; `ok` stays false until the call succeeds.
struct Reply {
    bool ok = false;
    pb::Message answer;
};


// The reply is only logged, so a refused lock does not stop the race.
void lock_wanted(uint32_t wanted) {
    pb::Writer w;
    w.u(1, wanted).u(3, 36000);
    auto reply = std::make_shared<Reply>();
    net_submit(
        "lock_wanted", [w, reply] { reply->ok = net_call_ok("lock_wanted", w, reply->answer); },
        [wanted, reply](FlowContext&) {
            std::fprintf(stderr, "flow: net: lock_wanted %u: %s\n", wanted, reply->ok ? "locked" : "response error");
        });
}

void apply_ta_record(FlowContext& ctx, const Reply& reply, const std::string& course, int course_id, int model,
                     int car_index) {
    NetTaRecord record;
    // Decodes into a local first, so a failed answer leaves the ranking as net_prepare_play reset
    // it.
    if (!reply.ok || !net::decode_ta_record(reply.answer, record)) {
        std::fprintf(stderr, "flow: net: load_time_attack_record failed: the card's ranking\n");
        return;
    }
    const pb::Message& a = reply.answer;
    NetTaRecord& ta = net_ta();
    ta = std::move(record);
    ta.loaded = true;
    ta.course = course;
    std::fprintf(stderr, "flow: net: time attack %s (course %d, model %d): %zu national, %zu model, best %d ms\n",
                 course.c_str(), course_id, model, ta.national.size(), ta.model.size(), ta.values[0]);
    // The ranking above is stored in any case. The card's own record is touched only if the
    // captured index still fits and answer field 4 is not 0.
    if (car_index < 0 || car_index >= static_cast<int>(ctx.card.cars.size()) || a.u(4, 0) == 0) return;
    FlowCar& car = ctx.card.cars[car_index];
    FlowTaRecord server;
    server.time = ta.values[0];
    // Value 0 is the total time and values 1 to 7 are the sections.
    for (int i = 0; i < 7; ++i) server.sections[i] = ta.values[1 + i];
    server.tune_power = car.tune_power;
    server.tune_handling = car.tune_handling;
    server.morning = true;
    bool found = false;
    for (auto& [key, rec] : car.time_attack) {
        if (key != course) continue;
        found = true;
        // The server's record replaces an empty or slower one: 200000 ms on the card gives way to
        // 195000 ms, while an equal or faster time stays.
        if (rec.time == 0 || rec.time > server.time) rec = server;
    }
    if (!found) car.time_attack.emplace_back(course, server);
    std::fprintf(stderr, "flow: net: time attack record %s: %d ms\n", course.c_str(), server.time);
}

void load_ta_record(const FlowContext& ctx, uint32_t id, const FlowCar& car) {
    const int course_id = ta_course_id(ctx.ta_course);
    int model = 0, visual = 0;
    // An unknown course or a car without server ids sends nothing, and the ranking stays empty.
    if (course_id < 0 || !net_car_ids(car.player_car, model, visual)) return;
    pb::Writer w;
    w.u(1, id).u(2, static_cast<uint32_t>(model)).u(3, static_cast<uint64_t>(course_id));
    auto reply = std::make_shared<Reply>();
    const std::string course = ctx.ta_course;
    const int car_index = ctx.car_index;
    net_submit(
        "load_time_attack_record",
        [w, reply] { reply->ok = net_call_ok("load_time_attack_record", w, reply->answer); },
        [reply, course, course_id, model, car_index](FlowContext& c) {
            apply_ta_record(c, *reply, course, course_id, model, car_index);
        });
}

void apply_battle_info(FlowContext& ctx, const Reply& reply, uint32_t id) {
    net::BattleInfo info;
    if (!reply.ok || !net::decode_battle_info(reply.answer, info)) return;
    fill_target_table(id, reply.answer);
    ctx.challengers = static_cast<int>(info.challengers.size());
    // The list is replaced, not extended, so a repeated answer does not double the challengers.
    ctx.challenger_stamps.clear();
    for (const auto& [car, value] : info.challengers) ctx.challenger_stamps.emplace_back(car, static_cast<int>(value));
    std::string list;
    for (const auto& [car, value] : info.challengers) list += " " + std::to_string(car) + ":" + std::to_string(value);
    FlowCar* car = ctx.car_index >= 0 && ctx.car_index < static_cast<int>(ctx.card.cars.size())
                       ? &ctx.card.cars[ctx.car_index]
                       : nullptr;
    // The sheets belong to the car that was asked about. If another car is selected by now,
    // writing them would overwrite that car's stamps.
    if (car && static_cast<uint32_t>(net_selected_car_id(ctx)) == id && info.has_sheets) {
        car->stamp_sheet_count = info.sheets;
        car->stamp_sheet = info.stamps;
    }
    std::fprintf(stderr, "flow: net: ghost battle info: %d challenger(s)%s\n", ctx.challengers, list.c_str());
}

}  // namespace

void net_prepare_play(FlowContext& ctx) {
    if (!net::enabled() || !ctx.card_in) return;
    // Otherwise the ranking of an earlier course would remain while the new one is on its way, or
    // for good if it fails.
    net_ta() = NetTaRecord{};
    const FlowCar* car = ctx.card_car();
    const uint32_t id = static_cast<uint32_t>(net_selected_car_id(ctx));
    if (ctx.mode == kGhostBattle && car && id != 0) {
        // The flag says that the crown was already prepared for this race. It is used up here, so
        // the next race prepares again.
        if (!ctx.crown_prepared) net_crown_prepare_for(ctx, id);
        ctx.crown_prepared = false;
    }
    if (ctx.mode == kGhostBattle && ctx.ghost_mode == kExpedition) {
        if (ctx.pick.wanted == 0) return;
        lock_wanted(ctx.pick.wanted);
    }
    if (ctx.mode == kTimeAttack && car && id != 0) load_ta_record(ctx, id, *car);
}

void net_start_play(FlowContext& ctx) {
    // Cleared before the server check, so a race without a server or card also starts with empty
    // stamp lists.
    ctx.stamp_targets = 0;
    ctx.stamp_rewards.clear();
    ctx.stamp_senders.clear();
    ctx.challenger_stamps.clear();
    ctx.stamp_due = 0;
    ctx.rg_stamp_earned = 0;
    // An expedition keeps its count of added stamps from race to race; other ghost battles start
    // again at 0.
    if (ctx.mode == kGhostBattle && ctx.ghost_mode != kExpedition) ctx.stamps_added = 0;
    if (!net::enabled() || !ctx.card_in) return;
    // The session belongs to the user, so it is extended even when the car has no server id.
    net_user_session(ctx.mode == kGhostBattle ? kGhostSession : kPlaySession);
    const uint32_t id = static_cast<uint32_t>(net_selected_car_id(ctx));
    if (ctx.mode != kGhostBattle || id == 0) return;
    pb::Writer w;
    w.u(1, id);
    auto reply = std::make_shared<Reply>();
    net_submit(
        "load_ghost_battle_info", [w, reply] { reply->ok = net_call_ok("load_ghost_battle_info", w, reply->answer); },
        [reply, id](FlowContext& c) { apply_battle_info(c, *reply, id); });
}

}  // namespace vl
