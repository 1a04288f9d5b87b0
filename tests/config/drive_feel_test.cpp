/*
 * Checks how key presses and stick positions turn into gas, brake and steering values. Each call
 * of step advances a DriveFeelState by one sixtieth of a second, using the times, floors and
 * curves in a DriveFeel, so the expected numbers follow from counting steps. State carries over
 * between calls, and several tests set a field directly to start from a chosen position. The last
 * test covers how these settings are read from the [input] section.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/drive_feel.h"

namespace {

using vl::DriveFeel;
using vl::DriveFeelState;

// Leaves the stick fields at their defaults, so that the keys alone drive the step.
DriveFeelState::In keys(bool gas, bool brake, bool left, bool right, float speed = 0) {
    DriveFeelState::In in;
    in.gas = gas, in.brake = brake, in.left = left, in.right = right, in.speed = speed;
    return in;
}

// No key is held in the result. With `raw` the value is taken as a wheel's position and is not
// shaped by the curve.
DriveFeelState::In stick(float value, bool raw = false, float speed = 0) {
    DriveFeelState::In in;
    in.stick_on = true, in.stick_raw = raw, in.stick = value, in.speed = speed;
    return in;
}

TEST(DriveFeel, PedalsRampFromTheirFloors) {
    const DriveFeel feel;
    DriveFeelState s;
    s.step(keys(true, false, false, false), feel);
    // One step is 1/60 s: 0.2 + 0.8 * (1/60) / 0.1 = 0.3333. Five more steps complete the 0.1 s.
    EXPECT_FLOAT_EQ(s.gas, 0.33333335f) << "0.2 at once, then 0.8 of the travel per 0.1 s";
    for (int i = 0; i < 5; ++i) s.step(keys(true, false, false, false), feel);
    EXPECT_FLOAT_EQ(s.gas, 1.0f) << "fully down after 0.1 s";
    s.step(keys(true, false, false, false), feel);
    EXPECT_EQ(s.gas, 1.0f);
    s.step(keys(false, false, false, false), feel);
    EXPECT_EQ(s.gas, 0.0f) << "released at once with gas_return 0";

    s.step(keys(false, true, false, false), feel);
    // The brake starts from its own floor: the remaining 0.74 over six steps is 0.12333 per step.
    EXPECT_FLOAT_EQ(s.brake, 0.26f + 0.12333334f);

    DriveFeel slow;
    slow.brake_rise = 0;
    slow.gas_return = 0.5f;
    DriveFeelState t;
    t.step(keys(false, true, false, false), slow);
    EXPECT_EQ(t.brake, 1.0f) << "a rise time of 0 is at once";
    t.gas = 1.0f;
    t.step(keys(false, false, false, false), slow);
    // With gas_return at 0.5 s, one step takes off (1/60) / 0.5 = 1/30 of the travel.
    EXPECT_FLOAT_EQ(t.gas, 1.0f - 1.0f / 30.0f) << "one full travel per 0.5 s";
    // One step down gives 0.21 - 0.0333 = 0.1767, which is below the gas floor of 0.2 and
    // therefore becomes 0.
    t.gas = 0.21f;
    t.step(keys(false, false, false, false), slow);
    EXPECT_EQ(t.gas, 0.0f) << "below the floor it drops to 0";
}

TEST(DriveFeel, SteeringRisesToASpeedDependentLock) {
    const DriveFeel feel;
    DriveFeelState s;
    // At 50 the speed is below speed_from (80), so the lock is 1. The rise time of 0.25 s makes 15
    // steps of 1/15 each.
    for (int i = 1; i <= 15; ++i) {
        s.step(keys(false, false, false, true, 50), feel);
        EXPECT_NEAR(s.steer, std::min(i / 15.0f, 1.0f), 1e-5f) << "step " << i;
    }
    EXPECT_FLOAT_EQ(s.steer, 1.0f);
    // The key stays held while the lock shrinks, so the steering has to move back to the new
    // limit. At 0.1 per step it gets from 1 to 0.75 in three steps; the other steps show that it
    // stays there.
    for (int i = 0; i < 30; ++i) s.step(keys(false, false, false, true, 150), feel);
    EXPECT_FLOAT_EQ(s.steer, 0.75f) << "1 - 0.5 * 70/140, reached at the return rate";
    for (int i = 0; i < 30; ++i) s.step(keys(false, false, false, true, 300), feel);
    EXPECT_FLOAT_EQ(s.steer, 0.5f);

    EXPECT_FLOAT_EQ(vl::drive_feel_lock(feel, 80), 1.0f);
    EXPECT_FLOAT_EQ(vl::drive_feel_lock(feel, 220), 0.5f);
    DriveFeel free_lock;
    free_lock.speed_lock = 1;
    EXPECT_FLOAT_EQ(vl::drive_feel_lock(free_lock, 400), 1.0f);
    DriveFeel jump;
    // With both speeds equal there is no range to interpolate over and a plain formula would
    // divide by zero. The lock then jumps: full at exactly 80, reduced just above it.
    jump.speed_to = jump.speed_from;
    EXPECT_FLOAT_EQ(vl::drive_feel_lock(jump, 80), 1.0f);
    EXPECT_FLOAT_EQ(vl::drive_feel_lock(jump, 80.5f), 0.5f);
}

TEST(DriveFeel, SteeringCrossesTheCentreAtTheReturnRate) {
    const DriveFeel feel;
    DriveFeelState s;
    s.steer = 1.0f;
    s.step(keys(false, false, true, false), feel);
    // Steering left from full right first unwinds at the return rate, 0.1 per step, which is
    // faster than the rise rate of 1/15.
    EXPECT_NEAR(s.steer, 0.9f, 1e-5f);
    s.steer = 0.05f;  // half a return step from the centre: half a rise step is left for the other side
    s.step(keys(false, false, true, false), feel);
    // Half the step goes on returning from 0.05 to 0. The other half rises to the left: 0.5 * 1/15
    // = 1/30.
    EXPECT_NEAR(s.steer, -1.0f / 30.0f, 1e-5f);
    s.step(keys(false, false, true, false), feel);
    EXPECT_NEAR(s.steer, -0.1f, 1e-5f);

    s.steer = 0.35f;  // released: back to the centre at the return rate, not beyond
    // The step from 0.05 stops at 0 instead of going on to -0.05, and the repeated 0 shows that it
    // rests there.
    for (float want : {0.25f, 0.15f, 0.05f, 0.0f, 0.0f}) {
        s.step(keys(false, false, false, false), feel);
        EXPECT_NEAR(s.steer, want, 1e-5f);
    }
}

TEST(DriveFeel, StickSteering) {
    const DriveFeel feel;
    // The input is scaled by pad_outer and then curved: (0.5 / 0.95) to the power 1.5 is 0.3818.
    // Beyond the outer limit the result is held at 1, with the sign of the input.
    EXPECT_NEAR(vl::drive_feel_stick(feel, 0.5f), 0.3818f, 1e-4f);
    EXPECT_FLOAT_EQ(vl::drive_feel_stick(feel, -1.2f), -1.0f);

    DriveFeelState s;
    s.step(stick(0.5f), feel);
    EXPECT_NEAR(s.steer, 0.3818f, 1e-4f);
    s.step(stick(-1.2f), feel);
    EXPECT_FLOAT_EQ(s.steer, -1.0f);
    s.step(stick(0.5f, true), feel);
    EXPECT_FLOAT_EQ(s.steer, 0.5f) << "a wheel's position is used unshaped";
    s.step(stick(1.7f, true), feel);
    EXPECT_FLOAT_EQ(s.steer, 1.0f);
    // A raw position of 0 is a real position and sets the steering to 0 at once, unlike the stick
    // at rest below.
    s.step(stick(0.0f, true), feel);
    EXPECT_EQ(s.steer, 0.0f);

    s.steer = 0.5f;
    s.step(stick(0.0f), feel);
    EXPECT_NEAR(s.steer, 0.4f, 1e-5f) << "a stick at rest lets the key ramp return";

    DriveFeelState::In held = stick(-1.0f);
    held.right = true;
    s.steer = 0;
    s.step(held, feel);
    EXPECT_NEAR(s.steer, 1.0f / 15.0f, 1e-5f) << "a held key wins over the stick";

    // Curve and outer limit are set to 1 so that the stick value passes unchanged and the speed
    // lock alone acts: 0.8 * 0.5 at speed 220 gives 0.4.
    DriveFeel with_speed;
    with_speed.pad_speed = true;
    with_speed.pad_curve = 1;
    with_speed.pad_outer = 1;
    s.step(stick(0.8f, false, 220), with_speed);
    EXPECT_FLOAT_EQ(s.steer, 0.4f);
}

TEST(DriveFeel, ConfigKeepsOutOfRangeValuesWithAWarning) {
    struct Case {
        const char* lines;
        std::vector<std::string> warnings;
    };
    // The limits themselves are allowed, so 0.05 passes without a warning. A word such as "fast"
    // keeps the default silently, while inf and nan count as out of range and are reported with
    // the value that was kept.
    const Case cases[] = {
        {"speed_lock = 0.05\n", {}},
        {"speed_lock = 2\n", {"/c/vorlyn.ini: [input] speed_lock must be 0.05..1 (kept 0.5)"}},
        {"steer_rise = fast\n", {}},
        {"steer_rise = inf\ngas_rise = nan\n",
         {"/c/vorlyn.ini: [input] steer_rise must be 0..5 (kept 0.25)",
          "/c/vorlyn.ini: [input] gas_rise must be 0..5 (kept 0.1)"}},
        {"steer_return = -0.1\npad_outer = 0.05\n",
         {"/c/vorlyn.ini: [input] steer_return must be 0..5 (kept 0.166667)",
          "/c/vorlyn.ini: [input] pad_outer must be 0.1..1 (kept 0.95)"}},
        {"speed_from = 200\nspeed_to = 150\n",
         {"/c/vorlyn.ini: [input] speed_to is below speed_from: speed_to = speed_from"}},
    };
    for (const Case& c : cases) {
        vl::AppConfig config;
        vl::config_parse(std::string("[input]\n") + c.lines, "/c/vorlyn.ini", config);
        DriveFeel feel;
        vl::drive_feel_from_config(config, feel);
        EXPECT_EQ(config.warnings, c.warnings) << c.lines;
    }

    vl::AppConfig config;
    // Mixes good and bad lines to show that each is judged by itself: pad_curve = 9 keeps 1.5, yet
    // brake_return = 5 is taken because it equals the upper limit. speed_to is raised to 200 to
    // match speed_from.
    vl::config_parse("[input]\nspeed_lock = 0.05\nsteer_rise = fast\nspeed_from = 200\nspeed_to = 150\n"
                     "brake_return = 5\npad_speed = yes\npad_curve = 9\n",
                     "/c/vorlyn.ini", config);
    DriveFeel feel;
    vl::drive_feel_from_config(config, feel);
    EXPECT_FLOAT_EQ(feel.speed_lock, 0.05f);
    EXPECT_FLOAT_EQ(feel.steer_rise, 0.25f);
    EXPECT_FLOAT_EQ(feel.speed_from, 200);
    EXPECT_FLOAT_EQ(feel.speed_to, 200);
    EXPECT_FLOAT_EQ(feel.brake_return, 5);
    EXPECT_FLOAT_EQ(feel.pad_curve, 1.5f);
    EXPECT_TRUE(feel.pad_speed);
}

}  // namespace
