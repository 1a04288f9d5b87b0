// Car physics: the powertrain, the tyre and handling model, the body step and the road contact with the wheels,
// one operation at a time and as a whole car driving on the flat road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car_harness.h"
#include "sim/car/body_step.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_shapes.h"
#include "sim/car/powertrain.h"
#include "sim/car/tyres.h"
#include "sim/car/wheel_contact.h"

namespace vl::test::car {
namespace {

namespace fp = sim::fp;

// A latched input record: steering, accelerator, brake, gear, four flag bytes.
struct Input {
    alignas(8) uint8_t bytes[24] = {};
    Input(float steer, float accel, float brake, int32_t gear = 0) {
        const Obj o = obj();
        o.set_f32(0, steer);
        o.set_f32(4, accel);
        o.set_f32(8, brake);
        o.set_i32(12, gear);
    }
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// One frame of the player car's own steps (the course's are the flat road's).
void frame(Bench& b, Obj c, Input& in) {
    sim::update_dynamics(c, in.obj(), b.world->env);
    sim::my_shape_update(c);
    sim::collision_impulse(c);
    sim::update_0c0(c, b.world->exec);
    sim::update_478(c, b.world->exec);
}

float engine_rpm(Obj c) { return c.f32(0x364) * 9.549296f; }

TEST(Powertrain, RevLimiterHysteresis) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 33333.332f);
    const Obj pt = c.at(0x358);
    const float L = module().tables.engine_limit;
    struct Case {
        uint8_t latched;
        float rpm;
        uint8_t latch_after;
        float throttle_after;
    };
    const Case cases[] = {
        {0, 0.98f * L, 0, 1.0f},   // below 0.99: no cut
        {0, 0.995f * L, 1, 0.0f},  // above 0.99: fuel cut
        {1, 0.97f * L, 1, 0.0f},   // latched down to 0.965
        {1, 0.96f * L, 0, 1.0f},   // below 0.965: released
    };
    for (const Case& t : cases) {
        pt.set_u8(0x08, t.latched);
        pt.set_f32(0x0C, t.rpm / 9.549296f);
        float H = 1.0f;
        const float O = sim::engine_torque(pt, &H);
        EXPECT_EQ(pt.u8(0x08), t.latch_after) << t.rpm;
        EXPECT_EQ(H, t.throttle_after) << t.rpm;
        if (t.throttle_after == 0.0f) {
            // Only friction acts.
            const Obj e = pt.ptr(0);
            EXPECT_EQ(O, -(std::fabs(pt.f32(0x0C)) * e.f32(0x94) + e.f32(0x90)));
        }
    }
}

TEST(Powertrain, ClutchStatesFollowTheGearChanges) {
    Bench b;
    const Obj P = b.params(40, 3, 12, 9, 1);  // manual gearbox
    const Obj c = b.car(P, 50000.0f, 0.0f, 33333.332f);
    const Obj pt = c.at(0x358);
    ASSERT_EQ(pt.i32(0x48), 0);
    ASSERT_EQ(pt.i32(0x50), 3);
    // Same gear: stays engaged.
    Input same(0.0f, 1.0f, 0.0f, 3);
    sim::powertrain_step(pt, 0.0f, 0.0f, same.obj(), c.f32(0x74C));
    EXPECT_EQ(pt.i32(0x4C), 4);
    // Into neutral: state 1; into a gear: state 2 with no throttle until the speeds cross.
    Input neutral(0.0f, 1.0f, 0.0f, 0);
    sim::powertrain_step(pt, 0.0f, 0.0f, neutral.obj(), c.f32(0x74C));
    EXPECT_EQ(pt.i32(0x4C), 1);
    EXPECT_EQ(pt.i32(0x50), 0);
    Input fourth(0.0f, 1.0f, 0.0f, 4);
    int frames = 0;
    sim::powertrain_step(pt, 0.0f, 0.0f, fourth.obj(), c.f32(0x74C));
    EXPECT_EQ(pt.i32(0x4C), 2);
    while (pt.i32(0x4C) == 2 && frames < 600) {
        sim::powertrain_step(pt, 0.0f, 0.0f, fourth.obj(), c.f32(0x74C));
        ++frames;
    }
    EXPECT_EQ(pt.i32(0x4C), 4);
    EXPECT_LT(frames, 600);
    // Requested gears above the top gear are cut to it; reverse uses the first ratio negated.
    Input ninth(0.0f, 0.0f, 0.0f, 9);
    sim::powertrain_step(pt, 0.0f, 0.0f, ninth.obj(), c.f32(0x74C));
    EXPECT_EQ(pt.i32(0x50), 6);
    const Obj q = pt.ptr(0x38);
    EXPECT_EQ(sim::gear_ratio(q, -1), -(q.f32(32) * q.f32(0)));
    EXPECT_EQ(sim::gear_ratio(q, 0), 0.0f);
    EXPECT_EQ(sim::gear_ratio(q, 2), q.f32(4) * q.f32(32));
}

TEST(Powertrain, BrakedWheelAtStandstillStaysExactlyStill) {
    for (int32_t state : {1, 4}) {
        Bench b;
        const Obj c = b.car(b.params(40, 3, 12, 9, 1), 50000.0f, 0.0f, 0.0f);  // manual: the gear stays
        const Obj pt = c.at(0x358);
        pt.set_i32(0x4C, state);
        pt.set_f32(0x0C, 400.0f);
        pt.set_f32(0x2C, 0.0f);
        const int16_t angle = pt.i16(0x28);
        Input in(0.0f, 0.3f, 1.0f);
        in.obj().set_i32(12, pt.i32(0x50));
        for (int i = 0; i < 5; ++i) sim::powertrain_step(pt, 0.0f, 5.0e9f, in.obj(), 0.0f);
        EXPECT_EQ(fp::bits(pt.f32(0x2C)), 0u) << state;
        EXPECT_EQ(pt.i16(0x28), angle) << state;
        if (state == 4) {
            EXPECT_EQ(fp::bits(pt.f32(0x0C)), 0u);  // engaged: the engine stops too
        }
    }
}

TEST(Powertrain, AutomaticGearOneTriesGearTwoFirst) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
    const Obj pt = c.at(0x358);
    ASSERT_NE(pt.i32(0x48), 0);
    const float down2 = pt.f32(0x70 + 8);
    Input in(0.0f, 0.5f, 0.0f);
    struct Case {
        float speed;
        int32_t gear;
    };
    for (const Case& t : {Case{down2 + 1.0f, 2}, Case{down2 - 1.0f, 1}, Case{0.0f, 1}}) {
        pt.set_i32(0x50, 1);
        sim::powertrain_step(pt, 0.0f, 0.0f, in.obj(), t.speed);
        EXPECT_EQ(pt.i32(0x50), t.gear) << t.speed;
        EXPECT_EQ(pt.i32(0x54), 1);
    }
    // A one-frame request runs the choice with a manual gearbox too, and is cleared.
    pt.set_i32(0x48, 0);
    pt.set_u8(0x90, 1);
    pt.set_i32(0x50, 1);
    sim::powertrain_step(pt, 0.0f, 0.0f, in.obj(), down2 + 1.0f);
    EXPECT_EQ(pt.i32(0x50), 2);
    EXPECT_EQ(pt.u8(0x90), 0);
}

TEST(Tyres, SlipStateOfStillSpinningAndLockedWheels) {
    struct Case {
        float g, h, wheel;  // local forward and lateral speed, drive wheel speed (rad/s)
        uint8_t flag;
        float E;
    };
    const float R = module().tables.wheel_radius;
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1, 0.0f},                 // standstill
        {0.0f, 0.0f, 30000.0f / R, 1, -1.0f},        // spinning wheel on a standing car: full spin
        {-30000.0f, 0.0f, 0.0f, 1, 1.0f},            // locked wheel, driving forwards
        {30000.0f, 0.0f, 0.0f, 0, 1.0f},             // locked wheel, rolling backwards
        {-30000.0f, 0.0f, 30000.0f / R, 1, 0.0f},    // rolling freely
        {-1000.0f, 0.0f, 0.0f, 1, 1000.0f / 2000.25f},  // locked below the fade speed
    };
    for (const Case& t : cases) {
        Bench b;
        const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
        c.set_f32(0xAD8, t.g);
        c.set_f32(0xAD0, t.h);
        c.set_f32(0xAE4, fp::msqrt(t.g * t.g + t.h * t.h));
        c.set_f32(0x384, t.wheel);
        sim::tyre_compute_slip(c, 1.0e7f);
        EXPECT_EQ(c.u8(0xB02), t.flag) << t.g << " " << t.wheel;
        EXPECT_FLOAT_EQ(c.f32(0xB04), t.E) << t.g << " " << t.wheel;
        EXPECT_EQ(c.f32(0xB08), 1.0e7f);
    }
    // The slip angle of a car driving forwards with a little sideways speed folds to a small positive angle,
    // and is faded in below the slip-angle fade speed.
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
    for (auto [g, h] : {std::pair{-10000.0f, 1000.0f}, {-10000.0f, -1000.0f}, {-1000.0f, 100.0f}}) {
        c.set_f32(0xAD8, g);
        c.set_f32(0xAD0, h);
        const float u = fp::msqrt(g * g + h * h);
        c.set_f32(0xAE4, u);
        sim::tyre_compute_slip(c, 1.0f);
        int32_t C = fp::low16(-32768 - fp::trunc32(fp::atan2f_(std::fabs(h), g) * fp::kRadToUnits));
        if (u <= c.f32(0x354)) C = fp::trunc32(u / c.f32(0x354) * static_cast<float>(C));
        EXPECT_EQ(c.i16(0xB00), h > 0 ? C : -C) << g << " " << h;
        EXPECT_GT(std::abs(c.i16(0xB00)), 0);
    }
}

TEST(Tyres, CurvesAndShapes) {
    // Segment search: the first x above v in 1..n-1, else n.
    alignas(4) float x[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    for (auto [v, i] : {std::pair{-1.0f, 1}, {0.5f, 1}, {1.0f, 2}, {2.5f, 3}, {3.5f, 4}})
        EXPECT_EQ(sim::curve_find_segment(Obj(x), 4, v), i) << v;
    EXPECT_EQ(sim::curve_find_segment(Obj(x), 1, 7.0f), 1);
    // A stepped curve: its first interval is flat, the last value holds beyond 1.
    alignas(8) float values[5] = {0.1f, 0.4f, 0.5f, 0.9f, 1.25f};
    alignas(8) uint8_t curve[16] = {};
    Obj(curve).set_i32(0, 4);
    Obj(curve).set_ptr(8, Obj(values));
    for (auto [x0, v] : {std::pair{0.0f, 0.1f}, {0.2f, 0.1f}, {-3.0f, 0.1f}, {1.0f, 1.25f}, {7.0f, 1.25f}, {NAN, 0.1f}})
        EXPECT_EQ(sim::curve32(Obj(curve), x0), v) << x0;
    EXPECT_FLOAT_EQ(sim::curve32(Obj(curve), 0.375f), 0.45f);
    // The clamped line stays between its ends.
    alignas(4) float line[4] = {1.0f, 10000.0f, 0.6f, 60000.0f};
    for (auto [v, want] : {std::pair{0.0f, 1.0f}, {35000.0f, 0.8f}, {1e9f, 0.6f}})
        EXPECT_FLOAT_EQ(sim::lin2clamp(Obj(line), v), want) << v;
    // Steering shape: linear, rounded into 1, and with a soft end for a low gain.
    struct S {
        float steer, U, want;
    };
    for (const S& t : {S{0.1f, 2.0f, 0.2f}, S{0.5f, 2.0f, 0.875f}, S{-0.5f, 2.0f, -0.875f}, S{0.9f, 2.0f, 1.0f},
                       S{0.8f, 1.2f, 0.928f}, S{0.5f, 1.2f, 0.6f}, S{0.5f, 0.9f, 0.45f}, S{0.0f, 2.0f, 0.0f}})
        EXPECT_FLOAT_EQ(sim::steer_shape(t.steer, t.U), t.want) << t.steer << " " << t.U;
    // Soft clip: unchanged below 0.8 of the limit, then easing into the limit, signed.
    for (auto [a, Y, want] : {std::tuple{0.5f, 1.0f, 0.5f}, {-0.5f, 1.0f, -0.5f}, {3.0f, 1.0f, 1.0f},
                              {1.0f, 1.0f, 1.0f - 0.04f / 0.8f}, {0.2f, 0.4f, 0.2f}, {0.4f, 0.4f, 0.4f * (1.0f - 0.04f / 0.8f)}})
        EXPECT_NEAR(sim::soft_clip(a, Y), want, 2e-6f) << a << " " << Y;
    // The slip-angle ramp is 0 below 5 degrees, odd, and 1 from 24 degrees on.
    EXPECT_EQ(sim::smooth_ramp(900), 0.0f);
    EXPECT_EQ(sim::smooth_ramp(-5000), -sim::smooth_ramp(5000));
    EXPECT_NEAR(sim::smooth_ramp(16384), 1.0f, 1e-5f);
}

TEST(Tyres, NotANumberFollowsTheModulesRules) {
    // 0 / 0 makes the negative default NaN, which the clamp lets through.
    alignas(4) float flat[4] = {1.0f, 100.0f, 0.5f, 100.0f};
    EXPECT_EQ(fp::bits(sim::lin2clamp(Obj(flat), 100.0f)), 0xFFC00000u);
    // A signalling NaN comes back quieted with its payload; a negative one loses only its sign in |x|.
    EXPECT_EQ(fp::bits(sim::steer_shape(fp::from_bits(0xFF800001u), 0.9f)), 0x7FC00001u);
    EXPECT_EQ(fp::bits(sim::steer_shape(fp::from_bits(0x7FA00002u), 0.9f)), 0x7FE00002u);
    // A NaN slip angle fraction reads the stepped curve's first value (its index is the most negative integer).
    alignas(8) float values[3] = {0.25f, 0.5f, 0.75f};
    alignas(8) uint8_t curve[16] = {};
    Obj(curve).set_i32(0, 2);
    Obj(curve).set_ptr(8, Obj(values));
    EXPECT_EQ(sim::curve32(Obj(curve), fp::from_bits(0x7FC00000u)), 0.25f);
}

TEST(Tyres, StandstillHasNoDragAndAStraightRoadTheLargestRadius) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
    c.set_f32(0x384, 0.0f);
    c.set_f32(0xAD0, 0.0f);
    c.set_f32(0xAD4, 0.0f);
    c.set_f32(0xAD8, 0.0f);
    Input in(0.0f, 0.0f, 0.0f);
    std::memcpy(c.data() + 0xB0C, in.bytes, 16);
    sim::speed_drag_steer(c, 1.2e7f, 1.0f, b.world->env);
    EXPECT_EQ(c.f32(0xAFC), 100000000.0f);
    EXPECT_EQ(c.i16(0xB00), 0);
    EXPECT_EQ(c.f32(0xB04), 0.0f);
    // No force but the gravity terms of a level road (0 here): nothing moves.
    EXPECT_EQ(c.f32(0x750), 0.0f);
    EXPECT_EQ(c.f32(0x754), 0.0f);
    EXPECT_EQ(c.f32(0x74C), 0.0f);
    // On a curve the radius is the largest curvature's inverse and the assist level is written.
    g_road.curvature = 1.0f / 250000.0f;
    c.set_f32(0x954, 2000.0f);
    *b.world->env.grip_assist = -1.0f;
    sim::speed_drag_steer(c, 1.2e7f, 1.0f, b.world->env);
    EXPECT_FLOAT_EQ(c.f32(0xAFC), 250000.0f);
    EXPECT_GE(*b.world->env.grip_assist, 0.0f);
    EXPECT_LE(*b.world->env.grip_assist, 1.0f);
}

TEST(Body, SpringForceFlagsAndDamper) {
    Bench b;
    const Obj c = b.car(b.params());
    const Obj spring = c.at(0x320);
    const Obj k = spring.ptr(16);
    // Off the ground: no force, the flags untouched.
    spring.set_u32(24, 0x01020304u);
    EXPECT_EQ(sim::spring_force(spring, k.f32(16) + 1.0f, -500.0f), 0.0f);
    EXPECT_EQ(spring.u32(24), 0x01020304u);
    // Within the travel: the flags move to their previous slots.
    spring.set_u32(24, 0x00010001u);
    const float x = 20.0f;
    const float e = k.f32(8) - x;
    EXPECT_EQ(sim::spring_force(spring, x, 0.0f), e * (e * k.f32(4) + k.f32(0)) + -sim::spring_curve(spring.ptr(8), 0.0f));
    EXPECT_EQ(spring.u8(24), 0);
    EXPECT_EQ(spring.u8(25), 1);
    EXPECT_EQ(spring.u8(26), 0);
    EXPECT_EQ(spring.u8(27), 1);
    // Below the bump stop: bottomed out, the stop's force.
    const float stop = k.f32(12);
    const float es = k.f32(8) - stop;
    const float at_stop = sim::spring_force(spring, stop, 0.0f);  // apart: each call sets the flags
    EXPECT_EQ(sim::spring_force(spring, stop - 50.0f, 0.0f), at_stop);
    EXPECT_EQ(spring.u8(24), 1);
    EXPECT_GT(sim::spring_force(spring, stop - 1.0f, -800.0f), es * (es * k.f32(4) + k.f32(0)));
    // Damper curve: 0 below 0, the last sample beyond the range, interpolated between samples.
    const Obj curve = spring.ptr(0);
    EXPECT_EQ(sim::spring_curve(curve, -5.0f), 0.0f);
    EXPECT_EQ(sim::spring_curve(curve, 1.0e6f), curve.f32(4 * 64));
    const float step = curve.f32(0x108) / 64.0f;
    EXPECT_FLOAT_EQ(sim::spring_curve(curve, step * 2.5f), (curve.f32(8) + curve.f32(12)) * 0.5f);
    // A spring never pulls.
    EXPECT_EQ(sim::spring_force(spring, k.f32(16), 1.0e6f), 0.0f);
}

TEST(Body, PulseTimerRunsThreePulsesAndRetriggersOnlyWhenDone) {
    alignas(8) uint8_t bytes[16] = {};
    const Obj t(static_cast<void*>(bytes));
    t.set_u32(0, 0x3F28F5C2u);
    const float dt = 1.0f / 60.0f;
    sim::timer_step(t, true, dt);
    EXPECT_EQ(t.i32(8), 1);
    EXPECT_EQ(t.u8(0xC), 1);
    int pulses = 0, rising = 0, frames = 1;
    uint8_t last = 0;
    while (t.u8(0xC) && frames < 100) {
        sim::timer_step(t, true, dt);  // a trigger while running is ignored
        rising += (t.u8(0xD) && !last) ? 1 : 0;
        pulses += t.u8(0xD);
        last = t.u8(0xD);
        ++frames;
    }
    EXPECT_EQ(t.i32(8), 1);
    EXPECT_EQ(rising, 3);
    EXPECT_EQ(frames, 41);  // 0.66 s at 60 frames a second
    sim::timer_step(t, false, dt);
    EXPECT_EQ(t.u8(0xD), 0);
    sim::timer_step(t, true, dt);
    EXPECT_EQ(t.i32(8), 2);
    (void)pulses;
}

TEST(Body, CreepIsSuppressedButTheBodyStillTurns) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
    const float x = c.f32(0xA94), z = c.f32(0xA9C);
    c.set_f32(0x750, -1.0f);  // 1 mm/s: below 240 mm/s the position does not move
    c.set_f32(0x778, 0.5f);   // but a yaw rate still turns the car
    Input in(0.0f, 0.0f, 1.0f);
    sim::update_dynamics(c, in.obj(), b.world->env);
    EXPECT_EQ(c.f32(0xA94), x);
    EXPECT_EQ(c.f32(0xA9C), z);
    EXPECT_NE(c.f32(0xA04 + 8), 0.0f);
    EXPECT_EQ(c.i32(0), 1);
    EXPECT_EQ(g_road.attitude_calls, 1);
}

TEST(Body, WallContactCapsThePlanarSpeed) {
    for (float speed : {40000.0f, 10000.0f}) {
        Bench b;
        const Obj c = b.car(b.params(), 50000.0f, 0.0f, speed);
        g_road.wall = true;
        g_road.wall_push[0] = 35.0f;
        const float x = c.f32(0xA94);
        Input in(0.0f, 0.0f, 0.0f);
        sim::update_dynamics(c, in.obj(), b.world->env);
        EXPECT_EQ(c.u8(0xADD), 1);
        if (speed > 13888.889f) {
            EXPECT_EQ(c.f32(0x74C), 13888.889f);
            EXPECT_EQ(c.f32(0x760), 0.0f);
            EXPECT_EQ(c.f32(0x764), 0.0f);
        } else {
            EXPECT_NE(c.f32(0x74C), 13888.889f);
        }
        EXPECT_NEAR(c.f32(0xA94), x + 35.0f, 1.0f);
        // Walls off: not consulted.
        Bench b2;
        const Obj d = b2.car(b2.params(), 50000.0f, 0.0f, speed, 1);
        g_road.wall = true;
        sim::update_dynamics(d, in.obj(), b2.world->env);
        EXPECT_EQ(d.u8(0xADD), 0);
    }
}

TEST(Body, RoadAlignmentOnlyOnRoadsNarrowerThan160000) {
    for (auto [half, calls] : {std::pair{79999.0f, 1}, {80000.0f, 0}, {6000.0f, 1}}) {
        Bench b;
        g_road.left = -half;
        g_road.right = half;
        g_road.align = 0.01f;
        const Obj c = b.car(b.params());
        Input in(0.0f, 0.0f, 0.0f);
        sim::update_dynamics(c, in.obj(), b.world->env);
        EXPECT_EQ(g_road.align_calls, calls) << half;
        EXPECT_EQ(c.f32(0xA90), (calls ? 0.01f : 0.0f) + c.f32(0x77C)) << half;
    }
}

TEST(Wheels, LiftAirborneAndLanding) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 0.0f);
    const Obj A = c.at(0x478);
    const Obj body = A.ptr(0);
    const float ride = body.f32(0x10);
    float lift[3];
    // The road under the body: exactly at the clearance no lift, below it lifted along the normal.
    for (auto [below, lifted] : {std::pair{0.0f, false}, {25.0f, true}}) {
        const float y = A.f32(0x54 + 4);
        const float road[6] = {0.0f, 1.0f, 0.0f, 0.0f, (y - (A.f32(0x08) + ride)) + below, 0.0f};
        sim::wheels_on_road(A, lift, road);
        if (lifted) {
            EXPECT_FLOAT_EQ(lift[1], below);
            EXPECT_EQ(A.f32(0x54 + 4), y + lift[1]);
        } else {
            EXPECT_EQ(lift[1], 0.0f);
        }
        EXPECT_EQ(lift[0], 0.0f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(A.u8(0x1D8 + i), 1) << i;
        EXPECT_EQ(A.u8(0x20C), 0);
    }
    // Far above the road: airborne; then the landing holds until all four wheels are down.
    const float y = A.f32(0x58);
    const float far[6] = {0.0f, 1.0f, 0.0f, 0.0f, y - 5000.0f, 0.0f};
    sim::wheels_on_road(A, lift, far);
    EXPECT_EQ(A.u8(0x20C), 1);
    EXPECT_EQ(A.u8(0x20E), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(A.f32(0x1DC + 4 * i), ride + A.f32(0x0C)) << i;  // limited
    // A sloped road: one side touches first.
    const float tilted[6] = {0.2f, 0.9797959f, 0.0f, 0.0f, y - (ride + A.f32(0x0C)) - 100.0f, 0.0f};
    sim::wheels_on_road(A, lift, tilted);
    EXPECT_EQ(A.u8(0x20C), 0);
    EXPECT_EQ(A.u8(0x20E), 1);
    const int down = A.u8(0x1D8) + A.u8(0x1D9) + A.u8(0x1DA) + A.u8(0x1DB);
    EXPECT_GT(down, 0);
    EXPECT_LT(down, 4);
    sim::wheels_on_road(A, lift, tilted);
    EXPECT_EQ(A.u8(0x20E), 1);
    const float flat[6] = {0.0f, 1.0f, 0.0f, 0.0f, y - ride, 0.0f};
    sim::wheels_on_road(A, lift, flat);
    EXPECT_EQ(A.u8(0x20E), 0);
}

TEST(Wheels, WheelPictureTurnsByTheStepOrAliasesSlowly) {
    Bench b;
    const Obj c = b.car(b.params());
    const Obj A = c.at(0x478);
    const int32_t spokes = A.ptr(0).i32(0x34);
    const float T = 6.2831855f / static_cast<float>(spokes);
    struct Case {
        int16_t step;
        int32_t turn;
    };
    const int16_t half = static_cast<int16_t>(65536 / spokes / 2);
    const auto units = [](float r) { return fp::trunc32(r * fp::kRadToUnits); };
    const Case cases[] = {
        {100, units(100 * fp::kUnitsToRad)},
        {-100, -units(100 * fp::kUnitsToRad)},
        // A step of a whole spoke period looks like a slow turn backwards.
        {static_cast<int16_t>(2 * half), units(T * -0.375f)},
        {static_cast<int16_t>(2 * half + 80), units(T * 0.375f)},
    };
    for (const Case& t : cases) {
        A.set_i16(0x1FC, 1000);
        const int16_t before = A.i16(0x1A0);
        sim::wheel_spin(A, 77, static_cast<int16_t>(1000 + t.step));
        EXPECT_EQ(A.i16(0x1FE), 1000);
        EXPECT_EQ(A.i16(0x6C), 77);
        EXPECT_EQ(A.i16(0x1A0), fp::low16(before + t.turn)) << t.step;
        EXPECT_EQ(A.i16(0x1A6), A.i16(0x1A0));
    }
}

TEST(Wheels, FloorAndCourseBookkeepingOfTheRoadContactStep) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 20000.0f);
    const float ride = c.ptr(0x60).f32(0x10), stop = c.ptr(0x330).f32(12);
    // Sunk below the bump stop: lifted back to it along the road normal, sinking no faster than the damper's range.
    c.set_f32(0xA98, ride + stop - 40.0f);
    c.set_f32(0xAD4, -1.0e5f);
    c.set_f32(0xAAC + 4, -1.0e5f);
    c.set_f32(0x958, 61000.0f);
    c.set_f32(0x990, 70000.0f);  // the furthest distance so far
    c.set_f32(0x954, 12.5f);
    sim::update_478(c, b.world->exec);
    EXPECT_GE(c.f32(0xA98), ride + stop);
    EXPECT_GE(c.f32(0xAD4), -c.ptr(0x320).f32(0x108));
    EXPECT_EQ(c.f32(0x988), 12.5f);      // last frame's lateral position
    EXPECT_EQ(c.f32(0x98C), 61000.0f);   // and course distance
    EXPECT_EQ(c.f32(0x994), 70000.0f);
    EXPECT_EQ(c.f32(0x958), c.f32(0xA9C));  // the tracker followed the car
    EXPECT_EQ(c.f32(0x990), 70000.0f);   // the furthest distance is kept
    c.set_f32(0xA9C, 80000.0f);
    sim::update_478(c, b.world->exec);
    EXPECT_EQ(c.f32(0x990), 80000.0f);
}

TEST(Car, AcceleratesUpshiftsAndBrakesToAStop) {
    Bench b;
    const Obj c = b.car(b.params(), 50000.0f, 0.0f, 33333.332f);
    Input full(0.0f, 1.0f, 0.0f);
    const int32_t start_gear = c.i32(0x3A8);
    const float start_speed = c.f32(0xAE8);
    int32_t top_gear = start_gear;
    for (int i = 0; i < 360; ++i) {
        frame(b, c, full);
        top_gear = std::max(top_gear, c.i32(0x3A8));
        ASSERT_TRUE(std::isfinite(c.f32(0xA9C))) << i;
    }
    EXPECT_GT(c.f32(0xAE8), start_speed);
    EXPECT_GT(top_gear, start_gear);
    EXPECT_GT(c.f32(0xA9C), 50000.0f + 6.0f * 33333.332f);  // it went forwards (+z)
    EXPECT_LT(std::fabs(c.f32(0xA94)), 1000.0f);            // and straight
    EXPECT_LE(engine_rpm(c), module().tables.engine_limit * 1.01f);
    // Braking stops it; once stopped it does not creep.
    Input brake(0.0f, 0.0f, 1.0f);
    int frames = 0;
    while (c.f32(0xAE8) > 1.0f && frames < 1200) {
        frame(b, c, brake);
        ++frames;
    }
    EXPECT_LT(frames, 1200);
    for (int i = 0; i < 30; ++i) frame(b, c, brake);
    const float x = c.f32(0xA94), z = c.f32(0xA9C);
    for (int i = 0; i < 60; ++i) frame(b, c, brake);
    EXPECT_EQ(c.f32(0xA94), x);
    EXPECT_EQ(c.f32(0xA9C), z);
}

TEST(Car, TwoRunsFromTheSameStartAreIdentical) {
    // A car's bytes with its pointers into its parameter block made relative (the blocks' addresses differ).
    const auto run = [](std::vector<uint8_t>& car, std::vector<uint8_t>& globals) {
        Bench b;
        const Obj P = b.params(41, 1, 16, 8);
        const Obj c = b.car(P, 40000.0f, 300.0f, 25000.0f);
        for (int i = 0; i < 240; ++i) {
            Input in(std::sin(static_cast<float>(i) * 0.05f) * 0.6f, i % 90 < 60 ? 1.0f : 0.0f, i % 90 < 60 ? 0.0f : 0.7f);
            if (i % 50 == 0) in.obj().set_u8(17, 1);
            frame(b, c, in);
        }
        const uint64_t lo = P.addr() - 0x30;
        for (size_t off = 0; off + 8 <= sim::kCarBytes; off += 8) {
            const uint64_t v = c.u64(off);
            if (v >= lo && v < lo + sim::kCarParamsBytes) c.set_u64(off, (v - lo) | 0xF000000000000000ull);
        }
        car = bytes_of(c, sim::kCarBytes);
        globals = bytes_of(b.image.at(sim::rva::kData), sim::rva::kDataSize);
    };
    std::vector<uint8_t> car1, car2, g1, g2;
    run(car1, g1);
    run(car2, g2);
    EXPECT_EQ(car1, car2);
    EXPECT_EQ(g1, g2);
}

}  // namespace
}  // namespace vl::test::car
