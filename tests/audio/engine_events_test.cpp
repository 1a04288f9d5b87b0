// Engine sound dynamics: envelope and transient steps, throttle latches, shift events of both kinds, the
// misfire schedule's draws and the pop and jitter trains, and a scripted drive's invariants.
#include <gtest/gtest.h>

#include <tuple>

#include "engine_sound_fixture.h"

namespace vl::audio {
namespace {

using test_engine::make_rig;
using Envelope = EngineSound::Envelope;
using Transient = EngineSound::Transient;

TEST(EngineEvents, EnvelopeSteps) {
    struct Case {
        const char* what;
        Envelope env;
        std::vector<std::pair<int, float>> steps;  // (result, value) per frame
    };
    const std::vector<Case> cases = {
        // value, release target/rate, decay target/rate, attack target/rate
        {"attack at its target ends at once, the decay moves next frame",
         {5, 0, 3, 3, 1, 5, 2},
         {{1, 5}, {0, 4}, {2, 3}, {0, 0}, {3, 0}}},
        {"attack 0.5 from 0 to 1 ends on the second frame", {0, 0, 0.5f, 0, 0, 1, 0.5f}, {{0, 0.5f}, {1, 1}, {0, 0.5f}}},
        {"attack overshooting is held at its target", {0, 0, 0, 0, 0, 1, 0.75f}, {{0, 0.75f}, {1, 1}}},
        {"release passing its target reports 3 at once", {1, 0, 0.75f, 0, 0, 0, 0}, {{0, 0.25f}, {3, 0}, {3, 0}}},
        {"release landing on its target reports 3 next frame", {1, 0, 0.5f, 0, 0, 0, 0}, {{0, 0.5f}, {0, 0}, {3, 0}}},
        {"release upwards", {0, 2, 1, 0, 0, 0, 0}, {{0, 1}, {0, 2}, {3, 2}}},
    };
    for (const Case& c : cases) {
        Envelope e = c.env;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(e.step(), c.steps[i].first) << c.what << " frame " << i + 1;
            EXPECT_EQ(e.value, c.steps[i].second) << c.what << " frame " << i + 1;
        }
    }
}

TEST(EngineEvents, TransientSteps) {
    Transient t{true, 0, 0, 0.5f, 1, 0.5f};
    const std::vector<std::pair<int, float>> steps = {{0, 0.5f}, {0, 1}, {0, 0.5f}, {0, 0}, {3, 0}};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(t.step(), steps[i].first) << i + 1;
        EXPECT_EQ(t.value, steps[i].second) << i + 1;
        EXPECT_EQ(t.active, i + 1 < steps.size()) << i + 1;
    }
    EXPECT_EQ(t.first_rate, 0.0f);
    Transient pass{true, 1, 0, 0.75f, 1, 0.5f};  // the first leg starts at its target; the second passes 0
    EXPECT_EQ(pass.step(), 0);
    EXPECT_EQ(pass.step(), 0);
    EXPECT_EQ(pass.step(), 3);
    EXPECT_EQ(pass.value, 0.0f);
    EXPECT_FALSE(pass.active);
}

TEST(EngineEvents, ThrottleOnLatch) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    // The group 2 envelope still moving toward its release target keeps the latch.
    s.on_latch = true;
    s.level_env[0].value = 6000;
    s.level_env[0].release_rate = 200;
    const std::mt19937 before = s.rng;
    s.update(3000, 100, 0.6f, 0);  // an edge: ignored
    EXPECT_FALSE(s.level_tr[0].active);
    EXPECT_EQ(s.rng, before);  // no misfire draw
    int frames = 1;
    while (s.on_latch && frames < 100) {
        s.update(3000, 100, 0.6f, 0);
        ++frames;
    }
    // 6000 -> 4000 lands exactly on frame 10; the envelope reports 3 on frame 11.
    EXPECT_EQ(frames, 11);
    s.update(3000, 100, 0.2f, 0);  // down by 0.4: no edge
    s.update(3000, 100, 0.8f, 0);  // a new edge restarts the transients and draws
    EXPECT_NE(s.rng, before);
    EXPECT_GT(s.level_env[0].value, 4000.0f);
}

TEST(EngineEvents, ShiftKinds) {
    struct Case {
        int flags;
        float decay0, attack1, decay1;
    };
    // Load 0: pair 0 decays to layer[21] (first kind) or layer[23] + layer[24]; pair 1 attacks to its off
    // level plus layer[34] or [32] and decays to it plus layer[35] or [33].
    const std::vector<Case> cases = {{4, 8000, 3300, 3150}, {8, 4500, 3200, 3100}, {12, 8000, 3300, 3150}};
    for (const Case& c : cases) {
        auto rig = make_rig();
        EngineSound& s = rig->sound;
        s.update(3000, 100, 0, 0);
        s.update(3000, 100, 0, c.flags);
        EXPECT_EQ(s.level_env[0].decay_target, c.decay0) << c.flags;
        EXPECT_EQ(s.level_env[1].attack_target, c.attack1) << c.flags;
        EXPECT_EQ(s.level_env[1].decay_target, c.decay1) << c.flags;
        EXPECT_EQ(s.shift_events, 1);
        EXPECT_TRUE(s.event_mode);
    }
}

TEST(EngineEvents, ShiftEventTimeline) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    s.update(3000, 100, 0, 0);
    // The group 2 envelope already sits at its attack target 4000: the attack ends on the event frame, which
    // starts the boost and the engine-speed offset (delay 2, +100 a frame to 300, then -50 a frame) and
    // arms the misfires; the decay to 8000 at 200 a frame ends 20 frames later and ends the event.
    std::vector<int> rpm_v;
    int ended_at = 0;
    for (int f = 1; f <= 40 && !ended_at; ++f) {
        if (s.update(3000, 100, 0, f == 1 ? 4 : 0)) ended_at = f;
        rpm_v.push_back(s.rpm_v);
        if (f == 1) {
            EXPECT_TRUE(s.boost.active);
            EXPECT_TRUE(s.misfire_armed);
            EXPECT_EQ(s.boost.first_target, 0.75f * 2500);  // road-speed factor at 100 of 200
        }
    }
    EXPECT_EQ(ended_at, 21);
    EXPECT_FALSE(s.event_mode);
    EXPECT_EQ(std::vector<int>(rpm_v.begin(), rpm_v.begin() + 7),
              (std::vector<int>{3000, 3000, 3000, 3100, 3200, 3300, 3250}));
    EXPECT_EQ(rpm_v.back(), 3000);  // the offset has run out by the end
    EXPECT_EQ(s.level_g1, s.boost.value);
}

TEST(EngineEvents, ThrottleOffDuringShiftOnlyRetargets) {
    vl::test::EmtisSpec spec = vl::test::small_engine();
    for (int kind : {2, 3}) spec.ec8[0][static_cast<size_t>(kind * 13)] = 0;  // shifts schedule no trains
    auto rig = make_rig(spec);
    EngineSound& s = rig->sound;
    for (int f = 0; f < 40; ++f) s.update(3000, 100, 1, 0);
    s.update(3000, 100, 1, 8);
    ASSERT_TRUE(s.event_mode);
    const float decay_rate = s.level_env[0].decay_rate;
    ASSERT_GT(decay_rate, 0.0f);
    const bool on_latch = s.on_latch;
    const std::mt19937 before = s.rng;
    s.update(3000, 100, 0, 0);
    EXPECT_TRUE(s.event_mode);
    EXPECT_EQ(s.level_env[0].decay_rate, decay_rate);  // the event's decay runs on
    EXPECT_EQ(s.level_env[1].release_target, 3000.0f);
    EXPECT_EQ(s.on_latch, on_latch);
    EXPECT_FALSE(s.off_latch);
    EXPECT_EQ(s.rng, before);  // no misfire schedule
    // The throttle-off boost (target 0.75 * 2000) took the group 1 boost over.
    EXPECT_FALSE(s.off_boost.active);
    EXPECT_EQ(s.boost.first_target, 1500.0f);
    EXPECT_EQ(s.boost.value, 200.0f);
}

TEST(EngineEvents, MisfireScheduleDraws) {
    vl::test::EmtisSpec spec = vl::test::small_engine();
    spec.ec8[0][0] = 0;    // throttle on: never
    spec.ec8[0][14] = 0;   // throttle off: no pop train
    auto rig = make_rig(spec);
    EngineSound& s = rig->sound;
    s.speed = 100;

    std::mt19937 expect = s.rng;
    s.schedule_misfire(0);
    expect.discard(1);
    EXPECT_EQ(s.rng, expect);
    EXPECT_EQ(s.pops_left, -1);
    EXPECT_EQ(s.jitter_left, -1);
    EXPECT_EQ(s.pop_delay, -1);
    EXPECT_EQ(s.jitter_delay, -1);

    s.schedule_misfire(1);
    expect.discard(4);
    EXPECT_EQ(s.rng, expect);
    EXPECT_EQ(s.pop_delay, -1);
    EXPECT_EQ(s.pops_left, -1);
    EXPECT_EQ(s.jitter_left, 30);
    EXPECT_EQ(s.jitter_delay, 0);

    s.schedule_misfire(2);
    EXPECT_EQ(s.pops_left, 20);
    EXPECT_EQ(s.pop_delay, 0);
    EXPECT_FLOAT_EQ(s.pop_rate, 0.5f);
    EXPECT_EQ(s.pop_min_rpm, 1000);
    EXPECT_FLOAT_EQ(s.jitter_rate, 0.5f);
    EXPECT_EQ(s.jitter_amp, 200.0f);
    for (float phase : {s.pop_phase, s.jitter_phase}) {
        EXPECT_GT(phase, -1.25f);
        EXPECT_LE(phase, 1.25f);
    }
    EXPECT_EQ(s.pop_hold, -1);
    EXPECT_EQ(s.pop_cut, 0.0f);
}

// A pop train set up by hand: a pop every four frames.
void arm_pops(EngineSound& s, float chance) {
    s.misfire_armed = true;
    s.pop_delay = 0;
    s.pops_left = 10;
    s.pop_rate = 0.25f;
    s.pop_phase = 0.9f;
    s.pop_chance = chance;
    s.pop_noise = 1000;
    s.pop_range = 300;
    s.pop_min_rpm = 1000;
    s.jitter_delay = -1;
}

TEST(EngineEvents, PopTrain) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    arm_pops(s, 0);
    // A plain pop cuts group 2 for trunc(F94) = 3 frames, the pop frame included.
    std::vector<bool> cut;
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(s.update_misfire(3000), 0);
        cut.push_back(s.pop_cut != 0);
    }
    EXPECT_EQ(cut, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(s.pops, 0);
    EXPECT_EQ(s.pops_left, 5);

    // A pop tone: one of the two pop names, level F9C - F98 + the trim of group 3 + a random part below 300.
    arm_pops(s, 1);
    s.update_misfire(3000);
    EXPECT_EQ(s.pops, 1);
    EXPECT_GE(s.pop_tone, 0);
    EXPECT_LT(s.pop_tone, 2);
    EXPECT_GE(s.pop_mb, -600);
    EXPECT_LE(s.pop_mb, -301);
    EXPECT_EQ(s.pop_cut, 10000.0f);
    // At or below the pop engine speed the pop stays plain.
    arm_pops(s, 1);
    s.pop_min_rpm = 3000;
    s.update_misfire(3000);
    EXPECT_EQ(s.pops, 1);
    // The train's end returns the cut to 0 at once.
    s.pops_left = 0;
    s.update_misfire(3000);
    EXPECT_EQ(s.pop_cut, 0.0f);
    EXPECT_EQ(s.pop_delay, -1);

    // Within a frame: a pop tone silences group 2 (its level 2000 less the cut 10000) and lasts one frame.
    arm_pops(s, 1);
    s.update(3000, 100, 0, 0);
    EXPECT_GE(s.pop_tone, 0);
    EXPECT_EQ(s.voices[4].mb, -10000);
    EXPECT_GT(s.voices[8].mb, -10000);
    s.update(3000, 100, 0, 0);
    EXPECT_EQ(s.pop_tone, -1);
    EXPECT_EQ(s.pop_mb, -10000);
    EXPECT_EQ(s.voices[4].mb, -10000);  // the cut holds for its frames

    // The pop level is held to -10000..0 whatever the tables say.
    for (const auto& [f9c, f98, expect] : std::vector<std::tuple<double, double, int>>{{20000, 0, 0}, {0, 50000, -10000}}) {
        vl::test::EmtisSpec spec = vl::test::small_engine();
        spec.values["F9C"] = f9c;
        spec.values["F98"] = f98;
        auto r2 = make_rig(spec);
        arm_pops(r2->sound, 1);
        r2->sound.update_misfire(3000);
        EXPECT_EQ(r2->sound.pop_mb, expect);
    }
}

TEST(EngineEvents, JitterTrain) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    s.misfire_armed = true;
    s.jitter_delay = 1;
    s.jitter_left = 3;
    s.jitter_rate = 0.5f;
    s.jitter_phase = 0.6f;
    s.jitter_amp = 200;
    std::vector<int> out;
    for (int f = 0; f < 6; ++f) out.push_back(s.update_misfire(3000));
    EXPECT_EQ(out[0], 0);  // the delay
    EXPECT_GE(out[1], -100);
    EXPECT_LT(out[1], 100);
    EXPECT_EQ(out[2], 0);  // no step this frame, though the jitter keeps its value
    EXPECT_EQ(s.jitter_left, 0);
    EXPECT_EQ(out[4], 0);  // the train ended
    EXPECT_EQ(s.jitter_delay, -1);
    EXPECT_EQ(s.jitter, 0.0f);
}

TEST(EngineEvents, ScriptedDrive) {
    auto rig = make_rig();
    EngineSound& s = rig->sound;
    int ended = 0, pop_frames = 0;
    for (int f = 0; f < 600; ++f) {
        const bool on = (f >= 60 && f < 400) || f >= 500;
        const int rpm = f < 60 ? 900 : f < 260 ? 1500 + (f - 60) * 30 : f < 400 ? 5000 + (f - 260) * 10 : 3000;
        const int flags = f == 260 ? 4 : f == 450 ? 8 : 0;
        if (s.update(rpm, f / 4, on ? 1.0f : 0.0f, flags)) ++ended;
        for (const auto& v : s.voices) {
            ASSERT_GE(v.mb, -10000);
            ASSERT_LE(v.mb, 0);
        }
        ASSERT_GE(s.pop_tone, -1);
        ASSERT_LT(s.pop_tone, 2);
        ASSERT_EQ(s.pop_tone >= 0, s.pop_mb > -10000) << f;
        if (s.pop_tone >= 0) ++pop_frames;
    }
    EXPECT_EQ(s.shift_events, 2);
    EXPECT_EQ(ended, 2);
    EXPECT_GT(s.pops, 0);
    EXPECT_EQ(s.pops, pop_frames);
}

}  // namespace
}  // namespace vl::audio
