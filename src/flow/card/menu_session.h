// The menu session: one plain record that the screens, the server operations and the race preparation
// share. The flow owns the only instance; it is touched on the main thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/card/card.h"
#include "flow/server/card_server.h"

namespace vl {

class FileHold;

// One recent winner of the expedition, listed by the expedition screens.
struct FlowExpeditionWinner {
    std::string driver;
    std::string title;
    int level = 0;
    int visual_model = 0;
    int shoot = 0;
    std::string player_car;
};

// The store ranking of the player's shop in the current Koshien round.
struct FlowKoshienRecord {
    struct Entry {
        uint32_t car_id = 0;
        int64_t distance = 0;
        uint64_t challenges = 0, updates = 0;
    };
    struct Shop {
        std::string place_id, name;
        uint32_t score = 0, rank = 0;
        bool own = false;  // the cabinet's own place
    };
    bool has_distance = false;
    int distance = 0;
    uint32_t challenges = 0, updates = 0;
    std::vector<Entry> entries;
    std::vector<Shop> shops;
};

// A versus opponent as the race end records it for the versus honours: ten words by their places below, then
// one byte (whether its car owns item kind 15, id 2). Both sides name the words by these places.
struct FlowVersusOpponent {
    enum Word {
        kModel,         // the replay's header word of the rival's slot
        kStars,         // its star count
        kTunePower,
        kTuneHandling,
        kCarId,
        kMaker,
        kRank,          // 4 until its node reports one
        kNode,          // -1 when the session names fewer nodes
        kColor,
        kCustomColor,
        kWords
    };
    int32_t words[kWords] = {};
    uint8_t owns_item = 0;
};

// The summary of the last race for the result screens and title judging.
struct FlowResult {
    int odometer_before = 0;
    int ghost_unlock_step = 0;
    int ghost_unlock_kind = -1;
    int story_levels = 0;
    bool story_won = false;
    bool story_first_clear = false;
    bool story_insurance_used = false;
    int story_episode_no = -1;
    int tune_power = 0;
    int tune_handling = 0;
    int story_parts_a = -1;
    int story_parts_b = -1;
    bool story_ending = false;
    int level_after = -1;
    bool story = false;
    int story_sets_before = 0;
    int story_wins = 0;
    int story_clear_bits = 0;
    bool story_completed_100_before = false;
    std::string ta_best_course;
    bool versus = false;
    int vs_players = 0;
    int vs_star_change = 0;
    int vs_max_gain = 0;
    int vs_rank_before = 0;
    int vs_rank_after = 0;
    bool vs_stars_changed = false;
    bool ghost = false;
    bool ghost_won = false;
    int ghost_defeated = 0;
    int ghost_score = 0;
    int trophies_gained = 0;
    int trophies = 0;
    bool ghost_run_kept = false;
    bool ta_had_record = false;
    bool story_ending_skipped = false;  // the player skipped the story's ending movie
};

struct FlowContext {
    // Play and card.
    bool card_in = true;           // false: a play without a card (no card car, nothing saved)
    bool card_fresh = false;       // a card or name was registered during this play
    bool no_entry = false;         // this play goes on without a car entry (left for the mode select without one)
    FlowCard card;
    int car_index = 0;             // negative or out of range: none
    uint8_t mode = 1;              // 1 story, 2 time attack, 3 ghost battle, 4 versus
    bool store_event = false;

    // Versus and trial.
    int versus_players = 2;
    int vs_presence = 100;         // sync id on the versus link: 2 refuses, 3 accepts, 4 challenged, 5 ended into a versus
    bool accept_challenges = false;
    bool versus_trial = false;
    int trial_state = 0;
    std::string trial_text;
    bool trial_flag = false;
    int trial_value = -1;
    bool trial_synced = false;
    bool trial_host = false;        // this cabinet hosts the trial on the link
    int trial_host_level = 0;       // the trial host car's tune power plus handling
    std::vector<FlowRivalShow> showcase_rivals;
    std::vector<FlowRivalShow> welcome_rivals;  // the attract loop's intrusion welcome (wins over the showcase)
    std::vector<int> race_records_a;
    std::vector<uint32_t> race_records_b;
    std::vector<FlowVersusOpponent> race_records_c;
    int vs_rank_value = 0;
    int vs_model = 0;              // the player's model number as the race end records it
    std::string versus_course = "KgUp_Shibaura";
    std::string race_ramp;
    int versus_select = -1;
    int versus_area = -1;           // the agreed versus area (0..18), -1 none
    int versus_ramp = -1;           // the versus start ramp as a ghost ramp index, -1 none

    // Courses and ghost picks.
    std::string story_episode = "081";  // the story series raced: decimal text (index (n - 1) mod 100), "A"/"B" halves
    int story_chapter = 0;              // the story chapter chosen on the story select (0..3)
    std::string ta_course = "C1In";
    FlowGhostPick pick;
    std::vector<FlowGhostPick> picks;   // two or more: a phantom race
    int ghost_mode = 0;
    int ghost_search_way = 0;
    std::string search_name;

    // Ghost events (the event operations give them their meaning).
    std::vector<int> bingo_card, bingo_numbers, bingo_numbers_before;
    std::vector<BingoPrize> bingo_prizes;
    bool bingo_loaded = false;
    int koshien_id = 0, koshien_period = 0, koshien_round = 0, koshien_phase = 0;
    int koshien_result = INT_MIN;
    int koshien_rank = 0;
    bool koshien_open = false;
    uint64_t koshien_round_end = 0;  // Unix seconds
    FlowKoshienRecord koshien_record;
    bool koshien_result_seen = false;
    std::string koshien_target_shop;  // the shop of the Koshien's target car (set with the target)
    int unlock_states[3] = {-1, -1, -1};
    int expedition_id = 0;
    bool expedition_racing = false;
    std::string expedition_against;
    int expedition_score = 0, expedition_sugoroku = 0, expedition_shop = 0;
    int expedition_losses = 0, expedition_rescued = 0, expedition_shop_base = 0;
    uint32_t expedition_wanted[19] = {};
    int expedition_path[19] = {};
    std::vector<uint32_t> expedition_participants, expedition_battled;  // server car ids
    bool expedition_race_applied = false;
    int expedition_earned = 0;
    bool expedition_won = false;
    int expedition_roulette_stop = 0, expedition_moves = 0;
    bool expedition_against_wanted = false;
    bool expedition_inherited = false;  // the inherit screen started; the ghost mode select clears it
    std::vector<FlowExpeditionWinner> expedition_winners;
    std::vector<std::pair<int, int>> expedition_items;  // board prizes (category, id) handed over after the menus
    int expedition_award[2] = {};      // category and id of the last board prize awarded
    int search_path = -1;
    int expedition_screen[5] = {};
    int stamps_added = 0, challengers = 0;
    uint32_t stamp_targets = 0;
    int stamp_due = 0;
    std::vector<int> stamp_rewards;
    int rg_stamp_earned = 0;
    // (server car id, stamp design) of each car that sent the selected car a stamp (the ghost-battle
    // information at race start), and the server car ids whose stamps the stamp screen received this play.
    std::vector<std::pair<uint32_t, int>> challenger_stamps;
    std::vector<uint32_t> stamp_senders;
    bool expedition_seen = false, transfer_seen = false, bingo_prize_seen = false, transfer_in_session = false;
    bool wanted_tutorial_seen = false;
    int countdown_left = 0, countdown_start = 0;
    bool bingo_race_applied = false;
    int bingo_plays = 0;
    int bingo_chance_kind = -1;
    std::vector<std::pair<int, int>> bingo_chance_balls;  // (square kind, number) chosen by the chance
    bool bingo_chance_rolled = false;
    bool bingo_chance_seen = false;        // the rival list showed the chance popup
    bool expedition_wanted_list = true;    // the expedition rival list shows the wanted cars (else the others)
    bool expedition_map_fresh = false;     // the expedition map was just fetched: its screen skips the fetch once
    int competition_id = 0, competition_period = 0;
    int competition_path = -1;
    int competition_result = INT_MIN;
    int competition_rank = 0, competition_area = 0;
    bool competition_running = false, competition_open = false;
    int competition_phase = 0;
    int64_t competition_from = 0, competition_to = 0, competition_cycle_start = 0;
    int competition_course = 0;
    int competition_before_brake_point = -1, competition_brake_point = -1;
    std::string competition_icon = "0:2:0:0:0";

    // Crowns and race preparation.
    bool crown_race = false;
    bool crown_locked = false;
    bool crown_lock_failed = false;
    bool crown_prepared = false;
    uint32_t crowns_held = 0;
    int dressup_gain = 0;
    bool dressup_shown = false;
    int search_choice = -1;
    int search_level = 0;
    std::string sampling_out;
    std::string own_run;
    std::string own_habit;
    // The files of ghosts the card in memory has replaced (paths): the card file may still name them, so they
    // go only once the card is written (card_write), never before.
    std::vector<std::string> ghost_files_replaced;
    int night = 0;                 // 1: the time-attack, ghost or versus race runs at night
    int tune_power_override = -1;
    int tune_handling_override = -1;
    int gearbox_override = -1;

    // Race result (the race end or the hand-over's test hook).
    bool race_done = false;
    int race_rank = -1;            // 0 first
    int race_distance = 12;
    bool race_goal = false;
    bool race_time_up = false;
    bool race_retired = false;
    int race_time_ms = 0;
    int result_value = 0;          // the play-result record's integer, passed on as it stands
    float lead_first = 0;
    float leads[3] = {};
    int lead_count = 0;
    int race_sections[7] = {};
    uint8_t race_log[32] = {};     // bytes 24 and 25: time up and retire
    bool race_log_valid = false;
    int zoziv_count = 0;
    std::vector<int> continues;
    bool continue_race = false;    // the continue's yes leads to the next race: the bookkeeping counts it there
    int ta_streak = 0;
    FlowResult result;
    bool results_shown = false;
    bool title_after_results = false;
    std::vector<FlowRivalShow> rival_shows_after;
    int level_before = -1;         // the card car's level before this pass's level-up; -1: none happened
    bool versus_linked = false;    // the versus just run was raced over the LAN link
    bool trial_intruded = false;   // a trial client came in over the link during this play

    // Card file, server and windows.
    std::string card_path;         // empty: nothing is written
    std::shared_ptr<FileHold> card_hold;  // this program's hold on the card file while it plays it
    bool card_unsaved = false;
    // The card file's last touch failed (damaged, unreadable, in play elsewhere): nothing is written to it
    // until a touch reads it, whatever card the session plays meanwhile.
    bool card_unread = false;
    int net_error = -1;
    bool touch_failed = false;
    int card_error = 0;
    int wait_layout = -1;

    // Titles.
    std::string pending_title = "Causing Massive";
    std::vector<std::string> new_titles;
    std::string get_title_a, get_title_b;
    std::vector<std::string> get_title_list;
    std::vector<std::string> special_title_stock;
    std::string chosen_title;
    int title_write_index = 0, special_write_index = 0;  // the earned title the write screen of each chain shows
    std::string previous_title;    // the car's title before this race's titles were judged

    // Clock, new car, event scenes.
    int64_t clock_base = 0;        // 0 in a batch run: the fixed clock of date()
    bool guest_car_in_use = false;
    bool new_car_flags[2] = {};
    FlowCar guest_car;
    std::string new_car_name;
    bool new_car_entry[3] = {};
    FlowCar new_car;
    int new_car_value = -1;
    FlowCar removed_copy_car;      // the copied car a new car took the place of (new_car_value: its index)
    int copy_car_period = 0;
    bool rear_event_on = true;
    std::string event_scene;
    int event_scene_value = 0;
    int event_state = 0;           // 2: a scene covers the menus
    int story_night_override = -1;
    int bgm_override = -1;
    std::string ending_movie;
    int ending_state = 0;
    int ending_counters[3] = {};
    int frame = 0;
    int data_check_cycles = 0;

    // What the shell keeps in the session besides: the card's read state, the story course, the menu and
    // rear event scenes, the race's hand-over flags and the link's matching state.
    bool card_ready = false;       // the card is in memory: the card file is not read
    int card_reread = -1;          // a pending card re-read (non-negative) and its counter
    int card_reread_count = 0;
    bool guest_play = false;
    int challenger = -1;           // negative: none
    bool race_requested = false;
    bool race_handed_over = false;
    bool event_mode = true;        // event scenes on (--flow-event off turns them off)
    std::string chip_id;
    int phantom_entries = 0;
    std::string event_path;
    int event_offset = 0;
    int event_request = 0;         // 0 none, 1 a start under TIPS01 is pending, 2 it plays under TIPS01
    int scene_request = 0;         // 0 none, 1 load, 2 loaded, 3 play, 4 over, 5 release
    std::string scene_name;
    int scene_first = 0, scene_last = 0, scene_frame = 0;
    int matching_state = 0;
    uint8_t versus_byte = 0;

    // The car in use, never null: the guest car (no card, guest car in use and named), else the card's car
    // at car_index, else the built-in default car.
    const FlowCar* selected_car() const;
    // The card's car at car_index; null without a card or for an index out of range.
    const FlowCar* card_car() const;
    FlowCar* card_car();
    // The race's music: the override, or (time attack, ghost) the override even when -1, else the story
    // table's entry for the episode and the car's music setting.
    int race_bgm_id() const;
    // True for a night race.
    bool race_time_zone() const;
    // The race's option list.
    std::vector<std::string> drive_args() const;
    // The date `frames` steps after the flow started (local time), or after the fixed batch clock (UTC).
    void date(int frames, int& year, int& month, int& day) const;
    // The same moment as twelve digits: yymmddhhmmss.
    std::string date_text(int frames) const;
    std::vector<std::string> titles_earned() const;
    // The race result members back to their defaults (no result).
    void clear_race_result();
};

// The built-in default car: "PLC_CP9A6_GSR", "Evo VI CP9A"; shared and never changed.
const FlowCar& builtin_default_car();
// The story episode index 0..99 of an episode text: (n - 1) mod 100, made non-negative.
int episode_index(const std::string& episode);

// The whole new-car block back to its start: flags cleared (the guest car's too), default cars, no name, no
// removed copied car.
void reset_new_car_block(FlowContext& ctx);
// What every play starts with, with a card or without: not a guest play and a fresh new-car block, so that
// nothing of an earlier play's guest car decides this play's continues, alerts or tickets.
void start_play(FlowContext& ctx);

}  // namespace vl
