// The Koshien store tournament from the menus: whether the selected car may race the current round, the
// round ranking of the player's store, the item an award gives, and the notice shown after card-in (the
// round's state, the tournament's end or the store welcome). Menu thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "flow/server/card_server.h"

namespace vl {

struct FlowContext;
struct FlowKoshienRecord;

// The item (kind, id) of an award 1..4 in a round 0..5; kind 0: no item, kind 1 id 0: no prize table.
std::pair<uint32_t, uint32_t> koshien_prize_item(int round, int award);
// The notice message announcing that item, with the item id as its value.
std::pair<int, int> koshien_item_msg(int round, int award);
// The item a Koshien race earns now (only kinds 17 and 27 count); outputs 0 otherwise.
bool net_koshien_race_prize(int& kind, int& id);
// Refreshes the session's Koshien block; the open flag.
bool net_koshien_info(FlowContext& ctx);
// The round ranking of the cabinet's store.
bool net_koshien_ranking(FlowContext& ctx, FlowKoshienRecord& record);
// Prepares the notice to show after card-in; true when there is one.
bool net_koshien_prompt(FlowContext& ctx, KoshienNotice& notice);

}  // namespace vl
