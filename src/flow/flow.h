// The menu flow driver and the menu session it owns. So far the state the application shell and the race
// side read and write, the host hooks through which the flow reaches the race side, and the least of a
// flow: a start screen, a step counter, and the race hand-over: a flow started on the screen "race" (or
// "race_cut") hands over to the race at its first step, and a finished race ends on the screen "result".
// The screens, their registry, layers and drawing come with the rest of the menu-flow subsystem.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flow/flow_card.h"
#include "flow/flow_input.h"

namespace vl {

namespace net {
class VersusMatch;
struct TrialNodes;
}  // namespace net

struct RenderTarget;

// A ghost picked to race against.
struct FlowGhostPick {
    std::string name;
    std::string titles;
    std::string plate_text;  // the plate text of the ghost's car
    std::string look;        // the look text of its car (empty: drawn stock)
    int32_t region_id = 0;
    std::string place;
    FlowCar car;
};

// A rival shown before a versus.
struct FlowRivalShow {
    std::string driver;
    std::string status;
    std::string model;
};

// One versus result entry (eleven words; the last is one byte).
struct FlowVersusResult {
    int32_t words[10] = {};
    uint8_t owns_item = 0;
};

// The race result block, written by the race-end check and the pause menu's retire.
struct FlowRaceResult {
    bool present = false;
    int32_t rank = -1;
    int32_t distance_km = 0;
    bool goal = false;
    bool time_up = false;
    bool retire = false;
    int32_t time_ms = 0;
    int32_t result_value = 0;
    float rival_gaps[3] = {};
    int32_t rival_count = 0;
    int32_t section_ms[7] = {};
    uint8_t play_log[32] = {};
    bool has_play_log = false;
    int32_t speed_cameras = 0;
};

struct FlowContext {
    bool card_in = true;           // the play uses a card
    bool guest_play = false;       // a play without a card
    FlowCard card;
    bool card_ready = false;       // the card is in memory: the card file is not read
    std::string card_path;         // the card file ("": none)
    int32_t card_reread = -1;      // a pending card re-read (non-negative) and its counter
    int32_t card_reread_count = 0;
    int32_t car_index = 0;
    uint8_t mode = 1;              // 0 none, 1 story, 2 time attack, 3 ghost battle, 4 versus
    bool store_event = false;
    int32_t challenger = -1;       // negative: none
    bool race_requested = false;   // a race is being started
    bool race_handed_over = false; // a race has been handed over
    bool event_mode = true;        // event scenes on (--flow-event off turns them off)
    std::string story_episode = "081";
    std::string story_series;      // the story series name ("" none)
    int32_t story_time_zone = 0;
    int32_t time_zone = 0;         // the chosen time zone: 0 day, 1 night
    std::string versus_course;
    std::string ta_course;
    int32_t course_variant = 0;
    bool versus_trial = false;
    std::string chip_id;
    int32_t scene_under_menu = 0;  // 2: a story scene plays under the menu
    std::vector<FlowGhostPick> ghost_picks;
    FlowGhostPick ghost_pick;      // the single pick, used when the list holds fewer than two
    int32_t phantom_entries = 0;
    int32_t tune_power = -1, tune_handling = -1;              // overrides; negative: none
    int32_t trial_tune_power = -1, trial_tune_handling = -1;  // the trial's overrides
    // The pending event scene.
    std::string event_path;
    int32_t event_offset = 0;
    int32_t event_request = 0;     // 0 none, 1 a start under TIPS01 is pending, 2 it plays under TIPS01
    // The menu scene request: 0 none, 1 load, 2 loaded, 3 play, 4 over, 5 release.
    int32_t scene_request = 0;
    std::string scene_name;
    int32_t scene_first = 0, scene_last = 0, scene_frame = 0;
    // The versus presence.
    int32_t sync_id = 100;
    bool accepting = false;
    int32_t vs_presence = 0;
    bool vs_presence_flag = false;
    int32_t matching_state = 0;
    int32_t trial_chip = 0;
    uint8_t versus_byte = 0;
    std::vector<FlowRivalShow> rival_show;
    std::vector<int32_t> versus_wins, versus_car_ids;
    std::vector<FlowVersusResult> versus_results;
    int32_t versus_record = 0;
    std::string ramp_name;
    FlowRaceResult result;
    bool title_after_results = false;

    // The race options of the context: --drive-car of the card's car, and the mode, course and time the
    // flow's options chose.
    std::vector<std::string> drive_args() const;
    // The car in use: the card's selected car, or the built-in car when the card has none.
    const FlowCar& selected_car() const;
    // The card's selected car; null without one.
    const FlowCar* card_car() const;
    // 1 for a night race.
    int race_time_zone() const;
};

// Whether the menus' countdown timers run ([game] menu_timers "off" stops them).
void set_menu_timers_run(bool run);
bool menu_timers_run();

class Flow {
public:
    // The host hooks, filled by the race side when the flow starts.
    std::function<bool(FlowContext&)> start_race_hook;
    std::function<void(FlowContext&, const std::string& stage, const std::vector<std::string>& models,
                       const std::string& area)>
        preload_hook;
    std::function<bool()> preload_ready_hook;
    std::function<bool(FlowContext&, bool rear)> race_over_hook;
    std::function<int(FlowContext&)> versus_step_hook;
    std::function<net::VersusMatch*()> versus_match_hook;
    std::function<int()> versus_peek_hook;
    std::function<std::vector<FlowRivalShow>()> rival_show_hook;
    std::function<bool(net::TrialNodes&)> trial_nodes_hook;

    FlowContext context;
    std::string screen_name;       // the current screen's name; empty before the first screen
    int32_t frame = 0;             // the flow's step counter
    bool quit = false;             // the flow asks the program to end
    bool race_pending = false;     // a race is asked for
    bool racing = false;           // a race runs
    int32_t challenger_frames = -1;  // frames of the challenger message; negative: none runs
    int32_t fade_state = 0;
    std::string settings_return = "attract";
    bool settings_requested = false;

    // Enters the first screen; false for an empty name.
    bool start(const std::string& screen);
    // One step with the input record. The screens "race" and "race_cut" hand over to the race once the
    // race side is ready (preload_ready_hook).
    void step(const FlowInput& input);
    // Draws the current screens into the target (no screen draws anything yet).
    void draw(const RenderTarget& target);
    void draw_race_overlay(const RenderTarget& target);
    // The race is over with a result: the post-race screen.
    void race_finished();
    // The player ended the race: back to the title without a result.
    void race_abandoned();
    // 0 refused now (why in `why`), 1 now, 2 after the results are saved.
    int title_state(std::string* why = nullptr) const;
    void return_to_title();
    // A challenger: during a race (the message over the race), or from the menus.
    void intrude_during_race();
    void intruded();
    void intruded_after_race();

    // Opens the settings screen at the next step (not during a race).
    void open_settings() {
        if (!racing) settings_requested = true;
    }
};

}  // namespace vl
