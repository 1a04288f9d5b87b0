// The operator's test-menu settings that the rest of the program reads: so far the two sound volumes and
// the sound levels made from them. Reading and saving the settings and the bookkeeping come with the test
// mode; until then both volumes stay at their factory level 10.
#pragma once

#include <string>

namespace vl {

struct TestSettings {
    int game_volume = 10;     // 0..15, outside the attract screens
    int attract_volume = 10;  // 0..15, the attract screen
    bool free_play = true;    // the port takes no coins
    bool attract_level = false;  // the last volume the test menu changed was the attract volume
    int event_mode = 0;       // the store event group (0 off)
    bool event_double_distance = false;
    bool wins_and_remains = false;  // the winner of a linked versus keeps playing
    std::string config_path;       // where the settings are kept ("" in a scripted run: nowhere)
    std::string bookkeeping_path;
};

TestSettings& test_settings();

// The volume curve in decibels: -99 at level 0 or below, about -0.414 at 10, +2.5 at 15.
float test_volume_db(int level);
// The linear gain of the attract or the game volume: exactly 1.0 at level 10.
float test_sound_level(bool attract);
bool test_mode_attract_level();
// The files of the test mode's settings and bookkeeping (empty: none); reading them comes with the test mode.
void test_mode_setup(const std::string& config_path, const std::string& bookkeeping_path);
// Whether the test settings' event mode is on, and the doubled event distances of store events.
bool test_event_mode_on();
bool test_event_double_distance();

}  // namespace vl
