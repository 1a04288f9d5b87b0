// After a race with a card: the result save with the car as it now is and the block of the race's kind,
// the registration of a ghost battle's trail, a competition's ranking; and the car update of the custom
// colour screen. Also the trail helpers the ghost operations share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

struct FlowContext;

// gzip of the bytes; the input unchanged when compression gives nothing.
std::vector<uint8_t> pack_trail(const std::vector<uint8_t>& bytes);
// The inflated bytes of a gzip stream (empty when damaged or too large); other input unchanged.
std::vector<uint8_t> unpack_trail(const std::vector<uint8_t>& bytes);
// Why a sampling file cannot be raced on `ramp` (sim::trail_file_fault), or null when it can.
const char* sampling_refusal(const std::vector<uint8_t>& bytes, const std::string& ramp);
// The index of a ghost ramp key, -1 for any other key.
int ramp_id(const std::string& name);

// The ghost event operations the result save calls (set by those operations; empty: left out).
struct ServerResultHooks {
    std::function<void(FlowContext&)> expedition_race;     // applies an expedition race's result
    std::function<void(FlowContext&)> bingo_race;          // applies a bingo race's result
    std::function<int()> expedition_phase;                 // 3: the after-event phase
    std::function<bool(uint32_t car_id)> afterevent_target;
    std::function<int(const FlowContext&)> versus_winner_stays;
};
ServerResultHooks& server_result_hooks();

// The wire number of a ghost battle's kind (3 crown, 11 competition, 27 Koshien, 13 expedition ...).
int ghost_battle_kind(const FlowContext& ctx);

// Queues "save_game_result" (and the trail registration, the competition ranking) for the selected car.
void net_save_result(FlowContext& ctx);
// Queues "update_car" for the selected car; the reason is only logged.
void net_update_car(FlowContext& ctx, const char* reason);

}  // namespace vl
