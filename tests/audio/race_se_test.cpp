/*
 * Follows the sound of the player's own car from record bytes to voices: parsing yields engine
 * values and effects, and SePlayer turns the effects of each step into looped voices and
 * one-shots. The player remembers which triggers were on in the step before and keeps running
 * counts. The order and number of step calls therefore decide what fires and what the counters
 * show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/race_se.h"
#include "fixtures/race_sound_records.h"

namespace vl::audio {
namespace {

// Effects reach the player through the parser, so a level that isn't finite would already be 0
// there.
SeEffects parsed(const test::MyCarSoundSpec& spec) {
    const auto bytes = test::my_car_sound_record(spec);
    SeEffects e;
    EXPECT_TRUE(SeEffects::parse(bytes.data(), bytes.size(), e));
    return e;
}

TEST(SeRecord, ParsesEngineFlagsAndEffectsAndRejectsShortRecords) {
    test::MyCarSoundSpec spec;
    spec.se_rpm = 4321.5f;
    spec.speed = 88.25f;
    spec.throttle_off = true;
    spec.shift_b = true;  // byte 26 is flag bit 3
    spec.continuous[3] = {0.25f, -300};
    spec.continuous[7] = {std::numeric_limits<float>::quiet_NaN(), 5};
    spec.brake_kind = 2;
    spec.triggered[6] = {1, 0.5f, 120};
    spec.backfire_kind = 1;
    spec.crash_kind = 2;
    auto bytes = test::my_car_sound_record(spec);

    SeMyCar car;
    ASSERT_TRUE(SeMyCar::parse(bytes.data(), bytes.size(), car));
    EXPECT_EQ(car.se_rpm, 4321.5f);
    EXPECT_EQ(car.speed, 88.25f);
    // The throttle-off flag is bit 1 and the second shift flag bit 3, which makes 2 + 8 = 10.
    EXPECT_EQ(car.flags, 2u | 8u);
    ASSERT_TRUE(car.has_effects);
    EXPECT_EQ(car.effects.continuous[3].level, 0.25f);
    EXPECT_EQ(car.effects.continuous[3].pitch, -300);
    EXPECT_EQ(car.effects.continuous[7].level, 0.0f) << "not finite reads as 0";
    EXPECT_EQ(car.effects.brake_kind, 2);
    EXPECT_TRUE(car.effects.triggered[6].on);
    EXPECT_FALSE(car.effects.triggered[5].on);
    EXPECT_EQ(car.effects.triggered[6].level, 0.5f);
    EXPECT_EQ(car.effects.triggered[6].pitch, 120);
    EXPECT_EQ(car.effects.backfire_kind, 1);
    EXPECT_EQ(car.effects.crash_kind, 2);

    spec.length = 367;
    bytes = test::my_car_sound_record(spec);
    SeMyCar shorter;
    ASSERT_TRUE(SeMyCar::parse(bytes.data(), bytes.size(), shorter)) << "the engine part is there";
    // A true result covers the engine part only, so has_effects must be checked before the effects
    // are used.
    EXPECT_FALSE(shorter.has_effects) << "367 bytes hold no effects";
    SeEffects none;
    none.brake_kind = 9;
    EXPECT_FALSE(SeEffects::parse(bytes.data(), bytes.size(), none));
    EXPECT_EQ(none.brake_kind, 9) << "nothing parsed";

    SeMyCar untouched;
    untouched.speed = 3;
    // 27 bytes are too few even for the engine part, and the marker speed of 3 shows that a failed
    // parse leaves the output alone.
    EXPECT_FALSE(SeMyCar::parse(bytes.data(), 27, untouched));
    EXPECT_EQ(untouched.speed, 3.0f);
}

TEST(SePlayer, LevelMappingAndDecibels) {
    // Apart from 0, which stays silent, the cases fit 0.4 + 0.6 * level with a ceiling of 1: 0.5
    // gives 0.7, and 0.01 already gives 0.406.
    const struct {
        float in, out;
    } cases[] = {{0, 0}, {0.5f, 0.7f}, {0.01f, 0.406f}, {1, 1}, {2, 1}, {-0.5f, 0.1f}};
    for (const auto& c : cases) EXPECT_NEAR(SePlayer::level_of(c.in), c.out, 1e-6) << c.in;
    EXPECT_NEAR(SePlayer::db_lin(-6), 0.5011872f, 1e-5);
    EXPECT_NEAR(SePlayer::db_lin(0), 1.0f, 1e-7);
    // From -90 dB down the result is exactly 0, not the tiny factor the formula would give.
    EXPECT_EQ(SePlayer::db_lin(-90), 0.0f);
    EXPECT_EQ(SePlayer::db_lin(-100), 0.0f);
}

TEST(SePlayer, LoopsPickTonesAndCountOnlySoundingSteps) {
    SePlayer p;
    test::MyCarSoundSpec spec;
    spec.continuous[2] = {0.5f, 100};  // rev
    spec.continuous[3] = {1.0f, -50};  // brake
    spec.continuous[4] = {0.0f, 0};    // slip, silent
    spec.continuous[5] = {0.2f, 7};    // wall
    spec.continuous[0] = {1.0f, 0};    // not played here
    spec.brake_kind = 7;
    // Continuous effects 2 to 5 feed loops 0 to 3. Loops 4 and 5 get no tone in this step.
    auto step = p.step(parsed(spec));
    EXPECT_EQ(step.loops[0].tone, -1) << "no rev loop unless the car has one";
    EXPECT_EQ(step.loops[1].tone, 4) << "brake kind clamped to 2";
    EXPECT_FLOAT_EQ(step.loops[1].volume, 1.0f);
    EXPECT_EQ(step.loops[1].pitch, -50);
    EXPECT_EQ(step.loops[2].tone, 16);
    // A loop at level 0 keeps its tone and only its volume drops, unlike the missing rev loop with
    // its tone of -1.
    EXPECT_EQ(step.loops[2].volume, 0.0f);
    EXPECT_EQ(step.loops[3].tone, 20);
    EXPECT_NEAR(step.loops[3].volume, 0.52f, 1e-6);
    EXPECT_EQ(step.loops[4].tone, -1);
    EXPECT_EQ(step.loops[5].tone, -1);

    p.set_car(true, 0);
    p.fixed_brake = true;
    spec.brake_kind = -3;
    step = p.step(parsed(spec));
    EXPECT_EQ(step.loops[0].tone, 24);
    EXPECT_NEAR(step.loops[0].volume, 0.7f, 1e-6);
    EXPECT_EQ(step.loops[0].pitch, 100);
    EXPECT_EQ(step.loops[1].tone, 2) << "fixed brake";
    // Over the two steps rev sounded once, as the car had no such loop at first, brake and wall
    // sounded twice, and slip stayed at level 0.
    EXPECT_EQ(p.loop_steps, (std::array<uint64_t, 4>{1, 2, 0, 2}));
}

TEST(SePlayer, TriggersFireOnRisingEdgesWithTheirTonesAndBusySlots) {
    SePlayer p;
    p.set_car(false, 9);
    EXPECT_EQ(p.valve_tone, 23) << "type above the table";
    p.set_car(false, -1);
    EXPECT_EQ(p.valve_tone, 17);
    // The last call counts: trigger 0 plays this valve tone, 21, in the step below.
    p.set_car(false, 3);
    EXPECT_EQ(p.valve_tone, 21);

    test::MyCarSoundSpec spec;
    for (auto& t : spec.triggered) t = {1, 0.5f, 40};
    spec.backfire_kind = 1;
    spec.crash_kind = 5;
    auto step = p.step(parsed(spec));
    ASSERT_EQ(step.one_shots.size(), 7u) << "on in the first step fires";
    // One row per trigger: its tone, then the slots it lists as busy, with -1 for none. Row 1
    // follows backfire kind 1 and row 6 crash kind 5.
    const struct {
        int tone, busy0, busy1;
    } rows[7] = {{21, 0, -1}, {1, -1, -1}, {13, -1, -1}, {10, -1, -1}, {9, 4, -1}, {8, 5, 6}, {10, 6, -1}};
    for (int j = 0; j < 7; ++j) {
        const auto& o = step.one_shots[static_cast<size_t>(j)];
        EXPECT_EQ(o.slot, j);
        EXPECT_EQ(o.tone, rows[j].tone) << j;
        EXPECT_EQ(o.busy[0], rows[j].busy0) << j;
        EXPECT_EQ(o.busy[1], rows[j].busy1) << j;
        EXPECT_NEAR(o.volume, 0.7f, 1e-6);
        EXPECT_EQ(o.pitch, 40);
    }

    // Held on: nothing; one frame off for trigger 1 only, then on again: it alone fires.
    EXPECT_TRUE(p.step(parsed(spec)).one_shots.empty());
    auto off = spec;
    off.triggered[1].on = 0;
    // This step fires nothing but has to run: it records trigger 1 as off, and without it the next
    // step would see no rising edge.
    EXPECT_TRUE(p.step(parsed(off)).one_shots.empty());
    // Kinds are read when a trigger fires. The crash trigger is still held, so its new kind starts
    // nothing.
    spec.backfire_kind = 0;
    spec.crash_kind = 0;
    step = p.step(parsed(spec));
    ASSERT_EQ(step.one_shots.size(), 1u);
    EXPECT_EQ(step.one_shots[0].slot, 1);
    EXPECT_EQ(step.one_shots[0].tone, 0) << "backfire kind 0";
    EXPECT_EQ(p.one_shots, (std::array<uint64_t, 7>{1, 2, 1, 1, 1, 1, 1}));

    // A crash kind below the table uses the first crash tone.
    SePlayer q;
    test::MyCarSoundSpec crash;
    crash.triggered[6].on = 1;
    crash.crash_kind = -4;
    EXPECT_EQ(q.step(parsed(crash)).one_shots.at(0).tone, 6);
}

}  // namespace
}  // namespace vl::audio
