// Blending views and poses between two logic steps: exact ends, the rigid checks, the quaternion branches,
// the car-relative blend and the pose's axis lengths.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/replay_camera.h"
#include "race/interp.h"

namespace vl {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A world-to-camera view at `eye` turned by `yaw` radians about +Y (looking along -Z at yaw 0).
DMat4 view_at(double yaw, Vec3 eye) {
    const Vec3 fwd{float(-std::sin(yaw)), 0, float(-std::cos(yaw))};
    return look_at_d(eye, Vec3{eye.x + fwd.x, eye.y + fwd.y, eye.z + fwd.z}, Vec3{0, 1, 0});
}

Mat4 pose_at(double yaw, Vec3 at, float scale = 1) {
    Mat4 m = Mat4::identity();
    m.m[0] = float(std::cos(yaw)) * scale;
    m.m[2] = float(-std::sin(yaw)) * scale;
    m.m[5] = scale;
    m.m[8] = float(std::sin(yaw)) * scale;
    m.m[10] = float(std::cos(yaw)) * scale;
    m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
    return m;
}

TEST(ViewParts, SplitsRigidViewsAndRefusesScaledOrMirroredOnes) {
    double rot[3][3], eye[3];
    ASSERT_TRUE(interp::view_parts(view_at(0.7, {10, 20, 30}), rot, eye));
    EXPECT_NEAR(eye[0], 10, 1e-5);
    EXPECT_NEAR(eye[1], 20, 1e-5);
    EXPECT_NEAR(eye[2], 30, 1e-5);

    struct Case {
        const char* name;
        int element;
        double factor;
    } cases[] = {
        {"row 0 of length 1.01", 0, 1.01},  // elements 0, 4, 8 form row 0
        {"mirrored (x row negated)", -1, -1},
    };
    for (const Case& c : cases) {
        DMat4 v = view_at(0.3, {1, 2, 3});
        if (c.element >= 0) {
            for (int k : {0, 4, 8}) v.m[k] *= c.factor;
        } else {
            for (int k : {0, 4, 8, 12}) v.m[k] = -v.m[k];
        }
        EXPECT_FALSE(interp::view_parts(v, rot, eye)) << c.name;
    }
    // Within the tolerance: rows of squared length 1.0009 pass.
    DMat4 v = view_at(0.3, {1, 2, 3});
    for (int k : {0, 4, 8}) v.m[k] *= std::sqrt(1.0009);
    EXPECT_TRUE(interp::view_parts(v, rot, eye));
}

TEST(BlendView, GivesBackBothEndsExactlyAndBlendsTheMiddle) {
    // Slightly non-rigid ends (within the tolerance) must still come back exactly.
    DMat4 a = view_at(0.2, {0, 5, 0});
    DMat4 b = view_at(0.2 + kPi / 3, {30, 5, 40});
    a.m[0] *= 1.0004;
    b.m[5] *= 0.9996;
    DMat4 out;
    double angle = -1, dist = -1;
    ASSERT_TRUE(interp::blend_view(a, b, 0.0, out, &angle, &dist));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], a.m[i], 1e-12) << i;
    EXPECT_NEAR(angle, kPi / 3, 1e-3);  // the ends are a little off rigid
    EXPECT_NEAR(dist, 50, 1e-4);
    ASSERT_TRUE(interp::blend_view(a, b, 1.0, out));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], b.m[i], 1e-12) << i;

    ASSERT_TRUE(interp::blend_view(view_at(0, {0, 0, 0}), view_at(kPi / 2, {10, 0, 0}), 0.5, out));
    double rot[3][3], eye[3];
    ASSERT_TRUE(interp::view_parts(out, rot, eye));
    EXPECT_NEAR(eye[0], 5, 1e-6);
    const DMat4 half = view_at(kPi / 4, {5, 0, 0});  // built through floats: equal to 1e-6
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], half.m[i], 1e-6) << i;

    DMat4 bad = view_at(0, {0, 0, 0});
    bad.m[5] = 2;
    EXPECT_FALSE(interp::blend_view(bad, view_at(0, {1, 0, 0}), 0.5, out));
}

TEST(BlendView, TurnsTheShortWayAcrossTheQuaternionSign) {
    DMat4 out;
    double angle = 0;
    ASSERT_TRUE(interp::blend_view(view_at(kPi - 0.1, {}), view_at(-kPi + 0.1, {}), 0.5, out, &angle));
    EXPECT_NEAR(angle, 0.2, 1e-6);
    const DMat4 back = view_at(kPi, {});
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out.m[i], back.m[i], 1e-6) << i;
}

TEST(QuatOf, RoundTripsHalfTurnsOnEveryBranch) {
    // Half turns about x, y and z have a trace of -1: each takes its own branch of the trace method.
    const double turns[3][3][3] = {
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    for (int k = 0; k < 3; ++k) {
        double q[4], r[3][3];
        interp::quat_of(turns[k], q);
        EXPECT_NEAR(std::fabs(q[1 + k]), 1, 1e-12) << "axis " << k;
        interp::rot_of(q, r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i][j], turns[k][i][j], 1e-12);
    }
}

TEST(BlendViewOn, KeepsACameraFixedToTheCarFixedToTheBlendedCar) {
    // A camera riding with the car: its view is V * car^-1 at both ends.
    const Mat4 car_a = pose_at(0.0, {0, 0, 0});
    const Mat4 car_b = pose_at(0.4, {20, 0, 30});
    const DMat4 rider = view_at(0.1, {0, 8, -30});  // in the car's own frame
    auto world_view = [&](const Mat4& car) {
        DMat4 inv = DMat4::identity();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) inv.m[4 * j + i] = car.m[4 * i + j];
            inv.m[12 + i] = -(double(car.m[4 * i]) * car.m[12] + double(car.m[4 * i + 1]) * car.m[13] +
                              double(car.m[4 * i + 2]) * car.m[14]);
        }
        return rider * inv;
    };
    const Mat4 car_t = interp::blend_pose(car_a, car_b, 0.5f);
    DMat4 out, expect = world_view(car_t);
    ASSERT_TRUE(interp::blend_view_on(world_view(car_a), world_view(car_b), car_a, car_b, car_t, 0.5, out));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], expect.m[i], 1e-4) << i;

    Mat4 flat = car_t;
    flat.m[5] = 0;
    flat.m[1] = flat.m[9] = 0;
    EXPECT_FALSE(interp::blend_view_on(world_view(car_a), world_view(car_b), car_a, car_b, flat, 0.5, out));
}

TEST(BlendPose, BlendsAxisLengthsAndTranslationAndRefusesShears) {
    const Mat4 a = pose_at(0, {0, 0, 0}, 1.0f);
    const Mat4 b = pose_at(kPi / 2, {10, 20, 30}, 3.0f);
    const Mat4 m = interp::blend_pose(a, b, 0.5f);
    for (int j = 0; j < 3; ++j) {
        const double len = std::sqrt(m.m[4 * j] * m.m[4 * j] + m.m[4 * j + 1] * m.m[4 * j + 1] + m.m[4 * j + 2] * m.m[4 * j + 2]);
        EXPECT_NEAR(len, 2.0, 1e-5) << "axis " << j;
    }
    EXPECT_NEAR(m.m[12], 5, 1e-5);
    EXPECT_NEAR(m.m[13], 10, 1e-5);
    EXPECT_NEAR(m.m[14], 15, 1e-5);
    EXPECT_NEAR(std::atan2(m.m[8], m.m[10]), kPi / 4, 1e-5);  // half way round
    const Mat4 end = interp::blend_pose(a, b, 1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(end.m[i], b.m[i], 1e-5) << i;

    Mat4 sheared = b;
    sheared.m[4] = 1.5f;  // the up axis leans into x
    const Mat4 kept = interp::blend_pose(a, sheared, 0.5f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kept.m[i], a.m[i]) << i;
    Mat4 w = b;
    w.m[3] = 0.25f;  // the bottom row comes from a
    EXPECT_EQ(interp::blend_pose(a, w, 0.5f).m[3], 0.0f);
}

}  // namespace
}  // namespace vl
