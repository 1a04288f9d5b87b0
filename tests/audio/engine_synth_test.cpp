// Engine sound synthesiser: the binding and its tone-name check, the voice levels and pitches of the groups
// against hand-worked values of the small engine, the high-speed state and the mono render.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_sound_fixture.h"

namespace vl::audio {
namespace {

using test_engine::make_rig;

TEST(EngineSynth, EngineSpeedFromSoundValueAndLoadCurve) {
    const std::vector<std::pair<double, int>> rpm = {{0, 1500}, {4500, 5000}, {9000, 8500}, {4500.9, 5000}};
    for (const auto& [se, expect] : rpm) EXPECT_EQ(EngineSound::rpm_from_se(se), expect) << se;
    const std::vector<std::pair<float, float>> load = {
        {0, 0},
        {0.04f, 0.12340678f},
        {0.5f, 0.30386314f + (0.5f - 0.16f) * (0.74819875f - 0.30386314f) / 0.48f},
        {1, 1},
        {2, 1},
        {-0.04f, -0.12340678f}};
    for (const auto& [x, y] : load) EXPECT_FLOAT_EQ(EngineSound::load_curve(x), y) << x;
}

TEST(EngineSynth, SetupBindsVoicesAndChecksToneNames) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    const EmtisTables& t = rig->tables;
    // Voice k of a group takes the k-th tone and window of its sets.
    const std::vector<std::pair<int, const Window*>> expect = {
        {0, &t.f4c[0][0]},  {3, &t.f4c[0][3]},  {4, &t.f48[0][0]},  {7, &t.f48[0][3]},
        {8, &t.f40[0][0]},  {10, &t.f40[0][2]}, {11, &t.f38[0][0]}, {13, &t.f38[0][2]},
        {14, &t.de4[0][0]}, {15, &t.de4[0][1]}};
    for (const auto& [i, window] : expect) {
        EXPECT_EQ(s.voices[i].tone, i);
        EXPECT_EQ(s.voices[i].window, window) << i;
        EXPECT_TRUE(s.voices[i].active);
        EXPECT_EQ(s.voices[i].mb, -10000);
    }

    std::string error;
    EXPECT_FALSE(s.setup(t, rig->bank, 0, 10, &error));
    EXPECT_EQ(error, "tune level must be 0..9");
    EXPECT_FALSE(s.setup(t, rig->bank, 0, -1, &error));
    EXPECT_EQ(error, "tune level must be 0..9");
    EXPECT_FALSE(s.setup(t, rig->bank, 2, 0, &error));  // the map has two rows
    EXPECT_EQ(error, "engine sound out of range");
    EXPECT_EQ(s.tables, &t);  // unchanged by those failures
    EXPECT_TRUE(s.setup(t, rig->bank, 1, 9, &error)) << error;

    // The bank's names in another letter case still match the stems of the tables' names.
    auto tones = vl::test::engine_tones(t.f50_names);
    tones[5].name = "ENG_5";
    NubBank upper = test_engine::engine_bank(tones);
    EXPECT_TRUE(s.setup(t, upper, 0, 0, &error)) << error;

    struct Case {
        std::string name;
        size_t tone_count;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Eng_6", 16, "tone 5: emtis says Eng_5, bank has Eng_6"},
        {"Eng_55", 16, "tone 5: emtis says Eng_5, bank has Eng_55"},
        {"Eng_5", 15, "voice tone outside the ENGINE bank"},
    };
    for (const Case& c : cases) {
        auto bad = vl::test::engine_tones(t.f50_names);
        bad[5].name = c.name;
        bad.resize(c.tone_count);
        NubBank bank = test_engine::engine_bank(bad);
        EXPECT_FALSE(s.setup(t, bank, 0, 0, &error));
        EXPECT_EQ(error, c.message);
        // A half-bound engine sound stays idle.
        EXPECT_FALSE(s.update(3000, 100, 1, 0));
        float out[4] = {};
        s.render(out, 4, 48000);
        EXPECT_EQ(out[0], 0.0f);
    }
}

TEST(EngineSynth, ToneMinusOneIsSilent) {
    vl::test::EmtisSpec spec = vl::test::small_engine();
    spec.f10[0][4] = -1;  // voice 2
    spec.dd0[0][1] = -1;  // voice 14
    auto rig = make_rig(spec);
    EngineSound& s = rig->sound;
    for (int f = 0; f < 5; ++f) s.update(2000, 100, 0, 0);
    for (int i : {2, 14}) {
        EXPECT_EQ(s.voices[i].tone, -1);
        EXPECT_FALSE(s.voices[i].active);
        EXPECT_NE(s.voices[i].window, nullptr);
    }
    EXPECT_GT(s.voices[0].mb, -10000);
}

// Levels worked by hand from the small engine: full levels 10000, group trims -200/-100, offsets 0, road
// speed 100 above DFC = 50 so the road-speed fade is DF8 = 0.5.
TEST(EngineSynth, GroupLevelsAndPitch) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    s.update(3000, 100, 0, 0);
    // Group 2 voice 4, window (1000, 2000, 2500, 3500, 4500): full level; the group sits on its off level
    // 4000 at load 0: N = trunc(0.5 * 4000) = 2000, mb = 2000 - 200 - 10000.
    EXPECT_EQ(s.voices[4].wv, 10000);
    EXPECT_EQ(s.voices[4].mb, -8200);
    EXPECT_EQ(s.voices[4].fq, 87480);  // 65536 * 2^(500/1200), truncated
    EXPECT_EQ(s.voices[4].ct, 499);    // cents of the truncated ratio, truncated
    // Group 1 voice 1, window (2500, 3500, 4000, 5000, 6000): half way up its fade, no group level yet.
    EXPECT_EQ(s.voices[1].wv, 5000);
    EXPECT_EQ(s.voices[1].mb, -10000 + 2500 - 200);
    EXPECT_EQ(s.voices[1].ct, -1000);
    // Group 3 voice 8, window (1500, 2500, 3000, 4000, 5000): road speed 100 = FA4, factor 1.
    EXPECT_EQ(s.voices[8].mb, -100);
    EXPECT_EQ(s.voices[8].ct, 0);
    // Group 4 voice 11 on the same window, its off level 3000; speed 100 / 200: factor 0.5 + 0.5 * 0.5.
    EXPECT_EQ(s.voices[11].mb, trunc_i32(3000 * 0.75f) - 100 - 10000);
    // Group 5 voice 14 (window centre 3000) at 3000 + 100 * DF4 = 4000: level 2000, curves 1.
    EXPECT_EQ(s.voices[14].wv, 10000);
    EXPECT_EQ(s.voices[14].mb, 2000 - 100 - 10000);
    EXPECT_EQ(s.voices[14].ct, 999);

    // Throttle held: outside a shift event group 2 never drops below on + overshoot = 9000 at load 1.
    for (int f = 0; f < 120; ++f) {
        s.update(3000, 100, 1, 0);
        ASSERT_GE(s.level_g2, 9000.0f) << f;
    }
    EXPECT_EQ(s.voices[4].mb, 4500 - 200 - 10000);
    EXPECT_EQ(s.level_g4, 7500.0f);  // group 4 floor: 3000 + 1 * (7000 + 500 - 3000)
}

TEST(EngineSynth, BelowTheWindowsAndLowSpeedBoost) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    // Engine speed 300: the low-speed zone is entered on the first frame, then the group 1 boost climbs by
    // D4C = 100 a frame to its ceiling 1000.
    s.update(300, 0, 0, 0);
    EXPECT_TRUE(s.idle_zone);
    EXPECT_EQ(s.idle_boost_a, 0.0f);
    for (int f = 0; f < 20; ++f) s.update(300, 0, 0, 0);
    EXPECT_EQ(s.idle_boost_a, 1000.0f);
    EXPECT_EQ(s.idle_boost_b, 800.0f);
    // Group 1 voice 0 below its window still sounds: L = 0 + 1000, low-speed fade 0.5 + 0.5 * 300 / 1000,
    // road-speed fade 1 at standstill.
    EXPECT_EQ(s.voices[0].wv, 0);
    EXPECT_EQ(s.voices[0].mb, 650 - 200 - 10000);
    // Groups 2 to 5 below their windows are silent at their own pitch.
    for (int i : {4, 8, 11}) {
        EXPECT_EQ(s.voices[i].wv, 0) << i;
        EXPECT_EQ(s.voices[i].mb, -10000) << i;
        EXPECT_EQ(s.voices[i].fq, 65536) << i;
        EXPECT_EQ(s.voices[i].ct, 0) << i;
    }
    // Leaving takes more than D54 + D50 = 1200; the boost then falls by 100 a frame.
    s.update(1200, 0, 0, 0);
    EXPECT_TRUE(s.idle_zone);
    s.update(1201, 0, 0, 0);
    EXPECT_FALSE(s.idle_zone);
    EXPECT_EQ(s.idle_boost_a, 1000.0f);
    s.update(1201, 0, 0, 0);
    EXPECT_EQ(s.idle_boost_a, 900.0f);
}

TEST(EngineSynth, HighSpeedState) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    // Held above layer[10] = 7000 without rising: never entered.
    for (int f = 0; f < 3; ++f) s.update(7500, 100, 0, 0);
    EXPECT_FALSE(s.high_rpm);
    s.update(7600, 100, 0, 0);
    EXPECT_TRUE(s.high_rpm);
    EXPECT_EQ(s.high_boost_a, 0.0f);  // the boosts start on the next frame
    s.update(7700, 100, 0, 0);
    EXPECT_EQ(s.high_boost_a, 500.0f);
    EXPECT_EQ(s.high_boost_b, 300.0f);
    EXPECT_EQ(s.peak_rpm, 7700);
    EXPECT_EQ(s.level_g1, 500.0f);
    s.update(7200, 100, 0, 0);  // 500 below the peak: still high
    EXPECT_TRUE(s.high_rpm);
    s.update(7199, 100, 0, 0);
    EXPECT_FALSE(s.high_rpm);
    EXPECT_EQ(s.peak_rpm, 99999);
    s.update(7000, 100, 0, 0);
    EXPECT_EQ(s.high_boost_a, 400.0f);
    EXPECT_EQ(s.high_boost_b, 200.0f);
    // Rising above the threshold during a shift event does not start it.
    s.update(7000, 100, 0, 4);
    s.update(7800, 100, 0, 0);
    EXPECT_TRUE(s.event_mode);
    EXPECT_FALSE(s.high_rpm);
}

TEST(EngineSynth, RenderVoices) {
    vl::test::NubToneSpec once;
    once.name = "once";
    once.samples = {16384, 16384, 16384, 16384};
    vl::test::NubToneSpec loop = once;
    loop.name = "loop";
    loop.samples = {0, 8192, 16384, 24576, 0};
    loop.loop = true;
    loop.loop_start = 1;
    loop.loop_end = 4;
    loop.fx_db = -6;
    NubBank bank = test_engine::engine_bank({once, loop});

    std::array<EngineSound::Voice, 2> v{};
    v[0].tone = 0;
    v[0].active = true;
    v[0].mb = 0;
    v[1] = v[0];
    v[1].tone = 1;
    v[1].mb = -10000;  // silent target: only the send buffer shows nothing
    float out[8] = {}, send[8] = {};
    EngineSound::render_voices(v, bank, out, 8, 48000, send);
    // The non-looping tone plays its four frames with the gain ramping over the block, then stops.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], 0.5f * (i + 1) / 8) << i;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_FALSE(v[0].active);
    EXPECT_EQ(v[0].gain, 1.0f);
    for (float x : send) EXPECT_EQ(x, 0.0f);

    // The looping tone at an octave up (two frames a sample) wraps inside its loop; its send follows fx_db.
    v[1].mb = 0;
    v[1].ct = 1200;
    v[1].gain = 1;
    v[1].pos = 0;
    ASSERT_EQ(bank.tones[1].loop_end, 4u);
    float out2[4] = {}, send2[4] = {};
    EngineSound::render_voices(v, bank, out2, 4, 48000, send2);
    // Positions 0, 2, 1 (4 wrapped into the loop 1..4), 3.
    const float expect[4] = {0, 0.5f, 0.25f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out2[i], expect[i]) << i;
        EXPECT_FLOAT_EQ(send2[i], expect[i] * std::exp(-6 * 0.11512925f)) << i;
    }
    EXPECT_TRUE(v[1].active);
}

}  // namespace
}  // namespace vl::audio
