// The ghost searches' background work on the wire: the request of each search kind, the battle-information
// lists and the server searches with their tunings, and the download of each listed ghost's recorded drive
// into the card's ghost folder. Everything here runs on a task thread and works on net-level records; the
// menu side (flow/server_ghosts) turns them into its ghosts when it applies the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/pb.h"

namespace vl::net {

// Server car ids from this one on name the server's own stand-in cars, never a player's.
constexpr uint32_t kFirstServerOwnCar = 999999001;
// Longest repeated list of an answer that an exchange works through; a longer one ends the exchange with
// its error (real lists hold a few dozen entries; each entry can cost a download).
constexpr size_t kListLimit = 1000;

// The ghost-battle ramps as the menus hand them to a background step: per ramp index its name, its run
// area and the first of its path numbers.
struct GhostRamps {
    std::vector<std::string> names;
    std::vector<int32_t> areas;
    std::vector<int32_t> first_paths;
};

// The ramp whose first path is the largest not above `path` (the first such ramp on a tie); -1 below 0 or
// when no ramp starts at or before it. The table is not sorted, so it is searched, never bisected.
int ramp_of_path(const GhostRamps& ramps, int path);
// The path numbers of every ramp of the area, in ramp order: a ramp covers its first path up to the next
// larger first path of any ramp (66 after the largest).
std::vector<int> area_paths(const GhostRamps& ramps, int area);
// The first ramp (in list order) whose run area is `area`; -1 when none is.
int first_ramp_of_area(const GhostRamps& ramps, int area);
// The ramp's name, ramp 0's for an index outside the list; empty only for an empty list.
std::string ramp_name(const GhostRamps& ramps, int64_t index);

// The expedition's wanted record of a wanted car (0 wanted_id: not a wanted car).
struct WantedRecord {
    uint32_t wanted_id = 0;
    uint32_t values[3] = {};      // answer fields 3, 6 and 4
    bool has_poster = false;
    std::string poster_name;      // a single space when the server sent an empty name
    std::string poster_title;
    uint32_t poster_values[4] = {};  // poster fields 2, 4, 5 and 6 (4 and 5: the poster car's model and variant)
};

// One listed ghost as the background step leaves it.
struct WireGhost {
    uint32_t car_id = 0;
    pb::Message car;              // the server's car message
    std::string ramp;             // the run's ramp
    std::string file;             // the drive-data file written for it; empty when none
    int32_t tune_power = 0;
    int32_t tune_handling = 0;
    WantedRecord wanted;
    uint64_t trail_id = 0;        // expedition targets: the trail to fetch (0 none)
};

// One recent winner of the expedition, as the answer lists it.
struct WireWinner {
    std::string name;
    std::string title;
    uint32_t level = 0;
    uint32_t model = 0;           // with variant: the model key
    uint32_t variant = 0;
    uint32_t shoot_count = 0;
};

// Everything a search takes from the menus when it starts.
struct GhostSearchInput {
    int32_t kind = 1;
    uint32_t own_car_id = 0;
    int32_t level = 1;            // kind 0, already clamped to 1..11
    int32_t area = 0;             // kinds 0, 5 and 7 (negative sent as 0); 0 otherwise
    int32_t path = -1;            // kind 7: the chosen path (negative sent as 0, kept as it is for the ramps)
    int32_t expedition_id = 0;
    std::string place_id = "JPN01234";
    std::string name;             // kind 13, UTF-8
    GhostRamps ramps;
    std::string dir;              // the card's ghost folder
    uint64_t now = 0;             // kind 7: seconds since 1970 for the lock list; 0 takes the clock
};

// What the background step leaves for the apply step.
struct GhostSearchOutput {
    bool ok = false;
    std::vector<WireGhost> ghosts;
    bool has_info = false;        // battle-information lists: the answer was copied
    pb::Message info;             // the "load_ghost_battle_info" answer
    size_t cars = 0;              // entries seen (expedition: targets seen)
    size_t with_trail = 0;        // entries with a trail (expedition: trails requested)
    int32_t shop_score = 0;       // expedition
    std::vector<WireWinner> winners;  // expedition
};

// Kinds 2, 11, 12 and 13 are the battle-information lists.
bool is_battle_info_kind(int32_t kind);
// The server call of a kind: a method name, or "car_summary" (a resource) for kind 13.
const char* ghost_search_call(int32_t kind);
// The kind's name in the log lines.
const char* ghost_search_log_name(int32_t kind);
// The request body of a server search (not used by the battle-information lists).
pb::Writer ghost_search_request(const GhostSearchInput& in);
// Letters and digits as they are, every other byte as %XX with upper-case hex digits.
std::string encode_name(const std::string& name);

// The answer decoders the steps use (no calls; what the steps then download is theirs). Each is false
// when a list runs past kListLimit, which ends the exchange.
// The car messages of a battle-information answer (kind 11: field 5; 12: field 11's field 1; else field 4's
// field 1), each made a ghost, the own car, server cars and repeats left out.
bool decode_battle_info(const GhostSearchInput& in, const pb::Message& answer, std::vector<WireGhost>& candidates);
// One path entry of "load_paths_and_tunings": the candidates it names (still without a ramp) taken into a
// group with their tuning and the entry's ramp, each marked taken in `candidates`.
struct TuningGroup {
    int32_t area = 0;
    int32_t path = 0;
    std::vector<WireGhost> ghosts;
};
bool decode_tunings(const GhostSearchInput& in, const pb::Message& answer, std::vector<WireGhost>& candidates,
                    std::vector<TuningGroup>& groups);
// The entries of a server search answer into out.ghosts with their ramps; out.cars and out.with_trail.
bool decode_search(const GhostSearchInput& in, const pb::Message& answer, GhostSearchOutput& out);

// Background steps: battle-information lists, server searches (every kind but 7 and the lists above).
void battle_info_step(const GhostSearchInput& in, GhostSearchOutput& out);
void search_step(const GhostSearchInput& in, GhostSearchOutput& out);

// Downloads the drive data of every ghost without one, path by path through the area's paths (first_path
// first when it is 0 or more), into "net_car<id>_path<p>.sampling" files of `dir`.
void load_drive_data(const std::string& dir, const GhostRamps& ramps, std::vector<WireGhost>& ghosts, int first_path,
                     int area);

// Stable: the ghosts with drive data first.
void ghosts_with_files_first(std::vector<WireGhost>& ghosts);

// The bingo balls of the listed targets (search kind 5).
struct BingoBall {
    int32_t number = 0;
    int32_t kind = 1;  // 1 edge, 2 inner
};
// How many targets a bingo list keeps for the chance kind and the card's count of open numbers.
size_t bingo_targets_kept(int chance_kind, size_t open_count);
// One ball per target (`count` targets after the cut): `closed` the card's open squares (kind, number) in
// square order, `chance` the chance balls (kind, number) in order; `rand` the bingo generator.
std::vector<BingoBall> deal_bingo_balls(const std::vector<std::pair<int, int>>& closed,
                                        const std::vector<std::pair<int, int>>& chance, size_t count,
                                        const std::function<uint32_t()>& rand);
// "e" / "i" per ball, followed by its number when not 0, joined by spaces.
std::string bingo_balls_text(const std::vector<BingoBall>& balls);

}  // namespace vl::net
