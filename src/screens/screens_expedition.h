// The expedition's routing: which screen follows the car select (the card's expedition result first when
// the server has one), and which post-race expedition screen follows another. Menu thread only.
#pragma once

#include <string>

namespace vl {

struct FlowContext;
struct ExpeditionCardResult;

// The screen after the car select: "expedition_card_result", "vs_opponent", "receive_stamp" or "data_check".
// Asks the server directly, so it returns only once the server answered or the request failed.
std::string car_data_check_next(FlowContext& ctx);

// The post-race expedition screen after `current` (empty: the first due one); never empty, and every
// position before the roulette ends there at the latest.
std::string expedition_after_next(FlowContext& ctx, const std::string& current);

// The card result the server gave to car_data_check_next, kept for the card result screen.
ExpeditionCardResult& expedition_card_result_info();

}  // namespace vl
