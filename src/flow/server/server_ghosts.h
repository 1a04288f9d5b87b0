// Ghosts from the game server for the ghost-battle screens: the ghost searches of every kind with their
// drive data, the availability of the search ways, the selected car's target table with its revenge marks,
// the opponent and challenger ghosts made the race's pick, and the ghost bingo's card queries and
// generator that the bingo target list deals with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/server/server_cars.h"
#include "net/exchange_ghosts.h"
#include "net/pb.h"

namespace vl {

struct FlowContext;
struct FlowGhostPick;

// The result of one search: `ok` is set by the background step, `done` (and the ghosts) by the answer step
// on the menu thread; the screen reads the ghosts only once `done`.
struct NetGhostSearch {
    bool done = false;
    bool ok = false;
    std::vector<NetGhost> ghosts;
};

// Starts a search of `kind` (the session's ghost_mode); empty when the server is off, no card is in, the
// selected car is not valid or has no server id.
std::shared_ptr<NetGhostSearch> net_ghost_search(FlowContext& ctx, int kind);
// Whether search way 3, 4 or 5 of the search-way screen may be chosen (may ask the server at once).
bool net_ghost_search_open(FlowContext& ctx, int way);

// The ghost-battle ramp table as a background step takes it.
net::GhostRamps net_ghost_ramps();
// The run area of a ramp key; the first ramp's area for a key that is no ghost ramp.
int ghost_ramp_run_area(const std::string& ramp);

// One car's battle relation with the selected car.
struct NetTargetRecord {
    bool challenger = false;
    uint32_t challenge_value = 0;
    int32_t lead = 0;
    uint32_t revenge_count = 0;
    bool revenge_flag = false;
    bool present = false;
};

// Refills the target table from a "load_ghost_battle_info" answer asked for car `car_id`.
void fill_target_table(uint32_t car_id, const pb::Message& answer);
// The table's history and bookmark counts (of the car it belongs to).
int net_history_count();
int net_bookmark_count();
bool net_target_record(const FlowContext& ctx, uint32_t car, NetTargetRecord& out);
// The revenge mark of a ghost: 2..1000 for a revenge count, else 1 for a listed car that is no
// challenger, 0 otherwise.
int net_revenge_mark(const NetTargetRecord& record);

// A player who raced the selected car's ghost.
struct NetChallenger {
    uint32_t car_id = 0;
    uint32_t region_id = 0;
    std::string name;
    uint32_t stamp = 0;
    int32_t lead = 0;
    uint32_t area = 0;
    uint32_t returns = 0;
    uint32_t aura = 0;
    uint32_t stamp_targets = 0;
    FlowCar car;
};

// The race pick of a server ghost (its car, driver and tune) before its ramp and trail are known.
FlowGhostPick ghost_pick_of(const NetGhost& g);

bool net_has_opponent_ghost(const FlowContext& ctx);
bool net_has_challenger(const FlowContext& ctx);
// Makes the opponent (resp. the challenger) the session's pick, fetching its trail; false without one.
bool net_opponent_ghost(FlowContext& ctx);
bool net_challenger(const FlowContext& ctx, NetChallenger& out);
bool net_challenger_ghost(FlowContext& ctx);

// The bingo card's squares not yet open, in square order: (kind, number), kind 1 edge, 2 inner.
std::vector<std::pair<int, int>> bingo_closed(const FlowContext& ctx);
// The bingo generator (MT19937, seeded from VL_BINGO_SEED when set, else the time).
uint32_t bingo_rand();

}  // namespace vl
