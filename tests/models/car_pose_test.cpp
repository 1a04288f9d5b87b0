#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "models/car.h"
#include "platform/gfx.h"
#include "fixtures/car_writer.h"

namespace vl {
namespace {

void set_wheels(Car& car) {
    car.wheel_pos[0] = {-7, 3, 12};
    car.wheel_pos[1] = {7.5f, 3.1f, 12};
    car.wheel_pos[2] = {-7.2f, 3.2f, -11};
    car.wheel_pos[3] = {7.8f, 3.3f, -11};
    car.tire_width[0] = 0.8f;  // front: B = 0.2 * 2.45 * 0.5 = 0.245
    car.tire_width[1] = 1.0f;
    car.aero_tire_offset[0] = 0.5f;
    car.aero_tire_offset[1] = 0.25f;
    car.tire_offset_base[0] = 0.1f;
    car.tire_offset_base[1] = 0.05f;
}

TEST(WheelPosition, FitModes) {
    struct Case {
        int fit;
        bool below_149;
        float x[4];
    };
    const Case cases[] = {
        {0, true, {-7, 7.5f, -7.2f, 7.8f}},
        {1, false, {-7.245f, 7.745f, -7.2f, 7.8f}},
        {1, true, {-7.745f, 8.245f, -7.45f, 8.05f}},
        // Both wheels of an axle at the |x| of wheels 1 and 3.
        {2, false, {-7.745f, 7.745f, -7.8f, 7.8f}},
        {2, true, {-8.145f, 8.145f, -8.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        Car car;
        set_wheels(car);
        car.wheel_fit = c.fit;
        car.id_below_149 = c.below_149;
        for (int i = 0; i < 4; ++i) {
            const Vec3 p = car.wheel_position(i);
            EXPECT_NEAR(p.x, c.x[i], 1e-5) << "fit " << c.fit << " wheel " << i;
            EXPECT_EQ(p.y, car.wheel_pos[i].y);
            EXPECT_EQ(p.z, car.wheel_pos[i].z);
        }
    }
}

Mat4 wheel_matrix(float x, float z) {
    Mat4 m = Mat4::identity();
    m.m[12] = x;
    m.m[13] = 0.5f;
    m.m[14] = z;
    return m;
}

TEST(WheelPose, MatricesBySignSpinAndRunLevels) {
    Car car;
    set_wheels(car);
    // The logic's wheels in another order: 0 rear left, 1 front right, 2 front left, 3 rear right.
    const Mat4 wheels[4] = {wheel_matrix(-5, -9), wheel_matrix(5, 9), wheel_matrix(-5, 9), wheel_matrix(5, -9)};
    const float spin[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float speed[4] = {20.5f, 0, 40, 0};
    car.set_wheel_pose(wheels, spin, speed);
    ASSERT_TRUE(car.wheel_pose_set);
    EXPECT_EQ(car.run_levels[0], 1);
    EXPECT_EQ(car.run_levels[1], 1);  // 40 is not above 40, but above 20
    // Wheel 0 (x < 0, z > 0) takes matrix 2: spin 0.3 turns the second and third columns.
    const float* m = car.wheel_matrices[0].m;
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[5], std::cos(0.3f));
    EXPECT_FLOAT_EQ(m[6], std::sin(0.3f));
    EXPECT_FLOAT_EQ(m[9], -std::sin(0.3f));
    EXPECT_FLOAT_EQ(m[10], std::cos(0.3f));
    // Placed at the car's own centre, raised by the logic's wheel height.
    EXPECT_FLOAT_EQ(m[12], -7);
    EXPECT_FLOAT_EQ(m[13], 3.5f);
    EXPECT_FLOAT_EQ(m[14], 12);
    EXPECT_FLOAT_EQ(m[15], 1);
    EXPECT_FLOAT_EQ(car.wheel_matrices[1].m[5], std::cos(0.2f));  // matrix 1
    EXPECT_FLOAT_EQ(car.wheel_matrices[2].m[5], std::cos(0.1f));  // matrix 0
    EXPECT_FLOAT_EQ(car.wheel_matrices[3].m[5], std::cos(0.4f));  // matrix 3

    const float fast[4] = {41, 0, 20, 0};
    car.set_wheel_pose(wheels, nullptr, fast);
    EXPECT_EQ(car.run_levels[0], 2);
    EXPECT_EQ(car.run_levels[1], 0);
    EXPECT_FLOAT_EQ(car.wheel_matrices[0].m[5], 1);  // no spin
    car.set_wheel_pose(wheels, spin, nullptr);
    EXPECT_EQ(car.run_levels[0], 0);
    car.set_wheel_pose(nullptr, spin, fast);
    EXPECT_FALSE(car.wheel_pose_set);
    EXPECT_EQ(car.run_levels[0], 0);
}

TEST(WheelPose, NonFiniteValuesLeaveTheWheelsWhereTheyBelong) {
    Car car;
    set_wheels(car);
    Mat4 wheels[4] = {wheel_matrix(-5, -9), wheel_matrix(5, 9), wheel_matrix(-5, 9), wheel_matrix(5, -9)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float spin[4] = {nan, nan, nan, nan};
    car.set_wheel_pose(wheels, spin, nullptr);
    ASSERT_TRUE(car.wheel_pose_set);
    for (const Mat4& m : car.wheel_matrices)
        for (float v : m.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(car.wheel_matrices[0].m[5], 1);
    wheels[2].m[13] = nan;
    car.set_wheel_pose(wheels, nullptr, nullptr);
    EXPECT_FALSE(car.wheel_pose_set);
}

DMat4 pose_at(double x, double y, double z) {
    DMat4 p = DMat4::identity();
    p.m[12] = x, p.m[13] = y, p.m[14] = z;
    return p;
}

TEST(ShadowFrame, FromContactPoints) {
    Car car;
    const DMat4 pose = pose_at(100, 20, -50);
    // Flat road at y = 18: front pair (0, 1), rear pair (2, 3); right-hand wheels at negative x.
    const Vec3 flat[4] = {{93, 18, -38}, {107, 18, -38}, {93, 18, -62}, {107, 18, -62}};
    ASSERT_TRUE(car.set_shadow_frame_from_contacts(flat, pose, 2.0f));
    const double* f = car.shadow_frame.m;
    EXPECT_NEAR(f[4], 0, 1e-6);
    EXPECT_NEAR(f[5], 1, 1e-6);
    EXPECT_NEAR(f[6], 0, 1e-6);
    EXPECT_NEAR(f[10], 1, 1e-6);  // forward along +z
    EXPECT_NEAR(f[0], 1, 1e-6);
    EXPECT_NEAR(f[12], 100, 1e-9);
    EXPECT_NEAR(f[13], 20 - 0.6 * 2, 1e-6);
    EXPECT_NEAR(f[14], -50, 1e-9);
    EXPECT_EQ(f[15], 1);
    EXPECT_TRUE(car.shadow_frame_set && car.contact_centre_set);
    EXPECT_FLOAT_EQ(car.contact_centre.x, 100);
    EXPECT_FLOAT_EQ(car.contact_centre.z, -50);
    // The frame given wins over the pose.
    EXPECT_EQ(car.shadow_frame_for(pose_at(0, 0, 0)).m[13], car.shadow_frame.m[13]);

    // Degenerate and broken contacts keep the frame.
    const DMat4 before = car.shadow_frame;
    const Vec3 same[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(car.set_shadow_frame_from_contacts(same, pose, 1));
    const Vec3 line[4] = {{0, 0, 2}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}};  // no side vector
    EXPECT_FALSE(car.set_shadow_frame_from_contacts(line, pose, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 broken[4] = {{nan, 18, -38}, {107, 18, -38}, {93, 18, -62}, {107, 18, -62}};
    EXPECT_FALSE(car.set_shadow_frame_from_contacts(broken, pose, 1));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(car.shadow_frame.m[i], before.m[i]);

    Car plain;
    EXPECT_DOUBLE_EQ(plain.shadow_frame_for(pose).m[13], 20 - 1.903);
}

// A car with one skinned shadow mesh whose four vertices carry the corner tags 3..6.
struct ShadowCar {
    Car car;
    DrawItem item;
    ShadowCar() {
        const float corners[4][3] = {{-8, 0, 14}, {8, 0, 14}, {-8, 0, -14}, {8, 0, -14}};
        for (int k = 0; k < 4; ++k) {
            Vertex v;
            v.position = {corners[k][0], corners[k][1], corners[k][2]};
            item.skin_vertices.push_back(v);
            item.bones.push_back(uint8_t(3 + k));
            car.shadow_points[3 + k] = {corners[k][0], corners[k][1], corners[k][2]};
        }
        car.shadow_points[2] = {0, 0.5f, 0};
        item.material.flags = 10;
        car.shadow_pieces.push_back({&item, {}, {}, {}});
    }
};

TEST(ShadowUpdate, DensityFollowsTheLightHeight) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    struct Case {
        Vec3 light;
        bool points;
        int count;
        float base;
        float density;
    };
    // Directional light straight down: every corner fade is 1.
    const Case cases[] = {
        {{0, 1, 0}, false, 1, 0.70229f, 0.70229f},
        {{0, -1, 0}, false, 1, 0.70229f, 0.0f},        // light from below: no shadow
        {{1, 1, 0}, false, 1, 0.5f, 0.5f},             // 45 degrees: fade min(0.707 * 1.5, 1) = 1
        {{3, 1, 0}, false, 1, 1.0f, 0.3162278f * 1.5f},
        {{0, 1, 0}, false, 0, 0.8f, 0.0f},             // no lights
        {{0, 1000, 0}, true, 1, 0.8f, 1.0f},           // a lamp high above: full strength
        {{0, 1000, 0}, true, 1, 0.5f, 0.5f},           // a weak shade keeps its value
    };
    for (const Case& c : cases) {
        ShadowCar s;
        s.car.shadow_lights[0] = c.light;
        s.car.shadow_lights_are_points = c.points;
        s.car.shadow_light_count = c.count;
        s.car.shadow_base = c.base;
        s.car.update_shadow(pose_at(0, 0, 0));
        EXPECT_NEAR(s.car.shadow_density, c.density, 1e-5) << c.light.x << "," << c.light.y;
    }
}

TEST(ShadowUpdate, BuffersAreRemadeOnlyWhenTheCornersMove) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    ShadowCar s;
    s.car.shadow_lights[0] = {1, 1, 0};
    s.car.shadow_lights[1] = {0, 1, 1};
    s.car.shadow_light_count = 2;
    const DMat4 pose = pose_at(10, 0, 0);
    s.car.update_shadow(pose);
    ASSERT_TRUE(s.car.shadow_pieces[0].valid[0] && s.car.shadow_pieces[0].valid[1]);
    const int made = gfx::pool_counts().buffers;
    EXPECT_EQ(made, 2);
    const gfx::Buffer first = s.car.shadow_pieces[0].buffers[0];
    // A light from +x at 45 degrees: every corner moves 11.5 (the height to the road) towards -x.
    for (int tag = 3; tag <= 6; ++tag) EXPECT_NEAR(s.car.shadow_pieces[0].offsets[0][tag][0], -11.5f, 1e-4);
    EXPECT_EQ(s.car.shadow_pieces[0].offsets[0][3][1], 0);

    // Same lights, a moved car: the frame-space light is unchanged, nothing is made.
    s.car.update_shadow(pose_at(50, 3, -7));
    EXPECT_EQ(s.car.shadow_pieces[0].buffers[0].id, first.id);
    // Another light: both buffers of light 0 change, light 1 stays.
    const gfx::Buffer second = s.car.shadow_pieces[0].buffers[1];
    s.car.shadow_lights[0] = {2, 1, 0};
    s.car.update_shadow(pose);
    EXPECT_NE(s.car.shadow_pieces[0].buffers[0].id, first.id);
    EXPECT_EQ(s.car.shadow_pieces[0].buffers[1].id, second.id);
    EXPECT_EQ(gfx::query_buffer_state(first), gfx::State::invalid);
    EXPECT_EQ(gfx::pool_counts().buffers, 2);

    // A singular frame and a non-finite pose skip the update.
    s.car.shadow_frame_set = true;
    s.car.shadow_frame = DMat4{};
    s.car.shadow_density = 0.25f;
    s.car.update_shadow(pose);
    EXPECT_EQ(s.car.shadow_density, 0.25f);
    s.car.shadow_frame_set = false;
    DMat4 broken = pose;
    broken.m[0] = std::numeric_limits<double>::quiet_NaN();
    s.car.update_shadow(broken);
    EXPECT_EQ(s.car.shadow_density, 0.25f);
    EXPECT_EQ(gfx::pool_counts().buffers, 2);
}

// The shadow log and the running-rim switch are read once per process: the child runs the test anew.
TEST(PoseSwitches, ShadowLogLinesAndNoRunningRims) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        setenv("VL_SHADOW_LOG", "1", 1);
        setenv("VL_WHEEL_RUN", "off", 1);
        test::DummyGpu gpu;
        ShadowCar s;
        s.car.shadow_lights[0] = {0, 1, 0};
        s.car.update_shadow(pose_at(0, 0, 0));
        const Vec3 flat[4] = {{93, 18, -38}, {107, 18, -38}, {93, 18, -62}, {107, 18, -62}};
        s.car.set_shadow_frame_from_contacts(flat, pose_at(100, 20, -50), 2.0f);
        s.car.update_shadow(pose_at(100, 20, -50));
        set_wheels(s.car);
        const Mat4 wheels[4] = {wheel_matrix(-5, -9), wheel_matrix(5, 9), wheel_matrix(-5, 9), wheel_matrix(5, -9)};
        const float fast[4] = {50, 0, 50, 0};
        s.car.set_wheel_pose(wheels, nullptr, fast);
        return gpu.ok() && s.car.wheel_pose_set && s.car.run_levels[0] == 0 && s.car.run_levels[1] == 0;
    };
    // A light straight down moves no corner (the offsets may print as -0).
    const std::string zero = "\\(-?0\\.000, -?0\\.000\\)";
    const std::string lines = "shadow density 0\\.70229 \\(corner fade 1\\.00000, w 0\\.70229\\)\n"
                              "shadow light 0 \\(0\\.000, 1\\.000, 0\\.000\\): " + zero + " " + zero + " " + zero +
                              " " + zero + "\n"
                              "shadow density 0\\.70229 \\(corner fade 1\\.00000, w 0\\.70229\\) frame given\n"
                              "shadow road part at \\(0\\.000, -0\\.800, 0\\.000\\) in the frame\n";
    EXPECT_EXIT(std::exit(child() ? 0 : 1), testing::ExitedWithCode(0), testing::ContainsRegex(lines));
}

}  // namespace
}  // namespace vl
