/*
 * Checks the decibel curve of the volume levels and the linear gains it gives game and attract
 * sound.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screens/test_settings.h"

namespace vl {
namespace {

TEST(TestSoundLevel, VolumeCurveAndGains) {
    EXPECT_FLOAT_EQ(test_volume_db(0), -99.0f);
    EXPECT_NEAR(test_volume_db(1), -17.0f, 0.05f);
    EXPECT_NEAR(test_volume_db(10), -0.414f, 0.001f);
    EXPECT_NEAR(test_volume_db(15), 2.5f, 0.001f);
    EXPECT_EQ(test_volume_db(99), test_volume_db(15));

    // The settings are shared by reference, hence the copy put back at the end.
    TestSettings& s = test_settings();
    const TestSettings saved = s;
    s.game_volume = 10;
    s.attract_volume = 0;
    EXPECT_EQ(test_sound_level(false), 1.0f) << "level 10 is exactly unity";
    EXPECT_NEAR(test_sound_level(true), 0.0000118f, 0.0000005f);
    s.game_volume = 15;
    // Gain is relative to level 10: 2.5 + 0.414 = 2.914 dB, and 10^(2.914 / 20) = 1.399.
    EXPECT_NEAR(test_sound_level(false), 1.399f, 0.001f);
    s.game_volume = 1;
    EXPECT_NEAR(test_sound_level(false), 0.148f, 0.001f);
    s = saved;
}

}  // namespace
}  // namespace vl
