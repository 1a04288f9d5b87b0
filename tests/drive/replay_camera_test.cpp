/*
 * Checks how a replay picks its camera for a frame, from the shot table of a scene file up to the
 * choice by view mode. Shots are loaded from bytes built in memory, or filled in by hand, and
 * evaluated against tracks whose car stands at x = frame, so that an expected eye position can be
 * worked out in the head. The last test puts the parts together: recorded cameras, chase and side
 * cameras, and shots, with the fallbacks between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/replay.h"
#include "fixtures/fake_game.h"
#include "fixtures/scene_set_writer.h"
#include "fixtures/temp_dir.h"

namespace {

using vl::Replay;
using vl::ReplayCamera;
using vl::test::ShotSpec;

// Copies the sixteen floats in their order, which leaves the translation in elements 12 to 14.
vl::Mat4 mat(const vl::test::Mat16& m) {
    vl::Mat4 r;
    std::copy(m.begin(), m.end(), r.m);
    return r;
}

// A track with the car at x = frame on frames first..last.
vl::ReplayTrack track(int first, int last, float z = 0, int size = 400) {
    vl::ReplayTrack t;
    // Frames outside first..last stay without a car, which lets a test have a car vanish midway.
    // Both bounds must lie below size, as the loop indexes the frames directly.
    t.frames.resize(size);
    for (int f = first; f <= last; ++f) {
        t.frames[f].pose = mat(vl::test::pose_matrix(float(f), 0, z));
        t.frames[f].has_car = 1;
    }
    t.finish();
    return t;
}

// The file name is fixed, so a later call in the same folder overwrites the earlier file; load the
// shots before writing again.
std::string write_shots(const vl::test::TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.file("CamData.EES");
    vl::test::write_text(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

TEST(ReplayCameras, ShotFileChecks) {
    vl::test::TempDir dir;
    ShotSpec a;
    a.start = 300;
    ShotSpec dropped_type;
    dropped_type.type = 0;
    ShotSpec dropped_length;
    dropped_length.length = -2;
    ShotSpec b;
    b.start = 100;
    b.length = 50.9f;
    b.type = 2;
    b.target = 3;
    b.orbit_from = {10, 0.5f, 1};
    b.aim_to = {1, 2, 3};
    const auto bytes = vl::test::ees_cam_data({a, dropped_type, dropped_length, b});
    const auto shots = vl::load_camera_shots(write_shots(dir, bytes));
    // Of the four shots, the one with type 0 and the one with a negative length are dropped. b was
    // written last but starts at 100, so it comes first, and its length of 50.9 becomes 50, not
    // 51.
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].start, 100) << "sorted by start";
    EXPECT_EQ(shots[0].frames, 50) << "the length truncated";
    EXPECT_EQ(shots[0].target, 3);
    EXPECT_EQ(shots[0].orbit_from[0], 10.0f);
    EXPECT_EQ(shots[0].aim_to[2], 3.0f);
    EXPECT_EQ(shots[1].start, 300);

    {
        vl::test::ScopedEnv off("VL_EES_CAM_OFFSET", "off");
        // The switch has to be reread after the variable changes. With it off the aim offset is
        // left out, so the 3 read above becomes 0.
        vl::reread_replay_switches();
        EXPECT_EQ(vl::load_camera_shots(write_shots(dir, bytes))[0].aim_to[2], 0.0f);
    }
    // Runs after the scope has put the variable back, so that later tests do not inherit the off
    // setting.
    vl::reread_replay_switches();

    // Header checks, each on its own; sizes are compared in 64 bits.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each row overwrites one 32 bit header field of a good file with four shots of 352 bytes,
    // 1408 in all. In the wrapping row the added 0x08000000 * 352 is exactly 11 * 2^32, so a 32
    // bit product would still be 1408 and the bad count would pass.
    const Case cases[] = {
        {"size field", 272, 9999},
        {"table size", 284, 352 * 3},
        {"count wrapping 32 bits", 260, 4 + 0x08000000u},  // 352 times it is 1408 in 32 bits
        {"table past the end", 280, 400},
    };
    for (const Case& c : cases) {
        auto broken = bytes;
        std::memcpy(broken.data() + c.at, &c.value, 4);
        EXPECT_TRUE(vl::load_camera_shots(write_shots(dir, broken)).empty()) << c.what;
    }
    // Too short a file and a missing one give an empty list, not an exception.
    EXPECT_TRUE(vl::load_camera_shots(write_shots(dir, std::vector<uint8_t>(511, 0))).empty());
    EXPECT_TRUE(vl::load_camera_shots(dir.file("missing")).empty());
}

TEST(ReplayCameras, LookAtAndCarCameras) {
    const vl::DMat4 v = vl::look_at_d({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    // The eye maps to the origin; the target lies on -z at distance 10.
    EXPECT_NEAR(v.m[14], -10.0, 1e-12);
    EXPECT_NEAR(v.m[0], 1.0, 1e-12);
    EXPECT_NEAR(v.m[10], 1.0, 1e-12);
    // Eye and target coincide, so the viewing direction has length zero and dividing by it would
    // fill the matrix with NaN.
    const vl::DMat4 flat = vl::look_at_d({1, 2, 3}, {1, 2, 3}, {0, 1, 0});
    for (double x : flat.m) EXPECT_TRUE(std::isfinite(x)) << "zero length axes stay unnormalised";

    const vl::Mat4 p = mat(vl::test::pose_matrix(100, 5, 200, 1.5707964f));  // facing +x
    const ReplayCamera chase = vl::chase_camera(p);
    // Facing +x, behind means smaller x: 100 - 50.02 = 49.98. The height is the car's 5 plus
    // 15.23.
    EXPECT_NEAR(chase.eye.x, 100 - 50.02f, 1e-3);
    EXPECT_NEAR(chase.eye.y, 20.23f, 1e-4);
    EXPECT_NEAR(chase.eye.z, 200, 1e-3);
    EXPECT_EQ(chase.fov, 58.0f);
    EXPECT_EQ(chase.near, 5.0f);
    const ReplayCamera side = vl::side_camera(p);
    EXPECT_NEAR(side.eye.z, 200 - 45, 1e-3);
    EXPECT_EQ(side.fov, 40.0f);
}

TEST(ReplayCameras, ShotsCoverTheirFramesAndTheLastOneWins) {
    std::vector<vl::CameraShot> shots(3);
    shots[0].type = 1;
    shots[0].start = 100;
    shots[0].frames = 50;
    shots[0].fov_from = 20;
    shots[0].fov_to = 70;
    shots[0].to.m[12] = 10;
    shots[0].from.m[10] = shots[0].to.m[10] = 1;  // looking along -z
    shots[0].from.m[5] = shots[0].to.m[5] = 1;
    // Copied after the fields above are filled in, so the shots differ only in start and length:
    // 100 to 150, 140 to 160, and frame 200 alone.
    shots[1] = shots[0];
    shots[1].start = 140;
    shots[1].frames = 20;
    shots[2] = shots[0];
    shots[2].start = 200;
    shots[2].frames = 0;
    const vl::ReplayTrack player = track(0, 300);
    const vl::ReplayTrack* cars[4] = {&player, nullptr, nullptr, nullptr};
    // A shot covers its end frame too. The field of view runs from 20 to 70 over the shot: frame
    // 125 gives 20 + 50 * 25 / 50 = 45. At 140 two shots overlap and the later in the list wins,
    // starting again at 20. The shot of length 0 covers one frame and must not divide by its
    // length.
    const struct {
        int frame;
        bool covered;
        int shot;
        float fov;
    } cases[] = {
        {99, false, -1, 0}, {100, true, 0, 20}, {125, true, 0, 45}, {139, true, 0, 59},
        {140, true, 1, 20}, {150, true, 1, 45}, {160, true, 1, 70}, {161, false, -1, 0},
        {200, true, 2, 20}, {201, false, -1, 0},
    };
    for (const auto& c : cases) {
        ReplayCamera cam;
        cam.fov = -1;
        // Values no shot would give, so that an uncovered frame can be seen to leave both outputs
        // untouched.
        int shot = -7;
        EXPECT_EQ(vl::shot_camera(shots, c.frame, cars, player, cam, &shot, -1), c.covered) << c.frame;
        if (!c.covered) {
            EXPECT_EQ(shot, -7) << "nothing changed";
            EXPECT_EQ(cam.fov, -1.0f);
            continue;
        }
        EXPECT_EQ(shot, c.shot) << c.frame;
        EXPECT_FLOAT_EQ(cam.fov, c.fov) << c.frame;
    }
    // A path shot is at its matrices' positions at both ends, moved on smoothly by a fractional time.
    ReplayCamera cam;
    vl::shot_camera(shots, 150, cars, player, cam, nullptr, -1);
    EXPECT_NEAR(cam.eye.x, 5.0f, 1e-5);
    EXPECT_NEAR(cam.view.m[12], -5.0, 1e-5);
    // The time replaces the whole frame in the blend: 20 + 50 * 25.5 / 50 = 45.5. The -1 in the
    // calls above asks for the frame itself.
    vl::shot_camera(shots, 125, cars, player, cam, nullptr, 125.5);
    EXPECT_FLOAT_EQ(cam.fov, 45.5f);
}

TEST(ReplayCameras, OrbitShotsCircleTheirTargetOrThePlayer) {
    std::vector<vl::CameraShot> shots(1);
    shots[0].type = 2;
    shots[0].start = 0;
    shots[0].frames = 100;
    shots[0].orbit_from[0] = shots[0].orbit_to[0] = 20;  // distance 20, level, yaw 0: behind the car
    // The rival has a car only up to frame 10, at z = 500. Target 2 gives 500 - 20 = 480 at frame
    // 5, but at frame 50 the shot falls back to the player and gives -20. So do target 7, outside
    // the four entries, and target 1, whose entry is null.
    const vl::ReplayTrack player = track(0, 100, 0), rival = track(0, 10, 500);
    const vl::ReplayTrack* cars[4] = {&player, nullptr, &rival, nullptr};
    const struct {
        int target, frame;
        float z;
    } cases[] = {{2, 5, 480}, {2, 50, -20}, {7, 5, -20}, {1, 5, -20}};
    for (const auto& c : cases) {
        shots[0].target = c.target;
        ReplayCamera cam;
        ASSERT_TRUE(vl::shot_camera(shots, c.frame, cars, player, cam, nullptr, -1));
        EXPECT_NEAR(cam.eye.z, c.z, 1e-3) << c.target << " at " << c.frame;
        EXPECT_NEAR(cam.eye.y, 5.2f, 1e-4);
    }
}

TEST(ReplayCameras, ReplayCameraByViewMode) {
    Replay r;
    r.begin_records();
    for (uint32_t f = 0; f <= 8; ++f) {
        if (f >= 3) {
            const auto bytes = vl::test::disp_record(vl::test::car_at(float(f), 0, 0));
            r.add_record(13, 0, f, bytes.data(), 364);
        }
        std::vector<uint8_t> cam(80, 0);
        // An unrotated view holds the negated eye, so the recorded camera of frame f stands at x =
        // 100 * f + 1: 401 for frame 4, 801 for frame 8.
        const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -(float(f) * 100 + 1), 0, 0, 1};
        std::memcpy(cam.data(), view, 64);
        // Frame 6 has a car but no camera, which forces the fallback to the chase camera.
        if (f != 6) r.add_record(15, 0, f, cam.data(), 80);
    }
    r.end_records();
    int shot = 5;
    EXPECT_EQ(r.camera(-5, 0, &shot).eye.x, 1.0f) << "before the first frame: recorded camera 0";
    EXPECT_EQ(shot, -1);
    EXPECT_EQ(r.camera(4, 0).eye.x, 401.0f);
    EXPECT_NEAR(r.camera(6, 0).eye.x, 6.0f, 1e-4) << "no usable camera: the chase camera";
    EXPECT_EQ(r.camera(50, 0).eye.x, 801.0f) << "past the last: the last recorded camera";
    EXPECT_NEAR(r.camera(4, 1).eye.z, -50.02f, 1e-4);
    EXPECT_NEAR(r.camera(4, 2).eye.x, 49.0f, 1e-4);
    EXPECT_NEAR(r.camera(4, 9).eye.z, -50.02f, 1e-4) << "any other mode: the chase camera";
    // Only mode 0 of a scene replay interpolates.
    EXPECT_EQ(r.camera_at(4.0, 0).eye.x, r.camera(4, 0).eye.x);
    // Time 4.5 is cut down to frame 4 here, and a time that is not a number counts as frame 0.
    EXPECT_EQ(r.camera_at(4.5, 1).eye.x, r.camera(4, 1).eye.x);
    EXPECT_EQ(r.camera_at(NAN, 1).eye.x, r.camera(0, 1).eye.x);

    // A scene replay: shots where they cover, the chase camera behind the blended car elsewhere.
    Replay s;
    s.from_scene = 1;
    s.tracks[0] = track(0, 100);
    s.shots.resize(1);
    s.shots[0].type = 1;
    s.shots[0].start = 10;
    s.shots[0].frames = 10;
    // Both ends share one position, so x = 1000 throughout the shot tells it apart from the chase
    // camera, whose x follows the car.
    s.shots[0].from.m[12] = 1000;
    s.shots[0].to.m[12] = 1000;
    EXPECT_EQ(s.camera(15, 0, &shot).eye.x, 1000.0f);
    EXPECT_EQ(shot, 0);
    EXPECT_NEAR(s.camera(30, 0, &shot).eye.x, 30.0f, 1e-4);
    EXPECT_EQ(shot, -1);
    // Outside the shot the car's pose is blended between frames 30 and 31, so the camera moves by
    // half a step as well.
    EXPECT_NEAR(s.camera_at(30.5, 0, &shot).eye.x, 30.5f, 1e-4);
    EXPECT_EQ(s.camera_at(12.5, 0, &shot).eye.x, 1000.0f);
    EXPECT_EQ(shot, 0);
}

}  // namespace
