#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/frame/globals.h"
#include "sim/frame/obj.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/world.h"
#include "sim/others/ghost_car.h"

using namespace vl::sim;

namespace {

// Ghost offsets of the embedded car's fields (car offset + 8).
constexpr int C = kGhostCar;

// The fake track thunk moves the tracker copy to a fixed road point: lateral and reference line.
struct Track {
    float lateral = 0.0f, reference = 0.0f;
    float seen[2] = {0.0f, 0.0f};
    int calls = 0;
};
Track* g_track = nullptr;

void fake_track(void*, Obj tracker, const float* position) {
    ++g_track->calls;
    g_track->seen[0] = position[0];
    g_track->seen[1] = position[1];
    tracker.set_f32(0x954 - 0x788, g_track->lateral);
    tracker.set_f32(0x974 - 0x788, g_track->reference);
}

class GhostCarTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_track = &track;
        g = Obj(ghost_bytes.data());
        car = g.at(C);
        image = Obj(image_bytes.data());
        exec.image = image;
        exec.frame_step = &dt;
        exec.track = fake_track;
        env.exec = &exec;
        env.frame_rate = &rate;
        // Rail scale c = 1, the gains 1, the rail step one frame.
        car.set_f32(0x98, 1.0f);
        car.set_f32(0x304, 1.0f);
        car.set_f32(0x9C, 1.0f);
        g.set_f32(0xE30, 1.0f / 60.0f);
        g.set_f32(0xE34, 1.0f);
        g.set_f32(0xE38, 1.0f);
        g.set_f32(0xE3C, 1.0f);
        g.set_f32(0xE64, 0.5f);
        for (int i = 0; i <= 256; ++i) image.set_f32(rva::kPitchTable + 4 * i, 10.0f * i);
    }
    // Lateral gap (rail offset from the target with reference 0), rail speed, reference change per frame, grip.
    void rail(float gap, float speed, float ref_change, float grip) {
        g.set_f32(0xE48, speed);
        g.set_f32(0xE74, 0.0f);
        car.set_f32(0x998, 0.0f);
        car.set_f32(0x974, ref_change);
        g.set_f32(0xE40, gap - ref_change);
        car.set_f32(0x4C, grip);
    }

    std::vector<uint8_t> ghost_bytes = std::vector<uint8_t>(kGhostCarSize);
    std::vector<uint8_t> image_bytes = std::vector<uint8_t>(0x29B640);
    Obj g, car, image;
    float dt = 1.0f / 60.0f, rate = 60.0f;
    Track track;
    ExecEnv exec;
    GhostEnv env;
};

TEST_F(GhostCarTest, FieldsAndStartPutTheCarOnAFreeRail) {
    std::fill(ghost_bytes.begin(), ghost_bytes.end(), uint8_t{0xAB});
    ghost_car_ctor(g);
    EXPECT_EQ(g.f32(0xE30), 0.016666668f);
    EXPECT_EQ(g.f32(0xE40), 0.0f);
    EXPECT_EQ(g.i32(0xE54), 0);
    EXPECT_EQ(g.f32(0xE64), 0.0f);
    EXPECT_EQ(g.f32(0xE68 + 4), 0.0f);
    EXPECT_EQ(g.f32(0xE70), 1.0f);
    EXPECT_EQ(g.i32(0xE8C + 0x18), 0);

    float curve[129];
    for (int i = 0; i < 129; ++i) curve[i] = static_cast<float>(i);
    image.set_ptr(rva::kEngineCurvePtr, Obj(static_cast<void*>(curve)));
    uint8_t params[0x18] = {};
    Obj(static_cast<void*>(params)).set_f32(0x10, 3.0f);
    Obj(static_cast<void*>(params)).set_f32(0x14, 7.0f);
    g.set_u32(0, 99);
    g.set_i32(0xE54, 1);
    g.set_u8(0xE68, 1);
    const float step = 0.02f;
    ghost_car_fields(g, Obj(static_cast<void*>(params)), &step, image);
    EXPECT_EQ(g.u32(0), 0u);
    EXPECT_EQ(g.f32(0xE30), 0.02f);
    EXPECT_EQ(g.f32(0xE34), 7.0f);  // k_v from +0x14
    EXPECT_EQ(g.f32(0xE38), 3.0f);  // k_p from +0x10
    EXPECT_EQ(g.i32(0xE54), 0);
    EXPECT_EQ(g.f32(0xE64), 0.5f);
    EXPECT_EQ(g.u8(0xE68), 0);
    EXPECT_EQ(g.f32(0xE70), 1.0f);
    EXPECT_NEAR(g.f32(0xEA8), 0.73f * 128.0f, 1e-3f);

    car.set_f32(0x954, 2500.0f);
    car.set_f32(0x974, 1000.0f);
    g.set_f32(0xE48, 5.0f);
    ghost_car_start_fields(g);
    EXPECT_EQ(g.f32(0xE40), 1500.0f);
    EXPECT_EQ(g.f32(0xE44), 1500.0f);
    EXPECT_EQ(g.f32(0xE48), 0.0f);
    EXPECT_EQ(g.i32(0xE54), 2);
    EXPECT_EQ(g.i32(0xE58), 2);
}

TEST_F(GhostCarTest, RailStepFollowsBiasWithLimitAndContactDamping) {
    struct Case {
        float speed, bias, ahead;
        uint8_t contact;
        int32_t contacts;
        float a;  // the expected lateral acceleration before the step
    };
    // v = 10000: B = 1. Braking factor 1, grip 1000: limit 5500 - 1e8 x |ahead|, at least 1.5.
    const float r1350 = std::sin(0.25f * 3.1415927f) * 0.29999995f;
    const Case cases[] = {
        {0.0f, 0.1f, 0.0f, 0, 0, 1485.0f},
        {0.0f, -0.1f, 0.0f, 0, 0, -1485.0f},
        {0.0f, -0.1f, 0.001f, 0, 0, -1.5f},  // curving ahead: the push outward is capped
        {0.0f, 0.1f, -0.001f, 0, 0, 1.5f},
        {0.0f, 0.1f, 0.001f, 0, 0, 1485.0f},  // the cap is one-sided
        {0.0f, 0.1f, 0.0f, 1, 3, 1485.0f * 0.8f},
        {0.0f, 0.1f, 0.0f, 1, 4, 1485.0f},  // many contacts: no damping
        {1350.0f, 0.0f, 0.0f, 0, 0, -(1350.0f * (3.3f - r1350))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed << " bias " << k.bias << " ahead " << k.ahead);
        car.set_f32(0xAE8, 10000.0f);
        car.set_f32(0xAF0, 1.0f);
        car.set_f32(0x4C, 1000.0f);
        car.set_f32(0x9C, 2.0f);
        car.set_u8(0xC0, k.contact);
        car.set_i32(0xC4, k.contacts);
        g.set_f32(0xE80, k.ahead);
        g.set_f32(0xE40, 100.0f);
        g.set_f32(0xE48, k.speed);
        ghost_speed_offset(g, k.bias);
        EXPECT_EQ(g.f32(0xE4C), k.speed);
        EXPECT_EQ(g.f32(0xE44), 100.0f);
        EXPECT_NEAR(g.f32(0xE50), k.a * 2.0f, std::fabs(k.a) * 1e-4f);
        const float v = k.speed + k.a * 2.0f / 60.0f;
        EXPECT_NEAR(g.f32(0xE48), v, std::fabs(v) * 1e-4f + 1e-3f);
        EXPECT_NEAR(g.f32(0xE40), 100.0f + (k.speed + v) * 0.5f / 60.0f, 1e-2f);
    }
}

TEST_F(GhostCarTest, RoadDirectionBlendsTheSegmentVectors) {
    Obj tr = car.at(0x788);
    tr.set_f32(0x38, 1.0f);   // first: +x
    tr.set_f32(0x98 + 4, 1.0f);  // middle: +z
    tr.set_f32(0xF8, -1.0f);  // last: -x
    float out[2];
    tr.set_f32(0x1A8, 0.0f);  // half way between first and middle
    road_dir(tr, out);
    EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6f);
    tr.set_f32(0x1A8, 0.5f);  // exactly the middle
    road_dir(tr, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    tr.set_f32(0x1A8, 1.0f);  // half way between middle and last
    road_dir(tr, out);
    EXPECT_NEAR(out[0], -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6f);
}

TEST_F(GhostCarTest, BrakingOnlyAtFullPedalWhileDeceleratingHard) {
    struct Case {
        float pedal, accel;
        bool braking;
    };
    // |V|^2 = 100, braking factor 1: braking when A.V < 70.
    const Case cases[] = {{1.0f, 0.0f, true}, {1.0f, 6.9f, true}, {1.0f, 7.1f, false}, {0.98f, 0.0f, false}};
    for (const Case& k : cases) {
        car.set_f32(0xAF4, k.pedal);
        car.set_f32(0xAF0, 1.0f);
        car.set_f32(0xAAC, 10.0f);  // V = (10, 0, 0)
        car.set_f32(0xAB8, k.accel);
        EXPECT_EQ(ghost_braking(car), k.braking) << k.pedal << " " << k.accel;
    }
}

TEST_F(GhostCarTest, RecoveryNeedsAConvergingPullWithinReach) {
    struct Case {
        float gap, speed, ref_change, grip;
        bool ok;
    };
    const Case cases[] = {
        {1000.0f, -3000.0f, 0.0f, 20000.0f, true},
        {1000.0f, 0.0f, -50.0f, 20000.0f, true},    // the road bends toward the target
        {-1000.0f, 3000.0f, 0.0f, 20000.0f, true},
        {1000.0f, 3000.0f, 0.0f, 1e6f, false},      // moving away
        {1000.0f, 0.0f, 0.0f, 1e6f, false},         // not moving
        {1499.9f, -6000.0f, 0.0f, 1e6f, true},
        {1500.0f, -6000.0f, 0.0f, 1e6f, false},     // out of reach
        {-1500.0f, 6000.0f, 0.0f, 1e6f, false},
        {1000.0f, -3000.0f, 0.0f, 10000.0f, false}, // pull beyond half the grip
        {100.0f, -6000.0f, 0.0f, 1e6f, false},      // would overshoot in one frame (f < 0.1)
        {1000.0f, -600.0f, 0.0f, 1e6f, false},      // too slow: more than a second to a tenth
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.gap << " " << k.speed << " " << k.ref_change);
        rail(k.gap, k.speed, k.ref_change, k.grip);
        g.set_f32(0xE60, 0.0f);
        g.set_f32(0xE64, 0.5f);
        EXPECT_EQ(ghost_recover(g, env), k.ok);
        if (k.ok) {
            EXPECT_NEAR(g.f32(0xE60), k.gap, 1e-3f);
            const float pull = std::fabs(k.speed + k.ref_change * 60.0f);
            EXPECT_NEAR(g.f32(0xE64), (std::fabs(k.gap) - pull / 60.0f) / std::fabs(k.gap), 1e-5f);
        } else {
            EXPECT_EQ(g.f32(0xE64), 0.5f);
            EXPECT_EQ(g.f32(0xE60), 0.0f);
        }
    }
}

// A rail state the module never sets: the error callback hears of it when set, and the rail sits at lateral 0.
TEST_F(GhostCarTest, RailStateOutsideTheThreeIsReportedAndCentred) {
    static std::vector<std::string> heard;
    static void* heard_user = nullptr;
    struct Sink {
        static void on_error(void* user, const char* message) {
            heard_user = user;
            heard.push_back(message);
        }
    };
    int world = 0;
    exec.user = &world;
    for (const bool with_callback : {false, true}) {
        SCOPED_TRACE(with_callback);
        heard.clear();
        exec.error = with_callback ? &Sink::on_error : nullptr;
        g.set_i32(0xE54, 3);
        const Obj tracker = car.at(0x788);
        std::vector<uint8_t> bare_area(0x400);  // an area without side zones
        tracker.set_ptr(trk::kCursor, Obj(bare_area.data()));
        tracker.set_f32(trk::kLateral, 123.0f);
        for (int k = 2; k < 4; ++k) road_point(tracker, k).set_f32(rp::kDistance, 10000.0f);
        car.set_f32(0x958, 5000.0f);
        car.set_f32(0x98C, 5000.0f);  // no advance: the rail stops after placing the tracker
        ghost_road_move(g, env);
        EXPECT_EQ(tracker.f32(trk::kLateral), 0.0f);
        EXPECT_EQ(heard, with_callback ? std::vector<std::string>{"ghost_road_move: state outside 0..2"} : std::vector<std::string>{});
        if (with_callback) EXPECT_EQ(heard_user, &world);
    }
}

TEST_F(GhostCarTest, RailLeavesOnStallContactOrBraking) {
    enum Why { kStall, kFree, kWall, kCurve, kBrake };
    for (Why why : {kStall, kFree, kWall, kCurve, kBrake}) {
        SCOPED_TRACE(why);
        ghost_bytes.assign(kGhostCarSize, 0);
        SetUp();
        car.set_f32(0x958, why == kStall ? 5000.0f : 5001.0f);
        car.set_f32(0x98C, 5000.0f);
        car.set_f32(0x974, 200.0f);   // reference
        car.set_f32(0x998, 190.0f);   // previous reference
        car.set_f32(0x304, 2.0f);
        g.set_i32(0xE54, 1);
        g.set_f32(0xE74, 700.0f);     // target lateral
        g.set_f32(0xE5C, 900.0f);     // target lateral speed
        g.set_f32(0xE60, 40.0f);      // snap-back offset
        g.set_f32(0xE64, 0.75f);
        g.set_f32(0xE70, 10000.0f);
        car.set_f32(0xAE8, 10000.0f);
        if (why == kFree) g.set_u8(0xE69, 1);
        if (why == kWall) car.set_u8(0xC0, 1);
        if (why == kCurve) g.set_u8(0xE89, 1);
        if (why == kBrake) {
            car.set_f32(0xAF4, 1.0f);
            car.set_f32(0xAF0, 1.0f);
            car.set_f32(0xAAC, 10.0f);
        }
        ghost_state(g, env);
        EXPECT_EQ(g.i32(0xE58), 1);
        ASSERT_EQ(g.i32(0xE54), 2);
        EXPECT_EQ(g.f32(0xE40), 40.0f + (700.0f - 200.0f));
        // ((900 - 10 x 60) + 60 x 40 x 0.25) / 2
        const float speed = ((900.0f - 600.0f) + 600.0f) / 2.0f;
        EXPECT_FLOAT_EQ(g.f32(0xE48), speed);
        EXPECT_FLOAT_EQ(g.f32(0xE4C), speed);
        EXPECT_EQ(g.f32(0xE50), 0.0f);
        EXPECT_FLOAT_EQ(g.f32(0xE44), 540.0f - speed / 60.0f);
    }
}

TEST_F(GhostCarTest, SpeedLockFollowsTheTargetBandAndTheIrregularFlag) {
    struct Case {
        int32_t state;
        float gap;  // target speed - car speed
        uint8_t irregular;
        int32_t next;
    };
    const Case cases[] = {
        {0, 0.0f, 0, 1},      {0, 166.0f, 0, 1},   {0, 167.0f, 0, 0}, {0, -222.0f, 0, 1},
        {0, -223.0f, 0, 0},   {0, 0.0f, 1, 0},     {1, 500.0f, 0, 1}, {1, 0.0f, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.state << " " << k.gap << " " << int(k.irregular));
        car.set_f32(0x958, 5001.0f);
        car.set_f32(0x98C, 5000.0f);
        car.set_f32(0xAE8, 20000.0f);
        g.set_f32(0xE70, 20000.0f + k.gap);
        g.set_u8(0xE88, k.irregular);
        g.set_i32(0xE54, k.state);
        ghost_state(g, env);
        EXPECT_EQ(g.i32(0xE54), k.next);
        EXPECT_EQ(g.i32(0xE58), k.state);
    }
}

TEST_F(GhostCarTest, FreeCarReturnsToTheRailUnlessHeldFree) {
    for (uint8_t free_flag : {0, 1}) {
        rail(1000.0f, -3000.0f, 0.0f, 20000.0f);
        g.set_i32(0xE54, 2);
        g.set_u8(0xE69, free_flag);
        ghost_state(g, env);
        EXPECT_EQ(g.i32(0xE54), free_flag ? 2 : 0);
    }
    rail(1000.0f, 3000.0f, 0.0f, 20000.0f);  // drifting away: stays free
    g.set_u8(0xE69, 0);
    g.set_i32(0xE54, 2);
    ghost_state(g, env);
    EXPECT_EQ(g.i32(0xE54), 2);
}

TEST_F(GhostCarTest, ShapeMovesWithTheRailAcrossAndTheCarAlong) {
    struct Case {
        int32_t state;
        float across;
    };
    // Road along +z; the car moves at x 5, z -300. Across: states 0/1 (1 - 0.5) x 4 x 60 + 10, state 2
    // 2 x 60 + 30; any other state none.
    const Case cases[] = {{0, 130.0f}, {1, 130.0f}, {2, 150.0f}, {5, 0.0f}};
    for (const Case& k : cases) {
        Obj tr = car.at(0x788);
        tr.set_f32(0x1A8, 0.5f);
        tr.set_f32(0x98 + 4, 1.0f);
        car.set_f32(0xAAC, 5.0f);
        car.set_f32(0xAB4, -300.0f);
        car.set_f32(0x974, 2.0f);
        car.set_f32(0x998, 0.0f);
        g.set_i32(0xE54, k.state);
        g.set_f32(0xE60, 4.0f);
        g.set_f32(0xE5C, 10.0f);
        g.set_f32(0xE48, 30.0f);
        ghost_shape_update(g, env);
        EXPECT_FLOAT_EQ(car.f32(0xC0 + 0x1D4), -300.0f) << k.state;  // along: the car's own
        EXPECT_FLOAT_EQ(car.f32(0xC0 + 0x1D8), k.across) << k.state;
    }
}

TEST_F(GhostCarTest, PushRetracksAndAddsTheAcrossImpulse) {
    Obj tr = car.at(0x788);
    tr.set_f32(0x1A8, 0.5f);
    tr.set_f32(0x98, 3.0f);
    tr.set_f32(0x98 + 4, 4.0f);  // road direction (0.6, 0.8), not normalised
    car.set_f32(0xA94, 11.0f);   // world x
    car.set_f32(0xA9C, 22.0f);   // world z
    car.set_f32(0x304, 2.0f);
    car.set_f32(0xE10, 300.0f);  // impulse (300, 999, 100): across the road 300 x 0.8 + 0.6 x 100
    car.set_f32(0xE14, 999.0f);  // the vertical part never moves the rail
    car.set_f32(0xE18, 100.0f);
    track.lateral = 900.0f;
    track.reference = 250.0f;
    g.set_f32(0xE48, 10.0f);
    const std::vector<uint8_t> tracker_before(tr.data(), tr.data() + 536);
    ghost_push(g, env, 0xE10);
    EXPECT_EQ(track.calls, 1);
    EXPECT_EQ(track.seen[0], 22.0f);
    EXPECT_EQ(track.seen[1], 11.0f);
    EXPECT_EQ(g.f32(0xE40), 650.0f);
    EXPECT_FLOAT_EQ(g.f32(0xE48), 10.0f + 300.0f / 2.0f);
    // The car's own tracker stays where it was: only a copy is moved.
    EXPECT_TRUE(std::equal(tracker_before.begin(), tracker_before.end(), tr.data()));
}

TEST_F(GhostCarTest, HeldOrFarBehindGhostSkipsTheCollisionPasses) {
    struct Case {
        uint8_t hold, far;
    };
    for (const Case k : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        car.set_u8(0xC0, 1);         // a contact is pending
        car.set_u8(0x114, 1);
        car.set_f32(0xE10, 300.0f);
        car.set_f32(0xE1C, 300.0f);
        car.set_f32(0xAF0, 1.0f);
        g.set_u8(0xE68, k.hold);
        g.set_u8(0xE8A, k.far);
        const std::vector<uint8_t> before = ghost_bytes;
        ghost_impulse(g, env);
        ghost_0c0(g, env);
        EXPECT_EQ(track.calls, 0);
        EXPECT_TRUE(before == ghost_bytes) << int(k.hold) << int(k.far);
    }
    // Neither: the impulse pass pushes the rail.
    g.set_u8(0xE68, 0);
    g.set_u8(0xE8A, 0);
    ghost_impulse(g, env);
    EXPECT_EQ(track.calls, 1);
}

TEST_F(GhostCarTest, EngineSoundPitchFollowsTheEngineValue) {
    struct Case {
        float engine;
        int32_t pitch;
    };
    // Table 10 x i: p = 11000 + engine x 1.889099, x = p x 0.0058049886, pitch = 10 x x truncated. A p beyond
    // the 32-bit range truncates to the most negative integer and so reads the table's start.
    const Case cases[] = {{0.0f, 638}, {-1e9f, 0}, {1e8f, 2559}, {1e12f, 0}, {NAN, 0}};
    for (const Case& k : cases) {
        car.set_f32(0xC8C, k.engine);
        car.set_f32(0xAAC + 8, -1000.0f);  // velocity z
        car.set_f32(0x98, 2.0f);           // c = 2
        g.clear(0xE8C, 28);
        ghost_sound(g, env);
        EXPECT_EQ(g.i32(0xE8C + 0x18), k.pitch) << k.engine;
        EXPECT_FLOAT_EQ(g.f32(0xE8C + 0x14), -2000.0f * 0.04f);  // eases toward c x velocity
    }
}

TEST_F(GhostCarTest, HeldGhostOnlyTakesTheControlBlock) {
    // The previous target lateral is 1200; the held command asks for 1500 and would drive the car hard.
    g.set_u32(0x000, 41);
    g.set_f32(0xE74, 1200.0f);
    alignas(8) uint8_t command[36] = {};
    const Obj cmd(static_cast<void*>(command));
    cmd.set_u8(0x00, 1);
    cmd.set_f32(0x08, 90000.0f);
    cmd.set_f32(0x0C, 1500.0f);
    cmd.set_f32(0x04, 0.75f);
    const std::vector<uint8_t> before = ghost_bytes;
    ghost_control(g, cmd, env);
    EXPECT_EQ(g.u32(0x000), 42u);
    EXPECT_FLOAT_EQ(g.f32(0xE5C), 300.0f * 60.0f);
    EXPECT_EQ(std::memcmp(g.at(0xE68).data(), command, 36), 0);
    // Nothing else: not the car, not the rail.
    for (size_t i = 4; i < kGhostCarSize; ++i) {
        if (i >= 0xE5C && i < 0xE8C) continue;
        ASSERT_EQ(before[i], ghost_bytes[i]) << "byte " << i;
    }
}

}  // namespace
