// Net-level steps of the crown preparation and the small decoders of event records: the three calls of
// the crown race's preparation, a bounded reader of the crown list, the store tournament's prize table,
// and the expedition ranking's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/pb.h"

namespace vl::net {

// Most crown holders read from a "crown_list" answer (a few dozen areas exist).
constexpr size_t kCrownLimit = 1000;
// "lock_crown" error: the crown is locked by someone else.
constexpr uint64_t kCrownLocked = 5;

struct CrownCalls {
    bool lock_ok = false;      // "lock_crown" answered
    uint64_t lock_error = 0;   // its field 1
    bool list_ok = false;      // "crown_list" read
    bool trail_ok = false;     // "ghost_trail" read
    pb::Message crowns;
    pb::Message trail;
};

// "lock_crown" with the request, the "crown_list" resource, then (when `trail_query` is not empty and the
// lock did not answer kCrownLocked) the "ghost_trail" resource with that query.
CrownCalls crown_calls(const pb::Writer& lock_request, const std::string& trail_query);
// The trail query of a rival and an area: "car_id=<id>&area=<area>".
std::string crown_trail_query(uint32_t rival_car_id, int32_t area);

// (holder car id, area) of each crown; false (nothing kept) beyond kCrownLimit entries.
bool decode_crown_list(const pb::Message& list, std::vector<std::pair<uint32_t, int32_t>>& out);

struct KoshienPrize {
    bool present = false;   // the message had any field
    int32_t kind[12] = {};  // entries 1 to 11 from fields 1 to 11 (their field 1); entry 0 stays 0
    int32_t id[12] = {};    // their field 2
    std::string text;       // field 12, cut to the answer text limit
};
KoshienPrize koshien_prize_of(const pb::Message& message);

// An expedition ranking entry as the wire has it; the model key is made from model and variant above.
struct ExpeditionRankWire {
    int32_t rank = 0;
    int32_t value = 0;
    uint32_t car_id = 0;
    std::string driver, title;
    uint32_t model = 0, variant = 0;   // car fields 6 and 7
    int32_t tune_power = 0, tune_handling = 0, level = 0, colour = 0, aura = 0;
};
ExpeditionRankWire expedition_rank_entry(const pb::Message& message);

}  // namespace vl::net
