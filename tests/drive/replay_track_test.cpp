/*
 * Checks how a ReplayTrack answers for frames it has no car on and for times between frames, and
 * how the tables map car types to display slots, models and folders. Tracks are built with x equal
 * to the frame number, so a returned position tells which frame was used. The first and last car
 * frames are found by extend or finish, and lookups go by them, so the frames have to be filled in
 * before. Blending builds on those lookups and on slerp_pose, which is also tested alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "car_files.h"
#include "drive/car_types.h"
#include "drive/replay.h"
#include "fixtures/scene_set_writer.h"

namespace {

using vl::Mat4;
using vl::ReplayFrame;
using vl::ReplayTrack;

Mat4 pose(float x, float y, float z, float yaw = 0) {
    Mat4 m;
    const auto p = vl::test::pose_matrix(x, y, z, yaw);
    std::copy(p.begin(), p.end(), m.m);
    return m;
}

ReplayFrame car_frame(float x, float yaw = 0) {
    ReplayFrame f;
    f.pose = pose(x, 0, 0, yaw);
    // Identity wheels are valid matrices, which blending needs, since it works on the wheels as
    // well as on the body.
    for (auto& w : f.wheels) w = Mat4::identity();
    f.has_car = 1;
    return f;
}

// Car frames from..to (x = frame number), with the frames of `gaps` left without a car.
ReplayTrack track(int from, int to, std::vector<int> gaps = {}, int size = 30) {
    // Frames outside from..to keep their default state without a car. The loop writes by index
    // without a check, so from must not be negative and to must be below size.
    ReplayTrack t;
    t.frames.resize(size);
    for (int i = from; i <= to; ++i)
        if (std::find(gaps.begin(), gaps.end(), i) == gaps.end()) t.frames[i] = car_frame(float(i));
    t.finish();
    return t;
}

TEST(ReplayTrack, LookupClampsAndFallsBackToTheLastCarFrame) {
    const ReplayTrack t = track(10, 20, {14, 15, 16});
    EXPECT_EQ(t.first, 10);
    EXPECT_EQ(t.last, 20);
    // Pairs of asked frame and expected x. Before the first car frame the answer is frame 10,
    // after the last it is frame 20, and in the gap 14..16 it is frame 13, the last one with a
    // car.
    const std::pair<int, float> cases[] = {{5, 10}, {10, 10}, {15, 13}, {16, 13}, {17, 17}, {25, 20}, {-100, 10}};
    for (const auto& [frame, x] : cases) EXPECT_EQ(t.position(frame).x, x) << frame;

    const ReplayTrack empty;
    // A track without cars gives a matrix of zeros, not the identity, and a default frame whose
    // two flags are 1.
    for (float v : empty.at(3).m) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(empty.lookup(0).has_car, 0);
    EXPECT_EQ(empty.lookup(0).flag_362, 1);
    EXPECT_EQ(empty.lookup(0).shown, 1);
}

TEST(ReplayTrack, SceneAtBlendsOnlyBetweenTwoCarFrames) {
    ReplayTrack t = track(10, 20, {13});
    t.frames[11].speed = t.frames[11].extra[0] = 10;
    t.frames[12].speed = t.frames[12].extra[0] = 20;
    EXPECT_EQ(t.scene_at(12.0).pose.m[12], 12.0f) << "no fraction: the frame itself";
    // 12.5 would need frame 13, so frame 12 is returned unblended.
    EXPECT_EQ(t.scene_at(12.5).pose.m[12], 12.0f) << "frame 13 has no car";
    const ReplayFrame half = t.scene_at(11.5);
    EXPECT_FLOAT_EQ(half.pose.m[12], 11.5f);
    EXPECT_FLOAT_EQ(half.speed, 15.0f);
    // Times outside the track are clamped to the car frames 10 and 20. A huge time has to be
    // clamped before it becomes an integer, since converting a double that does not fit is
    // undefined in C++.
    EXPECT_EQ(t.scene_at(-0.5).pose.m[12], 10.0f);
    EXPECT_EQ(t.scene_at(NAN).pose.m[12], 10.0f) << "a time that is no number is no crash";
    EXPECT_EQ(t.scene_at(1e300).pose.m[12], 20.0f);

    // Wheels are blended in the world and brought back relative to the blended body.
    ReplayTrack w = track(0, 1);
    // In the world the wheel is at x = 7 and 8, half way 7.5; less the body's 0.5 that gives 7
    // again. Its y is the mean of 3 and 5.
    w.frames[0].wheels[0] = pose(7, 3, 14);
    w.frames[1].wheels[0] = pose(7, 5, 14);
    const ReplayFrame b = w.scene_at(0.5);
    EXPECT_FLOAT_EQ(b.wheels[0].m[12], 7.0f);
    EXPECT_FLOAT_EQ(b.wheels[0].m[13], 4.0f);
}

TEST(ReplayTrack, SpinAnglesWrapTheShortWayOnlyFromNegativeToPositive) {
    struct Case {
        float a, b, t, want;
    };
    const double pi = 3.14159265358979;
    // From -3 to 3 the difference of 6 is cut by 2 pi to about -0.283. At 0.9 that gives -3.255,
    // which is below -pi and wraps to about 3.028. From 3 to -3 nothing is cut, so the angle
    // passes through 0.
    const Case cases[] = {
        {-3.0f, 3.0f, 0.5f, float(-3.0 + (6.0 - 2 * pi) * 0.5)},  // through -pi
        {3.0f, -3.0f, 0.5f, 0.0f},                                  // straight through 0
        {-3.0f, 3.0f, 0.9f, float(-3.0 + (6.0 - 2 * pi) * 0.9 + 2 * pi)},  // past -pi: wrapped into range
        {1.0f, 2.0f, 0.25f, 1.25f},
    };
    for (const Case& c : cases) {
        ReplayTrack t = track(0, 1);
        t.frames[0].spin[2] = c.a;
        t.frames[1].spin[2] = c.b;
        EXPECT_NEAR(t.scene_at(c.t).spin[2], c.want, 1e-5) << c.a << " -> " << c.b << " at " << c.t;
    }
}

TEST(ReplayTrack, SlerpKeepsEqualPosesAndEndsAtItsInputs) {
    const Mat4 a = pose(1, 2, 3, 0.3f), b = pose(5, 2, -3, 2.5f);
    for (double t : {0.0, 0.3, 1.0}) {
        // Equal poses have no angle between them, the case where the usual slerp formula divides
        // by sin(0).
        const Mat4 same = vl::slerp_pose(a, a, t);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(same.m[i], a.m[i], 1e-6) << i << " at " << t;
    }
    const Mat4 start = vl::slerp_pose(a, b, 0.0), end = vl::slerp_pose(a, b, 1.0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(start.m[i], a.m[i], 1e-6) << i;
        // These four elements are taken from the first pose, so they are not compared with b.
        if (i != 3 && i != 7 && i != 11 && i != 15) {
            EXPECT_NEAR(end.m[i], b.m[i], 1e-5) << i;
        }
    }
    // Half way the yaw is the mean of the two (the shorter arc), and the translation the midpoint.
    const Mat4 mid = vl::slerp_pose(a, b, 0.5);
    // The yaw is read back from elements 8 and 10: (0.3 + 2.5) / 2 = 1.4.
    EXPECT_NEAR(std::atan2(mid.m[8], mid.m[10]), 1.4, 1e-5);
    EXPECT_FLOAT_EQ(mid.m[12], 3.0f);
    // Elements 3, 7, 11, 15 are a's.
    Mat4 odd = a;
    odd.m[3] = 9;
    EXPECT_EQ(vl::slerp_pose(odd, b, 0.7).m[3], 9.0f);
}

TEST(ReplayTrack, ExtendLooksAtNewFramesAndRescansWhenAskedForLess) {
    ReplayTrack t;
    t.frames.resize(40);
    for (int i = 5; i <= 30; ++i) t.frames[i].has_car = 1;
    t.extend(10);
    EXPECT_EQ(t.first, 5);
    EXPECT_EQ(t.last, 10);
    // Counts the frames looked at, 0..10, so it is one more than the frame asked for.
    EXPECT_EQ(t.scanned, 11);
    t.frames[5].has_car = 0;  // looked at already: extend does not see it again
    t.extend(20);
    EXPECT_EQ(t.first, 5);
    EXPECT_EQ(t.last, 20);
    t.extend(8);  // smaller than before: from frame 0 again
    // The new scan from frame 0 finds frame 5 without a car, so the first car frame becomes 6.
    EXPECT_EQ(t.first, 6);
    EXPECT_EQ(t.last, 8);
    t.extend(1000);
    // The request is cut to the 40 frames there are, and the last car among them is on frame 30.
    EXPECT_EQ(t.last, 30);
    EXPECT_EQ(t.scanned, 40);
    t.frames[12].has_car = 2;  // only exactly 1 counts
    t.finish();
    EXPECT_EQ(t.first, 6);
}

TEST(ReplayTables, TrafficDisplaySlots) {
    // The counters live in the caller's array and go on from call to call, so the same type gets
    // slots 49, 51 and 53 in turn. A new run of placements needs the array set to zero again.
    int32_t c[5] = {};
    EXPECT_EQ(vl::traffic_disp_index(144, c), 49);
    EXPECT_EQ(vl::traffic_disp_index(144, c), 51);
    EXPECT_EQ(vl::traffic_disp_index(144, c), 53);
    EXPECT_EQ(vl::traffic_disp_index(145, c), 54);
    // Type 140 has no traffic slot and gives -1.
    EXPECT_EQ(vl::traffic_disp_index(140, c), -1);
    EXPECT_EQ(vl::traffic_disp_index(146, c), 24);
    // Pairs of slot and type; -1 and 60 lie just outside the slots and give 0.
    const std::pair<int, int> types[] = {{0, 142}, {11, 142}, {12, 141}, {30, 146}, {47, 143}, {59, 145}, {60, 0}, {-1, 0}};
    for (const auto& [slot, type] : types) EXPECT_EQ(vl::traffic_disp_type(slot), type) << slot;
    EXPECT_EQ(vl::traffic_model_of(143), "OTH_V55WO");
    EXPECT_EQ(vl::traffic_model_of(144), "");
}

TEST(ReplayTables, PlayerCarFolders) {
    vl::test::FakeGame game;
    vl::test::write_car(game, vl::test::plain_car("PLC_FD3S", 9));  // the type's own name
    vl::test::write_car(game, vl::test::plain_car("PLC_MY_SE3P", 8));  // another name of type 8
    EXPECT_EQ(vl::player_car_of(9), "PLC_FD3S");
    // The folder is found by the type stored with the car, so its name need not match the type.
    EXPECT_EQ(vl::player_car_of(8), "PLC_MY_SE3P");
    // No car of type 10 was written; 0 and 147 find nothing either. All three give an empty name.
    EXPECT_EQ(vl::player_car_of(10), "");
    EXPECT_EQ(vl::player_car_of(0), "");
    EXPECT_EQ(vl::player_car_of(147), "");
    EXPECT_STREQ(vl::kCarTypes[146], "TRUCK");
}

}  // namespace
