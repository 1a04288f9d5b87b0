// The operator's test-menu settings that the rest of the program reads: so far the two sound volumes and
// the sound levels made from them. Reading and saving the settings and the bookkeeping come with the test
// mode; until then both volumes stay at their factory level 10.
#pragma once

namespace vl {

struct TestSettings {
    int game_volume = 10;     // 0..15, outside the attract screens
    int attract_volume = 10;  // 0..15, the attract screen
    bool attract_level = false;  // the last volume the test menu changed was the attract volume
};

TestSettings& test_settings();

// The volume curve in decibels: -99 at level 0 or below, about -0.414 at 10, +2.5 at 15.
float test_volume_db(int level);
// The linear gain of the attract or the game volume: exactly 1.0 at level 10.
float test_sound_level(bool attract);
bool test_mode_attract_level();

}  // namespace vl
