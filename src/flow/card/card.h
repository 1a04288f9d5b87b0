// The player card in memory: the driver, the cars with everything each has earned, the ticket counts and
// the local time-attack ranking. Plain value types; the card file (card_json.h) bounds what it reads, the
// types themselves enforce nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl {

// Story progress of one car.
struct FlowStory {
    int32_t tuning_point = 0;          // 0..119
    uint32_t st_clear_bits = 0;        // bit i: episode i+1 of the current division cleared (low 20 bits)
    int32_t st_clear_div_count = 4;    // the division: episode of bit i is (div % 5) * 20 + i + 1
    int32_t st_clear_count = 0;        // episodes cleared in all
    uint64_t st_lose_bits = 0;         // flags of episodes lost
    int32_t st_consecutive_wins = 0;
    int32_t st_consecutive_wins_max = 0;
    int32_t insurance = 0;
    bool st_completed_100_episodes = false;

    // The 20-bit mask of episodes of the current division that are still locked.
    uint32_t secret_bits() const;
};

// A car's best run on one time-attack course; a time of 0 or less is no record.
struct FlowTaRecord {
    int32_t time = 0;  // ms
    int32_t sections[7] = {};
    int32_t tune_power = 0;
    int32_t tune_handling = 0;
    bool morning = true;
};

// One stored ghost of a car; it needs a ramp and a file.
struct FlowGhostRun {
    std::string ramp;   // identifies the ghost
    std::string file;   // trail file, relative
    std::string run;    // may be empty
    std::string habit;  // may be empty
    int32_t tune_power = 0;
    int32_t tune_handling = 0;
    int32_t time_ms = 0;
};

// One row of a course ranking.
struct FlowTaRankEntry {
    int32_t time = 0;  // ms
    int32_t car = -1;  // index into the card's cars
    std::string player_car;
    std::string driver;
    int32_t tune_power = 0;
    int32_t tune_handling = 0;
};

// One car of the card.
struct FlowCar {
    // One player of a battle against one of this car's ghosts.
    struct GhostRecordUser {
        std::string car;
        std::string driver;
        int32_t region_id = -1;
        std::string country;
        std::string status;
        int32_t result = 0;
    };
    // One battle against one of this car's ghosts.
    struct GhostRecord {
        std::string ramp;
        std::string played_at;
        std::string shop;
        std::vector<GhostRecordUser> users;  // at most 4
    };
    struct Versus {
        int32_t play_count = 0;
        int32_t star_count = 0;
        int32_t cool_or_wild = 0;     // signed style score
        int32_t smooth_or_rough = 0;  // signed style score
        int32_t medals[4] = {};
        int32_t aura_motif = 0;
        int32_t star_count_max = 0;
        int32_t burst_count = 0;
        int32_t wins_in_row = 0;
    };
    struct GhostHistory {
        int32_t battles = 0;
        int32_t wins = 0;
        std::vector<GhostRecord> records;  // at most 3
    };
    struct Setting {
        int32_t view = 1;
        bool retire = false;
        int32_t meter = 0;  // 0..49
        bool navigation_map = true;
        int32_t volume = 2;  // 0..3
        int32_t bgm = 0;
    };

    std::string player_car;  // model key "PLC_..."
    std::string name;
    std::string status;      // the menus' status line (car_status_text)
    int32_t tune_power = 0, tune_handling = 0;  // 0..24 each
    bool gearbox_mt = false;
    std::string driver;      // empty: the card's driver
    int32_t color = -1;      // -1 none
    int32_t custom_color = 0;
    bool earned_custom_color = false;
    int32_t copied_car_plays = -1;  // -1: no copy
    int32_t neon = 0;
    int32_t aura = 0;
    int32_t wing = 0;
    std::string gt_wing;
    int32_t aero = 0, bonnet = 0, mirror = 0, wheel = 0, wheel_color = 0, trunk = 0;
    int32_t plate_frame = 0, plate_frame_color = 0;
    // The plate's characters; when it begins with "," the place name is supplied by the region.
    std::string plate;
    std::string window_sticker;
    // The plate's region: a prefecture 1..47 when `country` is "JPN", else a row of the country table;
    // -1 none.
    int32_t region_id = -1;
    std::string country;
    int32_t odometer = 0;
    int32_t play_count = 0;
    FlowStory story;
    int32_t st_play_count = 0;
    std::vector<std::pair<std::string, FlowTaRecord>> time_attack;
    std::vector<std::pair<int32_t, int32_t>> items;  // (kind, id); kind 14: aura motifs
    std::string title = "Tesvar Beginner";
    std::vector<std::string> titles;
    std::vector<std::string> special_titles;
    int32_t level = 8;  // 0..74
    int32_t rg_play_count = 0;
    int32_t rg_win_count = 0;
    int32_t ghost_defeated = 0;
    int32_t ghost_unlock_count = 0;  // the server's; not in the card file
    int32_t dressup_point = 0;
    Versus vs;
    bool aura_motif_auto = true;     // the server's; not in the card file
    int32_t rg_trophy = 0;
    int32_t stamp_sheet_count = 0;   // 0..9999
    std::vector<int32_t> stamp_sheet;
    int32_t rg_stamp = 0;            // the server's; not in the card file
    GhostHistory ghost_history;
    Setting setting;
    std::vector<FlowGhostRun> ghosts;
    std::vector<std::pair<std::string, std::string>> revenge;

    // The first record of the course (byte-exact key), or null.
    const FlowTaRecord* ta_record(const std::string& course) const;
    FlowTaRecord* ta_record(const std::string& course);
    // The first stored ghost of the ramp, or null.
    const FlowGhostRun* ghost_run(const std::string& ramp) const;
    bool has_item(int kind, int id) const;
};

// A place in a course ranking: 1-based places, 0 when the car has no row.
struct FlowTaRank {
    int32_t rank = 0;
    int32_t rank_count = 0;
    int32_t model_rank = 0;
    int32_t model_count = 0;
};

// The player card.
struct FlowCard {
    // One server rank of one car on one course (the server's card answer).
    struct ServerRank {
        int32_t car = 0;
        std::string course;
        int32_t rank = 0;
        int32_t rank_count = 0;
        int32_t model_rank = 0;
        int32_t model_count = 0;
    };

    std::string driver;
    std::vector<FlowCar> cars;  // addressed by index everywhere
    int32_t tickets = 3;       // full-tune tickets
    int32_t tickets_600 = 0;   // 600 HP tickets
    int32_t play_count = 0;
    std::vector<std::pair<std::string, std::vector<FlowTaRankEntry>>> ta_ranking;
    bool server_card = false;  // came from the server; rank_of answers from server_ranks
    std::vector<ServerRank> server_ranks;
    std::vector<int32_t> confirmed_tutorials;

    // The built-in card, used when no card file exists and the start of every card read from a file.
    FlowCard();
    // The built-in card without driver name, cars or seen tutorials, with the two ticket counts.
    static FlowCard new_card(int tickets, int tickets_600);

    // The course's row list, or null (nothing is added).
    const std::vector<FlowTaRankEntry>* ranking(const std::string& course) const;
    // The car's place on the course: the server's ranks for a server card, else the local ranking.
    FlowTaRank rank_of(const std::string& course, int car) const;
};

// A car of a list answer (the expedition's wanted car).
struct FlowCarEntry {
    std::string player_car;
    std::string driver;
    std::string title;
    int32_t level = 0;
    int32_t car_id = 0;
};

// A chosen ghost opponent; travels with the menu session, not in the card file.
struct FlowGhostPick {
    std::string ramp = "C1In_Kandabashi";
    int32_t stage = 260;  // the race logic's target stage of the ramp: 260, 262, 263, 264 or 266
    std::string player_car;
    FlowCar car;
    int32_t tune_power = -1, tune_handling = -1;  // -1: the car's own
    std::string driver;
    std::string title;
    std::string status;
    int32_t level = 8;
    int32_t aura = 0;
    int32_t region_id = -1;
    std::string country;
    std::string ghost_path, run_path, habit_path;
    uint32_t car_id = 0;   // the server's car id
    int32_t crown = -1;    // crown mark 0..18, -1 none
    bool default_holder = false;  // the crown is held by the game's built-in holder, not a player's car
    int32_t bingo_number = 0;
    int32_t bingo_kind = 0;  // 1 edge, 2 inner, other any
    bool bingo_chance = false;
    uint32_t wanted = 0;     // the expedition's wanted car id, 0 none
    int32_t wanted_score = 0;
    int32_t wanted_moves = 0;
    FlowCarEntry wanted_car;
    // What the race's ghost plate shows beside the driver and title.
    std::string plate_text;
    std::string look;   // the look text of its car (empty: drawn stock)
    std::string place;  // the shop's place name
};

// A story rival shown after a race.
struct FlowRivalShow {
    std::string name;
    std::string title;
    std::string status;
    std::string player_car;
    std::string rival_car;  // the story rival's key
    int32_t tune_power = 0, tune_handling = 0;
    int32_t level = 0;
    int32_t aura = 0;
    int32_t spare = 0;
};

// The car's region text from the game's messages (see region_text).
std::string region_text(const FlowCar& car);
// The car's full plate text: the place prepended to a plate that begins with ",", the place alone for an
// empty plate, any other plate unchanged.
std::string car_plate(const FlowCar& car);

}  // namespace vl
