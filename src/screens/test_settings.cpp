/*
 * Holds one settings object for the whole run and turns its volume levels into gains.
 */
#include "screens/test_settings.h"

#include <algorithm>
#include <cmath>

namespace vl {

TestSettings& test_settings() {
    static TestSettings settings;
    return settings;
}

float test_volume_db(int level) {
    if (level <= 0) return -99.0f;
    // Levels above 15 are held at 15, the curve's end.
    const float x = float(std::min(level, 15)) / 15.0f;
    return std::fmaf(std::fmaf(-20.25f, x, 42.492855f), x, -19.742857f);
}

float test_sound_level(bool attract) {
    const int v = attract ? test_settings().attract_volume : test_settings().game_volume;
    // Returned directly so that rounding in the power can't miss 1.
    if (v == 10) return 1.0f;
    // The offset lifts level 10 from about -0.414 dB to 0; level 15 becomes about 2.914 dB, a gain
    // near 1.4.
    const float db = v < 1 ? -98.58572f : test_volume_db(v) + 0.41428635f;
    return std::pow(10.0f, db / 20.0f);
}

bool test_mode_attract_level() { return test_settings().attract_level; }

void test_mode_setup(const std::string& config_path, const std::string& bookkeeping_path) {
    test_settings().config_path = config_path;
    test_settings().bookkeeping_path = bookkeeping_path;
}

bool test_event_mode_on() { return test_settings().event_mode > 0; }

bool test_event_double_distance() { return test_settings().event_double_distance; }

}  // namespace vl
