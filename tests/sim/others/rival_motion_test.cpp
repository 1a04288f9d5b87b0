#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/frame/module_math.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj.h"
#include "sim/frame/seq_parts.h"
#include "sim/frame/world.h"
#include "sim/others/rival_motion.h"
#include "sim/others/rival_start.h"

using namespace vl::sim;

namespace {

// Curve of a level-0 story rival: A, B, C, D, E.
constexpr float kCurve[5] = {6860.0f, 1.225e8f, 66666.664f, 0.0f, 7840.0f};

// What the fake course operations saw and answer. The road is flat: normal (0, 1, 0), the road point is the
// position handed in, the frame is the identity.
struct Course {
    float look = -1.0f, look_span = 0.0f;
    int32_t heading = 0;
    float moved_distance = 0.0f, moved_lateral = 0.0f;
    float tracked[2] = {0.0f, 0.0f};
    float lift[3] = {0.0f, 0.0f, 0.0f};
    float att_g = 0.0f, att_h = 0.0f;
    int attitude_calls = 0, body_calls = 0;
    Obj tracker;
};
Course* g_course = nullptr;

int32_t fake_heading(void*, Obj, float a, float g) {
    g_course->look = a;
    g_course->look_span = g;
    return g_course->heading;
}
void fake_move(void*, Obj tracker, float d, float lat) {
    g_course->moved_distance = d;
    g_course->moved_lateral = lat;
    tracker.set_f32(0x1D0, d);
    tracker.set_f32(0x1CC, lat);
    tracker.set_f32(0x1C0, d);    // world z
    tracker.set_f32(0x1C4, lat);  // world x
}
void fake_frame(void*, Obj, float* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}
void fake_r2w(void*, Obj record, const float*, const float* p, const float*, Obj) {
    const float n[3] = {0.0f, 1.0f, 0.0f};
    std::memcpy(record.data() + 0x48, n, 12);
    std::memcpy(record.data() + 0x54, p, 12);
}
// The wheel placement stores the lift vector in the attitude block; its output argument is scratch.
void fake_body(void*, Obj attitude, float* scratch, const float*) {
    ++g_course->body_calls;
    std::memcpy(attitude.data() + 0x200, g_course->lift, 12);
    scratch[0] = 1.0e6f;
}
void fake_track(void*, Obj tracker, const float* pos) {
    g_course->tracked[0] = pos[0];
    g_course->tracked[1] = pos[1];
    tracker.set_f32(0x1D0, pos[0]);
    tracker.set_f32(0x1CC, pos[1]);
}
void fake_attitude(void*, Obj, const float*, const float*, const float*, float g, float h) {
    ++g_course->attitude_calls;
    g_course->att_g = g;
    g_course->att_h = h;
}

// A rival car with its body record, spring record (wheels off the ground: no spring force), drive curve and an
// image holding the gear thresholds and the pitch table.
class RivalMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_course = &course;
        car = Obj(car_bytes.data());
        image = Obj(image_bytes.data());
        course.tracker = car.at(0x598);
        Obj body(body_bytes.data());
        body.set_f32(0x10, 500.0f);  // ride height
        body.set_f32(0x14, 1.0f);    // mass term
        body.set_f32(0x2C, 300.0f);  // wheel centre drop
        body.set_i32(0x34, 5);       // spokes
        car.set_ptr(0x28, body);
        car.set_ptr(0x2D0, body);  // the attitude block's body record
        Obj k(spring_bytes.data());
        k.set_f32(0x0C, -200.0f);  // bump stop
        k.set_f32(0x10, -1.0e9f);  // full extension: never on the ground
        Obj damper(damper_bytes.data());
        damper.set_f32(0x108, 3000.0f);
        car.set_ptr(0x2A8, damper);
        car.set_ptr(0x2B0, damper);
        car.set_ptr(0x2B8, k);
        car.set_ptr(0x2C8, Obj(static_cast<const void*>(kCurve)));
        car.set_f32(0x014, 9800.0f);
        car.set_f32(0x030, 1.0f);  // S
        car.set_f32(0x034, 1.0f);
        car.set_f32(0x038, 1.0f);
        car.set_f32(0x044, 1.0f);
        car.set_f32(0x050, 1.0f);
        car.set_f32(0x054, 1.0f);
        car.set_f32(0x29C, 1.0f);
        car.set_f32(0x550, 1.0f / 60.0f);
        car.set_f32(0x558, 1.0f);
        car.set_f32(0x55C, 1.0f);
        car.set_f32(0x56C, 1.0f / 60.0f);
        car.set_f32(0x574, 1.0f);
        car.set_f32(0x578, 1.0f);
        car.set_f32(0x868, 1.0f);  // up.y
        car.set_f32(0x8AC, 500.0f);
        env_.frame_step = &frame_step;
        env_.time_scale = &time_scale;
        env_.frame_rate = &frame_rate;
        env_.attitude = fake_attitude;
        env.env = &env_;
        env.heading = fake_heading;
        env.move = fake_move;
        env.frame = fake_frame;
        env.road_to_world = fake_r2w;
        env.body = fake_body;
        env.track = fake_track;
        env.image = image;
        for (int g = 0; g < 5; ++g) {
            image.set_f32(0x58F78 + 4 * g, 1000.0f * g);         // down thresholds
            image.set_f32(0x58F18 + 4 * g, 1000.0f * (g + 1));  // up thresholds
        }
        for (int i = 0; i <= 256; ++i) image.set_f32(0x59290 + 4 * i, 10.0f * i);
    }
    void set_command(uint8_t hold, float target, float steering, float pace, int16_t yaw) {
        command.clear(0, 20);
        command.set_u8(0, hold);
        command.set_f32(4, target);
        command.set_f32(8, steering);
        command.set_f32(12, pace);
        command.set_i16(0x10, yaw);
        command.set_u8(0x12, 1);
        command.set_u8(0x13, 1);
    }

    std::vector<uint8_t> car_bytes = std::vector<uint8_t>(kRivalCarBytes);
    std::vector<uint8_t> image_bytes = std::vector<uint8_t>(0x29B640);
    std::vector<uint8_t> body_bytes = std::vector<uint8_t>(64), spring_bytes = std::vector<uint8_t>(32),
                         damper_bytes = std::vector<uint8_t>(0x110);
    uint8_t command_bytes[20] = {};
    Obj car, image, command{static_cast<void*>(command_bytes)};
    float frame_step = 1.0f / 60.0f, time_scale = 1.0f, frame_rate = 60.0f;
    Course course;
    Env env_;
    RivalEnv env;
};

TEST(RivalDriveForce, LawAtTheEdges) {
    const Obj curve(static_cast<const void*>(kCurve));
    const float A = kCurve[0], E = kCurve[4];
    struct Case {
        float T, u, want;
    } cases[] = {
        {20000.0f, 0.0f, -E},                // standing: pushed forward with the brake force
        {20000.0f, -50.0f, -E},              // rolling back
        {20000.0f, 20000.0f, 0.0f},          // at the target: no force
        {20000.0f, 1000.0f, -A},             // traction limited
        {20000.0f, 100000.0f, E},            // far above: full brake
        {20000.0f, 20000.0f * 1.035f, E * 0.5f},  // half the brake 3.5 % above the target
        {0.5f, 0.25f, -A},                   // a target below 1: no taper up to it
        {0.5f, 0.75f, E},                    // and the full brake above it
        {1.0e6f, 66666.664f, -0.0f},         // the top speed fades the drive out
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(rival_drive_force(curve, c.T, c.u), c.want, std::fabs(c.want) * 1e-3f + 1e-3f)
            << "T=" << c.T << " u=" << c.u;
    }
    // In the power band the force is B / u.
    EXPECT_FLOAT_EQ(rival_drive_force(curve, 1.0e6f, 30000.0f), -kCurve[1] / 30000.0f);
}

TEST_F(RivalMotionTest, HoldChangesOnlyTheCommandBytes) {
    for (size_t i = 0; i < car_bytes.size(); ++i)
        if (car_bytes[i] == 0) car_bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    car.set_u8(0x945, 0);
    const std::vector<uint8_t> before = car_bytes;
    set_command(1, 20000.0f, 1.0f, 1.0f, 100);
    rival_car_move(car, command, env);  // the fake operations would record any call
    for (size_t i = 0; i < car_bytes.size(); ++i) {
        if (i == 0x93C || i == 0x93D || i == 0x945) continue;
        ASSERT_EQ(car_bytes[i], before[i]) << "byte 0x" << std::hex << i;
    }
    EXPECT_EQ(car.u8(0x945), 1);
    EXPECT_EQ(car.u8(0x93C), 1);
    EXPECT_EQ(car.u8(0x93D), 1);
    EXPECT_EQ(course.look, -1.0f);
    rival_car_finish(car, env);
    rival_post_collide(car);
    EXPECT_EQ(std::memcmp(car_bytes.data(), before.data(), 0x93C), 0);
    EXPECT_EQ(course.body_calls, 0);
}

TEST_F(RivalMotionTest, GainAndLookAheadFollowTheSpeed) {
    struct Case {
        float v, gain, look;
    } cases[] = {
        {0.0f, 0.0f, 0.0f},
        {555.55554f, 0.0f, 0.0f * 1.0f + 555.55554f * 1.2e-5f * 36000.0f},
        {21388.9f, 1.0f, 21388.9f * 1.2e-5f * 36000.0f},
        {50000.0f, 1.0f, 21600.0f},
        {90000.0f, 1.0f, 36000.0f},
    };
    for (const Case& c : cases) {
        car.set_f32(0x8C8, -c.v);  // forward
        car.set_f32(0x8CC, 0.0f);
        set_command(0, c.v, 0.0f, 1.0f, 0);
        rival_car_move(car, command, env);
        EXPECT_NEAR(car.f32(0x908), c.gain, 1e-4f) << c.v;
        EXPECT_NEAR(course.look, c.look, 0.05f) << c.v;
        EXPECT_EQ(course.look_span, 20000.0f);
    }
}

TEST_F(RivalMotionTest, PaceScalesTheClockAndThePoseFollowsTheTracker) {
    car.set_f32(0x8C8, -10000.0f);
    car.set_f32(0x8B8, -5000.0f);  // course distance 5000
    car.set_f32(0x8BC, 300.0f);
    car.set_u16(0x790, 0x100);
    course.heading = 0x100 + 500;
    set_command(0, 10000.0f, 0.0f, 1.2f, 40);
    rival_car_move(car, command, env);
    EXPECT_FLOAT_EQ(car.f32(0x940), 1.2f);
    EXPECT_FLOAT_EQ(car.f32(0x570), 1.2f);
    EXPECT_FLOAT_EQ(car.f32(0x4F4), 1.2f);
    EXPECT_FLOAT_EQ(car.f32(0x8C0), -5000.0f);  // previous road position
    // At the target speed the along speed holds, so the step is speed x frame time x pace.
    EXPECT_FLOAT_EQ(car.f32(0x8C8), -10000.0f);
    EXPECT_NEAR(course.moved_distance, 5000.0f + 10000.0f * 1.2f / 60.0f, 0.01f);
    EXPECT_FLOAT_EQ(course.moved_lateral, 300.0f);
    // Without drift the yaw is the command's offset plus the road's heading change.
    EXPECT_EQ(car.i16(0x8F8), 40 + 500);
    EXPECT_EQ(car.i16(0x8F6), static_cast<int16_t>(static_cast<int64_t>(0.67f * -500.0f)));
    // The body sits at its height above the tracker's point on the flat road.
    EXPECT_FLOAT_EQ(car.f32(0x8D0), 300.0f);
    EXPECT_NEAR(car.f32(0x8D4), car.f32(0x8AC), 1e-3f);
    EXPECT_NEAR(car.f32(0x8D8), course.moved_distance, 0.01f);
    EXPECT_EQ(course.attitude_calls, 1);
    // Forced pace doubles the clock whatever the brain asks.
    car.set_u8(0x944, 1);
    rival_car_move(car, command, env);
    EXPECT_FLOAT_EQ(car.f32(0x940), 2.0f);
}

TEST_F(RivalMotionTest, RestingDriftAngleUsesAForwardTermOf1000) {
    car.set_f32(0x8CC, 1000.0f);  // sliding sideways at rest
    set_command(0, 0.0f, 0.0f, 1.0f, 0);
    rival_car_move(car, command, env);
    const float vx = car.f32(0x8CC);  // the across speed after the step drives the angle
    const int16_t D = fp::low16(fp::trunc32_or0(fp::atan2f_(-vx, 1000.0f) * 10430.378f));
    EXPECT_LT(D, 0);
    EXPECT_EQ(car.i16(0x8F8), fp::low16(fp::trunc32_or0(static_cast<float>(D) * 1.3f)));
    EXPECT_EQ(car.i16(0x8F6), fp::low16(2 * static_cast<int64_t>(D)));
}

TEST_F(RivalMotionTest, AcrossForceFollowsSteeringAndSlip) {
    car.set_f32(0x570, 1.0f);
    car.set_f32(0x908, 1.0f);  // full steering gain from the last frame
    struct Case {
        float vx, steering, force;
    } cases[] = {
        {0.0f, 1.0f, 5000.0f * 3.8f},                        // steered from straight: pulled across
        {0.0f, -0.5f, -2500.0f * 3.8f},
        {2700.0f, 0.0f, -2700.0f * (3.8f - 0.5999999f)},     // the slip term at its limit
        {-9000.0f, 0.0f, 9000.0f * (3.8f - 0.5999999f)},
    };
    for (const Case& c : cases) {
        car.set_f32(0x8CC, c.vx);
        car.set_f32(0x8C8, 0.0f);
        rival_long_speed(car, 0.0f, c.steering, env);
        EXPECT_NEAR(car.f32(0x594), c.force, std::fabs(c.force) * 1e-5f) << c.vx << " " << c.steering;
        EXPECT_NEAR(car.f32(0x584), c.vx + c.force / 60.0f, 0.01f);
        EXPECT_NEAR(car.f32(0x58C), (c.vx + c.vx + c.force / 60.0f) * 0.5f / 60.0f, 0.01f);  // mean speed x step
    }
    // Wheels turn by the distance over the wheel drop, in angle units: 30000 mm/s for a frame over 300 mm.
    car.set_u16(0x8F4, 65000);
    car.set_f32(0x8CC, 0.0f);
    car.set_f32(0x8C8, -30000.0f);
    rival_long_speed(car, 30000.0f, 0.0f, env);
    const int32_t turn = fp::trunc32_or0(((1.0f / 60.0f * 30000.0f) / 300.0f) * 10430.378f);
    EXPECT_EQ(car.u16(0x8F4), static_cast<uint16_t>(65000 + turn));
}

TEST_F(RivalMotionTest, HighRisingBodyLosesItsVerticalSpeed) {
    car.set_f32(0x554, 1.0f);
    car.set_f32(0x8AC, 5000.0f);
    car.set_f32(0x8B4, 100.0f);  // the road fell away: the body rises relative to it
    rival_vertical(car, env);
    EXPECT_EQ(car.f32(0x8B0), 0.0f);
    EXPECT_EQ(car.f32(0x560), 0.0f);
    // Low down the same rise is kept, less gravity over the frame.
    car.set_f32(0x8AC, 1000.0f);
    car.set_f32(0x8B4, 100.0f);
    rival_vertical(car, env);
    EXPECT_NEAR(car.f32(0x8B0), 6000.0f - 9800.0f / 60.0f, 0.01f);
    EXPECT_FLOAT_EQ(car.f32(0x564), -9800.0f);
}

TEST_F(RivalMotionTest, CollisionImpulseOnlyFromRivalsAndPlayer) {
    car.set_f32(0x940, 1.0f);
    for (int i = 0; i < 3; ++i) {
        car.set_f32(0x814 + 4 * i, i == 0 ? 1.0f : 0.0f);  // side = x
        car.set_f32(0x834 + 4 * i, i == 2 ? -1.0f : 0.0f);  // forward = -z
    }
    car.set_f32(0x8E8 + 8, -1000.0f);
    car.set_f32(0x8C8, 1000.0f);
    car.set_f32(0x70, 10.0f);
    car.set_f32(0x88, 500.0f);
    struct Case {
        int32_t slot;
        float across;
    } cases[] = {{4, 0.0f}, {2, 550.0f}};
    for (const Case& c : cases) {
        car.set_f32(0x8D0, 0.0f);
        car.set_f32(0x8E8, 0.0f);
        car.set_f32(0x8CC, 0.0f);
        car.set_i32(0x5C, c.slot);
        rival_post_collide(car);
        EXPECT_FLOAT_EQ(car.f32(0x8D0), 21.0f) << c.slot;
        EXPECT_FLOAT_EQ(car.f32(0x8CC), c.across) << c.slot;
    }
    EXPECT_FLOAT_EQ(car.f32(0x8C8), 1000.0f);  // along: -(-1000) from the world velocity
}

TEST_F(RivalMotionTest, FinishFloorsRetracksAndShiftsOneGear) {
    car.set_f32(0x8AC, 100.0f);  // below the floor 300
    car.set_f32(0x8B0, -9000.0f);
    car.set_f32(0x7F8 + 4, 1.0f);
    car.set_f32(0x8D0, 40.0f);
    car.set_f32(0x8D8, 7000.0f);
    car.set_f32(0x324 + 8, 7000.0f);
    car.set_f32(0x894 + 4, 1.0f);
    car.set_f32(0x8A0 + 4, 25.0f);  // the previous road point was 25 higher
    course.lift[1] = 5.0f;
    car.set_u8(0x944, 1);
    Obj R = car.at(0x90C);
    R.set_f32(0x24, 1.0f);
    car.set_f32(0x900, 4500.0f);  // far above gear 0's threshold: one step only
    rival_car_finish(car, env);
    EXPECT_FLOAT_EQ(car.f32(0x8AC), 300.0f);
    EXPECT_FLOAT_EQ(car.f32(0x8B0), -3000.0f);
    EXPECT_FLOAT_EQ(car.f32(0x8B4), 25.0f);
    EXPECT_FLOAT_EQ(car.f32(0x8D4), 5.0f);  // lifted by the wheels
    EXPECT_FLOAT_EQ(course.tracked[0], 7000.0f);
    EXPECT_FLOAT_EQ(course.tracked[1], 40.0f);
    EXPECT_FLOAT_EQ(car.f32(0x8B8), -7000.0f);
    EXPECT_FLOAT_EQ(car.f32(0x8BC), 40.0f);
    EXPECT_FLOAT_EQ(car.f32(0x7A0), 7000.0f);
    EXPECT_EQ(car.u8(0x944), 0);
    EXPECT_EQ(R.i32(0x28), 1);
    EXPECT_EQ(R.i32(0x2C), 0);
    // Pitch: (4500 / 2000) x 17000 + 11000 = 49250, limited to 44099 before the table.
    const float y = 44099 * 0.0058049886f;
    const int j = static_cast<int>(y);
    EXPECT_EQ(R.i32(0x18), static_cast<int32_t>(10.0f * j + 10.0f * (y - j)));
    // Slowing down walks back a step at a time, never below 0.
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (int want : {0, 0}) {
        sound_update(R, still, still, 0.0f, image);
        EXPECT_EQ(R.i32(0x28), want);
    }
}

// The start place: where the tracker was placed, the body at ride height above the road point, the start speed
// along the road in the rival's own units, and the first gear whose end speed lies above the start speed.
void fake_init(void*, Obj tracker, Obj location) {
    tracker.set_f32(0x1D0, location.f32(0x10));  // distance
    tracker.set_f32(0x1CC, location.f32(0x18));  // lateral
    tracker.set_f32(0x1C0, location.f32(0x10));  // world z
    tracker.set_f32(0x1C4, -location.f32(0x18)); // world x
    tracker.set_f32(0x1E4, 250.0f);              // height
    tracker.set_f32(0x1F0, 1.0f);                // the road runs along world z
}

TEST_F(RivalMotionTest, PlaceStartsOnTheRoadInTheGearOfItsSpeed) {
    env.init = fake_init;
    car.set_f32(0x930, 0.1f);  // 1 / top speed: the gear thresholds (1000, 2000, ...) are at 10000, 20000, ...
    struct Case {
        float speed;
        int32_t gear;
    };
    for (const Case& k : {Case{0.0f, 0}, Case{15000.0f, 1}, Case{10000.0f, 1}, Case{33333.332f, 3}, Case{45000.0f, 4}}) {
        SCOPED_TRACE(k.speed);
        car.set_f32(0x29C, 1.25f);  // the handicap's pace factor
        car.set_u8(0x944, 1);
        car.set_u8(0x945, 1);
        car.set_u8(0x93D, 1);
        alignas(8) uint8_t bytes[32] = {};
        const Obj loc(static_cast<void*>(bytes));
        loc.set_f32(0x10, 12000.0f);
        loc.set_f32(0x18, -700.0f);
        rival_car_place(car, loc, k.speed, env);
        EXPECT_EQ(car.u8(0x944) + car.u8(0x945) + car.u8(0x93D), 0);
        EXPECT_EQ(car.f32(0x940), 1.25f);  // the pace at the start, before the factor is reset
        EXPECT_EQ(car.f32(0x29C), 1.0f);
        for (int at : {0x8B8, 0x8C0}) {
            EXPECT_EQ(car.f32(at), -12000.0f);
            EXPECT_EQ(car.f32(at + 4), -700.0f);
        }
        const float along = k.speed / (1.0f * 1.25f);
        EXPECT_EQ(car.f32(0x900), k.speed);
        EXPECT_EQ(car.f32(0x8FC), along);
        EXPECT_EQ(car.f32(0x8C8), -along);
        EXPECT_EQ(car.f32(0x57C), along);
        // Body 500 above the road point (700, 250, 12000), also as the attitude's position.
        const float pos[3] = {700.0f, 750.0f, 12000.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(car.f32(0x8D0 + 4 * i), pos[i]) << i;
            EXPECT_EQ(car.f32(0x8DC + 4 * i), pos[i]) << i;
            EXPECT_EQ(car.f32(0x324 + 4 * i), pos[i]) << i;
        }
        // Facing down the road: the world velocity is the speed along +z.
        EXPECT_EQ(car.f32(0x8E8), 0.0f);
        EXPECT_EQ(car.f32(0x8F0), along);
        EXPECT_EQ(car.f32(0x868), 1.0f);  // up.y
        EXPECT_EQ(car.i32(0x934), k.gear);
        EXPECT_EQ(car.i32(0x938), k.gear);
    }
}

TEST_F(RivalMotionTest, EmitterSitsRelativeToTheListener) {
    image.set_f32(0x29B598, 100.0f);  // listener position
    image.set_f32(0x29B5B0, 1.0f);    // M row 0 = (1, 0, 2): column 0 is (1, 0, 0), column 2 is (2, 0, 1)
    image.set_f32(0x29B5B8, 2.0f);
    image.set_f32(0x29B5C4, 1.0f);
    image.set_f32(0x29B5D8, 1.0f);
    image.set_f32(0x29B5E0 + 4, 7.0f);  // translation y
    image.set_f32(0x29B5F0, 1.0f);      // x = d0 x 3
    image.set_f32(0x29B618, 1.0f);      // z = d2 x 4
    image.set_f32(0x29B630 + 8, -500.0f);  // the listener's previous velocity
    const float pos[3] = {40.0f, 5.0f, 10.0f}, vel[3] = {0.0f, 0.0f, -1000.0f};
    Obj R = car.at(0x90C);
    sound_emitter(R, pos, vel, 1234, image);
    const float x = -60.0f * 3.0f, z = 10.0f * 4.0f;
    EXPECT_FLOAT_EQ(R.f32(0x00), 100.0f + (x + 2.0f * z));
    EXPECT_FLOAT_EQ(R.f32(0x04), 7.0f);
    EXPECT_FLOAT_EQ(R.f32(0x08), z);
    EXPECT_FLOAT_EQ(R.f32(0x14), -500.0f + (-500.0f) * 0.04f);
    EXPECT_EQ(R.i32(0x18), 1234);
}

TEST(RivalMotionTable, TheFrameCallsTheNativeMotion) {
    const vl::sim::SeqParts& p = vl::sim::native_seq_parts();
    EXPECT_EQ(p.rival_car_move, &vl::sim::rival_car_move);
    EXPECT_EQ(p.rival_pre_collide, &vl::sim::rival_pre_collide);
    EXPECT_EQ(p.rival_post_collide, &vl::sim::rival_post_collide);
    EXPECT_EQ(p.rival_shape_walls, &vl::sim::rival_shape_walls);
    EXPECT_EQ(p.rival_car_finish, &vl::sim::rival_car_finish);
}

}  // namespace
