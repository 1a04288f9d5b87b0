// The ghost-battle events' schedule as the community server announces it once per run
// ("register_system_info"), the phases derived from it and the clock, the competition status of the ghost
// mode menu, and the small services around events (place name, selected car's server id, car reload).
// Every operation runs on the menu thread and blocks on its call; with the server off each one answers its
// "nothing" result at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/server/card_server.h"
#include "net/exchange_crowns.h"

namespace vl {

struct FlowContext;

struct CompetitionSchedule {
    uint32_t id = 0;  // 0: no competition
    uint64_t qualifying_from = 0, qualifying_to = 0, main_from = 0, main_to = 0, results_to = 0;
    uint64_t open_span = 0, closed_span = 0;  // one main-draw cycle: open part, then closed part
    uint64_t area = 0, course = 0;
};

struct KoshienSchedule {
    uint32_t id = 0;
    uint64_t t[11] = {};  // t[1]..t[10]; t[0] unused
    uint64_t open_span = 0, closed_span = 0;
    bool reception = false, store_open = false, qualified = false;
};

struct ExpeditionSchedule {
    uint32_t id = 0;  // 0: no expedition
    uint64_t from = 0, to = 0, after_to = 0;
    std::string against;
};

// The announcement's records (menu thread; filled by the first successful system_info of the run).
struct EventSchedule {
    bool done = false;
    CompetitionSchedule competition;
    KoshienSchedule koshien;
    net::KoshienPrize koshien_prize, prev_koshien_prize;
    uint32_t prev_koshien_id = 0;
    ExpeditionSchedule expedition;
    std::vector<int> bingo_numbers;
    std::vector<BingoPrize> bingo_prize;
};
EventSchedule& event_schedule();
// Back to the empty records of a fresh run (tests).
void event_schedule_reset();

// The events' clock, Unix seconds; null restores time(nullptr).
uint64_t event_now();
void set_event_clock(uint64_t (*now)());

// True once the announcement is in (fetched now or earlier in this run).
bool system_info();

// Competition phase 0..7: none, before qualifying, qualifying, before the main draw, main draw open, main
// draw closed, results, over.
int competition_phase(uint64_t now);
// Koshien phase 0..12 and the round 0..5 of a phase.
int koshien_phase(uint64_t now);
int koshien_round(int phase);

// Refreshes the session's competition block; the competition-open flag.
bool net_competition_info(FlowContext& ctx);
// Expedition phase 0 (none) .. 4 (over).
int net_expedition_phase();
std::string net_place_name();
// The server car id of the selected card car; 0 when none.
uint32_t net_car_id(const FlowContext& ctx);
// Asks the server to load the selected car again; true when nothing had to be asked.
bool net_load_car_again(FlowContext& ctx);

// Points the card-in chain, the result saving and the attract fetch at the event operations; `ctx` is
// the flow's session, which must outlive the hooks.
void net_install_events(FlowContext& ctx);

}  // namespace vl
