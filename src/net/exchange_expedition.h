// The expedition's target list on the wire (ghost search kind 7): the wanted cars and the candidates, the
// shop's score and the recent winners, the wanted cars locked for the moment left out, each target's trail
// fetched by its trail id, the path-by-path download for the rest, and the list put in showing order.
#pragma once

#include <cstdint>
#include <map>

#include "net/exchange_ghosts.h"

namespace vl::net {

// The lock list: wanted id to the time (seconds since 1970) until which it is locked; a later entry of an id
// replaces an earlier one. False when the list runs past kListLimit (nothing is then locked).
bool decode_locks(const pb::Message& answer, std::map<uint32_t, uint64_t>& locks);
// The targets (wanted cars, then candidates) with their ramps and trail ids, less the locked wanted cars and
// the cars that are not listed; the shop score, the winners and out.cars. False past kListLimit.
bool decode_expedition(const GhostSearchInput& in, const pb::Message& answer, const std::map<uint32_t, uint64_t>& locks,
                       uint64_t now, GhostSearchOutput& out);

// The background step of kind 7: fills `out` (ok, ghosts, counts, shop score, winners).
void expedition_step(const GhostSearchInput& in, GhostSearchOutput& out);

}  // namespace vl::net
