/*
 * Feeds hand-built game records to the force feedback code and checks the motor command, the
 * rumble and what is sent to the devices. Records of kinds 2, 3, 10 and 11 fill in the signals; a
 * record of kind 21 then closes the frame and works out motor and rumble, which ffb_state() shows.
 * ffb_picture sends the result to the backend, here a Recorder that keeps each call as text. Time
 * is passed in by the tests, so none of them waits. The state behind the ffb_ functions is shared,
 * so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fixtures/temp_dir.h"
#include "input/ffb.h"
#include "input/pad_test_devices.h"

namespace vl {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The values arrive as doubles, so a format must use floating conversions even for whole numbers,
// hence %.0f for device ids and milliseconds. Arguments the format does not use are ignored.
std::string fmt(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
                double f = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e, f);
    return buf;
}

// Writes down what the devices were asked to do.
struct Recorder : FfbBackend {
    // Calls are kept as text in the order they came, so one comparison checks order, device and
    // rounded values together.
    std::vector<std::string> calls;
    // False plays a device that refuses the force or the rumble.
    bool accept = true;
    bool wheel(uint32_t device, float force, float damper) override {
        calls.push_back(fmt("wheel %.0f %+.4f %.4f", device, force, damper));
        return accept;
    }
    void wheel_stop() override { calls.push_back("wheel_stop"); }
    bool rumble(uint32_t device, const FfbRumble& r, int ms) override {
        calls.push_back(fmt("rumble %.0f %.2f %.2f %.2f %.2f %.0f", device, r.low, r.high, r.left_trigger,
                            r.right_trigger, ms));
        return accept;
    }
    void rumble_stop() override { calls.push_back("rumble_stop"); }
    // Empties the list as it returns it, so each check sees just the calls made since the one
    // before.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// Copies as many bytes as T has, so the argument's type matters: a float literal writes 4 bytes, a
// double would write 8 and spill into the next field. The buffer must already reach past at +
// sizeof v.
template <typename T>
void put(std::vector<uint8_t>& p, size_t at, T v) {
    std::memcpy(p.data() + at, &v, sizeof v);
}

void record(uint16_t kind, const std::vector<uint8_t>& p, uint32_t frame = 0) {
    ffb_record(kind, 0, frame, p.data(), static_cast<uint32_t>(p.size()));
}

// The state is a 32-bit number in a record of kind 10; race_frame uses 2 for a race.
void game_state(int32_t s) {
    std::vector<uint8_t> p(4);
    put(p, 0, s);
    record(10, p);
}

void step_input(float gas, float brake, float steer) {
    std::vector<uint8_t> p(12);
    put(p, 0, gas);
    put(p, 4, brake);
    put(p, 8, steer);
    record(2, p);
}

// Speed is in millimetres per second: the log test prints 129.6 km/h for 36000, so the default
// 20000 is 72 km/h.
struct Car {
    float speed = 20000, shake = 0, impact = 0, slip = 0, vy = 0;
    bool wall = false, car = false;
};
// The last field, at 3020, ends at byte 3024. A smaller size is sent as zeros before any field is
// written, since the writes would run past the buffer.
void player_car(const Car& c, size_t size = 3024) {
    std::vector<uint8_t> p(size);
    if (size < 3024) return record(3, p);
    p[276] = c.wall ? 1 : 0;
    p[193] = c.car ? 7 : 0;  // any non-zero byte is a contact
    put(p, 2792, c.speed);
    put(p, 2800, c.impact);
    put(p, 2820, c.slip);
    put(p, 3020, c.shake);
    put(p, 1840, c.vy);
    record(3, p);
}

// Has to be the last record of a frame: it carries the frame number and uses the signals gathered
// before it.
void cabinet(uint32_t frame, float center = 0, float spring = 1, float visc = 0.5f, float torque = 0) {
    std::vector<uint8_t> p(16);
    put(p, 0, center);
    put(p, 4, spring);
    put(p, 8, visc);
    put(p, 12, torque);
    record(21, p, frame);
}

TEST(FfbMotor, TheCommandFromTheCabinetsParameters) {
    struct Case {
        float params[4];
        float scale;
        int center, spring, visc, torque;
    };
    // The center maps -1..1 to 0..1023 and drops the fraction: 0.5 gives 1.5 / 2 * 1023 = 767.25,
    // so 767. Spring and viscosity map 0..1 to 0..127, so 0.5 gives 63. Torque runs from -128 to
    // 127. Values out of range stop at the ends, and NaN counts as 0, which puts the center at
    // 511.
    const Case cases[] = {
        {{-1, 0, 0, 0}, 1, 0, 0, 0, 0},
        {{0, 0, 0, 0}, 1, 511, 0, 0, 0},
        {{1, 0, 0, 0}, 1, 1023, 0, 0, 0},
        {{0.5f, 0.5f, 0.5f, 1}, 1, 767, 63, 63, 127},
        {{0, 1, 1, -1}, 1, 511, 127, 127, -128},
        {{0, 1, 1, -1}, 0, 511, 0, 0, 0},  // forces off: no spring, no viscosity, no torque
        {{kNaN, kNaN, kNaN, kNaN}, 1, 511, 0, 0, 0},
        {{1e30f, 1e30f, -1e30f, 1e30f}, 1, 1023, 127, 0, 127},
    };
    for (const Case& c : cases) {
        FfbCabinet cab;
        cab.on = true;
        const FfbMotor m = cab.frame(c.params, c.scale);
        EXPECT_EQ(m.center, c.center) << c.params[0];
        EXPECT_EQ(m.spring, c.spring) << c.params[1];
        EXPECT_EQ(m.visc, c.visc) << c.params[2];
        EXPECT_EQ(m.torque, c.torque) << c.params[3];
    }
}

TEST(FfbMotor, TheSpringPullGrowsForAQuarterOfTheWayToFullLockThenStays) {
    FfbMotor m;
    m.center = 511;
    m.spring = 127;
    m.gain = 1;
    // Full lock is 384 steps from the center, so a quarter is 96. At 463 the distance is 48 and
    // the force 48 / 96 = 0.5; at 415 it is 96 and the force 1. Further out, or with scale 2, it
    // stays at 1. NaN gives no force.
    const struct {
        float position, scale, force;
    } cases[] = {{511, 1, 0},       {463, 1, 0.5f},  {415, 1, 1},     {127, 1, 1},         {607, 1, -1},
                 {415, 0.5f, 0.5f}, {415, 2, 1},     {kNaN, 1, 0},    {-1e30f, 1, 1}};
    for (const auto& c : cases) EXPECT_NEAR(ffb_motor_force(m, c.position, c.scale), c.force, 1e-6) << c.position;
    m.gain = 0.5f;  // half the reach
    EXPECT_NEAR(ffb_motor_force(m, 415, 1), 0.5f, 1e-6);
    // With the spring at 0 the torque acts alone: -64 / 128 = -0.5, although the gain is 0.5, so
    // the gain does not shrink the torque. The positive side reaches 1 at 127.
    m.torque = -64;
    m.spring = 0;
    EXPECT_NEAR(ffb_motor_force(m, 415, 1), -0.5f, 1e-6);
    m.torque = 127;
    EXPECT_NEAR(ffb_motor_force(m, 415, 1), 1.0f, 1e-6);
}

TEST(FfbRumbleModel, ContactsGearsSpinAndLockedWheels) {
    FfbRumbleModel hits;
    FfbSignals s;
    s.valid = true;
    EXPECT_EQ(hits.frame(s).low, 0.0f);
    s.wall[0] = 1;
    s.impact = 1;
    FfbRumble r = hits.frame(s);
    EXPECT_FLOAT_EQ(r.low, 1.0f) << "a contact that begins hits";
    EXPECT_FLOAT_EQ(r.high, 0.5f);
    // The contact is no longer new, so there is no second hit: 1 * 0.85. One frame later it is
    // 0.7225, and the high motor stops with the contact.
    EXPECT_FLOAT_EQ(hits.frame(s).low, 0.85f) << "the hit decays while the scrape goes on";
    s.wall[0] = 0;
    r = hits.frame(s);
    EXPECT_FLOAT_EQ(r.low, 0.85f * 0.85f);
    EXPECT_EQ(r.high, 0.0f);

    // A fresh model, so that no decaying hit mixes into the gear knock. The knock fades by 0.55 a
    // frame: 0.4, 0.22, 0.121.
    FfbRumbleModel gears;
    FfbSignals g;
    g.valid = true;
    g.gear = 2;
    // Gives the model gear 2 to compare with; the change to 3 then knocks.
    gears.frame(g);
    g.gear = 3;
    EXPECT_FLOAT_EQ(gears.frame(g).low, 0.4f) << "a gear change knocks";
    EXPECT_FLOAT_EQ(gears.frame(g).low, 0.22f);
    g.gear = 0;  // neutral is no gear change
    EXPECT_FLOAT_EQ(gears.frame(g).low, 0.121f);

    FfbRumbleModel spin;
    FfbSignals t;
    t.valid = true;
    t.gas = 1;
    // Negative slip under gas drives the right trigger, positive slip under braking the left one.
    t.slip = -0.6f;
    r = spin.frame(t);
    EXPECT_FLOAT_EQ(r.right_trigger, 0.5f);
    EXPECT_EQ(r.left_trigger, 0.0f);
    t.gas = 0;
    t.brake = 1;
    t.slip = 0.3f;
    EXPECT_NEAR(spin.frame(t).left_trigger, 0.45f, 1e-6);
    t.sound_events[1] = true;
    EXPECT_FLOAT_EQ(spin.frame(t).low, 0.4f) << "the car's gear sound knocks too";
    // Signals that are not valid silence the motors at once, even with the brake and the gear
    // sound still set.
    t.valid = false;
    const FfbRumble none = spin.frame(t);
    EXPECT_EQ(none.low + none.high + none.left_trigger + none.right_trigger, 0.0f);
}

class Ffb : public test::PadPollFixture {
protected:
    Recorder rec;

    // The options are shared too, so they go back to their defaults here as well as in TearDown.
    void SetUp() override {
        PadPollFixture::SetUp();
        ffb_reset();
        ffb_set_backend(&rec);
        ffb_options() = FfbOptions{};
    }
    void TearDown() override {
        // The backend is a pointer to this fixture's rec, so it must be taken back before the
        // fixture is destroyed.
        ffb_set_backend(nullptr);
        ffb_reset();
        ffb_options() = FfbOptions{};
        PadPollFixture::TearDown();
    }

    // A G29 turned to `axis` (moved, so it steers) as the rig.
    void wheel_rig(float axis) {
        devices = {test::g29()};
        poll(1);
        devices[0].axes[0] = axis;
        poll(2);
    }
    // Replaces whatever was connected. The time 3 lies after the polls of wheel_rig, so a test can
    // switch from the wheel to the pad.
    void pad_in_use() {
        devices = {test::gamepad()};
        poll(3);
    }
    // A racing frame: the game state, the car and the cabinet's parameters.
    void race_frame(uint32_t frame, const Car& car = {}, float torque = 0) {
        game_state(2);
        player_car(car);
        cabinet(frame, 0, 1, 0.5f, torque);
    }
};

TEST_F(Ffb, ARaceFadesTheForceInAndOutOverSixtyFrames) {
    for (uint32_t f = 1; f <= 60; ++f) race_frame(f);
    // The first frame starts at gain 0 and each later one adds 1/60, so frame 60 stands at 59/60
    // and frame 61 reaches 1.
    EXPECT_NEAR(ffb_state().motor.gain, 59.0f / 60, 1e-6);
    EXPECT_EQ(ffb_state().signals.frame, 60u);
    race_frame(61);
    EXPECT_EQ(ffb_state().motor.gain, 1.0f);
    EXPECT_EQ(ffb_state().motor.spring, 127);

    race_frame(62, Car{20000, 0.5f});
    EXPECT_GT(ffb_state().rumble.high, 0.0f);
    game_state(3);
    cabinet(63);
    EXPECT_EQ(ffb_state().motor.gain, 1.0f) << "the fade starts where the gain stood";
    EXPECT_EQ(ffb_state().rumble.high, 0.0f) << "no rumble outside a race";
    // Frame 63 still had the full gain. These 59 records leave the fade one step short of its end,
    // and the next record finishes it.
    for (uint32_t f = 64; f < 64 + 59; ++f) cabinet(f);
    EXPECT_GT(ffb_state().motor.spring, 0);
    cabinet(200);
    EXPECT_EQ(ffb_state().motor.spring, 0);
    EXPECT_EQ(ffb_state().motor.torque, 0);
}

TEST_F(Ffb, TheWheelIsDrivenEveryPictureAndReversingFlipsOnlyWhatIsSent) {
    wheel_rig(0.06f);  // 0.2 of the game's lock
    // The game's steering, 0.1, differs on purpose from the wheel's own 0.2, to show which of the
    // two each force is computed from.
    step_input(0, 0, 0.1f);
    for (uint32_t f = 1; f <= 61; ++f) race_frame(f);
    // 0.06 * 900 / 2 / 135 = 0.2, and 0.2 * 384 + 511.5 = 588.3. That is 77.3 from the center 511,
    // so the pull is -77.3 / 96, about -0.81, and -0.56 is sent at the strength of 0.7.
    const float position = 0.06f * 900 / 2 / 135 * 384 + 511.5f;
    const float pull = ffb_motor_force(ffb_state().motor, position, 1);
    const std::string sent = fmt("wheel 10 %+.4f %.4f", 0.7 * pull, 0.7 * 63 / 127.0);
    ffb_picture(10, false);
    // No record came in between, yet the same force goes out again.
    ffb_picture(10.01, false);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{sent, sent}));
    EXPECT_TRUE(ffb_state().active);

    // The state keeps the force at the game's steering: 0.1 * 384 + 511.5 = 549.9 gives about
    // -0.41, times 0.7 about -0.28. Reversing must not change it.
    const float logged = ffb_state().force;
    EXPECT_NEAR(logged, 0.7f * ffb_motor_force(ffb_state().motor, 0.1f * 384 + 511.5f, 1), 1e-6)
        << "at the game's own steering";
    ffb_options().ffb_reverse = true;
    race_frame(62);
    ffb_picture(10.02, false);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{fmt("wheel 10 %+.4f %.4f", -0.7 * pull, 0.7 * 63 / 127.0)}));
    EXPECT_EQ(ffb_state().force, logged);

    ffb_options().ffb = false;
    race_frame(63);
    ffb_picture(10.03, false);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"wheel_stop"});
}

TEST_F(Ffb, ARaceThatStopsSendingRecordsStopsTheForcesAndFadesThemInAgain) {
    wheel_rig(0.06f);
    for (uint32_t f = 1; f <= 61; ++f) race_frame(f);
    ffb_picture(10, false);
    ffb_picture(10.125, false);
    EXPECT_EQ(rec.take().size(), 2u) << "0.125 s is still the race";
    // 0.2 s after the last race record was first seen counts as no race, while 0.125 s did not.
    ffb_picture(10.2, false);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"wheel_stop"});
    EXPECT_EQ(ffb_state().stop_reason, "no race");
    EXPECT_FALSE(ffb_state().active);
    ffb_picture(10.3, false);
    EXPECT_TRUE(rec.take().empty()) << "stopped once";

    // The stop also dropped the gain from 1 to 0, so the force does not jump back at full
    // strength.
    race_frame(62);
    EXPECT_EQ(ffb_state().motor.gain, 0.0f) << "fading in again from nothing";
    race_frame(63);
    EXPECT_NEAR(ffb_state().motor.gain, 1.0f / 60, 1e-6);
}

TEST_F(Ffb, PauseFocusAndShutDownSilenceTheDevices) {
    wheel_rig(0.06f);
    for (uint32_t f = 1; f <= 3; ++f) race_frame(f);
    ffb_picture(10, true);
    EXPECT_TRUE(rec.take().empty()) << "nothing ran and the gain was 0";
    EXPECT_EQ(ffb_state().stop_reason, "paused");
    race_frame(4);
    race_frame(5);
    ffb_picture(10.01, false);
    EXPECT_EQ(rec.take().size(), 1u);

    // Losing the focus stops the wheel inside the call itself, without waiting for the next
    // picture.
    ffb_focus(false);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"wheel_stop"});
    EXPECT_EQ(ffb_state().stop_reason, "focus lost");
    race_frame(6);
    ffb_picture(10.02, false);
    EXPECT_TRUE(rec.take().empty());
    ffb_focus(true);
    race_frame(7);
    ffb_picture(10.03, false);
    EXPECT_EQ(rec.take().size(), 1u);

    ffb_shutdown();
    // The rumble was not running in this test, yet shutting down stops it too.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"wheel_stop", "wheel_stop", "rumble_stop"}));
    EXPECT_EQ(ffb_state().stop_reason, "exit");
}

TEST_F(Ffb, ASteadyRumbleIsSentAgainEverySoOftenAndSilenceOnlyOnce) {
    pad_in_use();
    const Car rough{20000, 0.5f};  // high motor 0.9, times 70 %
    // Each command lasts 150 ms. The same rumble is held back at 10.05 and sent again at 10.1,
    // before the first one runs out.
    const std::string on = "rumble 40 0.00 0.63 0.00 0.00 150";
    race_frame(1, rough);
    ffb_picture(10, false);
    race_frame(2, rough);
    ffb_picture(10.05, false);
    race_frame(3, rough);
    ffb_picture(10.1, false);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{on, on}));

    // A change to silence goes out at once, at 10.12, without waiting for the resend time; at 10.3
    // it is not repeated.
    race_frame(4);
    ffb_picture(10.12, false);
    race_frame(5);
    ffb_picture(10.3, false);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"rumble 40 0.00 0.00 0.00 0.00 150"});

    ffb_options().rumble_triggers = false;
    race_frame(6, Car{20000, 0, 0, -0.6f});
    // Spin needs gas as well as slip, so it begins with frame 7, the first one closed after this
    // input.
    step_input(1, 0, 0);
    race_frame(7, Car{20000, 0, 0, -0.6f});
    ffb_picture(10.4, false);
    EXPECT_TRUE(rec.take().empty()) << "wheel spin drives only the triggers";

    ffb_options().rumble_triggers = true;
    // Shake gives 0.9 * 0.7 = 0.63 on the high motor, and slip -0.6 gives 0.5 * 0.7 = 0.35 on the
    // right trigger.
    race_frame(8, Car{20000, 0.5f, 0, -0.6f});
    ffb_picture(10.5, false);
    ffb_options().rumble = false;
    race_frame(9, rough);
    ffb_picture(10.6, false);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"rumble 40 0.00 0.63 0.00 0.35 150", "rumble_stop"}));
}

TEST_F(Ffb, TheForceTestPushesBothWaysThenEnds) {
    wheel_rig(0.06f);
    ffb_test(20);
    // One sample in each part of the test: one way, the other way, then no force. No race record
    // is needed.
    for (double t : {20.1, 20.5, 20.9}) ffb_picture(t, true);  // the test ignores the pause
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"wheel 10 +0.3500 0.0000", "wheel 10 -0.3500 0.0000",
                                                   "wheel 10 +0.0000 0.0000"}));
    ffb_picture(21.1, false);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"wheel_stop"});
    EXPECT_EQ(ffb_state().stop_reason, "test over");

    pad_in_use();
    ffb_test(30);
    ffb_picture(30.2, false);
    ffb_picture(30.6, false);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"rumble 40 0.60 0.60 0.00 0.00 150",
                                                   "rumble 40 0.00 0.00 0.00 0.00 150"}));
}

TEST_F(Ffb, AWheelWithoutForcesIsReportedOnce) {
    wheel_rig(0.06f);
    // Both pictures below are refused, but the message may appear once.
    rec.accept = false;
    race_frame(1);
    testing::internal::CaptureStderr();
    ffb_picture(10, false);
    race_frame(2);
    ffb_picture(10.01, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ffb: Logitech G29 Driving Force Racing Wheel: no force feedback through SDL (the wheel works without "
              "it)\n");
    EXPECT_FALSE(ffb_state().active);
}

TEST_F(Ffb, RecordsTooShortAreIgnoredAndNonNumbersReadAsZero) {
    step_input(0.5f, 0.25f, -0.5f);
    // One byte short of the 12 needed. The 0xFF bytes would show up in the signals if the record
    // were read; the values of the call before must stay.
    std::vector<uint8_t> short_input(11, 0xFF);
    record(2, short_input);
    player_car(Car{20000, 0.3f, 0.5f}, 3023);
    record(11, std::vector<uint8_t>(23, 0xFF));
    record(16, std::vector<uint8_t>(27, 0xFF));
    record(10, std::vector<uint8_t>(3, 0xFF));
    // With the payload missing, the parameters keep what they started with, hence the spring of
    // 0.3 below.
    ffb_record(21, 0, 5, nullptr, 16);  // no payload: the frame is still counted
    const FfbSignals& s = ffb_state().signals;
    EXPECT_EQ(s.frame, 5u);
    EXPECT_EQ(s.gas, 0.5f);
    EXPECT_EQ(s.steer, -0.5f);
    EXPECT_EQ(s.shake, 0.0f);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.spring, 0.3f);
    EXPECT_FALSE(s.sound_events[0]);

    step_input(kNaN, 0, kNaN);
    // A speed that is not a number makes the whole car record invalid, so its impact of 1 is not
    // taken over either.
    player_car(Car{kNaN, 0.5f, 1});
    cabinet(6, kNaN, kNaN, 0.5f, kNaN);
    EXPECT_EQ(ffb_state().signals.steer, 0.0f);
    EXPECT_FALSE(ffb_state().signals.valid);
    EXPECT_EQ(ffb_state().signals.impact, 0.0f);
    EXPECT_EQ(ffb_state().signals.center, 0.0f);
    EXPECT_EQ(ffb_state().motor.center, 511);
    EXPECT_TRUE(std::isfinite(ffb_state().force));
}

TEST_F(Ffb, TheLogHasOneLinePerFrame) {
    test::TempDir dir;
    const std::string path = dir.file("ffb.log");
    {
        test::ScopedEnv env("VL_FFB_LOG", path);
        ffb_log_reset();
        // At 100 % the pad figures in the line are the model's own: a shake of 0.25 gives 0.45,
        // half of the 0.9 that 0.5 gives.
        ffb_options().rumble_strength = 100;
        game_state(1);
        step_input(0.5f, 0, -0.25f);
        player_car(Car{36000, 0.25f, 0, 0.125f, 3, true});
        // Kind 11 needs 24 bytes; the tachometer is a float at 12 and the gear a 32-bit number at
        // 20.
        std::vector<uint8_t> meter(24);
        put(meter, 12, 0.5f);
        put(meter, 20, int32_t{3});
        record(11, meter);
        // This record makes the log line, so the others have to come before it. As the first frame
        // it has gain 0, which is why spring, visc and torque read 0 despite the parameters.
        cabinet(42, 0, 0.5f, 0.25f, 0.125f);
    }
    ffb_log_reset();
    EXPECT_EQ(test::read_text(path).value_or(""),
              "ffb: frame 42 state 1 in -0.250 0.50 0.00 | p +0.0000 0.5000 0.2500 +0.1250 | gain 0.000 center 511 "
              "spring 0 visc 0 torque 0 | force +0.0000 | wall 10 car 00 shake 0.250 slip +0.125 vy 3 129.6 km/h "
              "tacho 0.500 gear 3 | pad 0.15 0.45 0.00 0.00\n");

    // The folder does not exist, so the log cannot be written. The failure shows when a frame is
    // closed, hence the cabinet call.
    test::ScopedEnv env("VL_FFB_LOG", dir.file("no/such/folder/ffb.log"));
    testing::internal::CaptureStderr();
    cabinet(43);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ffb: VL_FFB_LOG: could not write "), std::string::npos);
    ffb_log_reset();
}

}  // namespace
}  // namespace vl
