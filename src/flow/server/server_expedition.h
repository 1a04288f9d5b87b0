// The expedition from the menus: the card's standing and the after-event participants, the card's result
// after the event, the per-area map of paths and wanted cars, a finished race applied with its roulette,
// and the small questions of the expedition screens. Menu thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

struct FlowContext;

struct ExpeditionCardResult {
    bool has_result = false;  // the server's result came
    bool after_event = false;
    int score = 0, shop = 0;
    uint64_t from = 0, to = 0, after_to = 0;
    std::string against;
};

// Loads the standing; true while the expedition runs.
bool net_expedition_info(FlowContext& ctx);
// The card's result after the event; true when there is something to show.
bool net_expedition_card_result(FlowContext& ctx, ExpeditionCardResult& out);
// Loads the chosen path and the wanted cars of each course area.
bool net_expedition_map(FlowContext& ctx);
// The area's chosen path, else the first of its crown paths, else 0.
unsigned expedition_path_of(const FlowContext& ctx, int area);
// The index of the path's ramp among the ramps of the area (0 when it is not one of them).
int expedition_ramp_index(int area, int path);
// Board moves of a roulette stop (row 0..6, stop 0..5, both limited).
int expedition_roulette_moves(int row, int stop);
// Applies a finished expedition race once.
void net_expedition_race(FlowContext& ctx);
// Whether that server car can be battled in the after-event.
bool net_expedition_afterevent_target(const FlowContext& ctx, uint32_t car_id);

}  // namespace vl
