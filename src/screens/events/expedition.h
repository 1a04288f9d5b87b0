// The expedition's routing: which screen follows the car select (the card's expedition result first when
// the server has one), and which post-race expedition screen follows another. Menu thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

struct FlowContext;
struct FlowInput;
struct ExpeditionCardResult;
class MenuLayer;

// The screen after the car select: "expedition_card_result", "vs_opponent", "receive_stamp" or "data_check".
// Asks the server directly, so it returns only once the server answered or the request failed.
std::string car_data_check_next(FlowContext& ctx);

// The post-race expedition screen after `current` (empty: the first due one); never empty, and every
// position before the roulette ends there at the latest.
std::string expedition_after_next(FlowContext& ctx, const std::string& current);

// The card result the server gave to car_data_check_next, kept for the card result screen.
ExpeditionCardResult& expedition_card_result_info();

// Whether the car may carry an older board's goals over to this expedition: nothing inherited yet in this
// ghost battle, no board points before this race, and goals it owns on the board.
bool expedition_inherit_due(FlowContext& ctx);

// "MM/DD(weekday)～MM/DD(weekday)" of two times (seconds since 1970) in local time; empty when both are 0.
std::string expedition_dates(uint64_t from, uint64_t to);

// Fills a loaded parts-get movie for item `item`; `pieces` (ticket pieces got) counts for items 13 and 14.
void setup_getparts(MenuLayer& layer, FlowContext& ctx, int item, int pieces);

// One step of a page shown between its movie's in and out (elapsed frame `e` from 1): in when the movie says
// so (or at `in_limit`), out on gas from frame 30 or `shown` frames after it came in, over when the movie's
// out flag comes (or `out_limit` frames after going out). Ticks the layer and returns true once it is over.
bool shown_page_step(MenuLayer& layer, const FlowInput& in, int e, int& in_at, int& out_at, int shown,
                     int in_limit, int out_limit);

}  // namespace vl
