// The operator's test settings and bookkeeping counters, kept for the whole run. The settings live in
// section [test] of vorlyn.ini, the counters in bookkeeping.ini; both files are read when the menu flow
// opens and written back through the configuration writer, which leaves the rest of each file alone.
// Main thread only (the flow's thread); the records are plain data that callers read directly.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// The sixteen keys of [test], in file order.
struct TestSettings {
    int game_volume = 10;         // 0..15, sound level outside the attract screens
    int attract_volume = 10;      // 0..15, sound level of the attract screen
    int coin_chute = 1;           // 1..9; the next eight are kept so that the operator's choices survive
    int card_cost = 3;            // 1..9 credits
    int game_cost = 2;            // 1..9
    int continue_cost = 2;        // 1..9
    int extra_lap_cost = 4;       // 1..9
    bool free_play = true;
    int pcb_id = 0;               // 0..3, shown plus 1
    bool ic_card_rw = true;
    bool ic_card_vendor = true;
    bool steering_power = true;
    bool wins_and_remains = true;  // the winner of a linked versus keeps playing
    int event_mode = 0;           // 0 off; 1..4 the event group announced on the LAN link
    int event_mode_dist = 0;      // 0..1; 1 doubles the race distance of event races
    int event_mode_count = 2;     // 2..4 cabinets an event waits for
};

struct TestBookkeeping {
    int64_t power_frames = 0;  // every flow frame
    int64_t play_frames = 0;   // every flow frame outside "test_mode" and "attract"
    int32_t plays = 0;
    int32_t continues = 0;
    int32_t plays_without_card = 0;
    int32_t story = 0;
    int32_t ta = 0;
    int32_t ghost = 0;
    int32_t event = 0;
    int32_t versus = 0;
};

TestSettings& test_settings();
TestBookkeeping& test_bookkeeping();

// The settings as they are before any file is read (what the test menu's initialise item restores).
void test_settings_reset();

// Stores both paths (empty: never read or written), reads [test] into the settings over their defaults,
// takes the saved snapshot, reads [bookkeeping] over zeroed counters and logs one line.
void test_mode_setup(const std::string& config_path, const std::string& bookkeeping_path);

// The volume curve in decibels: -99 at level 0 or below, about -0.414 at 10, +2.5 at 15.
float test_volume_db(int level);
// The linear gain of the attract or the game volume: exactly 1.0 at level 10.
float test_sound_level(bool attract);
// Whether the last volume the test menu changed was the attract volume (the shell then plays that level).
bool test_mode_attract_level();
void test_mode_set_attract_level(bool attract);
// event_mode > 0, and event_mode > 0 with event_mode_dist 1.
bool test_event_mode_on();
bool test_event_double_distance();

// Writes the settings that differ from the saved snapshot; true when nothing needed writing.
bool test_settings_save();
// Counts one flow frame on the named screen ("race" while a race runs).
void test_bookkeeping_frame(const std::string& screen);
// Counts one race handed over from the screen `origin` (mode 1 story .. 4 versus) and saves the counters.
bool test_bookkeeping_race(const std::string& origin, int mode, bool card_in, bool event);
// Writes [bookkeeping]; true with no bookkeeping file.
bool test_bookkeeping_save();

}  // namespace vl
