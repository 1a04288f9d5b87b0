// What the attract loop shows of the game server, fetched in the background while no card is in: the
// rankings, the crown holders, the expedition ranking with its most valuable player and the store
// tournament's shops; beside it the server's published pictures (the contents table) and the card touch's
// announcement flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/exchange_attract.h"

namespace vl {

struct NetRankEntry {
    int rank = 0;
    int value = 0;         // a time in ms for the course rankings
    uint32_t car_id = 0;
    std::string driver;
    std::string title;
    std::string player_car;
    int tune_power = 0, tune_handling = 0;
    int level = 0;
    int color = -1;
    int aura = 0;
};

struct NetCrown {
    uint32_t holder_id = 0;
    int area = 0;
    bool has_car = false;
    std::string driver, title, player_car;
    int level = 0, aura = 0, tune_power = 0, tune_handling = 0;
    int color = -1;
    uint32_t car_id = 0;
    bool default_holder = false;
};

struct NetAttract {
    struct KoshienShop {
        std::string name;
        uint32_t region_id = 0;
    };
    bool rankings_loaded = false;
    bool crowns_loaded = false;
    std::vector<std::pair<int, std::vector<NetRankEntry>>> rankings;
    std::vector<NetCrown> crowns;
    bool expedition_loaded = false;
    int expedition_shop = 0;
    std::vector<NetRankEntry> expedition_ranking;
    int expedition_phase = 0;
    bool has_mvp = false, mvp_flag = false;
    NetRankEntry mvp;
    uint64_t expedition_from = 0, expedition_to = 0, expedition_after_to = 0;
    std::string expedition_against;
    bool has_koshien_shops = false;
    int koshien_round = 0;
    std::vector<KoshienShop> koshien_shops;
    std::vector<int> koshien_values;
    std::string place_name;
    int place_region = 0;

    // The entries of the first ranking of that kind, or null.
    const std::vector<NetRankEntry>* list(int kind) const;
};

// The shop events' schedule as the event schedule gives it (offline, or before the system info is
// loaded: no expedition, no store tournament). Replaceable, so that the schedule's owner and tests can
// supply it.
struct AttractSchedule {
    uint32_t expedition_id = 0;
    uint64_t expedition_from = 0, expedition_to = 0, expedition_after_to = 0;  // seconds since 1970
    std::string expedition_against;
    uint32_t koshien_id = 0;
    int koshien_phase = 0;   // of now
    int koshien_round = 0;   // of that phase
};
std::function<AttractSchedule()>& attract_schedule_hook();
// The clock of the attract fetch (seconds since 1970); null restores the system clock.
void set_attract_clock(uint64_t (*now)());

// The expedition phase at `now`: 0 without an expedition, 1 before it, 2 running, 3 results period, 4 over.
int expedition_phase_at(const AttractSchedule& s, uint64_t now);

void net_attract_fetch();
bool net_attract_busy();
NetAttract& net_attract();

// Reads the file list and downloads the current contents at once on the calling thread.
void file_list_now();
// The same on a task of the server client (waited for without background mode).
void net_file_list_fetch();
// The current content of a type (null when none); its file id through `id` when given.
std::shared_ptr<const std::string> net_contents(int type, uint32_t* id);

// Announcement n (0..7) of the card touch; false outside 0..7.
bool net_announce(int n);

// Back to the state of a fresh run (tests).
void net_attract_reset();

}  // namespace vl
