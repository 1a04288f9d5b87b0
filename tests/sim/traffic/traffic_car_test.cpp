// The traffic car: speed keeping, lane keeping, the pitch and roll oscillators, the wheels on the road, the
// collision pushes and a placed car's first frames, on a flat road that a small stand-in of the course gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/car/car_collide.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"
#include "sim/traffic/traffic_car.h"
#include "sim/traffic/traffic_harness.h"
#include "sim/traffic/traffic_object.h"
#include "sim/traffic/traffic_records.h"
#include "sim/traffic/traffic_sound.h"

namespace traffic_test {
namespace {

using namespace vl::sim;

constexpr float kForce = 8000.0f;
constexpr float kV = 15000.0f;

// A flat road along z: the tracker's distance is z, its lateral offset x. The car's frame there has its side
// along -x and its forward axis along -z (a forward speed is negative).
struct FlatRoad {
    alignas(8) float consts[4] = {1.0f / 60.0f, 1.0f, 1.0f / 60.0f, 0.0f};  // frame time, time scale, frame step
    alignas(8) float listener[64] = {};
    alignas(8) float curve[129] = {};
    alignas(8) float pitch[257] = {};
    alignas(8) uint8_t pools[32] = {};
    alignas(8) float geometry[12] = {1600.0f, 1500.0f, 1300.0f, 1400.0f, 450.0f, 0, 0, 0, 0, 0, 0, 300.0f};
    alignas(8) float outline[17] = {};
    alignas(8) uint32_t params[4] = {1, 2, 0, 4};
    alignas(8) uint8_t model[32] = {};
    std::vector<uint8_t> slot_bytes = std::vector<uint8_t>(0x680);
    TrafficEnv env;

    static void advance(void*, Obj tr, float d, float lat) {
        tr.set_f32(0x1D0, d);
        tr.set_f32(0x1CC, lat);
        tr.set_f32(0x1C4, lat);  // x
        tr.set_f32(0x1C0, d);    // z
        tr.set_f32(0x1F0, 1.0f); // road direction (z, x) = (1, 0) at +0x428 of the slot
        tr.set_f32(0x1F4, 0.0f);
    }
    static void frame(void*, Obj, float* m) {
        m[0] = 1.0f;
        m[5] = 1.0f;
        m[10] = 1.0f;
    }
    static void r2w(void*, Obj rec, const float*, const float* p, const float*, Obj) {
        rec.set_f32(0x48, 0.0f);
        rec.set_f32(0x4C, 1.0f);
        rec.set_f32(0x50, 0.0f);
        for (int i = 0; i < 3; ++i) rec.set_f32(0x54 + 4 * i, p[i]);
    }
    static void follow(void*, Obj, const float*) {}
    static float locate(void*, Obj tr, Obj L) {
        tr.set_f32(0x180, 0.0f);
        return L.f32(0x10);
    }

    FlatRoad() {
        for (int i = 0; i < 257; ++i) pitch[i] = 1000.0f + 10.0f * static_cast<float>(i);
        for (int i = 0; i < 129; ++i) curve[i] = 0.5f;
        std::memcpy(&params[2], &kForce, 4);
        const Obj M(static_cast<void*>(model));
        M.set_i32(0, 2641);
        M.set_ptr(0x08, Obj(static_cast<void*>(params)));
        M.set_ptr(0x10, Obj(static_cast<void*>(geometry)));
        M.set_ptr(0x18, Obj(static_cast<void*>(outline)));
        env.frame_time = &consts[0];
        env.time_scale = &consts[1];
        env.frame_step = &consts[2];
        env.listener = listener;
        env.list_a = Obj(static_cast<void*>(pools));
        env.list_b = Obj(static_cast<void*>(pools + 16));
        env.advance = advance;
        env.frame = frame;
        env.follow = follow;
        env.road_to_world = r2w;
        env.locate = locate;
        env.engine_curve = Obj(static_cast<void*>(curve));
        env.pitch_table = pitch;
    }
    Obj slot() { return Obj(static_cast<void*>(slot_bytes.data())); }
    // A car placed at distance d on lateral offset lat, going at speed v.
    Obj placed(float d, float lat, float v) {
        const Obj s = slot();
        traffic_car_init(s, 5, 301, Obj(static_cast<void*>(model)), Obj(), 0.25f, env);
        alignas(8) uint8_t loc[32] = {};
        const Obj L(static_cast<void*>(loc));
        L.set_f32(0x10, d);
        L.set_f32(0x18, lat);
        traffic_car_place(s, L, v, env);
        return s;
    }
};

TEST(TrafficCar, DriveForceFadesNearTheTargetAndBrakesAbove) {
    FlatRoad road;
    const Obj s = road.placed(1000.0f, 0.0f, kV);
    const Obj m = s.at(0x208);
    struct Case {
        float u;
        float factor;  // of the full force at that speed
        bool brake;
    } cases[] = {{-kV, 0.0f, false}, {-(kV - 2000.0f), 1.0f, false}, {-(kV - 5000.0f), 1.0f, false},
                 {-(kV - 1000.0f), 0.5f, false}, {-(kV + 3000.0f), 1.0f, true}};
    for (const Case& c : cases) {
        s.set_f32(0x544, c.u);
        s.set_f32(0x548, 0.0f);
        traffic_speed_step(s, kV, 0.0f);
        const float full = c.brake ? kForce * 0.8f : -11111.111f / (std::fabs(c.u) + 11111.111f) * (kForce * 0.8f);
        EXPECT_NEAR(m.f32(0x24), c.factor * full, std::fabs(full) * 1e-5f) << c.u;
        EXPECT_EQ(s.f32(0x574), std::fabs(c.u));
        EXPECT_NEAR(m.f32(0x14), c.u + m.f32(0x24) / 60.0f, 1e-2f);
    }
    // Steering: F x command against a lateral damping of 1.25e-4 x w x F.
    s.set_f32(0x544, -kV);
    s.set_f32(0x548, 400.0f);
    traffic_speed_step(s, kV, 0.5f);
    EXPECT_NEAR(m.f32(0x28), kForce * 0.5f - 400.0f * 1.25e-4f * kForce, 1e-2f);
}

TEST(TrafficCar, PlacedAtTheTargetSpeedKeepsItOnAStraightRoad) {
    FlatRoad road;
    const Obj s = road.placed(2000.0f, 1750.0f, kV);
    EXPECT_EQ(s.f32(0x544), -kV);
    EXPECT_EQ(s.f32(0x548), 0.0f);
    EXPECT_EQ(s.f32(0x54C), 1750.0f);  // position (x, y, z) from the road point
    EXPECT_EQ(s.f32(0x554), 2000.0f);
    EXPECT_EQ(s.f32(0x5BC), 450.0f);   // display position: the body height above it
    for (int k = 0; k < 120; ++k) {
        traffic_car_update(s, kV, 0.0f, road.env);
        traffic_car_move(s, road.env);
    }
    EXPECT_EQ(s.f32(0x544), -kV);
    EXPECT_NEAR(s.f32(0x408), 2000.0f + 2.0f * kV, 1.0f);  // two seconds on
    EXPECT_EQ(s.f32(0x440), s.f32(0x408));                 // the furthest distance follows
    EXPECT_EQ(s.i16(0x578 + 0x10), 0);                     // no acceleration, no roll or pitch
    EXPECT_EQ(s.i16(0x598 + 0x10), 0);
    EXPECT_EQ(s.i32(0x000), 5);
    EXPECT_EQ(s.i32(0x004), 301);
    EXPECT_EQ(s.i32(0x008), 2641);
    EXPECT_EQ(s.f32(0x014), kForce);
    EXPECT_EQ(s.i32(0xD8), 301);   // the shape record's number and kind
    EXPECT_EQ(s.i32(0xDC), 2641);
    EXPECT_EQ(s.i32(0x654), kNoVoice);
}

TEST(TrafficCar, OscillatorsSettleAtTheirAmplitudeShareAndTheDisplayMatrixKeepsAZeroColumn) {
    FlatRoad road;
    const Obj s = road.placed(2000.0f, 0.0f, kV);
    std::memset(s.data() + 0x5D0, 0x7F, 64);  // what an earlier frame might have left
    const Obj m = s.at(0x208);
    for (int k = 0; k < 900; ++k) {
        m.set_f32(0x24, 3920.0f);    // half the acceleration that gives the full pitch
        m.set_f32(0x28, -20000.0f);  // beyond the full roll
        traffic_attitude(s);
    }
    // The angle moves in whole units: it stops within the step that a rate of less than a unit a frame makes.
    const int16_t pitch = s.i16(0x598 + 0x10), roll = s.i16(0x578 + 0x10);
    EXPECT_NEAR(pitch, -0.5f * 0.03837778f * 10430.378f, 32.0f);
    EXPECT_NEAR(roll, 0.06977778f * 10430.378f, 32.0f);
    for (int k = 0; k < 60; ++k) traffic_attitude(s);
    EXPECT_EQ(s.i16(0x598 + 0x10), pitch);
    EXPECT_EQ(s.i16(0x578 + 0x10), roll);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(s.u32(0x5D0 + 16 * r + 12), 0u) << r;
}

TEST(TrafficCar, WheelsSitOnTheRoadPlaneAndAtTheBodyWhenTheNormalsAreAtRightAngles) {
    FlatRoad road;
    const Obj s = road.placed(2000.0f, 0.0f, kV);
    s.set_f32(0x4A4 + 4, 37.5f);  // the plane 37.5 above the road point
    traffic_ground_points(s, road.env);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.f32(0x644 + 4 * k), 37.5f) << k;
    EXPECT_EQ(s.f32(0x610 + 4), 450.0f + 37.5f);  // front left wheel centre: body height + wheel height
    EXPECT_EQ(s.f32(0x610), 800.0f);                      // front left: -g0/2 along the side (-x)
    EXPECT_EQ(s.f32(0x610 + 8), 2000.0f + 1300.0f);       // g2 ahead
    EXPECT_EQ(s.f32(0x610 + 36), -750.0f);                // rear right
    EXPECT_EQ(s.f32(0x610 + 36 + 8), 2000.0f - 1400.0f);

    s.set_f32(0x498, 1.0f);  // road normal now along the frame's side
    s.set_f32(0x49C, 0.0f);
    traffic_ground_points(s, road.env);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.f32(0x644 + 4 * k), 0.0f) << k;
    EXPECT_EQ(s.f32(0x610 + 4), 450.0f);
    // The wheels turn by frame step x speed / radius.
    const int16_t before = s.i16(0x640);
    traffic_ground_points(s, road.env);
    EXPECT_EQ(static_cast<int16_t>(s.i16(0x640) - before), fp::trunc32(kV / 60.0f / 300.0f * 10430.378f));
}

TEST(TrafficCar, LaneKeepingSteersBySquareOfTheOffsetAndSaturates) {
    TrafficImage t;
    const Obj T = t.traffic(2, 3);
    const vl::test::TrafficLists rows = vl::test::traffic_lists(area_length(1), 1);
    const float line = rows.lanes[1].offsets[2];  // lane 2 at 40000 into area 1
    const Obj s = traffic_slot(T, 3);
    T.set_u8(0x4F80 + 3, 1);
    s.set_ptr(0x3C8, t.area(1));
    s.set_f32(0x3B8, 100000.0f);
    s.set_f32(0x408, 140000.0f);
    traffic_drive(T, 3).set_i32(4, 2);
    struct Case {
        float e, k;
    } cases[] = {{0.0f, 0.0f}, {750.0f, -0.25f}, {-750.0f, 0.25f}, {3000.0f, -1.0f}, {-3000.0f, 1.0f}};
    for (const Case& c : cases) {
        s.set_f32(0x404, (Mf(line) + c.e).v);
        traffic_lane_keep(T);
        EXPECT_NEAR(traffic_drive(T, 3).f32(8), c.k, 1e-5f) << c.e;
    }
    s.set_f32(0x404, (Mf(line) - 1500.0f).v);
    traffic_lane_keep(T);
    EXPECT_NEAR(traffic_drive(T, 3).f32(8), 1.0f, 1e-6f);
    // A lane the lane table has no offset for stops the race natively.
    traffic_drive(T, 3).set_i32(4, 4);
    EXPECT_THROW(traffic_lane_keep(T), SeqMissing);
}

TEST(TrafficCar, CollisionAndWallPushesMoveTheCarAndItsVelocityIsTakenBackIntoTheRoadFrame) {
    TrafficImage t;
    FlatRoad road;
    const Obj T = t.traffic(2, 3);
    const Obj s = traffic_slot(T, 0);
    std::memcpy(s.data(), road.placed(2000.0f, 0.0f, kV).data(), 0x680);
    T.set_u8(0x4F80, 1);
    const Obj shape = s.at(0x28);
    shape.set_f32(0x18, 10.0f);   // separation push
    shape.set_f32(0x40, 1.0e7f);  // shape words past the pushes: not read
    shape.set_f32(0x38, -100.0f); // impulse along z
    shape.set_f32(0x30, 20.0f);   // and along x
    const float x = s.f32(0x54C), dx = s.f32(0x5B8);
    ASSERT_EQ(s.f32(0x56C), kV);
    traffic_apply_impulse(T);
    EXPECT_EQ(s.f32(0x54C), (Mf(x) + Mf(2.1f) * 10.0f).v);
    EXPECT_EQ(s.f32(0x5B8), (Mf(dx) + Mf(2.1f) * 10.0f).v);
    EXPECT_EQ(s.f32(0x544), -(Mf(kV) + Mf(1.1f) * -100.0f).v);  // forward is -z on this road, side -x
    EXPECT_EQ(s.f32(0x548), -(Mf(1.1f) * 20.0f).v);
    // The walls leave their push in the shape too (+0x6C, x and z); it moves the car once more.
    road.env.walls = [](void*, Obj sh, const float*, Obj) {
        sh.set_f32(0x6C, 5.0f);
        sh.set_f32(0x74, -7.0f);
        sh.set_f32(0x94, 1.0e7f);
    };
    const float x2 = s.f32(0x54C), z2 = s.f32(0x554), dz2 = s.f32(0x5C0);
    traffic_integrate(T, road.env);
    EXPECT_EQ(s.f32(0x54C), (Mf(x2) + 5.0f).v);
    EXPECT_EQ(s.f32(0x554), (Mf(z2) + -7.0f).v);
    EXPECT_EQ(s.f32(0x5C0), (Mf(dz2) + -7.0f).v);
}

// A traffic car that comes onto a centre-line segment 20 long far out on a level road (its area ends 20 past a
// whole number of segments, at some 9.59 million: tests/sim/course) gets a road frame of NaNs there: its link
// record carries its position still, but NaN wheel heights and velocity; the next step moves it by that
// velocity to a NaN position. Such a car is taken off the road at the next spawn step (its course distance lies
// within no participant's reach): the rival that takes these records in its link block takes the logic's own
// numbers.
TEST(TrafficCar, OnAShortSegmentFarOutItsLinkRecordTurnsToNaNs) {
    constexpr int kArea = 10;
    constexpr float kStart = 9570060.0f;
    TrafficImage t([](ModuleKit& k, CourseKit& c) {
        k.put_f32(0x29AD58, 1.0f);  // the time scale
        CourseArea a;
        a.number = kArea;
        a.length = 200020.0f;
        a.segments = vl::test::straight_segments(21, 10000.0f, kStart, 0, 1, 0, -7500.5f, 7250.25f, 0.0f, 0.0f, 0.0f);
        for (size_t k = 3; k < a.segments.size(); ++k) {
            a.segments[k].distance += 20.0f - 10000.0f;  // the segment from 20000 to 20020, then 10000 apart again
            a.segments[k].c0 += 20.0f - 10000.0f;
        }
        c.add_area(a);
    });
    const Obj T = t.traffic(2, 3);
    const Obj s = traffic_slot(T, 0);
    traffic_car_init(s, 4, 301, t.img.at(vl::test::TrafficTables::kModels), t.list_proc(CourseKit::kListedTable, {kArea}),
                     0.25f, t.env());
    alignas(8) uint8_t loc[32] = {};
    const Obj L(static_cast<void*>(loc));
    L.set_ptr(0x08, t.area(kArea));
    L.set_f32(0x10, 20015.0f - 250.0f);  // one step short of three quarters into the short segment
    L.set_f32(0x18, -1767.25f);
    traffic_car_place(s, L, kV, t.env());
    T.set_u8(0x4F80, 1);
    const auto finite = [](Obj e, int at, int n) {
        for (int k = 0; k < n; ++k)
            if (!std::isfinite(e.f32(at + 4 * k))) return false;
        return true;
    };
    std::vector<uint8_t> out(12 * 68, 0);
    const Obj e(static_cast<void*>(out.data()));
    traffic_record(T, e);
    ASSERT_TRUE(finite(e, 0x0C, 3) && finite(e, 0x1C, 4) && finite(e, 0x38, 3)) << "placed on the long segment";
    // An Exec frame's traffic steps for the one car (no other car, no wall: the pushes stay 0).
    const auto frame = [&] {
        traffic_update_cars(T, t.env());
        traffic_update_shapes(T);
        traffic_apply_impulse(T);
        traffic_move(T, t.env());
        traffic_record(T, e);
    };
    traffic_drive(T, 0).set_f32(0, kV);
    frame();
    EXPECT_NEAR(s.f32(tslot::kDistance), 20015.0f, 1.0f);
    EXPECT_EQ(e.i32(0x30), 301) << "still in use";
    EXPECT_TRUE(finite(e, 0x0C, 3)) << "its position";
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(e.f32(0x1C + 4 * k))) << "wheel height " << k;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(e.f32(0x38 + 4 * k))) << "velocity " << k;
    frame();
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(e.f32(0x0C + 4 * k))) << "position " << k;
    EXPECT_TRUE(std::isnan(s.f32(tslot::kDistance))) << "off every participant's reach";
}

// Two cars with square outlines 1000 wide, the second 800 further along and 100 to the side: the collision pass
// pushes them apart, and the traffic takes exactly the pushes it left in the shapes.
TEST(TrafficCar, CarsThatOverlapArePushedApartByTheCollisionPass) {
    TrafficImage t;
    FlatRoad road;
    const Obj T = t.traffic(2, 3);
    alignas(8) float outline[20] = {-500.0f, -500.0f, 500.0f, -500.0f, 500.0f, 500.0f, -500.0f, 500.0f};
    Obj(static_cast<void*>(outline)).set_i32(0x40, 4);
    outline[17] = 750.0f, outline[18] = 0.75f, outline[19] = 0.3125f;
    Obj(static_cast<void*>(road.model)).set_ptr(0x18, Obj(static_cast<void*>(outline)));
    for (int i = 0; i < 2; ++i) {
        const Obj s = traffic_slot(T, i);
        const float k = static_cast<float>(i);
        std::memcpy(s.data(), road.placed(2000.0f + 800.0f * k, 100.0f * k, kV).data(), 0x680);
        s.set_i32(0xD8, i + 1);  // the shapes' slot numbers
        T.set_u8(0x4F80 + i, 1);
    }
    traffic_update_shapes(T);
    alignas(8) uint8_t head[24] = {};
    alignas(8) uint8_t list[8 * 16] = {};
    const Obj set(static_cast<void*>(head));
    set.set_ptr(0, Obj(static_cast<void*>(list)));
    set.set_i32(8, 16);
    set.set_f32(0x10, 0.6f);
    CollideSources src;
    src.traffic = T;
    collide_list(set, src);
    ASSERT_EQ(set.i32(0xC), 2);
    collide_pairs(set);
    float z[2];
    for (int i = 0; i < 2; ++i) z[i] = traffic_slot(T, i).f32(0x554);
    traffic_apply_impulse(T);
    for (int i = 0; i < 2; ++i) {
        const Obj s = traffic_slot(T, i);
        const Mf push = s.f32(0x28 + 0x18 + 8);  // the separation push along z
        EXPECT_EQ(s.f32(0x554), (Mf(z[i]) + Mf(2.1f) * push).v) << i;
    }
    // Apart along the road: the first to a lower distance, the second to a higher one.
    EXPECT_LT(traffic_slot(T, 0).f32(0x554), z[0]);
    EXPECT_GT(traffic_slot(T, 1).f32(0x554), z[1]);
}

}  // namespace
}  // namespace traffic_test
