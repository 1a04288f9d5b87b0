// The race view of a picture on a synthetic replay: which frame and fraction it shows (set_view's hold,
// catch-up and restart rules), the camera blend and its refusals, blended wheels, traffic, mirror and car
// motion, the in-car view, and the rival marks' projection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drive/replay_camera.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// One full turn in radians. The wheel spin test places a value just short of it and also expects
// it as the blended result.
constexpr float kTwoPi = 6.28318530717958647692f;

// Pose at height 0. Elements 12 to 14 hold the position and 8 to 10 the turned z axis, so a
// positive yaw swings the car's +z towards +x and a yaw of pi makes it face -z.
Mat4 moved(float x, float z, float yaw = 0) {
    Mat4 m = Mat4::identity();
    m.m[0] = std::cos(yaw);
    m.m[2] = -std::sin(yaw);
    m.m[8] = std::sin(yaw);
    m.m[10] = std::cos(yaw);
    m.m[12] = x;
    m.m[14] = z;
    return m;
}

// A trace-log replay of 100 frames: the player's car drives along +z, 10 units a frame, from frame `first`;
// each frame's recorded camera is the chase camera behind it.
struct ViewFixture : ::testing::Test {
    ReplayPlayer rp;
    // An alias into the player, so what a test edits here is what rp reads. It is bound to rp's
    // member and must stay declared after it.
    Replay& r = rp.replay;

    // max_frame is set before end_records(), and the frames are then filled by index without a
    // resize here. Frames before `first` keep has_car unset, which is how a test gets a car that
    // appears late. finish() comes last, once the poses and has_car are in place.
    void build(int first = 0, int frames = 100) {
        r.max_frame = uint32_t(frames - 1);
        r.end_records();
        ReplayTrack& p = r.tracks[0];
        for (int i = first; i < frames; ++i) {
            // With z = 10 * frame, a blended position can be read off directly: time 10.25 must
            // give z = 102.5.
            p.frames[i].pose = moved(0, 10.0f * i);
            for (Mat4& w : p.frames[i].wheels) w = Mat4::identity();
            p.frames[i].has_car = 1;
            r.cameras[i] = chase_camera(p.frames[i].pose);
            r.camera_ok[i] = 1;
        }
        p.finish();
    }
};

// The rows run in order on one player and each starts from the position the row before left, so a
// row cannot be moved or dropped without working out the later ones again.
TEST_F(ViewFixture, SetViewHoldsCatchesUpAndRestarts) {
    build();
    struct Step {
        double scene;
        bool blend;
        double fraction;
        // Logic steps run since the previous picture. Compared with how far the newest frame
        // moved, it decides between catching up and holding.
        int steps;
        bool paused;
        int frame;       // expected shown frame
        double at;       // expected shown position
        const char* why;
    };
    // The blended target is newest - 1 + fraction. In the third row that would be 20.5, but two
    // steps brought one frame, so the old 19.25 is held and only lifted to newest - 1 = 20.0. In
    // the sixth row the target 21.25 lies behind the 21.5 already shown, so 21.5 stays.
    const Step steps[] = {
        {20, true, 0.25, 1, false, 19, 19.25, "first blended picture: newest - 1 + fraction"},
        {20, true, 0.75, 1, false, 19, 19.25, "a step ran but no new frame came: held"},
        {21, true, 0.5, 2, false, 20, 20.0, "two steps ran for one new frame: held, never a whole frame behind"},
        {21, true, 0.5, 0, true, 20, 20.0, "pause menu open: held"},
        {22, true, 0.5, 1, false, 21, 21.5, "one step, one frame: catches up to newest - 1 + fraction"},
        {22, true, 0.25, 0, false, 21, 21.5, "no new frame: never moves backwards"},
        {31, true, 0.75, 1, false, 30, 30.75, "a jump of nine frames restarts"},
        {15, true, 0.5, 1, false, 14, 14.5, "a jump back restarts"},
        {40, false, 0.7, 1, false, 40, 40.0, "without blending: the newest frame, no fraction"},
    };
    for (const Step& s : steps) {
        rp.scene_time = s.scene;
        rp.set_view(s.blend, s.fraction, s.steps, s.paused);
        EXPECT_EQ(rp.shown_frame, s.frame) << s.why;
        EXPECT_NEAR(rp.shown_at, s.at, 1e-6) << s.why;
        EXPECT_EQ(rp.newest_frame, int(s.scene)) << s.why;
    }
}

// Newest 20 with fraction 0.6 would mean position 19.6, but frame 19 has no car. The view
// therefore stays on frame 20 with no fraction, as there is no earlier pose to blend from.
TEST_F(ViewFixture, TheFirstBlendedPictureStaysOnThePlayersFirstFrame) {
    build(20);
    rp.scene_time = 20;
    rp.set_view(true, 0.6, 1, false);
    EXPECT_EQ(rp.shown_frame, 20);
    EXPECT_EQ(rp.shown_fraction, 0.0f);
}

// The limit caps the newest frame at 40 although the race time is 50, and race_held() reports
// that. Clearing the callback ends the hold at once, without another set_view().
TEST_F(ViewFixture, AFrameLimitHoldsTheNewestFrame) {
    build();
    rp.frame_limit = [](int) { return 40; };
    rp.scene_time = 50;
    rp.set_view(false, 0, 1, false);
    EXPECT_EQ(rp.newest_frame, 40);
    EXPECT_TRUE(rp.race_held());
    rp.frame_limit = nullptr;
    EXPECT_FALSE(rp.race_held());
}

// blend_camera() returns null when it has blended and otherwise a word for the reason it refused,
// so a null result is the success case here.
TEST_F(ViewFixture, CamerasAreBlendedUnlessCutTurnedOrZoomed) {
    build();
    ReplayCamera out;
    EXPECT_EQ(rp.blend_camera(30, 0.5f, out), nullptr);
    EXPECT_NEAR(out.eye.z, (r.cameras[30].eye.z + r.cameras[31].eye.z) / 2, 1e-3);

    // The rebuilt chase cameras keep frame 31's z of 310, so only the sideways shift or the yaw
    // departs from what build() recorded; the third case touches the field of view alone.
    struct Case {
        const char* name;
        void (*edit)(ReplayCamera&);
    } cases[] = {
        {"41 apart", [](ReplayCamera& c) { c = chase_camera(moved(41, 310)); }},
        {"turned by 31 degrees", [](ReplayCamera& c) { c = chase_camera(moved(0, 310, 31 * 3.14159265f / 180)); }},
        {"fields of view 12 degrees apart", [](ReplayCamera& c) { c.fov += 12; }},
    };
    for (const Case& c : cases) {
        const ReplayCamera keep = r.cameras[31];
        c.edit(r.cameras[31]);
        ReplayCamera o;
        const char* why = rp.blend_camera(30, 0.5f, o);
        EXPECT_STREQ(why ? why : "", "cut") << c.name;
        // Put the recorded camera back, so that the next case is refused for its own edit and not
        // for this one.
        r.cameras[31] = keep;
    }
    // Element 5 is on the diagonal of the rotation part, so a 3 there stretches an axis. The eye
    // and the field of view stay as recorded, which leaves rigidity as the only ground for
    // refusal.
    r.cameras[31].view.m[5] = 3;  // not a rigid view
    EXPECT_STREQ(rp.blend_camera(30, 0.5f, out), "not rigid");
}

TEST_F(ViewFixture, AShotChangeShowsTheWholeStepWithItsRecordedCamera) {
    build();
    r.from_scene = 1;
    CameraShot a;
    a.type = 1;
    a.start = 0;
    a.frames = 30;
    a.from = a.to = moved(0, -50);
    a.fov_from = a.fov_to = 40;
    CameraShot b = a;
    b.start = 31;
    // Only 1 unit from the first shot and with the same field of view, far closer than the 41
    // units refused as a cut above. The refusal must therefore come from the change of shot
    // between frames 30 and 31.
    b.from = b.to = moved(1, -50);
    r.shots = {a, b};
    ReplayCamera out;
    EXPECT_STREQ(rp.blend_camera(30, 0.5f, out), "shot");
    EXPECT_EQ(rp.blend_camera(10, 0.5f, out), nullptr);

    rp.scene_time = 31;
    // The scene times on either side of the picture, 30 and 31, straddle the change of shot.
    // Without the refusal the view would be at 30.5; with it the picture falls back to frame 30
    // whole.
    rp.prev_scene_time = 30;
    rp.next_scene_time = 31;
    rp.set_view(true, 0.5, 1, false);
    EXPECT_EQ(rp.shown_frame, 30);
    EXPECT_EQ(rp.shown_fraction, 0.0f) << "the blend across the cut was refused";
}

// Blending is off and the fraction argument is 0, so the 0.25 can only come from the scene time
// itself. Poses follow it as well: a quarter of the way from z = 100 to 110 is 102.5.
TEST_F(ViewFixture, AnEventSceneAtAFractionalTimeShowsThatTimesCamera) {
    build();
    r.from_scene = 1;
    rp.scene_time = 10.25;
    rp.set_view(false, 0, 1, false);
    EXPECT_EQ(rp.shown_frame, 10);
    EXPECT_FLOAT_EQ(rp.shown_fraction, 0.25f);
    EXPECT_TRUE(rp.camera_at_time);
    EXPECT_EQ(r.view_frame, 10);
    const ReplayCamera expect = r.camera_at(10.25, 0);
    EXPECT_NEAR(rp.view_camera.eye.z, expect.eye.z, 1e-4);
    EXPECT_NEAR(rp.view_pose(r.tracks[0], 10).pose.m[14], 102.5f, 1e-3);
}

TEST_F(ViewFixture, WheelSpinBlendsForwardsThroughTheWrap) {
    build();
    // The spin goes from about 6.18 to 0.1 across the wrap. A plain average would give about 3.14
    // and turn the wheel backwards; counting the second value as 0.1 plus a full turn puts the
    // middle at exactly one turn.
    r.tracks[0].frames[40].spin[0] = kTwoPi - 0.1f;
    r.tracks[0].frames[41].spin[0] = 0.1f;
    rp.scene_time = 41;
    rp.set_view(true, 0.5, 1, false);
    ASSERT_EQ(rp.shown_frame, 40);
    ASSERT_FLOAT_EQ(rp.shown_fraction, 0.5f);
    const ReplayFrame f = rp.view_pose(r.tracks[0], 40);
    EXPECT_NEAR(f.spin[0], kTwoPi, 1e-4);
    EXPECT_NEAR(f.pose.m[14], 405, 1e-3);
    EXPECT_EQ(rp.view_pose(r.tracks[0], 39).pose.m[14], 390) << "other frames are not blended";

    Mat4 motion;
    // The motion leads from the frame's stored pose to the blended one: 405 - 400 = 5 along z. It
    // exists only for the shown frame, so 39 is refused, and so is a track with no car.
    ASSERT_TRUE(rp.view_move(0, 40, motion));
    EXPECT_NEAR(motion.m[14], 5, 1e-4);
    EXPECT_NEAR(motion.m[13], 0, 1e-4);
    EXPECT_FALSE(rp.view_move(0, 39, motion));
    EXPECT_FALSE(rp.view_move(2, 40, motion)) << "an empty track";
}

TEST_F(ViewFixture, TrafficBlendsOnlyWithItsTwinOfTheSameModel) {
    build();
    ReplayTraffic a;
    a.model = a.type = 142;
    a.pose = moved(100, 400);
    a.slot = -1;
    ReplayTraffic other = a;
    other.model = other.type = 143;  // the next frame's car here has another model
    ReplayTraffic b = a;
    b.pose = moved(100, 420);
    r.traffic_frames[40] = {a, a};
    r.traffic_frames[40][1].pose = moved(-100, 400);
    // Both cars stand 20 further on in frame 41, so a blended one is at 410 halfway. The second
    // car's counterpart has another model, and it must stay at 400 instead of gliding towards a
    // different vehicle.
    r.traffic_frames[41] = {b, other};
    r.traffic_frames[41][1].pose = moved(-100, 420);
    rp.scene_time = 41;
    rp.set_view(true, 0.5, 1, false);
    const std::vector<ReplayTraffic> cars = rp.view_traffic(40);
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_NEAR(cars[0].pose.m[14], 410, 1e-3);
    EXPECT_NEAR(cars[1].pose.m[14], 400, 1e-3) << "no twin of its model: the step pose";
    EXPECT_EQ(rp.view_traffic(39).size(), 0u);
}

TEST_F(ViewFixture, MirrorCamerasBlendBetweenTheirRecords) {
    build();
    for (int f : {40, 41}) {
        const ReplayCamera c = chase_camera(moved(0, 10.0f * f, 3.14159265f));
        // The first 16 floats of a record are the view matrix. Element 17 differs between the two
        // frames, 5 and 7, so that a blend shows up as 6.
        for (int i = 0; i < 16; ++i) r.mirror_calc[f][i] = float(c.view.m[i]);
        r.mirror_calc[f][16] = 0.45f;
        r.mirror_calc[f][17] = f == 40 ? 5 : 7;
        r.mirror_flags[f] = 1;
    }
    rp.scene_time = 41;
    rp.set_view(true, 0.5, 1, false);
    std::array<float, 20> out{};
    // The returned pointer tells the cases apart: the caller's buffer when blended, the stored
    // record for a frame other than the shown one, and null when the frame has no record.
    const float* m = rp.view_mirror(40, out);
    ASSERT_EQ(m, out.data()) << "blended";
    EXPECT_FLOAT_EQ(out[17], 6);
    EXPECT_EQ(rp.view_mirror(41, out), r.mirror_calc[41].data()) << "the stored record";
    EXPECT_EQ(rp.view_mirror(42, out), nullptr);
}

TEST_F(ViewFixture, TheInCarViewFollowsTheCarShownFlagAndTheMeter) {
    build(10);
    // Hiding the car in a single frame is enough for the in-car view there; frame 21 keeps the
    // default and stays outside. The negative frame must give false and not index the track.
    r.tracks[0].frames[20].shown = 0;
    EXPECT_TRUE(rp.first_person_at(20));
    EXPECT_FALSE(rp.first_person_at(21));
    EXPECT_FALSE(rp.first_person_at(-1));
    // Before the car's first frame the meter's view word decides.
    r.meter_ok[5] = 1;
    EXPECT_TRUE(rp.first_person_at(5));
    const int32_t outside = 1;
    // The view word sits at byte 4 of the meter record. Left at zero it means the in-car view, as
    // the check above shows; 1 means outside.
    std::memcpy(r.meter[5].data() + 4, &outside, 4);
    EXPECT_FALSE(rp.first_person_at(5));
    EXPECT_FALSE(rp.first_person_at(6)) << "no record";
}

TEST_F(ViewFixture, RivalsProjectFromTheCameraOfTheFrameBefore) {
    build(0, 120);
    ReplayTrack& rival = r.tracks[1];
    for (int i = 0; i < 120; ++i) {
        rival.frames[i].pose = moved(0, 10.0f * i + 200);
        rival.frames[i].has_car = 1;
    }
    rival.finish();
    // The camera of frame 99 looks straight at the rival's mark at frame 100 (2 above its drawn pose);
    // frame 100's own camera looks elsewhere.
    const Vec3 mark{0, 0.5f + 2, 1200};
    r.cameras[99].view = look_at_d(Vec3{0, 2.5f, 1100}, mark, Vec3{0, 1, 0});
    // This camera stands 50 to the side, so using it by mistake would move the mark off the centre
    // of the picture and fail the 0.5 checks.
    r.cameras[100].view = look_at_d(Vec3{50, 2.5f, 1100}, Vec3{50, 2.5f, 1300}, Vec3{0, 1, 0});
    float out[3] = {};
    ASSERT_TRUE(rp.project_rival(100, 1, 2, out));
    EXPECT_NEAR(out[0], 0.5f, 1e-5);
    EXPECT_NEAR(out[1], 0.5f, 1e-5);
    EXPECT_GT(out[2], 0);
    EXPECT_LT(out[2], 1);

    EXPECT_FALSE(rp.project_rival(50, 0, 2, out)) << "the player's own track";
    EXPECT_FALSE(rp.project_rival(50, 3, 2, out)) << "a track without car frames";
    // set_view() has not run yet, so there is no shown frame to project for; the same call
    // succeeds after it below.
    EXPECT_FALSE(rp.project_rival_view(1, 2, out, -1)) << "no blended view";
    rp.scene_time = 101;
    rp.set_view(true, 0.0, 1, false);  // shows frame 100 whole
    ASSERT_TRUE(rp.project_rival_view(1, 2, out, -1));
    EXPECT_NEAR(out[0], 0.5f, 1e-5) << "the view's frame 100 with the lagging camera of 99";
}

TEST(RivalDepth, NearPlaneIsZeroAndTheFarDistanceOne) {
    ReplayPlayer rp;
    Replay& r = rp.replay;
    r.max_frame = 10;
    r.end_records();
    for (int t : {0, 1})
        for (int i = 0; i <= 10; ++i) {
            r.tracks[t].frames[i].pose = moved(0, 0);
            r.tracks[t].frames[i].has_car = 1;
        }
    r.tracks[0].finish();
    // With near = 5, a mark 5 in front of the camera must get depth 0, and one at 35700 depth 1.
    // The z values are negative because this camera looks along -z.
    for (const auto& [z, depth] : {std::pair{-5.0f, 0.0f}, std::pair{-35700.0f, 1.0f}}) {
        r.tracks[1].frames[5].pose = moved(0, z);
        r.tracks[1].frames[5].pose.m[13] = -0.5f;  // the mark sits 0.5 above the pose
        // finish() is called again after each change to the track's frames, as build() does after
        // filling them.
        r.tracks[1].finish();
        // The rival is projected at frame 5, so it is the camera of frame 4 that has to be set up.
        r.cameras[4].view = DMat4::identity();  // at the origin, looking along -z
        r.cameras[4].near = 5;
        r.camera_ok[4] = 1;
        float out[3];
        ASSERT_TRUE(rp.project_rival(5, 1, 0, out));
        EXPECT_NEAR(out[2], depth, 1e-5) << z;
    }
}

}  // namespace
}  // namespace vl
