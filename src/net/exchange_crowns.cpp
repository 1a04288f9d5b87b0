/*
 * Runs the crown preparation's three reads in a row and copies event messages into plain structs.
 * A failed call does not stop the calls after it: each result has its own flag, and the caller
 * decides what a missing part means. The decoders stand apart from the calls and work on messages
 * the caller already holds.
 */
#include "net/exchange_crowns.h"

#include "net/answer_values.h"
#include "net/client.h"
#include "net/exchange_results.h"

namespace vl::net {

namespace {

int32_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

CrownCalls crown_calls(const pb::Writer& lock_request, const std::string& trail_query) {
    CrownCalls out;
    pb::Message lock;
    out.lock_ok = rpc("lock_crown", lock_request, lock, nullptr);
    out.lock_error = lock.u(1, 0);
    out.list_ok = resource("crown_list", "", out.crowns, nullptr);
    // The trail is skipped when the lock was answered with kCrownLocked. A lock call that failed,
    // or another error code, still lets it be read, which is why lock_ok is tested along with the
    // code.
    if (!trail_query.empty() && !(out.lock_ok && out.lock_error == kCrownLocked))
        out.trail_ok = resource("ghost_trail", trail_query, out.trail, nullptr);
    return out;
}

std::string crown_trail_query(uint32_t rival_car_id, int32_t area) {
    return "car_id=" + std::to_string(rival_car_id) + "&area=" + std::to_string(area);
}

bool decode_crown_list(const pb::Message& list, std::vector<std::pair<uint32_t, int32_t>>& out) {
    out.clear();
    size_t entries = 0;
    // Counts the length-delimited entries on the raw fields, so the 1001st ends the read before a
    // message is built.
    for (const pb::Field& field : list.fields)
        if (field.number == 1 && field.wire == 2 && ++entries > kCrownLimit) return false;
    for (const pb::Message& crown : list.ms(1)) out.emplace_back(uint32_t(crown.u(1, 0)), i32(crown.u(2, 0)));
    return true;
}

KoshienPrize koshien_prize_of(const pb::Message& message) {
    KoshienPrize out;
    out.present = !message.fields.empty();
    // The field number doubles as the array index, so slot 0 is never written.
    for (int32_t i = 1; i <= 11; ++i) {
        const pb::Message entry = message.m(i);
        out.kind[i] = i32(entry.u(1, 0));
        out.id[i] = i32(entry.u(2, 0));
    }
    out.text = answer_text(message, 12);
    return out;
}

ExpeditionRankWire expedition_rank_entry(const pb::Message& message) {
    ExpeditionRankWire out;
    // Rank and value belong to the entry itself; the rest comes from the car message nested in
    // field 3.
    const pb::Message car = message.m(3);
    out.rank = answer_count(message.u(1, 0));
    out.value = answer_count(message.u(2, 0));
    out.car_id = uint32_t(car.u(1, 0));
    out.driver = answer_text(car, 4);
    out.title = answer_text(car, 33);
    out.model = uint32_t(car.u(6, 0));
    out.variant = uint32_t(car.u(7, 0));
    out.tune_power = answer_tune(car.u(31, 0));
    out.tune_handling = answer_tune(car.u(32, 0));
    out.level = answer_level(car.u(34, 0));
    out.colour = i32(car.u(8, 0));
    out.aura = answer_count(car.u(47, 0));
    return out;
}

}  // namespace vl::net
